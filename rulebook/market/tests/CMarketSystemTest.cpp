/*
 * Checks the market system from its data file through to the prices a shop asks. The file is
 * loaded by Start, the price factors and market values then arrive as messages 255 to 258, and the
 * price getters combine both with the stock and population of a city building. Tests that change
 * the file edit a cached copy of the sample, write it, and start or reload the content afterwards.
 * Messages are built as raw bytes and handed straight to their handlers.
 */
#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "groundwork/config/CConfiguration.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/market/CContentCityEconomy.h"
#include "rulebook/market/CMarketSystem.h"
#include "wirebus/CMsg.h"

namespace
{
// Lays out a message body of 32-bit floats, low byte first. Copying the bits keeps NaN and
// infinity intact, which the test of non-finite factors needs.
std::vector<uint8_t> Floats(const std::vector<float>& values)
{
    std::vector<uint8_t> body;
    for (float value : values)
    {
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        for (int b = 0; b < 4; ++b)
            body.push_back(static_cast<uint8_t>(bits >> (8 * b)));
    }
    return body;
}

// The same layout for integers. The cast to unsigned before the shift makes the bytes of a
// negative value its two's complement pattern.
std::vector<uint8_t> Ints(const std::vector<int32_t>& values)
{
    std::vector<uint8_t> body;
    for (int32_t value : values)
        for (int b = 0; b < 4; ++b)
            body.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * b)));
    return body;
}
}  // namespace

class CMarketSystemTest : public TContentFixture
{
protected:
    // Reads the file at the first call and keeps the text. WriteMarketWith overwrites that same
    // file, so the first call has to come before any other write to it; later edits then start
    // from the sample and do not add up.
    const std::string& SampleMarket()
    {
        if (m_Sample.empty())
        {
            std::ifstream in(m_Root / "DataFiles/Content/Market/Market.dat");
            m_Sample.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return m_Sample;
    }
    // The sample market with one key's line replaced.
    void WriteMarketWith(const std::string& from, const std::string& to)
    {
        std::string text = SampleMarket();
        const size_t at = text.find(from);
        // A fatal assertion leaves this helper but not the test that called it. When the text is
        // not found, the file stays as it was.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        WriteDataFile("Content/Market/Market.dat", text);
    }
    void StartRecording()
    {
        // The handler has to be in place before Start, because the resource icons are sent during
        // the load.
        m_Core.m_MMIController = &m_MMI;
        Start(prNoCommClient);
    }
    void TearDown() override
    {
        // Stops the content while the handler still exists, then clears the pointer, since m_MMI
        // is destroyed before the inherited m_Core.
        TContentFixture::TearDown();
        m_Core.m_MMIController = nullptr;
    }
    CMarketSystem& Market()
    {
        return *static_cast<CContentCityEconomy*>(m_Content->GetCityEconomy())->GetMarketSystem();
    }
    // Creates a city building, puts it under the global root and sets it thinking, so that it can
    // serve as a shop. The element id is fixed, so a test makes one shop at most. The caller gets
    // a plain pointer and does not free it.
    template <class T>
    T* MakeShop()
    {
        T* shop = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(0x5801, 0), false);
        static_cast<CBTreeElement*>(m_Core.GetGlobalRoot())->InsertChild(*shop);
        shop->SetNormalState(32);
        shop->SetElementState(esThinking);
        return shop;
    }
    // Feeds one message to its handler and frees it.
    template <class THandle>
    void Feed(uint16_t id, const std::vector<uint8_t>& body, THandle handle)
    {
        CMsg* msg = m_Msgs.WithBody(id, body);
        ASSERT_NE(msg, nullptr);
        // Handlers are expected to return true even when the body is too short to change anything,
        // as with the two-integer 258 further down.
        EXPECT_TRUE(handle(*msg));
        CMsg_delete(msg);
    }

    CRecordingMMIHandler m_MMI;
    TMsgFactory m_Msgs;
    std::string m_Sample;
};

