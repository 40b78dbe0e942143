/*
 * Checks the figures a town hall works out from its city data: the next tax, the split of the
 * patron account, the conditions for a higher level, the limits on distributions and the draw of a
 * short resource. Tests write the city record directly through R() and then ask the hall, so each
 * result depends on what was written last. Control points under the hall and the relations between
 * players decide the split of the account. The draw uses the global random source, which is seeded
 * before each run so that results repeat.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "bedrock/core/CDiplomacy.h"
#include "rulebook/city/CControlPoint.h"
#include "rulebook/city/tests/TTownHallWorldFixture.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/players/CAvatarPlayer.h"

class CTownHallAccountsTest : public TTownHallWorldFixture
{
protected:
    CAvatarPlayer* Avatar(uint32_t low)
    {
        // An avatar is its own owner and controller, so points can be handed to it and relations
        // set on it as on the fixture's avatar.
        auto* avatar = Make<CAvatarPlayer>(low);
        avatar->SetOwner(avatar);
        avatar->ChangeControllerOfSubTree(*avatar, false, false);
        return avatar;
    }
    void Relate(CPlayerElement& a, CPlayerElement& b, int32_t hostility)
    {
        CDiplomacy& diplomacy = *m_Core.GetDiplomacy();
        // A relation is kept for each side separately, so both directions are written, under one
        // hold of the diplomacy lock.
        diplomacy.GetLock().Enter();
        diplomacy.SetRelation(a, b.GetUniqueID(), hostility, 0);
        diplomacy.SetRelation(b, a.GetUniqueID(), hostility, 0);
        diplomacy.GetLock().Leave();
    }
    void Points(int count, CPlayerElement& holder)
    {
        for (int i = 0; i < count; ++i)
        {
            // The id counter lives in the fixture and runs on across calls, so points made for
            // different players never share an id. The points hang under the hall, and their
            // controller tells who holds them.
            auto* point = Child<CControlPoint>(m_NextPoint++, *m_Hall);
            point->ChangeController(holder, false, false);
        }
    }
    uint32_t m_NextPoint = 0x46800;
};

// The expected taxes fit one per head up to 500 inhabitants, a half up to 3000, a third up to 6000
// and a fifth beyond, rounded down. For 2999 that is 500 + 2499 / 2 = 1749, and for 10000 it is
// 500 + 1250 + 1000 + 800 = 3550. Rows sit on both sides of each band's edge.
TEST_F(CTownHallAccountsTest, TaxFollowsThePopulationBandsUpToTheAccountsRoom)
{
    struct TCase
    {
        bool m_Patron;
        uint16_t m_Population;
        int32_t m_Account;
        uint8_t m_Level;
        int m_Tax;
    };
    // Level 2 holds 2 x 100000 / 5 = 40000 in the patron account.
    const TCase cases[] = {
        {false, 2999, 0, 2, 0},
        {true, 0, 0, 2, 0},
        {true, 499, 0, 2, 499},
        {true, 500, 0, 2, 500},
        {true, 2999, 0, 2, 1749},
        {true, 3000, 0, 2, 1750},
        {true, 5999, 0, 2, 2749},
        {true, 6000, 0, 2, 2750},
        {true, 10000, 0, 2, 3550},
        {true, 6000, 39000, 2, 1000},
        {true, 6000, 37250, 2, 2750},
        {true, 6000, 19000, 1, 1000},
    };
    // The last three rows test the room left in the account. 39000 of 40000 leaves 1000 of the
    // 2750 due, 37250 leaves exactly 2750, and level 1 holds only 20000, so 19000 leaves 1000.
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Population << " inhabitants, account " << c.m_Account);
        m_Hall->SetPatronId(c.m_Patron ? m_Avatar->GetUniqueID() : NullElementID);
        m_Hall->SetCityLevel(c.m_Level);
        R().m_TotalPopulation = c.m_Population;
        R().m_PatronAccount = c.m_Account;
        EXPECT_EQ(m_Hall->GetNextTaxAmount(), c.m_Tax);
    }
}

TEST_F(CTownHallAccountsTest, AlliesTakeTenPercentForEachPointTheyHold)
{
    CAvatarPlayer* ally = Avatar(0x3000);
    CAvatarPlayer* rival = Avatar(0x3100);
    // A relation of 20 makes the two avatars allies, while 160 keeps the rival's point out of both
    // sums.
    Relate(*m_Avatar, *ally, 20);
    Relate(*m_Avatar, *rival, 160);
    Relate(*ally, *rival, 160);
    Points(3, *m_Avatar);
    Points(2, *ally);
    Points(1, *rival);
    // A monster player's point never counts, whatever the relation.
    Relate(*m_Avatar, *m_Monsters, 0);
    Points(1, *m_Monsters);
    // With 1000 in the account each allied point is worth 100. Under the avatar, the ally's 2
    // points take 200 and leave 800; under the ally, the avatar's 3 points take 300 and leave 700.
    R().m_PatronAccount = 1000;

    struct TCase
    {
        const char* m_Name;
        TUniqueID m_Patron;
        int m_Allies;
        int m_PatronCut;
    };
    const TCase cases[] = {
        {"the patron with 3 own of 5 allied points", m_Avatar->GetUniqueID(), 200, 800},
        {"the ally: its 2, and the patron's 3 as allied", ally->GetUniqueID(), 300, 700},
        {"no patron", NullElementID, 0, 0},
        {"a patron the client does not know", TUniqueID::FromParts(0x9999, 0), 0, 0},
        {"a patron that is no avatar", m_Monsters->GetUniqueID(), 0, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Hall->SetPatronId(c.m_Patron);
        EXPECT_EQ(m_Hall->GetAccountAlliesCut(), c.m_Allies);
        EXPECT_EQ(m_Hall->GetAccountPatronCut(), c.m_PatronCut);
    }
}

TEST_F(CTownHallAccountsTest, RaisingALevelNeedsResourcesMoneyAndPeople)
{
    const CMarketSystem* market = ContentGlobals->GetMarketSystem();
    ASSERT_NE(market, nullptr);
    // The table relies on cells 6 and 7 being asked for and cell 8 not, so the market data is
    // checked before any result is read.
    ASSERT_TRUE(market->IsResourceTradable(6));
    ASSERT_TRUE(market->IsResourceTradable(7));
    ASSERT_FALSE(market->IsResourceTradable(8));
    // Level 2: (2 + 1) x 5 of each tradable resource, half of 40000, more than
    // 2 x 10000 / 5 - 10000 / 10 = 3000 inhabitants.
    auto ready = [&] {
        m_Hall->SetCityLevel(2);
        R().m_ResourceStock[6] = 15;
        R().m_ResourceStock[7] = 15;
        R().m_ResourceStock[8] = 0;
        R().m_PatronAccount = 20000;
        R().m_TotalPopulation = 3001;
    };
    struct TCase
    {
        const char* m_Name;
        // A plain function pointer holds only lambdas without captures, which is why each change
        // reaches the hall through its argument.
        void (*m_Change)(CTownHall&);
        bool m_Can;
    };
    const TCase cases[] = {
        {"everything there", [](CTownHall&) {}, true},
        {"one tradable resource short", [](CTownHall& h) { h.Data().m_ResourceStock[7] = 14; }, false},
        {"no resource behind cell 8 to ask for", [](CTownHall& h) { h.Data().m_ResourceStock[8] = -5; }, true},
        {"the account below half", [](CTownHall& h) { h.Data().m_PatronAccount = 19999; }, false},
        {"just the threshold's inhabitants", [](CTownHall& h) { h.Data().m_TotalPopulation = 3000; }, false},
        {"the top level", [](CTownHall& h) { h.SetCityLevel(5); }, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Restoring the full set before each change keeps one case's shortage from spilling into
        // the next, so a refusal has a single cause.
        ready();
        c.m_Change(*m_Hall);
        EXPECT_EQ(m_Hall->CanRaiseLevel(), c.m_Can);
    }

    // The effect climbs one level and stops at the top.
    m_Hall->SetCityLevel(4);
    // Only the level was set to 4; stock and account still hold the amounts meant for level 2. The
    // step up is applied without topping them up.
    m_Hall->ApplyRaiseLevel();
    EXPECT_EQ(m_Hall->GetCityLevel(), 5);
    m_Hall->ApplyRaiseLevel();
    EXPECT_EQ(m_Hall->GetCityLevel(), 5);
}

// A partial check accepts totals such as 99 or 90 but still refuses a single share outside its
// limits. The full check also wants a total of 100, and for races a minimum share: the row
// starting with 1 adds up to 100 and passes only as partial.
TEST_F(CTownHallAccountsTest, DistributionsKeepTheirSharesInBounds)
{
    using TShares = uint8_t[7];
    struct TCase
    {
        const char* m_Name;
        bool m_Race;
        TShares m_Shares;
        bool m_Partial;
        bool m_Full;
    };
    const TCase cases[] = {
        {"development: six 14s and a 16", false, {14, 14, 14, 14, 14, 14, 16}, true, true},
        {"development: six 14s and a 15", false, {14, 14, 14, 14, 14, 14, 15}, true, false},
        {"development: a share of 1", false, {1, 14, 14, 14, 14, 14, 29}, false, false},
        {"development: a share of 99", false, {99, 2, 2, 2, 2, 2, 2}, false, false},
        {"race: a full distribution", true, {20, 20, 15, 15, 10, 10, 10}, true, true},
        {"race: race 6 above 10", true, {20, 20, 15, 15, 10, 9, 11}, false, false},
        {"race: a share of 0", true, {30, 20, 20, 20, 0, 5, 5}, false, false},
        {"race: a share of 95", true, {95, 1, 1, 1, 1, 1, 1}, false, false},
        {"race: summing to 90", true, {20, 20, 10, 10, 10, 10, 10}, true, false},
        {"race: a share below the minimum", true, {1, 24, 20, 20, 15, 10, 10}, true, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        auto valid = [&](bool partial) {
            return c.m_Race ? m_Hall->IsValidRaceDistribution(c.m_Shares, partial)
                            : m_Hall->IsValidDevelopmentDistribution(c.m_Shares, partial);
        };
        EXPECT_EQ(valid(true), c.m_Partial);
        EXPECT_EQ(valid(false), c.m_Full);
    }
    // Each share within the race bounds as well: one of 60 above a maximum of 50.
    CTownHall::s_MaxRaceDistribution = 50;
    // These shares add up to 100, so the total cannot be what the full check refuses.
    const uint8_t wide[7] = {60, 10, 10, 5, 5, 5, 5};
    EXPECT_TRUE(m_Hall->IsValidRaceDistribution(wide, true));
    EXPECT_FALSE(m_Hall->IsValidRaceDistribution(wide, false));
}

TEST_F(CTownHallAccountsTest, AShortageIsDrawnByHowFullTheStockIs)
{
    const CMarketSystem* market = ContentGlobals->GetMarketSystem();
    ASSERT_NE(market, nullptr);
    // The stock figures below are chosen against a balance point of 250, so a change in the market
    // data stops the test here instead of giving puzzling counts.
    for (int cell = 1; cell <= 4; ++cell)
        ASSERT_EQ(market->GetStockRule(cell).m_BalancePoint, 250);
    auto draw = [&](int count) {
        std::vector<int> picks;
        for (int i = 0; i < count; ++i)
            picks.push_back(m_Hall->FindResourceShortage());
        return picks;
    };
    // Empty, at the balance point, above it: never named; commodity 0 and 5 are not asked.
    R().m_ResourceStock[0] = 1;
    R().m_ResourceStock[1] = 0;
    R().m_ResourceStock[2] = 250;
    R().m_ResourceStock[3] = 400;
    R().m_ResourceStock[4] = -20;
    R().m_ResourceStock[5] = 1;
    ContentGlobals->SeedRandom(7);
    // No cell from 1 to 4 lies strictly between empty and its balance point, so the answer is -1,
    // meaning no shortage, on each of the 200 draws.
    for (int pick : draw(200))
        EXPECT_EQ(pick, -1);

    // Half full: named about half the time; a fixed seed gives the same picks again.
    R().m_ResourceStock[3] = 125;
    ContentGlobals->SeedRandom(7);
    const std::vector<int> first = draw(1000);
    ContentGlobals->SeedRandom(7);
    EXPECT_EQ(draw(1000), first);
    int named = 0;
    for (int pick : first)
    {
        EXPECT_TRUE(pick == 3 || pick == -1);
        named += pick == 3;
    }
    // At 125 of 250 about 500 of 1000 draws should name the cell. The standard deviation is near
    // 16, so the limits lie about five deviations away on either side.
    EXPECT_GT(named, 420);
    EXPECT_LT(named, 580);

    // The earlier cell is asked first: at 249 of 250 it is named 99 times in 100.
    R().m_ResourceStock[1] = 249;
    ContentGlobals->SeedRandom(11);
    int firstCell = 0;
    for (int pick : draw(1000))
        firstCell += pick == 1;
    // Cell 3 is still half full here. Asked first, it would take about half the draws and leave
    // cell 1 near 500; with cell 1 asked first, about 996 are expected.
    EXPECT_GT(firstCell, 970);
}
