#pragma once
#include <cstdint>
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/RulebookExport.h"

class CStoreStock;

// Type 50: a wilderness store that sells from its stock. Its ten cells live in its stock
// child (type 92); the attribute interface shows them as shorts 16-45 and bytes 60-69 and the
// account as long 16. The server changes cells and account (309, 311); the client only
// checks a trade before proposing it. Distributor thread, during the store's tick.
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

    bool InitInstance(CMsg& msg) override;                      // 3
    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    bool HandleMessage(CMsg* msg) override;                     // 33
    void KillSelf() override;                                   // 51
    bool ReadFromFile(const char* fileName) override;           // 56
    using CPlaceElement::ReadFromFile;
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CPlaceElement::ReadConstantsFromFile;
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;  // 75
    // Any change through the attribute path stamps the last update tick.
    void OnAttributesChanged() override;                                // 85
    void SetShortAttribute(int32_t place, int16_t value) override;      // 86
    void SetShortAttributeLong(int32_t place, int32_t value) override;  // 87
    void SetCharAttribute(int32_t place, uint8_t value) override;       // 88
    int32_t GetShortAttributeLong(int32_t place) override;              // 89
    int16_t GetShortAttribute(int32_t place) override;                  // 90
    uint8_t GetCharAttribute(int32_t place) override;                   // 91
    int32_t GetNumOfShortAttributes() override { return 17; }           // 92
    int32_t UnnamedSlot93() override { return 46; }                     // 93
    int32_t GetNumOfCharAttributes() override { return 70; }            // 94
    bool AdminIsLongAttributeReadOnly(int32_t index) override;          // 95
    bool AdminIsShortAttributeReadOnly(int32_t index) override;         // 96
    bool AdminIsCharAttributeReadOnly(int32_t index) override;          // 97

    // The operations this class adds, in slot order.
    virtual int32_t GetTotalStock();                                                                     // 140
    virtual int32_t GetBuyCost(int32_t type, int32_t quantity, int32_t materialism, int32_t relation);   // 141
    virtual int32_t GetSellCost(int32_t type, int32_t quantity, int32_t materialism, int32_t relation);  // 142
    // Positive quantities are bought from the store, negative ones sold to it; the total
    // cost is what the buyer pays (negative when the store pays).
    virtual bool CanTrade(const uint8_t* types, const int16_t* quantities, int& totalCost, int32_t count,
                          int32_t materialism, int32_t relation);  // 143
    virtual bool HasResourceCell(int32_t type);                    // 144

    int16_t GetStockAmount(int32_t type);
    int16_t GetSellPrice(int32_t type);
    int16_t GetBuyPrice(int32_t type);
    // The stock child: the first child of type 92 in state 15 or above.
    CStoreStock* GetStock();

    // The store's own messages 309-311; anything else to the fighting layer's handler.
    bool HandleStoreMessage(CMsg* msg);
    void CopyStateFields(CStoreElement& other);
    void CopyInstanceFields(CStoreElement& other);

    uint8_t GetStoreMaxTypes() { return CPlaceElement::GetCharAttribute(21); }
    int16_t GetStoreMaxCapacity() { return CPlaceElement::GetShortAttribute(6); }
    void SetStoreMaxTypes(uint8_t v) { SetCharAttributeUnchecked(21, v); }
    void SetStoreMaxCapacity(int16_t v) { StoreShortAttribute(6, v); }
    uint32_t GetMFU() const { return m_MFU; }
    void SetMFU(uint32_t mfu) { m_MFU = mfu; }
    uint32_t GetUpdateTick() const { return m_UpdateTick; }
    void SetUpdateTick(uint32_t tick) { m_UpdateTick = tick; }

    static int32_t s_BuildTime;
    static int32_t s_MaxMFU;

private:
    void CopyStoreFields(CStoreElement& other);
    bool HandleContentsEffect(CMsg& msg);
    bool HandleStoreEffect(CMsg& msg);
    bool HandleStoreRequest(CMsg& msg);
    // The store a 309-311 body names: this one, or another store in the element table.
    CStoreElement* NamedStore(const CMsg& msg);
    // Highest cell of 0..MaxTypes-1 holding `type`, or -1.
    int32_t FindCell(int32_t type);
    int32_t CellCount();

    uint32_t m_MFU = 0;
    uint32_t m_UpdateTick = 0;
};
