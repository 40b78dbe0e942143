/*
 * Checks the record of bank accounts that an avatar's extra data keeps: opening accounts and
 * adding to them, the record's bytes in the create-instance message, what copies take over, and
 * how an avatar comes to hold its extra data. The tests share m_Avatar and m_Extra from
 * TAvatarFixture, and Accounts builds the records they load with SetAccounts. A record is a count
 * plus cells searched by county ID. The two are set separately, so a test can also load a record
 * whose count and cells disagree.
 */
#include <gtest/gtest.h>
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "rulebook/players/tests/TAvatarFixture.h"

namespace
{
using TRecord = CAvatarPlayerExtraData::TAccountRecord;

class CAvatarPlayerExtraDataTest : public TAvatarFixture
{
protected:
    // The count is taken as given and not derived from usedCells, which is how the case with five
    // used cells and a count of two is made. A used cell's values follow from its index: cell 1
    // holds county 0xA000, first value 1, second value -1 and balance 100.
    static TRecord Accounts(std::initializer_list<int32_t> usedCells, int32_t count)
    {
        TRecord record;
        record.m_Count = count;
        for (int32_t cell : usedCells)
            record.m_Cells[cell] = {TUniqueID(0x8000 + 0x2000 * static_cast<uint32_t>(cell), 0), cell, -cell, 100 * cell};
        return record;
    }
};

TEST_F(CAvatarPlayerExtraDataTest, AccountsOpenInTheFirstFreeCellAndRefuseWhatDoesNotFit)
{
    const TUniqueID county(0x20000, 0);
    struct TCase
    {
        const char* m_Name;
        TRecord m_Record;
        TUniqueID m_County;
        bool m_Opened;
        int32_t m_Cell;
    };
    // Cells 0 to 4 give counties 0x8000 to 0x10000, so county 0x20000 matches none of them. A
    // refusal in its rows therefore comes from the count or from the lack of a free cell.
    const TCase cases[] = {
        {"cells 0 and 2 taken: cell 1", Accounts({0, 2}, 2), county, true, 1},
        {"four open: no fifth", Accounts({0, 1, 2, 3}, 4), county, false, -1},
        {"the county has one already", Accounts({0}, 1), TUniqueID(0x8000, 0), false, 0},
        {"the count says two but no cell is free", Accounts({0, 1, 2, 3, 4}, 2), county, false, -1},
        {"empty record: cell 0", Accounts({}, 0), county, true, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Extra->SetAccounts(c.m_Record);
        EXPECT_EQ(m_Extra->AddBankAccount(c.m_County, 7, 9), c.m_Opened);
        EXPECT_EQ(m_Extra->FindAccount(c.m_County), c.m_Cell);
        // A refused account must leave the whole record as it was loaded, count included.
        if (!c.m_Opened)
            EXPECT_TRUE(m_Extra->GetAccounts() == c.m_Record);
        else
        {
            EXPECT_EQ(m_Extra->GetAccounts().m_Count, c.m_Record.m_Count + 1);
            EXPECT_EQ(m_Extra->GetAccounts().m_Cells[c.m_Cell].m_First, 7);
            EXPECT_EQ(m_Extra->GetAccounts().m_Cells[c.m_Cell].m_Balance, 0);
        }
    }
    EXPECT_EQ(m_Log->Count("Adding Bank account on player 2000for county 20000"), 2u);
    // The one free cell of four open accounts.
    m_Extra->SetAccounts(Accounts({0, 1, 3, 4}, 4));
    // A free cell holds the null ID, so looking for that ID with the ordinary county search finds
    // it.
    EXPECT_EQ(m_Extra->FindAccount(NullElementID), 2);
    // Balances go below 0 and wrap as the server's do.
    EXPECT_EQ(m_Extra->AddToAccount(TUniqueID(0x8000 + 0x2000, 0), -250), -150);
    EXPECT_EQ(m_Extra->AddToAccount(TUniqueID(0x8000 + 0x2000, 0), INT32_MIN), INT32_MAX - 149);
}

TEST_F(CAvatarPlayerExtraDataTest, TheCreateInstanceLayerIsTheRecordFieldByField)
{
    m_Extra->SetAccounts(Accounts({1}, 1));
    CMsg* msg = m_Extra->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    const size_t at = InstanceEnd(*msg);
    EXPECT_EQ(msg->GetDataLen(), at + CAvatarPlayerExtraData::c_AccountRecordBytes);
    std::vector<uint8_t> want(CAvatarPlayerExtraData::c_AccountRecordBytes, 0);
    want[0] = 1;  // count
    // Cell 1 in little-endian order: the 8-byte county ID 0xA000, then 1, -1 and 100 as 32-bit
    // words. It goes to offset 24 because the 4-byte count and the 20 bytes of the empty cell 0
    // come first.
    const uint8_t cell[20] = {0x00, 0xA0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 100, 0, 0, 0};
    std::copy(std::begin(cell), std::end(cell), want.begin() + 24);
    EXPECT_EQ(Bytes(*msg, at, want.size()), want);

    // Applied to another extra data it gives the same record; one byte short is refused.
    auto* other = Make<CAvatarPlayerExtraData>(0x9002);
    other->SetElementState(static_cast<TElementState>(16));
    TCreateInstanceBase part;
    // The message was built for m_Extra's element, so its base part is loaded, given the other
    // element's ID and stored back before it is applied.
    ASSERT_TRUE(LoadElementMsg(*msg, part));
    part.m_ID = other->GetUniqueID();
    ASSERT_TRUE(StoreElementMsg(*msg, part));
    other->Lock();
    EXPECT_TRUE(other->InitInstance(*msg));
    EXPECT_TRUE(other->GetAccounts() == m_Extra->GetAccounts());
    // Emptied first, so that anything the refused message still wrote would show in the comparison
    // below.
    other->SetAccounts(TRecord());
    msg->SetDataLen(static_cast<uint16_t>(msg->GetDataLen() - 1));
    EXPECT_FALSE(other->AcceptsInstanceMsg(*msg));
    EXPECT_FALSE(other->InitInstance(*msg));
    other->Unlock();
    EXPECT_TRUE(other->GetAccounts() == TRecord());
    EXPECT_EQ(Recoverable(), 2u);
    CMsg_delete(msg);
}

TEST_F(CAvatarPlayerExtraDataTest, CopiesTakeTheRecordOnlyFromExtraData)
{
    m_Extra->SetAccounts(Accounts({0, 3}, 2));
    // The slot cache belongs to one element and is not part of a copy: the 9 set here must not
    // turn up in the copy, which keeps its own 0.
    m_Extra->GetUnitSlotCache().m_UsedUnitSlots = 9;
    auto* copy = Make<CAvatarPlayerExtraData>(0x9002);
    copy->CopyInstanceFrom(*m_Extra);
    EXPECT_TRUE(copy->GetAccounts() == m_Extra->GetAccounts());
    EXPECT_EQ(copy->GetUnitSlotCache().m_UsedUnitSlots, 0);
    auto* state = Make<CAvatarPlayerExtraData>(0x9004);
    state->CopyStateFrom(*m_Extra);
    EXPECT_TRUE(state->GetAccounts() == m_Extra->GetAccounts());
    state->SetAccounts(TRecord());
    state->CopyStateFrom(*m_A);
    EXPECT_TRUE(state->GetAccounts() == TRecord());
}

TEST_F(CAvatarPlayerExtraDataTest, TheAvatarBindsItsExtraDataInEachOfTheThreeWays)
{
    // New: element 2 of the player, its child, owned by it, controlled like it.
    EXPECT_EQ(m_Extra->GetUniqueID(), TUniqueID(0x2002, 0));
    EXPECT_EQ(m_Extra->GetParent(), m_Avatar);
    EXPECT_EQ(m_Extra->GetOwnerPtr(), m_Avatar);
    EXPECT_EQ(m_Extra->GetController(), m_Avatar->GetController());
    EXPECT_EQ(static_cast<int32_t>(m_Extra->GetElementState()), 16);

    // Adopted: a dummy of that id waiting for its type becomes the extra data in place.
    auto* dummy = Make<CBaseElement>(0xA002, esDummy);
    auto* avatar = Make<CAvatarPlayer>(0xA000);
    CAvatarPlayerExtraData* adopted = avatar->GetExtraData();
    ASSERT_NE(adopted, nullptr);
    EXPECT_EQ(static_cast<void*>(adopted), static_cast<void*>(dummy));
    EXPECT_EQ(adopted->GetParent(), avatar);
    EXPECT_EQ(adopted->GetOwnerPtr(), avatar);

    // Kept: an extra data that arrived first is bound as it stands.
    auto* early = Make<CAvatarPlayerExtraData>(0xC002);
    auto* third = Make<CAvatarPlayer>(0xC000);
    EXPECT_EQ(third->GetExtraData(), early);

    // The default avatar stands on the registry's default extra data; ids wrap within 13 bits.
    CEngineElement* defaultAvatar = m_Core.GetEngineElementTypeMngr()->GetDefaultElement(CAvatarPlayer::c_ElementType);
    ASSERT_NE(defaultAvatar, nullptr);
    EXPECT_EQ(static_cast<CAvatarPlayer*>(defaultAvatar)->GetExtraData(),
              m_Core.GetEngineElementTypeMngr()->GetDefaultElement(CAvatarPlayerExtraData::c_ElementType));
    // The low 13 bits of 0x3FFF are 0x1FFF; adding 2 and keeping 13 bits gives 1, and the player's
    // part 0x2000 stays, hence 0x2001. Without the wrap the ID would be 0x4001, in the next
    // player's range.
    EXPECT_EQ(CAvatarPlayer::ExtraDataIDOf(TUniqueID(0x3FFF, 0x0105)), TUniqueID(0x2001, 0x0105));
}
}  // namespace