TEST_F(CMarketSystemTest, TheSampleFileIsReadKeyByKey)
{
    StartRecording();
    const CMarketSystem& market = Market();
    EXPECT_EQ(m_Content->GetMarketSystem(), &market);
    EXPECT_EQ(market.GetCommitionPercent(), 10);
    EXPECT_FLOAT_EQ(market.GetBuyFactor(), 1.1f);
    EXPECT_FLOAT_EQ(market.GetSellFactor(), 0.9f);
    EXPECT_EQ(market.GetCommodityDecayLevel(), 5);
    EXPECT_EQ(market.GetResourceDecayLevel(), 5);
    EXPECT_EQ(market.GetAveragePopulation(), 100);
    EXPECT_EQ(market.GetGlobalFactor(), 1);
    EXPECT_EQ(market.GetMaxFuzzifyLevel(), 3);
    EXPECT_EQ(market.GetCommitionRaceNormality(), 50);
    EXPECT_EQ(market.GetMaxRacesInCity(), 8);
    EXPECT_EQ(market.GetCommodityValue(), 100);
    EXPECT_EQ(market.GetResourceValue(), 100);
    ASSERT_EQ(market.GetMaxResources(), 8);
    struct TRow
    {
        const char* m_Key;
        const char16_t* m_Short;
        int m_Quantity;
        int m_MaxPrice;
        float m_Modifier;
        bool m_Tradable;
        bool m_Transportable;
    };
    // The six commodities hold indexes 0 to 5. The file's two numbered resources follow them, so
    // Resource0 is index 6 and Resource1, Amber, is index 7.
    const TRow rows[] = {
        {"Fuzzz", u"FUZ", 100, 20, 1.0f, false, true},
        {"Constrix", u"CON", 110, 25, 1.0f, true, true},
        {"Metallix", u"MET", 120, 30, 1.0f, true, true},
        {"Tofi", u"TOF", 130, 35, 1.0f, true, true},
        {"Food", u"FOO", 140, 40, 1.0f, true, true},
        {"Enlightment", u"ENL", 150, 45, 1.0f, false, false},
        {"Crystal", u"CRY", 60, 80, 1.5f, true, true},
        {"Amber", u"AMB", 40, 90, 2.0f, true, true},
    };
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(rows[i].m_Key);
        EXPECT_EQ(market.GetResourceKey(i), rows[i].m_Key);
        EXPECT_EQ(market.GetResourceIndex(rows[i].m_Key), i);
        EXPECT_EQ(market.GetResourceShortName(i), rows[i].m_Short);
        EXPECT_FALSE(market.GetResourceDescription(i).empty());
        EXPECT_EQ(market.GetResource(i).m_Quantity, rows[i].m_Quantity);
        // The current quantity starts out equal to the quantity in the file.
        EXPECT_EQ(market.GetResource(i).m_CurrentQuantity, rows[i].m_Quantity);
        EXPECT_EQ(market.GetResource(i).m_MaxPrice, rows[i].m_MaxPrice);
        EXPECT_FLOAT_EQ(market.GetResource(i).m_ValueModifier, rows[i].m_Modifier);
        EXPECT_EQ(market.IsResourceTradable(i), rows[i].m_Tradable);
        EXPECT_EQ(market.IsResourceTransportable(i), rows[i].m_Transportable);
    }
    EXPECT_EQ(market.GetResourceIndex("food"), -1);  // keys match exactly
    EXPECT_EQ(market.GetResourceIndex("Nothing"), -1);
    // Index 8 is one past the last resource and gives false.
    EXPECT_FALSE(market.IsResourceTradable(8));
    const TCommodityStockRule& rule = market.GetStockRule(2);
    EXPECT_FLOAT_EQ(rule.m_Rarity, 1.0f);
    EXPECT_EQ(rule.m_Max, 500);
    EXPECT_EQ(rule.m_Min, 0);
    EXPECT_EQ(rule.m_BalancePoint, 250);
    EXPECT_EQ(rule.m_ExtraAllowed, 10);
    EXPECT_EQ(rule.m_LevelsGained, 1);
    // 550 agrees with a maximum of 500 and 10 percent extra, the figures of the stock rule above.
    for (int cell : {0, 5})
        EXPECT_EQ(market.GetMaxCityStock(cell), 550) << cell;
    // Cells outside the six commodities give 1, not 0. That includes 6, although it is a valid
    // resource index.
    for (int cell : {-1, 6, 15})
        EXPECT_EQ(market.GetMaxCityStock(cell), 1) << cell;

    ASSERT_EQ(market.GetRaceUnitCount(), 2);
    EXPECT_EQ(market.GetRaceUnit(0).m_NumberInService, 10);
    EXPECT_EQ(market.GetRaceUnit(1).m_SubType, 1);
    // The file lists five costs; the other eleven elements are zero.
    const int16_t costs0[16] = {0, 5, 3, 2, 10};
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(market.GetRaceUnit(0).m_Costs[j], costs0[j]) << j;
    EXPECT_EQ(market.GetRaceUnit(1).m_Costs[7], 1);
    ASSERT_EQ(market.GetArtificialUnitCount(), 2);
    // The file gives the type by name: ArtilleryUnit is read as 46.
    EXPECT_EQ(market.GetArtificialUnit(0).m_Type, 46);
    EXPECT_EQ(market.GetArtificialUnit(0).m_Group, 1);
    EXPECT_EQ(market.GetArtificialUnit(0).m_NumberInService, 3);
    EXPECT_EQ(market.GetArtificialUnit(1).m_Type, 45);
    EXPECT_EQ(market.GetArtificialUnit(1).m_Costs[6], 2);

    // Every resource's icon went to the interface as kind 4 of type 95.
    std::vector<int32_t> icons;
    for (const CRecordingMMIHandler::TResource& r : m_MMI.GetResources())
        if (r.m_Kind == 4 && r.m_Type == 95)
        {
            // The subtype has to equal the number of icons seen so far, which shows that they
            // arrive in index order with no gaps or repeats.
            EXPECT_EQ(r.m_SubType, icons.size());
            icons.push_back(r.m_Number);
        }
    EXPECT_EQ(icons, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(CMarketSystemTest, ValuesThatTheRulesNameAreReadAsWritten)
{
    struct TCase
    {
        const char* m_From;
        const char* m_To;
        int m_Commition;
        int m_Resources;
    };
    // 300 is kept in one byte and becomes 300 - 256 = 44. In " 7 percent" the leading space is
    // skipped and the text after the number ignored. With no numbered resources the six
    // commodities remain.
    const TCase cases[] = {
        {"Commition Value=10", "Commition Value=300", 44, 8},  // the low byte
        {"Commition Value=10", "Commition Value= 7 percent", 7, 8},
        {"Num of resources=2", "Num of resources=0", 10, 6},
    };
    // A cost list of 0, 5 and 3: zeros for the rest.
    WriteMarketWith("RaceUnit0 Costs=0 5 3 2 10", "RaceUnit0 Costs=0 5 3");
    Start(prNoCommClient);
    const int16_t want[16] = {0, 5, 3};
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(Market().GetRaceUnit(0).m_Costs[j], want[j]) << j;
    Stop();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_To);
        // Starts from the sample again, so neither the shortened cost list nor the change of the
        // case before is carried over. The content was stopped first, because the file is read at
        // the next Start.
        WriteMarketWith(c.m_From, c.m_To);
        Start(prNoCommClient);
        EXPECT_EQ(Market().GetCommitionPercent(), c.m_Commition);
        EXPECT_EQ(Market().GetResourceCount(), c.m_Resources);
        Stop();
    }
}

