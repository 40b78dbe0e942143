#pragma once
#include <cstdint>
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/RulebookExport.h"

class CMarketSystem;

// The trader's messages, by id.
enum TTradeMsgId : uint16_t
{
    tmServerRejection = 9,
    tmTransaction = 246,
    tmTransactionBSAction = 247,
    tmTradeOffer = 248,
    tmTradeAccept = 249,
    tmTradeCancel = 250,
    tmNotifyTradeOffer = 251,
    tmNotifyTradeAccept = 252,
    tmNotifyTradeCancel = 253,
    tmTradeEffect = 254,
    tmUpdEquipCosts = 255,
    tmUpdArtificialUnitCosts = 256,
    tmUpdRaceUnitCosts = 257,
    tmUpdateMarketValues = 258,
    tmDropResources = 260,
    tmDropResourcesEffect = 261,
    tmUpdateStore = 310,
};

// Where a negotiation stands, seen from one trader.
enum TTradeState : int32_t
{
    NOT_TRADING = 0,
    OFFER_RECEIVED = 1,    // the other side's offer waits for this trader's answer
    OFFER_PENDING = 2,     // this trader's offer waits for the other side
    WAIT_FOR_APPROVE = 3,  // this trader accepted; the other side must approve
    FINAL_APPROVE = 4,     // the other side accepted; this trader must approve
};

// Kinds of the interface's trade notification.
enum TTradeNotice : int32_t
{
    tnOfferRecorded = 1,
    tnTradeRequest = 2,
    tnCounterOffer = 3,
    tnAccept = 4,
    tnCompleted = 5,
    tnOtherCancelled = 6,
    tnMineCancelled = 7,
};

