#pragma once
#include <cstdint>
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/RulebookExport.h"

// Type 50: a wilderness store that sells from its stock.
class RULEBOOK_API CStoreElement : public CPlaceElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CStoreElement, CPlaceElement, eclStore)
    static constexpr uint8_t c_ElementType = 50;
    // Create Prototype body after the base element's part (89 + n in all).
    static constexpr size_t c_PrototypeBodyAfterBase = 89 - TCreatePrototypeBase::c_FixedSize;

    CStoreElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CStoreElement(TElementSnapshot& kept);
    ~CStoreElement() override;

    bool InitInstance(CMsg& msg) override;                                         // 3
    CMsg* BuildCreatePrototypeMsg() override;                                      // 6
    CMsg* BuildCreateInstanceMsg() override;                                       // 8
    void CopyStateFrom(CMapLocatedElement& other) override;                        // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;                     // 11
    bool HandleMessage(CMsg* msg) override;                                        // 33

    // The store's own messages come later; every message goes to the fighting layer's handler.
    bool HandleStoreMessage(CMsg* msg);
    void CopyStateFields(CStoreElement& other);
    void CopyInstanceFields(CStoreElement& other);

    uint8_t GetStoreMaxTypes() { return GetCharAttribute(21); }
    int16_t GetStoreMaxCapacity() { return GetShortAttribute(6); }
    void SetStoreMaxTypes(uint8_t v) { SetCharAttributeUnchecked(21, v); }
    void SetStoreMaxCapacity(int16_t v) { SetShortAttributeUnchecked(6, v); }
    uint32_t GetMFU() const { return m_MFU; }
    void SetMFU(uint32_t mfu) { m_MFU = mfu; }
    uint32_t GetUpdateTick() const { return m_UpdateTick; }
    void SetUpdateTick(uint32_t tick) { m_UpdateTick = tick; }

private:
    void CopyStoreFields(CStoreElement& other);

    uint32_t m_MFU = 0;
    uint32_t m_UpdateTick = 0;
};