TEST_F(CMarketSystemTest, FaultsOfTheFileStopTheLoadWithTheirLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct TCase
    {
        const char* m_From;
        const char* m_To;
        const char* m_Stop;
    };
    // A cost list may be short, but what it holds must be numbers parted by spaces, 16 at most. A
    // plain value must begin with a number, so "many" and an empty value stop the load while " 7
    // percent" above does not. Eleven resources beside the six commodities would make 17, one more
    // than the 16 costs of an entry.
    const TCase cases[] = {
        {"RaceUnit0 Costs=0 5 3 2 10", "RaceUnit0 Costs=0 5,3", "rc > 0"},
        {"RaceUnit0 Costs=0 5 3 2 10", "RaceUnit0 Costs=0 5 x", "rc > 0"},
        {"RaceUnit0 Costs=0 5 3 2 10", "RaceUnit0 Costs=1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
         "j < _MAX_SYSTEM_RESOURCES_"},
        {"Average Pop=100", "Average Pop=many", "rc == 1"},
        {"Global Factor=1", "Global Factor=", "rc == 1"},
        {"Num of resources=2", "Num of resources=11", "m_NumOfResources"},
        {"Num of Race Units=2", "Num of Race Units=32", "m_NumOfRaceUnits"},
        {"Num of Artificial Units=2", "Num of Artificial Units=31", "m_NumOfArtificialUnits"},
        {"ArtificialUnit0 Group=1", "ArtificialUnit0 Group=10", "_MAX_PURCHASABLE_ARTIFICIAL_GROUPS_"},
        {"ArtificialUnit0 Type=ArtilleryUnit", "ArtificialUnit0 Type=Catapult", "value >= 0"},
        {"Resource1 Name=Amber", "Resource1 Name=Pearl", "!mmiName.empty"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_To);
        WriteMarketWith(c.m_From, c.m_To);
        EXPECT_DEATH(Start(prNoCommClient), c.m_Stop);
    }
}

