#pragma once
#include <cstdint>
#include "rulebook/items/CItemElement.h"
#include "rulebook/RulebookExport.h"

// Type 76: a heap of one market resource on the map (byte attribute 4 the resource, short
// attribute 1 the quantity). A trader that takes it loads it into its cargo; resource 0 is
// always taken whole.
class RULEBOOK_API CResourceItem : public CItemElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CResourceItem, CItemElement, eclResourceItem)
    static constexpr uint8_t c_ElementType = 76;
    static constexpr int32_t c_ResourceAttribute = 4;
    static constexpr int32_t c_QuantityAttribute = 1;
    static constexpr int32_t LAST_RESOURCE = 16;

    CResourceItem(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CResourceItem(TElementSnapshot& kept);
    ~CResourceItem() override;

    bool InitInstance(CMsg& msg) override;                      // 3
    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    void DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                           uint8_t& graphicSubtype) override;  // 48
    using CItemElement::DecideGraphicType;
    std::u16string GetName() override;                                              // 72
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;  // 75
    void SetCharAttribute(int32_t place, uint8_t value) override;                   // 88
    bool AdminIsShortAttributeReadOnly(int32_t index) override;                     // 96
    bool AdminIsCharAttributeReadOnly(int32_t index) override;                      // 97
    // Set-up: the resource and a quantity of minimum..maximum - 1 (minimum when both are
    // equal).
    void UnnamedSlot110(int32_t resource, int32_t minimum, int32_t maximum) override;  // 110
    void TakenBy(CMapLocatedElement& picker) override;                                 // 111

    // Turns the heap into resource 0 at a rate the skill's strength sets.
    void Fuzzify(int32_t strength);

    uint8_t GetResourceIndex() { return GetCharAttribute(c_ResourceAttribute); }
    int16_t GetQuantity() { return GetShortAttribute(c_QuantityAttribute); }
    void SetResourceIndex(uint8_t resource) { SetCharAttributeUnchecked(c_ResourceAttribute, resource); }
    void SetQuantity(int16_t quantity) { SetShortAttributeUnchecked(c_QuantityAttribute, quantity); }

private:
    void Shout(CMapLocatedElement& picker, int32_t amount, const std::u16string& what);
};
