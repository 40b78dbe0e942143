/*
 * Turns small numeric codes of the game rules, such as a direction, a race or a city level, into
 * display text. Apart from commodities, a getter asserts that its code is in range, uses it as an
 * index into a key array, and passes the key with a section name to Lookup, which asks the core's
 * string table. Commodity names come from the city economy service instead. Either route gives an
 * empty string while its service pointer is null.
 */
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/economy/CCityEconomyServices.h"
#include "groundwork/logger/Assert.h"
#include "rulebook/framework/CContentGlobals.h"

namespace
{
constexpr const char* c_ContentStringFile = "Strings/ContentStrings.dat";
constexpr unsigned c_Seven = 7;
// Position is the code: direction 2 yields "East", so reordering entries changes which text a code
// gets. If tdeMaxDirection grew without new entries here, the added slots would be empty keys and
// would still compile.
constexpr const char c_DirectionKeys[tdeMaxDirection][50] = {"North", "North East", "East", "South East",
                                                             "South", "South West", "West", "North West"};
constexpr const char c_SunColorKeys[c_Seven][50] = {"Yellow", "Orange", "Red", "Purple", "Blue", "Green", "Black"};
constexpr const char c_AttributeKeys[c_Seven][50] = {"Materialism", "Polemics", "Industrialism", "Enlightment",
                                                     "Politics", "Environmentalism", "Existentialism"};
constexpr const char c_RaceKeys[c_Seven][50] = {"Konkrateeka", "Chiki-Kah", "Olligar", "Ealthai",
                                                "Nee", "Groguan", "Kablaz"};
constexpr const char c_DevelKeys[c_Seven][50] = {"Fuzzz", "Constrix", "Metallix", "Tofi",
                                                 "Food", "Enlightment", "Defense"};
constexpr const char c_CityTypeKeys[10][50] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr unsigned c_NumCommodities = 6;

// The keys are lookup text, not display text, so a changed spelling here no longer matches its
// entry in the string file.
std::u16string Lookup(const char* section, const char* key)
{
    return CoreGlobals ? CoreGlobals->GetStringFromStringTable(section, key, nullptr, c_ContentStringFile)
                       : std::u16string();
}
}  // namespace

std::u16string CContentGlobals::GetDirectionName(TDirectionEnumeration direction) const
{
    QV_ASSERT_TEXT(direction >= 0 && direction < tdeMaxDirection, "DirectionEnum<tdeMaxDirection", lmContent);
    return Lookup("DIRECTIONS NAMES", c_DirectionKeys[direction]);
}

std::u16string CContentGlobals::GetSunColorName(int color) const
{
    QV_ASSERT_TEXT(color >= 0 && color < static_cast<int>(c_Seven), "SunColorEnum<scMaxColor", lmContent);
    return Lookup("DIRECTIONS NAMES", c_SunColorKeys[color]);
}

std::u16string CContentGlobals::GetAttributeName(unsigned int attribute) const
{
    // The parameter is unsigned, so a negative value converted by a caller becomes huge and fails
    // this single upper check.
    QV_ASSERT_TEXT(attribute < c_Seven, "SunColor<scMaxColor", lmContent);
    return Lookup("RACIAL ATTRIBUTES", c_AttributeKeys[attribute]);
}

std::u16string CContentGlobals::GetAttributeTooltip(unsigned int attribute) const
{
    QV_ASSERT_TEXT(attribute < c_Seven, "SunColor<scMaxColor", lmContent);
    // Shares its keys with GetAttributeName; only the section differs, so renaming a key affects
    // both lookups.
    return Lookup("RACIAL ATTRIBUTES TOOLTIPS", c_AttributeKeys[attribute]);
}

std::u16string CContentGlobals::GetCommodityName(unsigned int commodity)
{
    QV_ASSERT_TEXT(commodity < c_NumCommodities, "CommodityEnum<NUM_OF_COMMODITIES", lmContent);
    // Needs m_CityEconomy set; until then a valid commodity gives an empty name.
    return m_CityEconomy ? m_CityEconomy->GetCommodityName(static_cast<int>(commodity)) : std::u16string();
}

std::u16string CContentGlobals::GetRaceName(unsigned int race) const
{
    QV_ASSERT_TEXT(race < c_Seven, "RaceEnum<NUM_OF_RACES", lmContent);
    return Lookup("RACES NAMES", c_RaceKeys[race]);
}

std::u16string CContentGlobals::GetRaceDesc(unsigned int race) const
{
    QV_ASSERT_TEXT(race < c_Seven, "RaceEnum<NUM_OF_RACES", lmContent);
    return Lookup("RACE DESCRIPTIONS", c_RaceKeys[race]);
}

std::u16string CContentGlobals::GetDevelName(unsigned int devel) const
{
    QV_ASSERT_TEXT(devel < c_Seven, "DevelEnum<eDevelTypeMax", lmContent);
    return Lookup("DEVELOPMENT NAMES", c_DevelKeys[devel]);
}

std::u16string CContentGlobals::GetCityTypeName(int level) const
{
    QV_ASSERT_TEXT(level >= 0 && level < 10, "CityLevel<10", lmContent);
    // The key is the level's own digit, so level 3 looks up "3" under "CITY TYPES".
    return Lookup("CITY TYPES", c_CityTypeKeys[level]);
}