TEST_F(CMarketSystemTest, CommissionsByLevelAndByShare)
{
    // A normality of 100 keeps the expected shares below easy to follow.
    WriteMarketWith("Commition Race Normality=50", "Commition Race Normality=100");
    Start(prNoCommClient);
    const CMarketSystem& market = Market();
    struct TCase
    {
        int m_Level;
        int m_Value;
        int m_Want;
    };
    // The largest int gives the same 20 as level 30, so the commission stops growing with the
    // level and the level must not overflow on the way.
    for (const TCase& c : {TCase{5, 0, 0}, TCase{5, 9, 6}, TCase{5, 75, 0}, TCase{30, 10, 20}, TCase{0, -50, 6},
                           TCase{std::numeric_limits<int>::max(), 1, 20}})
        EXPECT_EQ(market.GetCommition(c.m_Level, c.m_Value), c.m_Want) << c.m_Level << " " << c.m_Value;
    // The results follow share x 10 / 100, cut to a whole number and held between 0 and 100: 15
    // gives 1.5 and so 1, 2000 gives 200 and so 100, -20 gives 0.
    for (auto [share, want] : {std::pair{50, 5}, {-20, 0}, {0, 0}, {1000, 100}, {2000, 100}, {15, 1}})
        EXPECT_EQ(market.GetCommitionForShare(share), want) << share;
    Stop();
    WriteMarketWith("Commition Race Normality=50", "Commition Race Normality=0");
    Start(prNoCommClient);
    // With a normality of 0 the commission is 0, for the same share that gave 5 above.
    EXPECT_EQ(Market().GetCommitionForShare(50), 0);
}