// Type 43: a unit that carries and trades resources; registered below the artificial
// unit (44) although it is built on the unit element. Six cargo cells sit in byte
// attributes 40-53 (amounts, resource indexes, one spare byte, the cell capacity).
// Negotiations and cargo change on the distributor thread, in the trader's tick.
class RULEBOOK_API CTraderUnit : public CUnitElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CTraderUnit, CUnitElement, eclTraderUnit)
    static constexpr uint8_t c_ElementType = 43;
    static constexpr int32_t c_Cells = 6;
    static constexpr int32_t c_FirstAmountAttribute = 40;
    static constexpr int32_t c_FirstResourceAttribute = 46;
    static constexpr int32_t c_SpareAttribute = 52;
    static constexpr int32_t c_CellCapAttribute = 53;
    static constexpr size_t c_CargoBytes = 14;
    static constexpr size_t c_OfferBody = 37;

    // The kept offer's fields, the first side being the keeping trader.
    struct TOffer
    {
        TUniqueID m_Other;
        uint8_t m_Number = 0;
        uint8_t m_MyAmounts[c_Cells] = {};
        uint8_t m_MyResources[c_Cells] = {};
        uint8_t m_OtherAmounts[c_Cells] = {};
        uint8_t m_OtherResources[c_Cells] = {};
        int32_t m_Money = 0;
    };

    CTraderUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CTraderUnit(TElementSnapshot& kept);
    ~CTraderUnit() override;

    bool InitInstance(CMsg& msg) override;                      // 3
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    bool HandleMessage(CMsg* msg) override;                     // 33
    int32_t RecalculateDesiresFulfilment() override;            // 46
    void CleanBeforeRecycling(bool keep) override;              // 50
    void KillSelf() override;                                   // 51
    bool ReadFromFile(const char* fileName) override;           // 56
    using CUnitElement::ReadFromFile;
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CUnitElement::ReadConstantsFromFile;
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;  // 75
    void SetCharAttribute(int32_t place, uint8_t value) override;                   // 88
    bool AdminIsCharAttributeReadOnly(int32_t index) override;                      // 97
    bool ValidateCommand(CFightingElement& element, bool withSubTree) override;     // 115
    // Only resource items with a quantity; resource 0 always fits, another one while a cell
    // has room for it.
    bool CanTakeItem(CItemElement& item, bool given) override;  // 143

    // The operations this class adds, in slot order.
    virtual bool SendTradeOfferMsg(const TUniqueID& other, const uint8_t (&myAmounts)[c_Cells],
                                   const uint8_t (&otherAmounts)[c_Cells], int32_t money);  // 148
    virtual bool SendTradeCancelMsg(const TUniqueID& other);                                // 149
    virtual bool SendTradeAcceptMsg(const TUniqueID& other);                                // 150
    virtual bool SendTransactionMsg(const uint8_t* resources, const int16_t* amounts, int32_t count,
                                    CMapLocatedElement& shop);            // 151
    virtual bool SendDropResourcesMsg(int32_t amount, int32_t resource);  // 152
    virtual int32_t GetCargoAmount(int32_t resource);                     // 153
    virtual int32_t GetFreeCargoSpace();                                  // 154
    virtual int32_t GetFreeCapacityFor(int32_t resource);                 // 155
    virtual bool TradeWithShop(const uint8_t* resources, const int16_t* amounts, int32_t count,
                               CMapLocatedElement& shop, int& totalCost);  // 156
    virtual int32_t UnnamedQuery157() { return 0; }                        // 157

    bool AddCargo(int32_t resource, int32_t amount);
    bool RemoveCargo(int32_t resource, int32_t amount);
    // Whether the cargo can give what the lines sell and hold what they buy (negative
    // amounts sell, positive ones buy).
    bool CanCarryTransaction(const uint8_t* resources, const int16_t* amounts, int32_t count);

    uint8_t GetCellAmount(int32_t cell) { return GetCharAttribute(c_FirstAmountAttribute + cell); }
    uint8_t GetCellResource(int32_t cell) { return GetCharAttribute(c_FirstResourceAttribute + cell); }
    void SetCell(int32_t cell, uint8_t amount, uint8_t resource)
    {
        SetCharAttributeUnchecked(c_FirstAmountAttribute + cell, amount);
        SetCharAttributeUnchecked(c_FirstResourceAttribute + cell, resource);
    }
    uint8_t GetCellCap() { return GetCharAttribute(c_CellCapAttribute); }
    void SetCellCap(uint8_t cap) { SetCharAttributeUnchecked(c_CellCapAttribute, cap); }

    TTradeState GetTradeState() const { return m_TradeState; }
    const TOffer* GetOffer() const { return m_HasOffer ? &m_Offer : nullptr; }
    void CopyStateFields(CTraderUnit& other);
    void CopyInstanceFields(CTraderUnit& other);

protected:
    size_t GetUnitPrototypeSpare() const override { return c_CargoBytes; }

private:
    bool HandleTransactionEffect(CMsg& msg);
    bool HandleTransactionBSAction(CMsg& msg);
    bool HandleOffer(CMsg& msg);
    bool HandleAccept(CMsg& msg);
    bool HandleCancel(CMsg& msg);
    bool HandleTradeEffect(CMsg& msg);
    bool HandleDropEffect(CMsg& msg);
    bool HandleMarketMessage(CMsg& msg);
    // Applies six remove lines then six add lines (amounts and resources); lines naming a
    // resource the market does not trade are skipped with a log line.
    void ApplyCargoLines(const int32_t (&amounts)[c_Cells], const uint8_t (&resources)[c_Cells], bool lenientRemove);
    bool IsTradableResource(int32_t resource, const char* what) const;
    void Notify(int32_t kind);
    void ResetTrade();
    void CopyCargo(CTraderUnit& other);
    // The partner a negotiation message names: a live trader, or null (logged).
    CTraderUnit* NamedTrader(const CMsg& msg, const char* what);
    // Within one map square on the same map, on the spatial hash.
    bool IsWithinReach(const CMapLocatedElement& other) const;

    TOffer m_Offer;
    bool m_HasOffer = false;
    TTradeState m_TradeState = NOT_TRADING;
};
