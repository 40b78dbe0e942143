#pragma once
#include <cstdint>
#include "bedrock/elements/CBaseElement.h"
#include "rulebook/RulebookExport.h"

class CByteReader;
class CByteWriter;

// Type 31: what an avatar keeps beside its attributes, as its child element: its bank
// accounts, one per county, and the per-tick count of its used unit slots. The avatar
// writes the count under its own lock.
class RULEBOOK_API CAvatarPlayerExtraData : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 31;
    static constexpr size_t c_AccountRecordBytes = 104;
    static constexpr int32_t c_AccountCells = 5;
    static constexpr int32_t c_MaxAccounts = 4;

    struct TAccount
    {
        TUniqueID m_County;   // NullElementID: a free cell
        int32_t m_First = 0;  // the opening message's two values, stored only
        int32_t m_Second = 0;
        int32_t m_Balance = 0;
    };
    // The 104-byte image of messages and copies: the count, then five 20-byte cells.
    struct TAccountRecord
    {
        int32_t m_Count = 0;
        TAccount m_Cells[c_AccountCells];

        bool Read(CByteReader& reader);
        bool Write(CByteWriter& writer) const;
        bool operator==(const TAccountRecord& other) const;
    };

    CAvatarPlayerExtraData(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CAvatarPlayerExtraData(TElementSnapshot& kept);
    ~CAvatarPlayerExtraData() override;

    // A body too short for the account record is refused whole.
    bool InitInstance(CMsg& msg) override;                      // 3
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool AcceptsInstanceMsg(CMsg& msg) override;

    // The first cell holding `county` (NullElementID: the first free cell); -1 for none.
    int32_t FindAccount(const TUniqueID& county) const;
    bool HasAccount(const TUniqueID& county) const { return FindAccount(county) != -1; }
    // False for a county that has an account, a fifth account, or a record without a free
    // cell (its cells decide, whatever its count says).
    bool AddBankAccount(const TUniqueID& county, int32_t first, int32_t second);
    // The county must have an account; returns the new balance (wraps as the server's does).
    int32_t AddToAccount(const TUniqueID& county, int32_t amount);

    const TAccountRecord& GetAccounts() const { return m_Accounts; }
    void SetAccounts(const TAccountRecord& record) { m_Accounts = record; }

    // The avatar's used unit slots, counted at most once a tick.
    struct TUnitSlotCache
    {
        int32_t m_HeroesRankTotal = 0;
        int32_t m_OtherRankTotal = 0;
        int32_t m_Tick = 0;
        int32_t m_UsedUnitSlots = 0;
        bool m_Notice = false;
    };
    TUnitSlotCache& GetUnitSlotCache() { return m_Cache; }

private:
    void CopyAccountsFrom(CMapLocatedElement& other, bool instance);
    // The body offset of the account record, or 0 (logged) when the record does not fit.
    size_t RecordAt(CMsg& msg);

    TAccountRecord m_Accounts;
    TUnitSlotCache m_Cache;
};
