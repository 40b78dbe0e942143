/*
 * Sends pulse messages to town halls built with known numbers and compares the city records they
 * leave with values worked out from the market's stock rules. MakeCity puts the population, race
 * share and development share on entry 0; a test then changes the fields it is about, pulses
 * through the hall's message handler and reads the same record back by reference. Because the
 * record changes in place, expected values have to be fixed before the pulse. Other tests call the
 * picks, the population change, the recount and the mirror refresh directly.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/market/CMarketSystem.h"
#include "wirebus/CMsg.h"

// Distributions of 100 on one entry make every pick that entry, so whole records can be
// worked out by hand from the steps of the pulse.
class CTownHallPulseTest : public TContentElementFixture
{
protected:
    // The race counts and the total agree from the start, so a recount would correct nothing. The
    // population must fit 16 bits, as both fields are cast to that size.
    CTownHall* MakeCity(uint32_t low, uint8_t level, int population)
    {
        auto* hall = Make<CTownHall>(low);
        hall->SetCityLevel(level);
        TCityDataRecord& r = hall->Data();
        r.m_RaceDistribution[0] = 100;
        r.m_DevelDistribution[0] = 100;
        r.m_PopulationOfRace[0] = static_cast<uint16_t>(population);
        r.m_TotalPopulation = static_cast<uint16_t>(population);
        // Commodity stocks between their minimum and maximum change nothing.
        for (int c = 1; c <= 5; ++c)
            r.m_ResourceStock[c] = static_cast<int16_t>((Rule(c).m_Min + Rule(c).m_Max) / 2);
        return hall;
    }
    CMarketSystem& Market() { return *ContentGlobals->GetMarketSystem(); }
    const TCommodityStockRule& Rule(int c) { return Market().GetStockRule(c); }
    // The handler acts only when the id in the body names a town hall. The message still belongs
    // to the caller afterwards and is deleted here.
    void Pulse(CTownHall& hall)
    {
        CMsg* msg = Received(CTownHall::c_PulseMsg, IdBody(hall.GetUniqueID()));
        EXPECT_TRUE(hall.HandleMessage(msg));
        CMsg_delete(msg);
    }
    static std::vector<uint8_t> IdBody(const TUniqueID& id)
    {
        // The low part goes in least significant byte first, the high part follows in byte 4, and
        // bytes 5 to 7 stay 0. A low part of 0x5700 gives 00 57 00 00.
        std::vector<uint8_t> body(8, 0);
        for (int i = 0; i < 4; ++i)
            body[i] = static_cast<uint8_t>(id.GetLowPart() >> (8 * i));
        body[4] = id.GetHighPart();
        return body;
    }
};

TEST_F(CTownHallPulseTest, AWholeRecordAfterOnePulse)
{
    // A maximum at or below the minimum would let one stock count as a surplus and a shortage at
    // once, and the record below could not be worked out.
    for (int c = 1; c <= 5; ++c)
        ASSERT_GT(Rule(c).m_Max, Rule(c).m_Min) << c;
    auto* hall = MakeCity(0x5700, 1, 1000);
    hall->SetPatronId(TUniqueID::FromParts(0x777, 0));
    TCityDataRecord& r = hall->Data();
    r.m_ResourceStock[0] = 1234;
    r.m_CityMFU = 100;
    // Only the distance from the maximum down to the balance point is taken. The excess of 100
    // stays, so this stock ends at the balance point plus 100.
    r.m_ResourceStock[1] = static_cast<int16_t>(Rule(1).m_Max + 100);  // development gained
    // A stock exactly at its minimum already counts as a shortage. It then returns to the balance
    // point, as do stocks 4 and 5 below.
    r.m_ResourceStock[2] = static_cast<int16_t>(Rule(2).m_Min);        // militia lost
    r.m_ResourceStock[4] = static_cast<int16_t>(Rule(4).m_Max);        // newcomers
    r.m_ResourceStock[5] = static_cast<int16_t>(Rule(5).m_Min);        // knowledge lost, none left
    for (uint8_t& level : r.m_CurrentDevelLevel)
        level = 50;
    r.m_TotalDevelLevel = 350;
    r.m_MilitiaLevel = 10;
    r.m_PatronAccount = 1000;
    r.m_ResourceStock[9] = 42;

    // Copied once the set-up is complete, so a field that is not changed below must come out of
    // the pulse as it went in.
    TCityDataRecord expected = r;
    // Read before the pulse, so the comparison relies on the timer standing at the same tick when
    // the pulse is handled.
    expected.m_LastUpdateTime = static_cast<int32_t>(m_Core.GetTimer()->GetCurrentTimeTick());
    expected.m_ResourceStock[0] = 0;
    expected.m_CityMFU = 1334;
    expected.m_PatronAccount = 1005;
    const int gained = static_cast<uint8_t>(Rule(1).m_LevelsGained);
    expected.m_ResourceStock[1] = static_cast<int16_t>(Rule(1).m_Max + 100 + Rule(1).m_BalancePoint - Rule(1).m_Max);
    if (expected.m_ResourceStock[1] <= Rule(1).m_Min)
        FAIL() << "the sample's development rule ends below its minimum";
    expected.m_CurrentDevelLevel[0] = static_cast<uint8_t>(50 + gained);
    expected.m_TotalDevelLevel = static_cast<uint16_t>(350 + gained);
    expected.m_ResourceStock[2] = static_cast<int16_t>(Rule(2).m_BalancePoint);
    expected.m_MilitiaLevel = static_cast<uint16_t>(std::max(0, 10 - static_cast<uint8_t>(Rule(2).m_LevelsGained)));
    expected.m_ResourceStock[4] = static_cast<int16_t>(Rule(4).m_BalancePoint);
    const int newcomers = static_cast<uint8_t>(Rule(4).m_LevelsGained);
    expected.m_PopulationOfRace[0] = static_cast<uint16_t>(1000 + newcomers);
    expected.m_TotalPopulation = static_cast<uint16_t>(1000 + newcomers);
    expected.m_ResourceStock[5] = static_cast<int16_t>(Rule(5).m_BalancePoint);
    expected.m_KnowledgeLevel = 0;
    // The share is 100 because the inhabitants are all of race 0. In
    // MigrationMovesASmallCityWhole, where they all end as race 3, it is 0.
    expected.m_CityCommition = Market().GetCommitionForShare(100);

    auto* shop = Make<CMarketPlace>(0x5710, esThinking, hall);
    auto* parnassium = Make<CParnassium>(0x5720, esThinking, hall);
    Pulse(*hall);
    EXPECT_EQ(r, expected);
    EXPECT_EQ(hall->GetCityLevel(), 1);

    // Every mirror is written.
    EXPECT_EQ(shop->GetCityMFU(), 1334);
    EXPECT_EQ(shop->GetStock(9), 42);
    EXPECT_EQ(shop->GetCommition(), expected.m_CityCommition);
    EXPECT_EQ(shop->GetLastUpdateTime(), expected.m_LastUpdateTime);
    EXPECT_EQ(parnassium->GetPopulationOfRace(0), static_cast<int16_t>(expected.m_TotalPopulation));
}

TEST_F(CTownHallPulseTest, DevelopmentNeverLeavesZeroToHundred)
{
    struct TCase
    {
        const char* m_Name;
        bool m_Gain;
        uint8_t m_Level;
        // Set on its own, not as the sum of the levels: type 0 at 10 with a total of 100 must end
        // at 100 + n, so the pulse adjusts the total and does not recount it.
        uint16_t m_Total;
        uint8_t m_LevelAfter;
        int m_TotalChange;
    };
    const int n = static_cast<uint8_t>(Rule(1).m_LevelsGained);
    const TCase cases[] = {
        {"gain", true, 10, 100, static_cast<uint8_t>(10 + n), n},
        // Every pick lands on a type at 100: the total gives the levels back.
        {"gain at the top", true, 100, 700, 100, 0},
        {"loss", false, 10, 100, static_cast<uint8_t>(10 - n), -n},
        // The type is at 0: the total is restored for each pick.
        {"loss at the bottom", false, 0, 100, 0, 0},
        // Nothing to lose from the total.
        {"loss from a total of 0", false, 10, 0, 10, 0},
    };
    uint32_t low = 0x5800;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        auto* hall = MakeCity(low++, 1, 100);
        TCityDataRecord& r = hall->Data();
        r.m_CurrentDevelLevel[0] = c.m_Level;
        r.m_TotalDevelLevel = c.m_Total;
        r.m_ResourceStock[1] = static_cast<int16_t>(c.m_Gain ? Rule(1).m_Max : Rule(1).m_Min);
        Pulse(*hall);
        EXPECT_EQ(r.m_CurrentDevelLevel[0], c.m_LevelAfter);
        EXPECT_EQ(r.m_TotalDevelLevel, c.m_Total + c.m_TotalChange);
        EXPECT_EQ(r.m_ResourceStock[1], static_cast<int16_t>(c.m_Gain ? Rule(1).m_Max + Rule(1).m_BalancePoint -
                                                                            Rule(1).m_Max
                                                                      : Rule(1).m_BalancePoint));
    }
}

// Interest is half a percent of the account, so 10000 earns 50, while an account of 1 still earns
// 1. It is limited by the population, where 20 inhabitants allow only 20, and by the account's
// maximum, where 19990 plus about 99 would pass 20000.
TEST_F(CTownHallPulseTest, InterestAndLevelDecline)
{
    struct TCase
    {
        const char* m_Name;
        bool m_Patron;
        int32_t m_Account;
        int m_Population;
        uint8_t m_Level;
        int32_t m_AccountAfter;
        uint8_t m_LevelAfter;
    };
    // Level 3 of 5 with 10000 at the top: d = 1000, a decline below 3 x 2000 - 3000.
    const TCase cases[] = {
        {"an account of 1 earns 1", true, 1, 10, 1, 2, 1},
        {"an account of 0 earns nothing", true, 0, 10, 1, 0, 1},
        {"no inhabitants, no interest", true, 1000, 0, 1, 1000, 1},
        {"no patron, no interest", false, 1000, 10, 1, 1000, 1},
        {"interest of half a percent", true, 10000, 3000, 3, 10050, 3},
        {"interest at most the population", true, 10000, 20, 1, 10020, 1},
        {"capped at the account's maximum", true, 19990, 100, 1, 20000, 1},
        {"decline to 2", true, 0, 2500, 3, 0, 2},
        {"decline to 1", true, 0, 500, 3, 0, 1},
        {"no decline at 3000", true, 0, 3000, 3, 0, 3},
        {"level 1 stays", true, 0, 0, 1, 0, 1},
    };
    ASSERT_EQ(CTownHall::s_MaxPopulationLevel, 10000);
    ASSERT_EQ(CTownHall::s_MaxCityLevel, 5);
    uint32_t low = 0x5900;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        auto* hall = MakeCity(low++, c.m_Level, c.m_Population);
        if (c.m_Patron)
            hall->SetPatronId(TUniqueID::FromParts(0x777, 0));
        hall->Data().m_PatronAccount = c.m_Account;
        Pulse(*hall);
        EXPECT_EQ(hall->Data().m_PatronAccount, c.m_AccountAfter);
        // One pulse can drop more than one level. At level 2 the limit is 2 x 2000 - 3000 = 1000:
        // a city of 2500 stops there, while one of 500 is below that limit as well and falls to 1.
        EXPECT_EQ(hall->GetCityLevel(), c.m_LevelAfter);
    }
}

TEST_F(CTownHallPulseTest, MigrationMovesASmallCityWhole)
{
    auto* hall = MakeCity(0x5A00, 1, 5);
    TCityDataRecord& r = hall->Data();
    r.m_RaceDistribution[0] = 0;
    r.m_RaceDistribution[3] = 100;
    Pulse(*hall);
    EXPECT_EQ(r.m_PopulationOfRace[0], 0);
    EXPECT_EQ(r.m_PopulationOfRace[3], 5);
    EXPECT_EQ(r.m_TotalPopulation, 5);
    EXPECT_EQ(r.m_CityCommition, Market().GetCommitionForShare(0));
}

TEST_F(CTownHallPulseTest, PicksStayWithinTheirTables)
{
    auto* hall = MakeCity(0x5B00, 1, 0);
    TCityDataRecord& r = hall->Data();
    // Distributions summing below most draws end at the last entry.
    for (uint8_t& share : r.m_RaceDistribution)
        share = 0;
    // The shares add up to 7, so a draw above 7 runs past the sum and has to stop at entry 6.
    for (uint8_t& share : r.m_DevelDistribution)
        share = 1;
    std::set<int> races, types;
    for (uint32_t seed = 0; seed < 200; ++seed)
    {
        races.insert(hall->PickRace(seed));
        types.insert(hall->PickDevelType(seed));
    }
    EXPECT_GE(*races.begin(), 0);
    EXPECT_LE(*races.rbegin(), 6);
    EXPECT_TRUE(races.count(6));
    EXPECT_LE(*types.rbegin(), 6);
    EXPECT_TRUE(types.count(6));
    // An empty city's population share is 0 for every race.
    std::set<int> empty;
    for (uint32_t seed = 0; seed < 200; ++seed)
        empty.insert(hall->PickPopulatedRace(seed));
    EXPECT_LE(*empty.rbegin(), 6);
}

namespace
{
// The picks as first written down, one division per race.
int PlainPick(const int (&table)[TCityDataRecord::c_NumOfRaces], int q)
{
    int f = table[0];
    int i = 0;
    // Stops at the first entry whose running sum reaches q. With {50, 0, 0, 0, 0, 0, 49}, q = 50
    // stays at entry 0 and q = 51 goes on to entry 6, where the sum is 99.
    while (f < 100 && f < q)
    {
        // Checked before the step, so a table that sums to less than q ends at its last entry and
        // the index stays inside.
        if (i >= TCityDataRecord::c_NumOfRaces - 1)
            return i;
        f += table[++i];
    }
    return i;
}

// Turns the counts into whole percentages first. Division rounds down, so they can add up to less
// than 100: 143 of 1000 gives 14, and seven such shares make 98, leaving q = 99 to end at the last
// race.
int PlainSharePick(const TCityDataRecord& r, int q)
{
    int shares[TCityDataRecord::c_NumOfRaces];
    for (int k = 0; k < TCityDataRecord::c_NumOfRaces; ++k)
        shares[k] = r.m_TotalPopulation ? r.m_PopulationOfRace[k] * 100 / r.m_TotalPopulation : 0;
    return PlainPick(shares, q);
}
}  // namespace

TEST_F(CTownHallPulseTest, PicksMatchTheirPlainDefinitionsForEveryDraw)
{
    struct TCase
    {
        std::vector<uint16_t> m_Races;
        uint16_t m_Total;
        std::vector<uint8_t> m_Distribution;
    };
    const TCase cases[] = {
        {{143, 143, 143, 143, 143, 143, 142}, 1000, {14, 14, 14, 14, 14, 15, 15}},
        {{0, 0, 0, 0, 0, 0, 0}, 0, {0, 0, 0, 0, 0, 0, 0}},
        {{1, 0, 0, 0, 0, 0, 0}, 1, {100, 0, 0, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0, 0, 1}, 3, {0, 0, 0, 0, 0, 0, 100}},
        {{65535, 0, 0, 0, 0, 0, 0}, 65535, {255, 255, 0, 0, 0, 0, 0}},
        {{9362, 9362, 9362, 9362, 9362, 9362, 9363}, 65535, {1, 2, 3, 4, 5, 6, 7}},
        // Races above a stale total: shares over 100.
        {{500, 700, 0, 0, 0, 0, 9}, 37, {0, 99, 1, 0, 0, 0, 0}},
        {{1, 1, 1, 1, 1, 1, 1}, 65521, {50, 0, 0, 0, 0, 0, 49}},
    };
    for (const TCase& c : cases)
    {
        TCityDataRecord r{};
        int distribution[TCityDataRecord::c_NumOfRaces];
        for (int k = 0; k < TCityDataRecord::c_NumOfRaces; ++k)
        {
            r.m_PopulationOfRace[k] = c.m_Races[k];
            r.m_RaceDistribution[k] = c.m_Distribution[k];
            distribution[k] = c.m_Distribution[k];
        }
        r.m_TotalPopulation = c.m_Total;
        for (int q = 0; q < 100; ++q)
        {
            SCOPED_TRACE(testing::Message() << "total " << c.m_Total << " q " << q);
            EXPECT_EQ(CTownHall::RaceByShare(r, q), PlainSharePick(r, q));
            EXPECT_EQ(CTownHall::RaceByDistribution(r, q), PlainPick(distribution, q));
        }
    }
    // Every total, with counts where the share's quotient is closest to rounding wrong: a share
    // of exactly s must reach s and not s + 1.
    int wrong = 0;
    // The counter is an int because a 16-bit one could not pass 65535 and end the loop. Mismatches
    // are counted and checked once afterwards.
    for (int total = 1; total <= 65535; ++total)
        for (int count : {1, total - 1, total / 7, total / 3 + 1, 65535})
        {
            TCityDataRecord r{};
            r.m_PopulationOfRace[0] = static_cast<uint16_t>(count);
            r.m_TotalPopulation = static_cast<uint16_t>(total);
            const int share = count * 100 / total;
            // With 1 of 3 the share is 33: a draw of 33 must stay at race 0 and a draw of 34 must
            // leave it. From a share of 100 on, as with a count of 65535, even the highest draw of
            // 99 stays.
            if (share < 100)
                wrong += CTownHall::RaceByShare(r, share) != 0 || CTownHall::RaceByShare(r, share + 1) == 0;
            else
                wrong += CTownHall::RaceByShare(r, 99) != 0;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(CTownHallPulseTest, ADeclineTakesTheNextRaceThatHasInhabitants)
{
    auto* hall = MakeCity(0x5C00, 5, 0);
    TCityDataRecord& r = hall->Data();
    r.m_PopulationOfRace[0] = 0;
    r.m_PopulationOfRace[4] = 3;
    r.m_PopulationOfRace[6] = 2;
    r.m_TotalPopulation = 5;
    hall->ChangePopulation(-4);
    EXPECT_EQ(r.m_TotalPopulation, 1);
    // Which of the two races loses depends on the draws, so only what is left of them together is
    // fixed.
    EXPECT_EQ(r.m_PopulationOfRace[4] + r.m_PopulationOfRace[6], 1);
    // Asks for more than the one inhabitant left. The counts are unsigned and have to stop at 0,
    // not wrap.
    hall->ChangePopulation(-10);
    EXPECT_EQ(r.m_TotalPopulation, 0);
    for (uint16_t count : r.m_PopulationOfRace)
        EXPECT_EQ(count, 0);
}

TEST_F(CTownHallPulseTest, AWrongRecountOrMessageIsMendedOrDropped)
{
    auto* hall = MakeCity(0x5D00, 1, 10);
    hall->Data().m_TotalPopulation = 17;
    hall->CheckPopulation();
    EXPECT_EQ(hall->Data().m_TotalPopulation, 10);

    // A pulse naming no town hall, or too short to name one, changes nothing.
    const TCityDataRecord before = hall->Data();
    auto* shop = Make<CMarketPlace>(0x5D10);
    // The shop's id belongs to a real element, but not to a town hall. The handler returns true
    // for it and for the short message, so a dropped pulse still counts as handled.
    CMsg* other = Received(CTownHall::c_PulseMsg, IdBody(shop->GetUniqueID()));
    EXPECT_TRUE(hall->HandleMessage(other));
    CMsg_delete(other);
    std::vector<uint8_t> cut = IdBody(hall->GetUniqueID());
    // Seven bytes still hold the five that IdBody fills, but the handler needs the full eight.
    cut.pop_back();
    CMsg* shortMsg = Received(CTownHall::c_PulseMsg, cut);
    EXPECT_TRUE(hall->HandleMessage(shortMsg));
    CMsg_delete(shortMsg);
    EXPECT_EQ(hall->Data(), before);
}

TEST_F(CTownHallPulseTest, ADifferingMirrorIsWrittenAgain)
{
    auto* hall = MakeCity(0x5E00, 1, 10);
    auto* shop = Make<CMarketPlace>(0x5E10, esThinking, hall);
    hall->Data().m_CityMFU = 500;
    hall->RefreshMirrors();
    EXPECT_EQ(shop->GetCityMFU(), 500);
    shop->SetCityMFU(1);
    hall->Data().m_CommodityBaseValue = 9;
    hall->RefreshShopMirrors();
    // The shop refresh leaves the base values to the full one.
    EXPECT_EQ(shop->GetCityMFU(), 500);
    EXPECT_EQ(shop->GetCommodityBaseValue(), 0);
    hall->RefreshMirrors();
    EXPECT_EQ(shop->GetCommodityBaseValue(), 9);
}

TEST_F(CTownHallPulseTest, TheCycleAndThePulseLeaveTheirRecords)
{
    auto* hall = MakeCity(0x5F00, 1, 10);
    const uint64_t id = hall->GetUniqueID().Get64();
    const uint64_t now = m_Core.GetTimer()->GetCurrentTimeTick();
    std::vector<uint8_t> cycle = IdBody(hall->GetUniqueID());
    cycle.resize(52, 0);
    TRecordingLogger log;
    CMsg* msg = Received(CTownHall::c_CycleMsg, cycle);
    EXPECT_TRUE(hall->HandleMessage(msg));
    CMsg_delete(msg);
    Pulse(*hall);

    std::vector<std::pair<uint32_t, std::vector<uint64_t>>> city;
    for (const TRecordingLogger::TRecord& record : log.m_Records)
        if (record.m_Module == lmContentCity)
            city.emplace_back(record.m_Id, record.m_Arguments);
    const std::vector<std::pair<uint32_t, std::vector<uint64_t>>> expected = {
        {CTownHall::c_RecordCycle, {id}},
        {CTownHall::c_RecordPulse, {id, now}},
        {CTownHall::c_RecordPulseDone, {id}},
    };
    // Checks order and number as well: the cycle leaves one record, then the pulse leaves two, and
    // the first of these carries the tick.
    EXPECT_EQ(city, expected);
}