TEST_F(CMarketSystemTest, PricesComeFromTheShopAndTheServersFactors)
{
    Start(prNoCommClient);
    CMarketSystem& market = Market();
    auto* shop = MakeShop<CMarketPlace>();
    shop->SetBaseValues(100, 100);
    // Stock in all 16 slots, so no price fails for want of goods until a slot is emptied below.
    for (int j = 0; j < 16; ++j)
        shop->SetStock(j, 100);
    // Equipment entries of the sample catalogue: 16 of them, the first a level-0 sword.
    ASSERT_EQ(market.GetEquipmentCount(), 16);
    // -7 is a value no price here produces, so it shows whether a call has written its output
    // arguments.
    int base = -7, markup = -7;
    int sum = 0;
    // The base price is the sum of the shop's sell prices for the entry's cost in each resource.
    // No factors have arrived yet, and a factor of 0 leaves the price at the base with no markup.
    for (int j = 0; j < market.GetResourceCount(); ++j)
        sum += shop->GetTotalSellPrice(j, market.GetEquipment(0).m_Costs[j], 0, -1);
    EXPECT_EQ(market.GetEquipmentPrice(*shop, 0, 0, base, markup), sum);
    EXPECT_EQ(base, sum);
    EXPECT_EQ(markup, 0);

    // 255: factors 0.5 (kept at the base) and 1.5; the rest of the table untouched.
    Feed(255, Floats({0.5f, 1.5f}), [&](CMsg& m) { return market.HandleUpdEquipCostsMsg(m); });
    EXPECT_FLOAT_EQ(market.GetEquipment(0).m_PriceFactor, 0.5f);
    EXPECT_FLOAT_EQ(market.GetEquipment(2).m_PriceFactor, 0.0f);
    EXPECT_EQ(market.GetEquipmentPrice(*shop, 0, 0, base, markup), sum);
    EXPECT_EQ(markup, 0);
    // Takes the base of entry 1 through its own variables, so the outer ones keep their values
    // until the next call. The expected price is that base times 1.5, cut to an integer, and the
    // markup is the difference.
    const int base1 = [&] {
        int b = 0, m = 0;
        (void)market.GetEquipmentPrice(*shop, 1, 0, b, m);
        return b;
    }();
    EXPECT_EQ(market.GetEquipmentPrice(*shop, 1, 0, base, markup), static_cast<int>(base1 * 1.5f));
    EXPECT_EQ(markup, static_cast<int>(base1 * 1.5f) - base1);

    // Not enough stock: -1 and the markup untouched.
    shop->SetStock(1, 0);
    markup = -7;
    EXPECT_EQ(market.GetEquipmentPrice(*shop, 0, 0, base, markup), -1);
    EXPECT_EQ(markup, -7);
    shop->SetStock(1, 100);
    // An index past the 16 entries gives -1, the same answer as a lack of stock.
    EXPECT_EQ(market.GetEquipmentPrice(*shop, 99, 0, base, markup), -1);

    // Artificial units skip resource 0; a stock of 0 in it does not matter.
    shop->SetStock(0, 0);
    Feed(256, Floats({2.0f, 1.0f}), [&](CMsg& m) { return market.HandleUpdArtificialUnitCostsMsg(m); });
    int unitBase = 0;
    for (int j = 1; j < market.GetResourceCount(); ++j)
        unitBase += shop->GetTotalSellPrice(j, market.GetArtificialUnit(0).m_Costs[j], 0, -1);
    EXPECT_EQ(market.GetArtificialUnitPrice(*shop, 0, 0, base, markup), 2 * unitBase);
    EXPECT_EQ(base, unitBase);
    // A factor of 2 makes the price twice the base, so the markup equals the base.
    EXPECT_EQ(markup, unitBase);
}

