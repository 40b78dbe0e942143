/*
 * Checks which section and key of the string table each content getter reads, and that an index
 * out of range stops the process. The fixture replaces the tail of the shipped table with entries
 * whose value spells out their own section and key, so the text a getter returns shows where it
 * looked. SetUp writes that table before it starts the client, and the tests then compare the
 * getters' results with the expected section and key.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include "bedrock/core/ProcessRole.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/tests/TContentFixture.h"

namespace
{
// Widens char by char without decoding, which is enough for the ASCII text expected here.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The content string table with every getter's entry as "<section>|<key>".
class ContentStringsTest : public TContentFixture
{
protected:
    void SetUp() override
    {
        TContentFixture::SetUp();
        std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles/Lang/English/Strings/ContentStrings.dat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Cuts the shipped table at the first generated section, so that the sections below don't
        // appear twice. Without that heading, find returns npos and the whole text stays.
        text = text.substr(0, text.find("[DIRECTIONS NAMES]"));
        // The first section serves two getters: eight directions, then seven sun colors, so sun
        // color 0 is Yellow and 6 is Black.
        const std::pair<const char*, std::vector<std::string>> sections[] = {
            {"DIRECTIONS NAMES", {"North", "North East", "East", "South East", "South", "South West", "West", "North West", "Yellow", "Orange", "Red", "Purple", "Blue", "Green", "Black"}},
            {"RACIAL ATTRIBUTES", c_Attributes},
            {"RACIAL ATTRIBUTES TOOLTIPS", c_Attributes},
            {"RACES NAMES", c_Races},
            {"RACE DESCRIPTIONS", c_Races},
            {"DEVELOPMENT NAMES", {"Fuzzz", "Constrix", "Metallix", "Tofi", "Food", "Enlightment", "Defense"}},
            {"CITY TYPES", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        };
        for (const auto& [section, keys] : sections)
        {
            // The leading newline puts the heading on its own line even if the kept text ends
            // without one.
            text += std::string("\n[") + section + "]\n";
            for (const std::string& key : keys)
                text += key + "=" + section + "|" + key + "\n";
        }
        WriteDataFile("Lang/English/Strings/ContentStrings.dat", text);
        Start(prClient);
    }

    // The order matters here and in the races below: the tests expect index 3 to give Enlightment
    // and race 1 to give Chiki-Kah.
    const std::vector<std::string> c_Attributes = {"Materialism", "Polemics", "Industrialism", "Enlightment",
                                                   "Politics", "Environmentalism", "Existentialism"};
    const std::vector<std::string> c_Races = {"Konkrateeka", "Chiki-Kah", "Olligar", "Ealthai",
                                              "Nee", "Groguan", "Kablaz"};
};

TEST_F(ContentStringsTest, EachGetterReadsItsSectionAndKey)
{
    CContentGlobals& content = *m_Content;
    struct TCase
    {
        // Held as a callable so that the getter runs inside the loop, under the trace that names
        // its case.
        std::function<std::u16string()> m_Get;
        const char* m_Expected;
    };
    const TCase cases[] = {
        {[&] { return content.GetDirectionName(tdeNorth); }, "DIRECTIONS NAMES|North"},
        {[&] { return content.GetDirectionName(tdeNorthWest); }, "DIRECTIONS NAMES|North West"},
        {[&] { return content.GetSunColorName(0); }, "DIRECTIONS NAMES|Yellow"},
        {[&] { return content.GetSunColorName(2); }, "DIRECTIONS NAMES|Red"},
        {[&] { return content.GetSunColorName(6); }, "DIRECTIONS NAMES|Black"},
        {[&] { return content.GetAttributeName(0); }, "RACIAL ATTRIBUTES|Materialism"},
        {[&] { return content.GetAttributeName(6); }, "RACIAL ATTRIBUTES|Existentialism"},
        {[&] { return content.GetAttributeTooltip(3); }, "RACIAL ATTRIBUTES TOOLTIPS|Enlightment"},
        {[&] { return content.GetRaceName(1); }, "RACES NAMES|Chiki-Kah"},
        {[&] { return content.GetRaceDesc(6); }, "RACE DESCRIPTIONS|Kablaz"},
        {[&] { return content.GetDevelName(5); }, "DEVELOPMENT NAMES|Enlightment"},
        {[&] { return content.GetDevelName(6); }, "DEVELOPMENT NAMES|Defense"},
        {[&] { return content.GetCityTypeName(0); }, "CITY TYPES|0"},
        {[&] { return content.GetCityTypeName(9); }, "CITY TYPES|9"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Expected);
        EXPECT_EQ(c.m_Get(), Wide(c.m_Expected));
    }
    // The commodities are the market's six names.
    for (unsigned i = 0; i < 6; ++i)
    {
        // Without this check, two empty names would pass the comparison below.
        EXPECT_FALSE(content.GetCommodityName(i).empty());
        EXPECT_EQ(content.GetCommodityName(i), m_Content->GetCityEconomy()->GetCommodityName(static_cast<int>(i)));
    }
}

// Each death check runs its call in a child process, so the test goes on after the stop. The
// values tried are the first past the end, such as 10 for the ten city types, and -1 for two of
// the getters.
TEST_F(ContentStringsTest, ValuesOutsideTheirRangeStop)
{
    CContentGlobals& content = *m_Content;
    EXPECT_DEATH(content.GetCityTypeName(10), "CityLevel<10");
    EXPECT_DEATH(content.GetCityTypeName(-1), "CityLevel<10");
    EXPECT_DEATH(content.GetSunColorName(-1), "SunColorEnum<scMaxColor");
    EXPECT_DEATH(content.GetSunColorName(7), "SunColorEnum<scMaxColor");
    EXPECT_DEATH(content.GetCommodityName(6), "CommodityEnum<NUM_OF_COMMODITIES");
    EXPECT_DEATH(content.GetDirectionName(tdeMaxDirection), "DirectionEnum<tdeMaxDirection");
    EXPECT_DEATH(content.GetAttributeName(7), "SunColor<scMaxColor");
    EXPECT_DEATH(content.GetAttributeTooltip(7), "SunColor<scMaxColor");
    EXPECT_DEATH(content.GetRaceName(7), "RaceEnum<NUM_OF_RACES");
    EXPECT_DEATH(content.GetRaceDesc(7), "RaceEnum<NUM_OF_RACES");
    EXPECT_DEATH(content.GetDevelName(7), "DevelEnum<eDevelTypeMax");
}
}  // namespace
