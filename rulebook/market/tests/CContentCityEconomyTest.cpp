/*
 * Starts the content on a set of data files and checks what the city economy has read from them:
 * commodity names, unit and equipment counts, and the body sizes of the price messages that grow
 * with those counts. The tests reach the economy through the content, so Start comes before the
 * first call of Economy(). A changed data file is either written before Start or followed by a
 * configuration reload and then a market reload.
 */
#include <gtest/gtest.h>
#include <string>
#include <fstream>
#include <iterator>
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "groundwork/config/CConfiguration.h"
#include "rulebook/city/CMonument.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/market/CContentCityEconomy.h"
#include "rulebook/market/CMarketSystem.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsgRegistry.h"

class CContentCityEconomyTest : public TContentFixture
{
protected:
    CContentCityEconomy& Economy() { return *static_cast<CContentCityEconomy*>(m_Content->GetCityEconomy()); }
};

TEST_F(CContentCityEconomyTest, MarketReadsTheCommoditiesAndTheUnitCounts)
{
    Start(prNoCommClient);
    const CMarketSystem& market = *Economy().GetMarketSystem();
    const char16_t* names[] = {u"Fuzzz", u"Constrix", u"Metallix", u"Tofi", u"Food", u"Enlightment"};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(Economy().GetCommodityName(i), names[i]) << i;
        // The name is cut to the key's own length and narrowed from char16_t to char, which works
        // because these names are plain ASCII.
        EXPECT_EQ(market.GetResourceKey(i), std::string(names[i], names[i] + market.GetResourceKey(i).size()));
    }
    EXPECT_EQ(Economy().GetCommodityName(6), u"");
    EXPECT_EQ(Economy().GetCommodityName(-1), u"");
    EXPECT_EQ(market.GetMFUName(), u"MFU");
    EXPECT_EQ(market.GetRaceUnitCount(), 2);
    EXPECT_EQ(market.GetArtificialUnitCount(), 2);
    EXPECT_EQ(market.GetEquipmentCount(), 16);
    CMsgRegistry& registry = m_Core.GetComm()->GetRegistry();
    // The size is four bytes for each table entry plus four more: 16 equipment entries give 17 x 4
    // = 68, two units give 3 x 4 = 12. With one race unit, 257 drops to 8 in the next test.
    for (auto [id, size] : {std::pair<uint16_t, int>{255, 68}, {256, 12}, {257, 12}})
    {
        ASSERT_EQ(registry.GetRegistrations(id).size(), 1u) << id;
        EXPECT_EQ(registry.GetRegistrations(id)[0].m_BodySize, size) << id;
        EXPECT_TRUE(registry.GetRegistrations(id)[0].m_VariableSize) << id;
    }
    EXPECT_EQ(registry.GetRegistrations(258)[0].m_BodySize, 12);
    EXPECT_STREQ(registry.GetName(256), "Upd Artificial Unit Costs");
}

TEST_F(CContentCityEconomyTest, UnitCountsSizeThePriceTablesAndAReloadReadsTheFileAgain)
{
    std::string market;
    {
        std::ifstream in(m_Root / "DataFiles/Content/Market/Market.dat");
        market.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Edits a copy, so both files written below start from the same sample text. A key that is not
    // found makes replace throw std::out_of_range.
    auto replaced = [&market](const std::string& from, const std::string& to) {
        std::string text = market;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    WriteDataFile("Content/Market/Market.dat", replaced("Num of Race Units=2", "Num of Race Units=1"));
    Start(prNoCommClient);
    CMsgRegistry& registry = m_Core.GetComm()->GetRegistry();
    EXPECT_EQ(registry.GetRegistrations(257)[0].m_BodySize, 8);
    EXPECT_EQ(Economy().GetMarketSystem()->GetRaceUnitCount(), 1);
    // Made from the sample again, so the race unit count returns to 2 while the artificial count
    // falls to 1.
    WriteDataFile("Content/Market/Market.dat", replaced("Num of Artificial Units=2", "Num of Artificial Units=1"));
    ASSERT_TRUE(m_Core.GetConfiguration()->ReloadFile("../DataFiles/Content/Market/Market.dat"));
    m_Content->ReloadMarketData();
    EXPECT_EQ(Economy().GetMarketSystem()->GetRaceUnitCount(), 2);
    EXPECT_EQ(Economy().GetMarketSystem()->GetArtificialUnitCount(), 1);
}

TEST_F(CContentCityEconomyTest, AMissingMarketKeyStopsWithItsName)
{
    // The threadsafe style runs the statement in a freshly started process, so Start belongs
    // inside EXPECT_DEATH.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteDataFile("Content/Market/Market.dat", "[MARKET COMMODITIES]\nFuzzz Name=Fuzzz\n");
    // The log names the file and key; the stop names the condition.
    EXPECT_DEATH(Start(prNoCommClient), "rc == 1");
}

TEST_F(CContentCityEconomyTest, CityClassesAreBuiltThroughTheServices)
{
    Start(prNoCommClient);
    const EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
    // dynamic_cast gives null for an absent element as well as for one of another class, so one
    // check covers both.
    EXPECT_NE(dynamic_cast<CTownHall*>(classes.GetDefaultElement(56)), nullptr);
    EXPECT_NE(dynamic_cast<CMonument*>(classes.GetDefaultElement(90)), nullptr);
    auto* thing = dynamic_cast<CItemElement*>(classes.GetDefaultElement(72));
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->GetType(), 72);
    EXPECT_EQ(Economy().CreateDefaultElement(34), nullptr);
    EXPECT_EQ(classes.GetDefaultElement(57), nullptr);  // the city shop has none
}