TEST_F(CMarketSystemTest, RaceUnitPricesFollowThePopulations)
{
    Start(prNoCommClient);
    CMarketSystem& market = Market();
    auto* parnassium = MakeShop<CParnassium>();
    parnassium->SetBaseValues(100, 100);
    for (int j = 0; j < 16; ++j)
        parnassium->SetStock(j, 50);
    // Race unit 0 is of race 0 until its class gives it another.
    const int cost = market.GetRaceUnitResourceCost(*parnassium, 0, 0);
    int want = 0;
    // Race unit 0 has costs in resources 1 to 4 alone, so these four prices make up the whole sum.
    for (int j = 1; j <= 4; ++j)
        want += parnassium->GetTotalSellPrice(j, market.GetRaceUnit(0).m_Costs[j], 0, -1);
    EXPECT_EQ(cost, want);
    int base = 0, markup = 0;
    // No people of the race: no price.
    EXPECT_EQ(market.GetRaceUnitPrice(*parnassium, 0, 0, base, markup), -1);
    // The price is scaled by (average population + total) / (7 x own + total), where own is the
    // number of the unit's race in the city. Here own is 10 and the total 15, which gives 115 /
    // 85. A race that is rare in the city therefore pays more, and one with nobody there gets no
    // price at all, as checked above.
    const int16_t populations[7] = {10, 0, 0, 0, 0, 0, 5};
    for (int r = 0; r < 7; ++r)
        parnassium->SetPopulationOfRace(r, populations[r]);
    EXPECT_EQ(parnassium->GetTotalPopulation(), 15);
    Feed(257, Floats({3.0f, 1.0f}), [&](CMsg& m) { return market.HandleUpdRaceUnitCostsMsg(m); });
    // trunc(3 x cost) x (100 + 15) / (70 + 15), at least the cost.
    const int64_t price = static_cast<int64_t>(3.0f * cost) * 115 / 85;
    // The float product is cut to an integer before the scaling, and the multiplication comes
    // before the division. Another order could round differently.
    EXPECT_EQ(market.GetRaceUnitPrice(*parnassium, 0, 0, base, markup), price);
    EXPECT_EQ(base, cost);
    EXPECT_EQ(markup, price - cost);
    // 258 moves the average population and so the price; nothing else.
    Feed(258, Ints({7, 8, 120}), [&](CMsg& m) { return market.HandleUpdateMarketValuesMsg(m); });
    EXPECT_EQ(market.GetMarketValueA(), 7);
    EXPECT_EQ(market.GetMarketValueB(), 8);
    EXPECT_EQ(market.GetAveragePopulation(), 120);
    // The average has moved from 100 to 120, so the upper part is now 120 + 15 = 135 while the
    // lower part stays 85.
    EXPECT_EQ(market.GetRaceUnitPrice(*parnassium, 0, 0, base, markup), static_cast<int64_t>(3.0f * cost) * 135 / 85);
    // Factor 1, average 50, total 100, own 10: cost x 150 / 170 falls below the cost, which stands.
    Feed(257, Floats({1.0f}), [&](CMsg& m) { return market.HandleUpdRaceUnitCostsMsg(m); });
    Feed(258, Ints({7, 8, 50}), [&](CMsg& m) { return market.HandleUpdateMarketValuesMsg(m); });
    const int16_t city[7] = {10, 90, 0, 0, 0, 0, 0};
    for (int r = 0; r < 7; ++r)
        parnassium->SetPopulationOfRace(r, city[r]);
    EXPECT_EQ(market.GetRaceUnitPrice(*parnassium, 0, 0, base, markup), cost);
    EXPECT_EQ(markup, 0);
    Stop();
}

// 257 first takes each race unit's race from its prototype (the race is the prototype's
// colour affinity), so the price and the description follow the unit's own race.
TEST_F(CMarketSystemTest, RaceUnitCostsTakeEachUnitsRaceFromItsPrototype)
{
    Start(prNoCommClient);
    CMarketSystem& market = Market();
    ASSERT_EQ(market.GetRaceUnitCount(), 2);
    // The server's prototype of the unit's subtype, held by the class registry.
    const uint8_t subType = static_cast<uint8_t>(market.GetRaceUnit(1).m_SubType);
    // Made with the null id and not inserted into the element tree; the message handler finds it
    // through the class registry.
    auto* proto = CreateElementInChunk<CRaceUnit>(*m_Core.GetElementsAllocator(), NullElementID, false);
    ASSERT_NE(proto, nullptr);
    proto->SetSubType(subType);
    proto->SetColorAffinity(10);  // race 10 % 7
    m_Core.GetEngineElementTypeMngr()->RegisterPrototype(34, subType, proto, "Test Race Unit");
    Feed(257, Floats({1.0f, 1.0f}), [&](CMsg& m) { return market.HandleUpdRaceUnitCostsMsg(m); });
    EXPECT_EQ(market.GetRaceUnit(1).m_Race, 3);
    // Built after the message, so that the text uses race 3 taken from the prototype.
    market.BuildRaceUnitDescription(1);
    const std::u16string race = m_Content->GetRaceName(3);
    ASSERT_FALSE(race.empty());
    // rfind with position 0 looks at the start of the text alone, so a result of 0 means that it
    // begins with this prefix. The race name was checked for being empty first, since that would
    // weaken the comparison.
    EXPECT_EQ(market.GetRaceUnitDescription(1, 2).rfind(race + u":1 ", 0), 0u);
    Stop();
}

