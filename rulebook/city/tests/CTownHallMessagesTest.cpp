/*
 * Builds raw message bodies byte by byte, hands them to a town hall that has one market place and
 * one parnassium, and compares the city record and the buildings' own copies with the numbers
 * sent. Bodies pass through Send straight to the town hall, except in the avatar test, where a
 * player's avatar gets the request first. Other tests set the record directly and check what the
 * town hall derives from it: upgrade levels, upgrade costs, losses and stock cells. The numbers
 * mostly run upward or differ from cell to cell, so a value read from the wrong offset shows.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <vector>
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "wirebus/CMsg.h"

namespace
{
// Fluent writer for message bodies. Multi-byte values go in low byte first, so U16(0x1234) appends
// 0x34 and then 0x12; no padding or length is added, so a body is exactly as long as the fields
// chained onto it.
class TCityBody
{
public:
    // Eight bytes, low half first.
    TCityBody& Id(const TUniqueID& id) { return U32(id.GetLowPart()).U32(id.GetHighPart()); }
    TCityBody& U8(uint8_t v)
    {
        m_Bytes.push_back(v);
        return *this;
    }
    TCityBody& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
    TCityBody& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
    // Writes an ascending run, not one repeated value: Repeat16(3, 10) gives 10, 11, 12. Element i
    // therefore holds v + i, which lets a single check on one index prove the offset of the whole
    // array.
    TCityBody& Repeat16(int count, uint16_t v)
    {
        for (int i = 0; i < count; ++i)
            U16(static_cast<uint16_t>(v + i));
        return *this;
    }
    std::vector<uint8_t> m_Bytes;
};
}  // namespace

class CTownHallMessagesTest : public TContentElementFixture
{
protected:
    // The town hall must exist first because both buildings are made with it as their parent.
    // Level 2 is the starting point for the level and housing checks below.
    void SetUp() override
    {
        TContentElementFixture::SetUp();
        m_Hall = Make<CTownHall>(0x6000);
        m_Hall->SetCityLevel(2);
        m_Shop = Make<CMarketPlace>(0x6010, esThinking, m_Hall);
        m_Parnassium = Make<CParnassium>(0x6020, esThinking, m_Hall);
    }
    // Returns what HandleMessage answered, which is not a sign that the body was accepted:
    // malformed bodies also give true. The message is deleted here once it has been handled, so
    // nothing may keep a pointer to it.
    bool Send(uint16_t id, const TCityBody& body)
    {
        CMsg* msg = Received(id, body.m_Bytes);
        const bool handled = m_Hall->HandleMessage(msg);
        CMsg_delete(msg);
        return handled;
    }
    // A reference to the live record, so tests both read results and plant starting values through
    // it.
    TCityDataRecord& R() { return m_Hall->Data(); }

    CTownHall* m_Hall = nullptr;
    CMarketPlace* m_Shop = nullptr;
    CParnassium* m_Parnassium = nullptr;
};

TEST_F(CTownHallMessagesTest, EachMessageLandsWhereItsBodySays)
{
    const TUniqueID hall = m_Hall->GetUniqueID(), shop = m_Shop->GetUniqueID(), parn = m_Parnassium->GetUniqueID();

    // 283: the city's stock, values, money and account, then every mirror.
    EXPECT_TRUE(Send(283, TCityBody().Id(hall).Repeat16(16, 100).U16(7).U16(8).U32(5000).U32(300)));
    EXPECT_EQ(R().m_ResourceStock[0], 100);
    EXPECT_EQ(R().m_ResourceStock[15], 115);
    EXPECT_EQ(R().m_CommodityBaseValue, 7);
    EXPECT_EQ(R().m_ResourceBaseValue, 8);
    EXPECT_EQ(R().m_CityMFU, 5000);
    EXPECT_EQ(R().m_PatronAccount, 300);
    // The shop was not named in the body; its copy changed because the town hall passed the new
    // stock on.
    EXPECT_EQ(m_Shop->GetStock(15), 115);
    EXPECT_EQ(m_Shop->GetCommodityBaseValue(), 7);

    // 284: one shop's whole mirror.
    EXPECT_TRUE(Send(284, TCityBody().Id(shop).Repeat16(16, 1).U32(77).U16(3).U16(4).U32(0xDEAD).U32(999).U8(12)));
    // The run starts at 1, so cell 3 holds 1 + 3 = 4.
    EXPECT_EQ(m_Shop->GetStock(3), 4);
    EXPECT_EQ(m_Shop->GetCityMFU(), 77);
    EXPECT_EQ(m_Shop->GetResourceBaseValue(), 4);
    EXPECT_EQ(m_Shop->GetLastUpdateTime(), 999);
    EXPECT_EQ(m_Shop->GetCommition(), 12);

    // 285: the parnassium's populations.
    EXPECT_TRUE(Send(285, TCityBody().Id(parn).Repeat16(7, 10)));
    // Seven races from 10 upward, so race 6 holds 10 + 6 = 16.
    EXPECT_EQ(m_Parnassium->GetPopulationOfRace(6), 16);

    // 287 to the town hall: money, account, stock, commission, tick; then the shops.
    EXPECT_TRUE(Send(287, TCityBody().Id(hall).U32(4000).U32(250).Repeat16(16, 50).U8(9).U32(1234)));
    EXPECT_EQ(R().m_CityMFU, 4000);
    EXPECT_EQ(R().m_PatronAccount, 250);
    EXPECT_EQ(R().m_ResourceStock[2], 52);
    EXPECT_EQ(R().m_CityCommition, 9);
    EXPECT_EQ(R().m_LastUpdateTime, 1234);
    // Again the shop follows the town hall's message, this time with the commission as well as the
    // stock.
    EXPECT_EQ(m_Shop->GetStock(2), 52);
    EXPECT_EQ(m_Shop->GetCommition(), 9);
    // 287 to a shop leaves the city alone.
    EXPECT_TRUE(Send(287, TCityBody().Id(shop).U32(1).U32(2).Repeat16(16, 0).U8(1).U32(2)));
    // The same message id takes effect on whichever building the body names: the shop now shows 1
    // while the city still holds the 4000 from the message before.
    EXPECT_EQ(m_Shop->GetCityMFU(), 1);
    EXPECT_EQ(R().m_CityMFU, 4000);

    // 288 to the town hall: the total is the sum whatever it was.
    R().m_TotalPopulation = 9999;
    EXPECT_TRUE(Send(288, TCityBody().Id(hall).Repeat16(7, 1)));
    // The body carries seven populations and no total. The planted 9999 must give way to 28, which
    // shows that the total is recomputed, not adjusted.
    EXPECT_EQ(R().m_TotalPopulation, 1 + 2 + 3 + 4 + 5 + 6 + 7);
    EXPECT_EQ(m_Parnassium->GetPopulationOfRace(3), 4);

    // 289: one shop's money.
    EXPECT_TRUE(Send(289, TCityBody().Id(shop).U32(31).U8(4).U32(77)));
    EXPECT_EQ(m_Shop->GetCityMFU(), 31);
    EXPECT_EQ(m_Shop->GetCommition(), 4);

    // 291: a militia unit's death costs its level, never below 0.
    R().m_MilitiaLevel = 1;
    // The first death takes the level from 1 to 0, and the second must leave it there.
    EXPECT_TRUE(Send(291, TCityBody().Id(hall)));
    EXPECT_TRUE(Send(291, TCityBody().Id(hall)));
    EXPECT_EQ(R().m_MilitiaLevel, 0);

    // 294 then 245: a patron with its account and upgrades, then none.
    const TUniqueID patron = TUniqueID::FromParts(0x123456, 3);
    EXPECT_TRUE(Send(294, TCityBody().Id(hall).Id(patron).U32(500).U32(0x9)));
    EXPECT_EQ(m_Hall->GetPatronId(), patron);
    EXPECT_EQ(R().m_PatronAccount, 500);
    // Mask 0x9 has bits 0 and 3 set, the lowest bit of the fields of types 0 and 1, so each is at
    // level 1.
    EXPECT_EQ(m_Hall->GetUpgradeLevel(utUpgrade0), 1);
    EXPECT_EQ(m_Hall->GetUpgradeLevel(utUpgrade1), 1);
    EXPECT_TRUE(Send(245, TCityBody().Id(hall)));
    EXPECT_EQ(m_Hall->GetPatronId(), NullElementID);
}

TEST_F(CTownHallMessagesTest, ManagementEffectsBySubtype)
{
    const TUniqueID hall = m_Hall->GetUniqueID();
    // Sends a 296 body of fixed length: 8 bytes of id, 4 of subtype and 7 of data, 19 in all.
    // Callers give only the data bytes that matter to their subtype.
    auto effect = [&](int32_t subtype, std::vector<uint8_t> data) {
        TCityBody body;
        body.Id(hall).U32(static_cast<uint32_t>(subtype));
        // Short data is filled up with zeros, since a shorter body would be dropped as cut short.
        data.resize(7, 0);
        for (uint8_t b : data)
            body.U8(b);
        return Send(296, body);
    };
    EXPECT_TRUE(effect(0, {10, 20, 30, 10, 10, 10, 10}));
    EXPECT_EQ(R().m_DevelDistribution[2], 30);
    EXPECT_TRUE(effect(1, {50, 0, 0, 0, 0, 0, 50}));
    EXPECT_EQ(R().m_RaceDistribution[6], 50);
    EXPECT_TRUE(effect(2, {}));
    // One step up from the level 2 set in SetUp.
    EXPECT_EQ(m_Hall->GetCityLevel(), 3);
    m_Hall->SetCityLevel(static_cast<uint8_t>(CTownHall::s_MaxCityLevel));
    // At the maximum the message is still handled, but the level stays where it is.
    EXPECT_TRUE(effect(2, {}));
    EXPECT_EQ(m_Hall->GetCityLevel(), CTownHall::s_MaxCityLevel);
    R().m_PatronAccount = 40;
    EXPECT_TRUE(effect(3, {}));
    EXPECT_EQ(R().m_PatronAccount, 0);
    EXPECT_TRUE(effect(5, {1}));
    EXPECT_EQ(R().m_SharedControl, 1);

    // Upgrades rise to their maximum and no further, each in its own field.
    const int top = CTownHall::s_UpgradeCost[utUpgrade4].m_MaxLevel;
    // The first data byte picks the upgrade type. Two messages more than the maximum are sent, so
    // the last two must have no effect and must not carry over into the bits of type 5.
    for (int i = 0; i < top + 2; ++i)
        EXPECT_TRUE(effect(4, {4}));
    EXPECT_EQ(m_Hall->GetUpgradeLevel(utUpgrade4), top);
    EXPECT_EQ(m_Hall->GetUpgradeLevel(utUpgrade3), 0);
    EXPECT_EQ(m_Hall->GetUpgradeLevel(utUpgrade5), 0);
    // At the maximum level the answer is -1, distinct from the 0 given when the stock is too
    // small.
    EXPECT_EQ(m_Hall->CanUpgrade(utUpgrade4), -1);
    // A type outside the table reads as level 0.
    EXPECT_EQ(m_Hall->GetUpgradeLevel(static_cast<TUpgradeType>(9)), 0);
}

TEST_F(CTownHallMessagesTest, CanUpgradeNeedsTheNextLevelsCost)
{
    const TUpgradeCost cost = CTownHall::s_UpgradeCost[utUpgrade1];
    // The index is used to address the stock below, so a type without a resource must stop the
    // test here, before a negative index is used.
    ASSERT_GE(cost.m_ResourceIndex, 0);
    R().m_UpgradeMask = 1u << 3;  // type 1 at level 1
    // The price grows with the level being bought: going from level 1 to 2 costs twice
    // m_CostPerLevel. One unit less than that gives 0, and the exact amount is enough.
    R().m_ResourceStock[cost.m_ResourceIndex] = static_cast<int16_t>(2 * cost.m_CostPerLevel - 1);
    EXPECT_EQ(m_Hall->CanUpgrade(utUpgrade1), 0);
    R().m_ResourceStock[cost.m_ResourceIndex] = static_cast<int16_t>(2 * cost.m_CostPerLevel);
    EXPECT_EQ(m_Hall->CanUpgrade(utUpgrade1), 1);
}

TEST_F(CTownHallMessagesTest, MalformedMessagesChangeNothing)
{
    const TUniqueID hall = m_Hall->GetUniqueID(), shop = m_Shop->GetUniqueID();
    // Non-zero starting values make a wrongly applied body visible. A 291 that was accepted for
    // the shop, for example, would lower 5 to 4.
    R().m_CityMFU = 11;
    R().m_MilitiaLevel = 5;
    R().m_DevelDistribution[0] = 100;
    m_Shop->SetCityMFU(22);
    // A full copy, so that the comparison in the loop covers the whole record and not just the
    // fields set above.
    const TCityDataRecord before = R();
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Id;
        TCityBody m_Body;
    };
    // Three kinds of body: too short, naming an element of the wrong kind or none, and right in
    // length but with a subtype or index out of range. For length, a full 283 takes 8 + 32 + 2 + 2
    // + 4 + 4 = 52 bytes and the short one here has 40.
    const TCase cases[] = {
        {"283 cut short", 283, TCityBody().Id(hall).Repeat16(16, 1)},
        {"283 naming a shop", 283, TCityBody().Id(shop).Repeat16(16, 1).U16(1).U16(1).U32(1).U32(1)},
        {"287 cut short", 287, TCityBody().Id(hall).U32(4000)},
        {"289 naming the town hall", 289, TCityBody().Id(hall).U32(31).U8(4).U32(77)},
        {"291 naming a shop", 291, TCityBody().Id(shop)},
        {"291 naming nothing", 291, TCityBody().Id(TUniqueID::FromParts(0x7777, 0))},
        {"294 cut short", 294, TCityBody().Id(hall).Id(TUniqueID::FromParts(1, 0))},
        {"296 subtype 7", 296, TCityBody().Id(hall).U32(7).U32(0).U16(0).U8(0)},
        {"296 subtype -1", 296, TCityBody().Id(hall).U32(0xFFFFFFFF).U32(0).U16(0).U8(0)},
        {"296 upgrade type 6", 296, TCityBody().Id(hall).U32(4).U32(6).U16(0).U8(0)},
        {"286 development type 9", 286, TCityBody().Id(hall).U8(0).U32(9)},
        {"286 cut short", 286, TCityBody().Id(hall).U8(0).U16(0)},
        {"290 race 7", 290, TCityBody().Id(hall).U32(7)},
        {"290 naming a shop", 290, TCityBody().Id(shop).U32(0)},
        {"286 naming a shop", 286, TCityBody().Id(shop).U8(0).U32(0)},
        {"296 cut short", 296, TCityBody().Id(hall).U32(0).U32(0)},
        {"282 naming a shop", 282, TCityBody().Id(shop)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // A refused body still counts as handled, even when its id names nothing.
        EXPECT_TRUE(Send(c.m_Id, c.m_Body));
        // The cases share one town hall and nothing is reset between them, so a change made by one
        // case would also fail those after it.
        EXPECT_EQ(R(), before);
        EXPECT_EQ(m_Shop->GetCityMFU(), 22);
        EXPECT_EQ(m_Hall->GetPatronId(), NullElementID);
    }
}

TEST_F(CTownHallMessagesTest, TheAvatarRoutesRequestsAndTheInterfaceIsTold)
{
    CRecordingMMIHandler mmi;
    mmi.SetState(1);
    m_Core.m_MMIController = &mmi;
    // The avatar that is its own owner and is set as the client's player is the one whose requests
    // reach the interface; the second avatar differs only in not being the client's.
    auto* mine = Make<CAvatarPlayer>(0x2000);
    mine->SetOwner(mine);
    m_Core.m_ClientPlayerElement = mine;
    auto* other = Make<CAvatarPlayer>(0x4000);
    other->SetOwner(other);
    // Counts the trade notices posted for this town hall with the given second value. The count
    // runs over the whole test, so an unchanged number means that nothing new was posted.
    auto notices = [&](TMMIParam value) {
        int count = 0;
        for (const CRecordingMMIHandler::TPost& post : mmi.GetPosts())
            count += post.m_Code == mmcTradeEvent && post.m_First == m_Hall->GetUniqueID().Get64() &&
                     post.m_Second == value;
        return count;
    };
    // Sends a request to an avatar instead of the town hall. The body is the id padded to the
    // wanted size, with sixes for 293 and zeros otherwise; a size of 8 or less leaves the id
    // alone.
    auto route = [&](CAvatarPlayer& avatar, uint16_t id, size_t size, const TUniqueID& hall) {
        TCityBody body;
        body.Id(hall);
        while (body.m_Bytes.size() < size)
            body.U8(id == 293 ? 6 : 0);
        CMsg* msg = Received(id, body.m_Bytes);
        const bool handled = avatar.HandleMessage(msg);
        CMsg_delete(msg);
        return handled;
    };
    EXPECT_TRUE(route(*mine, 293, 9, m_Hall->GetUniqueID()));
    EXPECT_EQ(notices(0), 1);
    // Another player's request is not the client's to show.
    EXPECT_TRUE(route(*other, 293, 9, m_Hall->GetUniqueID()));
    EXPECT_EQ(notices(0), 1);
    EXPECT_TRUE(route(*mine, 295, 19, m_Hall->GetUniqueID()));
    // Unlike a body sent straight to the town hall, a request whose id names no town hall is
    // reported as not handled.
    EXPECT_FALSE(route(*mine, 295, 19, TUniqueID::FromParts(0x7777, 0)));
    EXPECT_TRUE(route(*mine, 293, 8, m_Hall->GetUniqueID()));
    // Still 1: the 293 without its ninth byte was handled but gave no notice, and neither 295
    // added one with value 0.
    EXPECT_EQ(notices(0), 1);

    // Each management effect is announced with its subtype + 8, also at the top level.
    m_Hall->SetCityLevel(static_cast<uint8_t>(CTownHall::s_MaxCityLevel));
    EXPECT_TRUE(Send(296, TCityBody().Id(m_Hall->GetUniqueID()).U32(2).U32(0).U16(0).U8(0)));
    // Subtype 2 gives 2 + 8 = 10, although the level was at its maximum and could not rise.
    EXPECT_EQ(notices(10), 1);
    EXPECT_TRUE(Send(296, TCityBody().Id(m_Hall->GetUniqueID()).U32(7).U32(0).U16(0).U8(0)));
    // Subtype 7 would give 15, but an unknown subtype is not announced.
    EXPECT_EQ(notices(15), 0);
    // The handler lives on this test's stack, so the core must let go of it before it is
    // destroyed.
    m_Core.m_MMIController = nullptr;
}

TEST_F(CTownHallMessagesTest, LossesLowerDevelopmentAndPopulation)
{
    const TUniqueID hall = m_Hall->GetUniqueID();
    R().m_CurrentDevelLevel[3] = 40;
    R().m_TotalDevelLevel = 100;
    TRecordingLogger log;
    EXPECT_TRUE(Send(286, TCityBody().Id(hall).U8(15).U32(3)));
    EXPECT_EQ(log.Count("UpdateLevelMsg (dev:"), 1u);
    // The log shows the values from before the change.
    EXPECT_EQ(log.Count("(CurrLevel:40 Total:100)"), 1u);
    EXPECT_EQ(R().m_CurrentDevelLevel[3], 15);
    // The message gives the new level, not the loss. Going from 40 to 15 takes 25 off, and the
    // total falls by the same 25, from 100 to 75.
    EXPECT_EQ(R().m_TotalDevelLevel, 75);
    // A rise is the server's to make: applied within 0 to 100, and logged.
    EXPECT_TRUE(Send(286, TCityBody().Id(hall).U8(250).U32(3)));
    EXPECT_EQ(R().m_CurrentDevelLevel[3], 100);
    // 250 is held to 100, so the type rises by 85 and the total goes from 75 to 160. The limit of
    // 100 applies to the single type and not to the total.
    EXPECT_EQ(R().m_TotalDevelLevel, 160);

    // Level 2 houses 2 x PopulationPerResidentialBuilding per building: its race first.
    const int housed = 2 * CTownHall::s_PopulationPerResidentialBuilding;
    R().m_RaceDistribution[0] = 100;
    // Race 2 is planted five short of what the building houses, so those five must come from race
    // 5, the one other race with inhabitants: 100 - 5 = 95.
    R().m_PopulationOfRace[2] = static_cast<uint16_t>(housed - 5);
    R().m_PopulationOfRace[5] = 100;
    R().m_TotalPopulation = static_cast<uint16_t>(housed - 5 + 100);
    m_Hall->RemovePopulationOfRace(2);
    EXPECT_EQ(R().m_PopulationOfRace[2], 0);
    EXPECT_EQ(R().m_PopulationOfRace[5], 95);
    EXPECT_EQ(R().m_TotalPopulation, 95);
    // The parnassium's copy is refreshed by the removal itself, without a message.
    EXPECT_EQ(m_Parnassium->GetPopulationOfRace(5), 95);
    // A small city loses no more than it has.
    m_Hall->RemovePopulationOfRace(5);
    EXPECT_EQ(R().m_TotalPopulation, 95 - housed);
    // Unplaced, the town hall leaves 290 to the server's next population message.
    EXPECT_TRUE(Send(290, TCityBody().Id(hall).U32(5)));
    EXPECT_EQ(R().m_TotalPopulation, 95 - housed);
}

TEST_F(CTownHallMessagesTest, UpgradeLevelsAreTheMasksBitFields)
{
    // Types 0 to 3 take three bits each from bit 0, types 4 and 5 two bits each from bit 12.
    struct TCase
    {
        const char* m_Name;
        uint32_t m_Mask;
        int m_Levels[utUpgradeCount];
    };
    // Worked example for the mixed row: 0x6DB6 splits from bit 0 into 110, 110, 110, 110, 10 and
    // 01, which is 6, 6, 6, 6, 2, 1. In the single rows, 0x0400 is bit 10, the second bit of type
    // 3's field, and so means level 2.
    const TCase cases[] = {
        {"nothing upgraded", 0x0000, {0, 0, 0, 0, 0, 0}},
        {"every field full", 0xFFFF, {7, 7, 7, 7, 3, 3}},
        {"type 0 alone", 0x0005, {5, 0, 0, 0, 0, 0}},
        {"type 1 from bit 3", 0x0018, {0, 3, 0, 0, 0, 0}},
        {"type 2 from bit 6", 0x01C0, {0, 0, 7, 0, 0, 0}},
        {"type 3 from bit 9", 0x0400, {0, 0, 0, 2, 0, 0}},
        {"type 4 from bit 12", 0x1000, {0, 0, 0, 0, 1, 0}},
        {"type 5 from bit 14", 0x8000, {0, 0, 0, 0, 0, 2}},
        {"neighbours apart", 0x6DB6, {6, 6, 6, 6, 2, 1}},
        {"bits above 15 belong to no type", 0xFFFF0000u, {0, 0, 0, 0, 0, 0}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        R().m_UpgradeMask = c.m_Mask;
        for (int type = 0; type < utUpgradeCount; ++type)
            EXPECT_EQ(m_Hall->GetUpgradeLevel(static_cast<TUpgradeType>(type)), c.m_Levels[type]) << "type " << type;
        // Both ends of the range are checked: one below the first type and one past the last read
        // as 0.
        EXPECT_EQ(m_Hall->GetUpgradeLevel(static_cast<TUpgradeType>(-1)), 0);
        EXPECT_EQ(m_Hall->GetUpgradeLevel(static_cast<TUpgradeType>(utUpgradeCount)), 0);
    }
}

TEST_F(CTownHallMessagesTest, StockCellsByResourceIndex)
{
    // Each cell gets its own size, and odd cells are negative, so a wrong index or a lost sign
    // cannot go unnoticed. Cell 15 gets -1500, which still fits in 16 bits.
    for (int cell = 0; cell < TCityDataRecord::c_StockPileSize; ++cell)
        R().m_ResourceStock[cell] = static_cast<int16_t>(cell % 2 ? -100 * cell : 100 * cell);
    for (int cell = 0; cell < TCityDataRecord::c_StockPileSize; ++cell)
        EXPECT_EQ(m_Hall->mResourceStock(cell), R().m_ResourceStock[cell]) << "cell " << cell;
    EXPECT_EQ(m_Hall->mResourceStock(15), -1500);
    // A death check runs the call in a child process and matches its error output, so the test
    // itself goes on to the next line. The pile size is the first index past the end.
    EXPECT_DEATH((void)m_Hall->mResourceStock(TCityDataRecord::c_StockPileSize), "resourceIndex<STOCK_PILE_SIZE");
    EXPECT_DEATH((void)m_Hall->mResourceStock(-1), "resourceIndex<STOCK_PILE_SIZE");
}