TEST_F(CMarketSystemTest, PriceTableMessagesReadOnlyWhatTheyHold)
{
    Start(prNoCommClient);
    CMarketSystem& market = Market();
    auto equip = [&](CMsg& m) { return market.HandleUpdEquipCostsMsg(m); };
    // Gives the first three entries known factors, so the messages that follow show which ones
    // they leave alone.
    Feed(255, Floats({1.0f, 2.0f, 3.0f}), equip);
    // Shorter than the table: the first factors only.
    Feed(255, Floats({4.0f}), equip);
    EXPECT_FLOAT_EQ(market.GetEquipment(0).m_PriceFactor, 4.0f);
    EXPECT_FLOAT_EQ(market.GetEquipment(1).m_PriceFactor, 2.0f);
    // Not finite: kept; a partial trailing factor is not read.
    std::vector<uint8_t> body = Floats({std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 5.0f});
    // The body is now 13 bytes: three whole floats and one byte of a fourth.
    body.push_back(0x40);
    Feed(255, body, equip);
    EXPECT_FLOAT_EQ(market.GetEquipment(0).m_PriceFactor, 4.0f);
    EXPECT_FLOAT_EQ(market.GetEquipment(1).m_PriceFactor, 2.0f);
    EXPECT_FLOAT_EQ(market.GetEquipment(2).m_PriceFactor, 5.0f);
    // More factors than entries: the surplus is ignored.
    Feed(257, Floats({1.0f, 2.0f, 9.0f, 9.0f}), [&](CMsg& m) { return market.HandleUpdRaceUnitCostsMsg(m); });
    EXPECT_FLOAT_EQ(market.GetRaceUnit(1).m_PriceFactor, 2.0f);
    // A short 258 changes nothing.
    Feed(258, Ints({1, 2}), [&](CMsg& m) { return market.HandleUpdateMarketValuesMsg(m); });
    EXPECT_EQ(market.GetAveragePopulation(), 100);
}

TEST_F(CMarketSystemTest, AReloadKeepsTheEquipmentAndWhatTheEmptyingKeeps)
{
    Start(prNoCommClient);
    CMarketSystem& market = Market();
    // The two messages set values that differ from the file's, so that the checks after the reload
    // can tell a kept value from a reset one.
    Feed(256, Floats({1.25f, 2.0f}), [&](CMsg& m) { return market.HandleUpdArtificialUnitCostsMsg(m); });
    Feed(258, Ints({7, 8, 120}), [&](CMsg& m) { return market.HandleUpdateMarketValuesMsg(m); });
    const int equipment = market.GetEquipmentCount();
    ASSERT_GT(equipment, 0);
    WriteMarketWith("Num of Race Units=2", "Num of Race Units=1");
    // The configuration is read again first, because the market takes its values from there and
    // not from the file itself.
    ASSERT_TRUE(m_Core.GetConfiguration()->ReloadFile("../DataFiles/Content/Market/Market.dat"));
    m_Content->ReloadMarketData();
    // Read through the reference taken before the reload: the market object is refilled in place,
    // not replaced.
    EXPECT_EQ(market.GetRaceUnitCount(), 1);
    EXPECT_EQ(market.GetEquipmentCount(), equipment);
    EXPECT_EQ(market.GetEquipment(4).m_Kind, 79);
    // Factors survive; market values are emptied; the file's average population is back.
    EXPECT_FLOAT_EQ(market.GetArtificialUnit(0).m_PriceFactor, 1.25f);
    EXPECT_EQ(market.GetMarketValueA(), 0);
    EXPECT_EQ(market.GetAveragePopulation(), 100);
}

TEST_F(CMarketSystemTest, DescriptionGettersCheckTheirIndexes)
{
    Start(prNoCommClient);
    const CMarketSystem& market = Market();
    for (auto [entry, line] : {std::pair{-1, 0}, {0, 3}, {0, -1}, {999, 0}})
    {
        EXPECT_EQ(market.GetRaceUnitDescription(entry, line), u"") << entry << " " << line;
        EXPECT_EQ(market.GetArtificialUnitDescription(entry, line), u"") << entry << " " << line;
    }
    // Entry 0 is a weapon: its statistics line; an armour entry gives the none weapon's.
    EXPECT_NE(market.GetEquipmentDescription(0, 1).find(u"Slashing"), std::u16string::npos);
    // Entry 8 is the first armour, since the eight weapon entries take 0 to 7.
    EXPECT_EQ(market.GetEquipmentDescription(8, 1), u"");
    EXPECT_EQ(market.GetEquipmentDescription(0, 5), u"");
}
