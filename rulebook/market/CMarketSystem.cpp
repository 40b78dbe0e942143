/*
 * Holds the market's catalogue of resources, race units and artificial units beside a list of
 * equipment, and works out what a shop asks for them. The constants are read into a fresh
 * catalogue which then replaces the live one in a single swap; while reading, m_Reading steers the
 * Add methods to the new one. Server messages later overwrite price factors and market values in
 * place, and the price methods combine these with a shop's stock and prices. Unit texts are built
 * in a step of their own because they need prototypes that may arrive late. Equipment lies outside
 * the catalogue, so a new read of the constants leaves it alone.
 */
#include "rulebook/market/CMarketSystem.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/city/CCityShop.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/ContentRegistrations.h"
#include "rulebook/market/CEquipmentSystem.h"
#include "rulebook/market/PriceArithmetic.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/unit/CRaceUnit.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/CMsgRegistry.h"

namespace
{
// Spelled as the keys in the data file are. The position here becomes the commodity's index, which
// is also its resource index and its cost column.
const char* const c_CommodityPrefixes[CMarketSystem::c_NumCommodities] = {"Fuzzz", "Constrix", "Metallix",
                                                                          "Tofi", "Food", "Enlightment"};
constexpr uint32_t c_ValueSize = 255;
constexpr uint8_t c_RaceUnitType = 34;
constexpr int c_NumRaces = 7;
constexpr size_t c_TextBuffer = 100;
// These are handed out by reference for an index out of range, so they need to live as long as the
// process.
const std::string c_NoKey;
const std::u16string c_NoText;
const TMarketResource c_NoResource;
const TCommodityStockRule c_NoRule;
const TMarketRaceUnit c_NoRaceUnit;
const TMarketArtificialUnit c_NoArtificialUnit;
const TMarketEquipment c_NoEquipment;

bool ValidLine(int line)
{
    return line >= 0 && line < CMarketSystem::c_DescriptionLines;
}
}  // namespace

// The catalogue exists from the start, and ReadConstants swaps in another non-null one, so the
// methods use it without a null check.
CMarketSystem::CMarketSystem() : m_Catalogue(new TCatalogue()) {}
CMarketSystem::~CMarketSystem() = default;

// ---- reading --------------------------------------------------------------------------

std::string CMarketSystem::ReadRequired(const char* section, const char* key, int module) const
{
    // The zeroed buffer and the empty default make a missing key, an empty value and absent
    // CoreGlobals look alike: the first character is 0 and the read stops at the assertion.
    char value[c_ValueSize] = {};
    if (CoreGlobals)
        (void)CoreGlobals->GetConfigString(section, key, "", value, c_ValueSize, c_FileName);
    if (!value[0])
        GLog(module, lsCrash, "%s: [%s] \"%s\" is missing or empty\n", c_FileName, section, key);
    // An empty value does not parse either.
    QV_ASSERT_TEXT(value[0], "rc == 1", module);
    return value;
}

// sscanf takes the leading number and ignores what follows, so "12 units" gives 12; text that does
// not start with a number stops at the assertion.
int CMarketSystem::ReadRequiredInt(const char* section, const char* key, int module) const
{
    const std::string text = ReadRequired(section, key, module);
    int value = 0;
    const int rc = std::sscanf(text.c_str(), "%d", &value);
    if (rc != 1)
        GLog(module, lsCrash, "%s: [%s] \"%s\" = \"%s\" is no number\n", c_FileName, section, key, text);
    QV_ASSERT_TEXT(rc == 1, "rc == 1", module);
    return value;
}

float CMarketSystem::ReadRequiredFloat(const char* section, const char* key, int module) const
{
    const std::string text = ReadRequired(section, key, module);
    float value = 0.0f;
    const int rc = std::sscanf(text.c_str(), "%f", &value);
    if (rc != 1)
        GLog(module, lsCrash, "%s: [%s] \"%s\" = \"%s\" is no number\n", c_FileName, section, key, text);
    QV_ASSERT_TEXT(rc == 1, "rc == 1", module);
    return value;
}

// `condition` is just the text the assertion prints, so that a failure names the field the caller
// was filling.
std::u16string CMarketSystem::ReadRequiredText(const char* section, const char* key, const char* condition) const
{
    std::u16string text = CoreGlobals ? CoreGlobals->GetStringFromStringTable(section, key, u"", c_StringFile) : u"";
    if (text.empty())
        GLog(lmContent, lsCrash, "%s: [%s] \"%s\" is missing or empty\n", c_StringFile, section, key);
    QV_ASSERT_TEXT(!text.empty(), condition, lmContent);
    return text;
}

// Walks a list of numbers separated by blanks. For "5 0 12" the steps consume 1, 2 and 3
// characters and give the costs 5, 0 and 12; the remaining columns stay 0. The position in the
// list is the resource index.
void CMarketSystem::ReadCostList(const char* section, const char* key, int16_t (&costs)[c_MaxResources]) const
{
    const std::string text = ReadRequired(section, key, lmContent);
    std::fill(std::begin(costs), std::end(costs), int16_t{0});
    const char* at = text.c_str();
    // Ends just at the terminator, so a blank left after the last number counts as a part without
    // a number.
    for (int j = 0; *at; ++j)
    {
        if (j >= c_MaxResources)
            GLog(lmContent, lsCrash, "%s: [%s] \"%s\" lists more than %d costs\n", c_FileName, section, key,
                 c_MaxResources);
        // Checked before the write below, so one number too many stops here and does not land past
        // the array.
        QV_ASSERT_TEXT(j < c_MaxResources, "j < _MAX_SYSTEM_RESOURCES_", lmContent);
        int value = 0;
        int used = 0;
        // %n stores how many characters were consumed and is not counted in the result, so a good
        // read returns 1.
        const int rc = std::sscanf(at, "%d%n", &value, &used);
        if (rc <= 0)
            GLog(lmContent, lsCrash, "%s: [%s] \"%s\" = \"%s\" holds a part without a number\n", c_FileName,
                 section, key, text);
        QV_ASSERT_TEXT(rc > 0, "rc > 0", lmContent);
        costs[j] = static_cast<int16_t>(value);
        at += used;
    }
}

// One key serves three sections of the string table, and a resource must have a text in each of
// them.
void CMarketSystem::ReadResourceTexts(const std::string& key, std::u16string& name, std::u16string& shortName,
                                      std::u16string& description) const
{
    name = ReadRequiredText("MARKET NAMES", key.c_str(), "!mmiName.empty()");
    shortName = ReadRequiredText("MARKET SHORT NAMES", key.c_str(), "!shortName.empty()");
    description = ReadRequiredText("MARKET DESCRIPTIONS", key.c_str(), "!description.empty()");
}

// Resets a copied catalogue before it is read anew. What is not named here survives from the copy,
// such as the price factors of race and artificial units, so the last ones received stay in force
// by row number. Unit texts and races are cleared and have to be built again afterwards.
void CMarketSystem::Empty(TCatalogue& c)
{
    c.m_ResourceCount = c.m_RaceUnitCount = c.m_ArtificialUnitCount = 0;
    for (int i = 0; i < c_MaxResources; ++i)
    {
        c.m_ResourceKeys[i].clear();
        c.m_ResourceNames[i].clear();
        c.m_ResourceShortNames[i].clear();
        c.m_ResourceDescriptions[i].clear();
        c.m_Resources[i].m_Quantity = c.m_Resources[i].m_CurrentQuantity = 0;
        c.m_Resources[i].m_MaxPrice = 0;
        c.m_Resources[i].m_Tradable = 0;
    }
    for (int u = 0; u < c_MaxRaceUnits; ++u)
    {
        TMarketRaceUnit& unit = c.m_RaceUnits[u];
        std::fill(std::begin(unit.m_Costs), std::end(unit.m_Costs), int16_t{0});
        unit.m_SubType = unit.m_Race = 0;
        for (std::u16string& line : c.m_RaceUnitTexts[u])
            line.clear();
    }
    for (int a = 0; a < c_MaxArtificialUnits; ++a)
    {
        TMarketArtificialUnit& unit = c.m_ArtificialUnits[a];
        std::fill(std::begin(unit.m_Costs), std::end(unit.m_Costs), int16_t{0});
        unit.m_Type = unit.m_SubType = unit.m_NumberInService = unit.m_Group = 0;
        for (std::u16string& line : c.m_ArtificialUnitTexts[a])
            line.clear();
    }
    c.m_CommodityValue = c.m_ResourceValue = c.m_MarketValueA = c.m_MarketValueB = 0;
    // More than the seven races there are, so the limit in GetRaceUnitPrice refuses nobody until
    // the file's own number is read.
    c.m_MaxRacesInCity = 8;
}

// Reads everything into a separate catalogue and publishes it whole, so a reader under the tick
// lock does not meet a half-filled table. After the swap `fresh` holds the old catalogue and frees
// it on return; references the getters gave out earlier end with it.
bool CMarketSystem::ReadConstants()
{
    // The fresh catalogue starts from the current one: what the emptying keeps is kept.
    std::unique_ptr<TCatalogue> fresh(new (std::nothrow) TCatalogue(*m_Catalogue));
    QV_ASSERT_TEXT(fresh != nullptr, "res", lmContent);
    Empty(*fresh);
    // Sends the Add methods to the new catalogue. It is cleared again before the swap so that
    // later additions go to the live one.
    m_Reading = fresh.get();
    const bool rc = ReadMarketFile();
    m_Reading = nullptr;
    QV_ASSERT_TEXT(rc, "rc", lmContent);
    // A commission of 5 gives 1.05 for buying and 0.95 for selling. Both are worked out before the
    // swap so that they appear together with the value they come from.
    fresh->m_BuyFactor = 1.0f + fresh->m_Commition / 100.0f;
    fresh->m_SellFactor = 1.0f - fresh->m_Commition / 100.0f;
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    if (timer)
    {
        // The lock covers the pointer swap alone; the slow file reading is done by then, and the
        // old catalogue is freed after the lock is released.
        CTickLockScope ticks(*timer, tlhServerTick);
        m_Catalogue.swap(fresh);
    }
    else
    {
        m_Catalogue.swap(fresh);
    }
    return true;
}

// Fills the catalogue m_Reading points to, which must be set and emptied beforehand. A bad value
// stops inside the reader that meets it, so reaching the end means success.
bool CMarketSystem::ReadMarketFile()
{
    TCatalogue& c = *m_Reading;
    c.m_Commition = static_cast<uint8_t>(ReadRequiredInt("MARKET GLOBALS", "Commition Value"));
    c.m_CommodityDecay = static_cast<uint8_t>(ReadRequiredInt("MARKET GLOBALS", "Commodity Decay Level"));
    c.m_ResourceDecay = static_cast<uint8_t>(ReadRequiredInt("MARKET GLOBALS", "Resource Decay Level"));
    c.m_AveragePopulation = ReadRequiredInt("MARKET GLOBALS", "Average Pop");
    c.m_GlobalFactor = ReadRequiredInt("MARKET GLOBALS", "Global Factor");
    c.m_MaxFuzzifyLevel = ReadRequiredInt("MARKET GLOBALS", "Max Fazzify Level");
    c.m_RaceNormality = ReadRequiredInt("MARKET GLOBALS", "Commition Race Normality");
    c.m_CommodityValue = ReadRequiredInt("MARKET COMMODITIES", "Value");
    c.m_ResourceValue = ReadRequiredInt("MARKET RESOURCES", "Value");
    c.m_MFUName = ReadRequiredText("MARKET NAMES", "MFU Name", "!m_MFUName.empty()");
    // Commodities must be added before resources: they take indices 0 to 5, and the stock rules,
    // the fixed flags and the cost columns rely on that.
    ReadCommodities();
    ReadResources();
    c.m_MaxRacesInCity = ReadRequiredInt("MARKET GLOBALS", "Max Available Races In City");
    ReadRaceUnits();
    ReadArtificialUnits();
    GLog(lmContent, lsDebug, "Market System: Finished reading constants \n");
    return true;
}

void CMarketSystem::ReadCommodities()
{
    const char* section = "MARKET COMMODITIES";
    for (int i = 0; i < c_NumCommodities; ++i)
    {
        const char* prefix = c_CommodityPrefixes[i];
        // Puts the commodity's prefix into a key: "%s Quantity" becomes "Food Quantity".
        auto key = [prefix](const char* format) { return StrPrintf(format, prefix); };
        const std::string name = ReadRequired(section, key("%s Name").c_str(), lmContent);
        const int quantity = ReadRequiredInt(section, key("%s Quantity").c_str());
        const int maxPrice = ReadRequiredInt(section, key("%s Max Price").c_str());
        const float modifier = ReadRequiredFloat(section, key("%s Value Modifier").c_str());
        const int icon = ReadRequiredInt(section, key("%s Icon").c_str());
        std::u16string display, shortName, description;
        // The texts are looked up with the name cut to 254 characters, the same length AddResource
        // stores as the key.
        ReadResourceTexts(name.substr(0, 254), display, shortName, description);
        (void)AddResource(name.c_str(), display, shortName, description, icon, 0, 1, maxPrice, quantity, modifier);
        // Index i fits both tables because the catalogue was empty when the first commodity was
        // added.
        TCommodityStockRule& rule = m_Reading->m_StockRules[i];
        rule.m_Rarity = ReadRequiredFloat(section, key("%s Rarity").c_str(), lmContentCity);
        rule.m_Max = ReadRequiredInt(section, key("%s City Stock Size MAX").c_str(), lmContentCity);
        rule.m_Min = ReadRequiredInt(section, key("%s City Stock Size MIN").c_str(), lmContentCity);
        rule.m_BalancePoint = ReadRequiredInt(section, key("%s City Stock Balance Point").c_str(), lmContentCity);
        rule.m_ExtraAllowed = ReadRequiredInt(section, key("%s City Stock Extra Allowed").c_str(), lmContentCity);
        rule.m_LevelsGained = ReadRequiredInt(section, key("%s Levels Gained").c_str(), lmContentCity);
    }
    // Sets the final flags over those given to AddResource: commodity 0 can be transported but not
    // traded, 1 to 4 can be both, 5 neither. Resources added later start at index 6 and keep their
    // own flags.
    TMarketResource* resources = m_Reading->m_Resources;
    resources[0].m_Tradable = 0;
    resources[0].m_Transportable = 1;
    for (int i = 1; i <= 4; ++i)
        resources[i].m_Tradable = resources[i].m_Transportable = 1;
    resources[5].m_Tradable = resources[5].m_Transportable = 0;
}

// Adds the file's resources behind the six commodities, so Resource0 gets index 6. The count is
// checked before the loop; with 16 columns there is room for 10.
void CMarketSystem::ReadResources()
{
    const char* section = "MARKET RESOURCES";
    const int count = ReadRequiredInt(section, "Num of resources");
    if (count < 0 || count > c_MaxResources - c_NumCommodities)
        GLog(lmContent, lsCrash, "%s: %d resources do not fit beside the six commodities (at most %d)\n",
             c_FileName, count, c_MaxResources - c_NumCommodities);
    QV_ASSERT_TEXT(count >= 0 && count <= c_MaxResources - c_NumCommodities,
                   "m_NumOfResources <= _MAX_SYSTEM_RESOURCES_", lmContent);
    for (int k = 0; k < count; ++k)
    {
        // Puts the number into a key: for k = 2, "Resource%d Name" becomes "Resource2 Name".
        auto key = [k](const char* format) { return StrPrintf(format, k); };
        const std::string name = ReadRequired(section, key("Resource%d Name").c_str(), lmContent);
        const int quantity = ReadRequiredInt(section, key("Resource%d Quantity").c_str());
        const int maxPrice = ReadRequiredInt(section, key("Resource%d Max Price").c_str());
        const float modifier = ReadRequiredFloat(section, key("Resource%d Value Modifier").c_str());
        const int icon = ReadRequiredInt(section, key("Resource%d Icon").c_str());
        std::u16string display, shortName, description;
        ReadResourceTexts(name.substr(0, 254), display, shortName, description);
        (void)AddResource(name.c_str(), display, shortName, description, icon, 1, 1, maxPrice, quantity, modifier);
    }
}

// Row k of the table is RaceUnit k of the file. The file gives no race, so that stays 0 until
// UpdateRaceUnitRace finds the unit's prototype.
void CMarketSystem::ReadRaceUnits()
{
    const char* section = "MARKET RACE UNITS";
    const int count = ReadRequiredInt(section, "Num of Race Units");
    if (count < 0 || count > c_MaxRaceUnits)
        GLog(lmContent, lsCrash, "%s: %d race units do not fit (at most %d)\n", c_FileName, count, c_MaxRaceUnits);
    QV_ASSERT_TEXT(count >= 0 && count <= c_MaxRaceUnits, "m_NumOfRaceUnits <= MAX_RACE_UNITS", lmContent);
    for (int k = 0; k < count; ++k)
    {
        auto key = [k](const char* format) { return StrPrintf(format, k); };
        const int inService = ReadRequiredInt(section, key("RaceUnit%d Number in Service").c_str());
        const int subType = ReadRequiredInt(section, key("RaceUnit%d SubType").c_str());
        int16_t costs[c_MaxResources];
        // The numbers follow the resource order, commodities first, so a change of that order
        // changes what existing cost lists mean.
        ReadCostList(section, key("RaceUnit%d Costs").c_str(), costs);
        (void)AddRaceUnit(subType, costs, inService);
    }
}

void CMarketSystem::ReadArtificialUnits()
{
    const char* section = "MARKET ARTIFICIAL UNITS";
    const int count = ReadRequiredInt(section, "Num of Artificial Units");
    if (count < 0 || count > c_MaxArtificialUnits)
        GLog(lmContent, lsCrash, "%s: %d artificial units do not fit (at most %d)\n", c_FileName, count,
             c_MaxArtificialUnits);
    QV_ASSERT_TEXT(count >= 0 && count <= c_MaxArtificialUnits, "m_NumOfArtificialUnits <= MAX_ARTIFICIAL_UNITS",
                   lmContent);
    // Artificial units name their element class as text, so the type manager must know the classes
    // before the constants are read; without it the type stays -1 and the read stops.
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    for (int k = 0; k < count; ++k)
    {
        auto key = [k](const char* format) { return StrPrintf(format, k); };
        const std::string typeName = ReadRequired(section, key("ArtificialUnit%d Type").c_str(), lmContent);
        const int type = classes ? classes->GetTypeByName(typeName.c_str()) : -1;
        if (type < 0)
            GLog(lmContent, lsCrash, "%s: [%s] ArtificialUnit%d Type \"%s\" names no element class\n", c_FileName,
                 section, k, typeName);
        QV_ASSERT_TEXT(type >= 0, "value >= 0", lmContent);
        const int subType = ReadRequiredInt(section, key("ArtificialUnit%d SubType").c_str());
        const int group = ReadRequiredInt(section, key("ArtificialUnit%d Group").c_str());
        // The group must lie in 0 to 9; it is checked before the unit is added.
        if (group < 0 || group >= c_MaxArtificialGroups)
            GLog(lmContent, lsCrash, "%s: [%s] ArtificialUnit%d Group %d is outside 0..9\n", c_FileName, section,
                 k, group);
        QV_ASSERT_TEXT(group >= 0 && group < c_MaxArtificialGroups,
                       "(value >= 0) && (value < _MAX_PURCHASABLE_ARTIFICIAL_GROUPS_)", lmContent);
        const int inService = ReadRequiredInt(section, key("ArtificialUnit%d Number in Service").c_str());
        int16_t costs[c_MaxResources];
        ReadCostList(section, key("ArtificialUnit%d Costs").c_str(), costs);
        (void)AddArtificialUnit(type, subType, group, costs, inService);
    }
}

// ---- the tables ------------------------------------------------------------------------

int CMarketSystem::AddResource(const char* key, const std::u16string& name, const std::u16string& shortName,
                               const std::u16string& description, int icon, uint8_t tradable,
                               uint8_t transportable, int maxPrice, int quantity, float valueModifier)
{
    // During a read this is the catalogue being filled, otherwise the live one. The two other Add
    // methods for catalogue rows choose the same way.
    TCatalogue& c = m_Reading ? *m_Reading : *m_Catalogue;
    QV_ASSERT_TEXT(c.m_ResourceCount < c_MaxResources, "m_NumOfResources < _MAX_SYSTEM_RESOURCES_", lmContent);
    // Rows are appended and not taken out one by one, so an index holds until the next read of the
    // constants.
    const int index = c.m_ResourceCount++;
    c.m_ResourceKeys[index] = std::string(key ? key : "").substr(0, 254);
    c.m_ResourceNames[index] = name;
    c.m_ResourceShortNames[index] = shortName;
    c.m_ResourceDescriptions[index] = description;
    TMarketResource& resource = c.m_Resources[index];
    // The current quantity starts out equal to the full quantity.
    resource.m_Quantity = resource.m_CurrentQuantity = quantity;
    resource.m_MaxPrice = maxPrice;
    resource.m_ValueModifier = valueModifier;
    resource.m_Tradable = tradable;
    resource.m_Transportable = transportable;
    // The call takes an address, so the icon goes into a variable of fixed width. The icon is
    // registered right away, before the new catalogue is swapped in.
    const int32_t iconNumber = icon;
    (void)MMISetResourceData(4, c_ResourceElementType, static_cast<uint8_t>(index), &iconNumber, 0);
    return index;
}

// Appends a row and returns its index. The price factor is left as it is, which after a re-read is
// the factor the same row had before.
int CMarketSystem::AddRaceUnit(int subType, const int16_t (&costs)[c_MaxResources], int numberInService)
{
    TCatalogue& c = m_Reading ? *m_Reading : *m_Catalogue;
    QV_ASSERT_TEXT(c.m_RaceUnitCount < c_MaxRaceUnits, "m_NumOfRaceUnits < MAX_RACE_UNITS", lmContent);
    TMarketRaceUnit& unit = c.m_RaceUnits[c.m_RaceUnitCount];
    std::copy(std::begin(costs), std::end(costs), unit.m_Costs);
    unit.m_SubType = subType;
    unit.m_NumberInService = numberInService;
    return c.m_RaceUnitCount++;
}

// Works as AddRaceUnit does, with type and group beside the subtype; the row's price factor is
// left untouched here as well.
int CMarketSystem::AddArtificialUnit(int type, int subType, int group, const int16_t (&costs)[c_MaxResources],
                                     int numberInService)
{
    TCatalogue& c = m_Reading ? *m_Reading : *m_Catalogue;
    QV_ASSERT_TEXT(c.m_ArtificialUnitCount < c_MaxArtificialUnits, "m_NumOfArtificialUnits < MAX_ARTIFICIAL_UNITS",
                   lmContent);
    TMarketArtificialUnit& unit = c.m_ArtificialUnits[c.m_ArtificialUnitCount];
    std::copy(std::begin(costs), std::end(costs), unit.m_Costs);
    unit.m_Type = type;
    unit.m_SubType = subType;
    unit.m_Group = group;
    unit.m_NumberInService = numberInService;
    return c.m_ArtificialUnitCount++;
}

// Called while the equipment catalogue loads, once per entry. The returned index is the one price
// messages use, while `equipmentIndex` is the slot in the weapon or armour table. A full list logs
// and returns -1, on which CWearable::BindToMarket asserts.
int CMarketSystem::AddEquipment(int kind, int equipmentIndex, const int16_t (&costs)[c_MaxResources], int baseSold)
{
    if (m_EquipmentCount >= c_MaxEquipment)
    {
        GLog(lmContent, lsCrash, "Market System: more than %d equipment entries\n", c_MaxEquipment);
        return -1;
    }
    TMarketEquipment& entry = m_Equipment[m_EquipmentCount];
    std::copy(std::begin(costs), std::end(costs), entry.m_Costs);
    entry.m_Kind = kind;
    entry.m_EquipmentIndex = equipmentIndex;
    entry.m_BaseSold = baseSold;
    return m_EquipmentCount++;
}

// Compares case-sensitively and returns the first match; a null or unknown key gives -1.
int CMarketSystem::GetResourceIndex(const char* key) const
{
    if (!key)
        return -1;
    const std::string wanted = std::string(key).substr(0, 255);
    for (int i = 0; i < m_Catalogue->m_ResourceCount; ++i)
        if (m_Catalogue->m_ResourceKeys[i] == wanted)
            return i;
    return -1;
}

const TMarketResource& CMarketSystem::Resource(int index) const
{
    return ValidResource(index) ? m_Catalogue->m_Resources[index] : c_NoResource;
}

const std::string& CMarketSystem::GetResourceKey(int index) const
{
    return ValidResource(index) ? m_Catalogue->m_ResourceKeys[index] : c_NoKey;
}

// The reference points into the live catalogue and holds until the next ReadConstants; copy the
// text to keep it longer.
const std::u16string& CMarketSystem::GetResourceName(int index) const
{
    return ValidResource(index) ? m_Catalogue->m_ResourceNames[index] : c_NoText;
}

const std::u16string& CMarketSystem::GetResourceShortName(int index) const
{
    return ValidResource(index) ? m_Catalogue->m_ResourceShortNames[index] : c_NoText;
}

const std::u16string& CMarketSystem::GetResourceDescription(int index) const
{
    return ValidResource(index) ? m_Catalogue->m_ResourceDescriptions[index] : c_NoText;
}

// Commodities are the first six resources, so the index is passed on unchanged; a later resource
// gives an empty text here even though it has a name.
std::u16string CMarketSystem::GetCommodityName(int index) const
{
    return index >= 0 && index < c_NumCommodities ? GetResourceName(index) : u"";
}

const TCommodityStockRule& CMarketSystem::GetStockRule(int commodity) const
{
    return commodity >= 0 && commodity < c_NumCommodities ? m_Catalogue->m_StockRules[commodity] : c_NoRule;
}

const TMarketRaceUnit& CMarketSystem::GetRaceUnit(int unit) const
{
    return unit >= 0 && unit < m_Catalogue->m_RaceUnitCount ? m_Catalogue->m_RaceUnits[unit] : c_NoRaceUnit;
}

const TMarketArtificialUnit& CMarketSystem::GetArtificialUnit(int unit) const
{
    return unit >= 0 && unit < m_Catalogue->m_ArtificialUnitCount ? m_Catalogue->m_ArtificialUnits[unit]
                                                                  : c_NoArtificialUnit;
}

// Bounded by the equipment count, which a new read of the constants does not reset.
const TMarketEquipment& CMarketSystem::GetEquipment(int entry) const
{
    return entry >= 0 && entry < m_EquipmentCount ? m_Equipment[entry] : c_NoEquipment;
}

// ---- prices ----------------------------------------------------------------------------

int64_t CMarketSystem::PriceFromShop(const CCityShop& shop, const int16_t (&costs)[c_MaxResources], int first,
                                     int last, int buyer) const
{
    // Adds up what the shop asks for the cost columns `first` to `last`, both included. One column
    // short of stock makes the whole result -1 and not a partial sum: costs of 3 and 2 against
    // stocks of 10 and 1 fail on the second. The sum is kept in 64 bits and held to int by the
    // callers.
    int64_t base = 0;
    for (int j = first; j <= last && j < c_MaxResources; ++j)
    {
        if (shop.GetStock(j) < costs[j])
            return -1;
        base += shop.GetTotalSellPrice(j, costs[j], buyer, -1);
    }
    return base;
}

// Turns a base sum into a price and its markup. Base 200 with factor 1.25 gives 250 and a markup
// of 50; with factor 0.8 the price stays 200 and the markup 0, so a factor below 1 does not lower
// it. The base is held to int first, so that price and markup are measured from the number
// reported.
int CMarketSystem::ApplyFactor(int64_t base, float factor, int& baseOut, int& markup)
{
    const int clampedBase = ClampToInt(base);
    baseOut = clampedBase;
    if (factor >= 1.0f)
    {
        const int price = ClampToInt(TruncClamped(static_cast<double>(clampedBase) * factor));
        markup = ClampToInt(static_cast<int64_t>(price) - clampedBase);
        return price;
    }
    markup = 0;
    return clampedBase;
}

// Prices the full row of costs, beginning with column 0. On -1, for a bad entry or missing stock,
// `base` and `markup` are left unwritten, so callers must test the result first.
int CMarketSystem::GetEquipmentPrice(const CCityShop& shop, int entry, int buyer, int& base, int& markup) const
{
    if (entry < 0 || entry >= m_EquipmentCount)
        return -1;
    const TMarketEquipment& e = m_Equipment[entry];
    const int64_t sum = PriceFromShop(shop, e.m_Costs, 0, m_Catalogue->m_ResourceCount - 1, buyer);
    if (sum < 0)
        return -1;
    return ApplyFactor(sum, e.m_PriceFactor, base, markup);
}

// Like the equipment price, but it starts at column 1, so a cost in column 0 neither adds to the
// price nor needs stock here.
int CMarketSystem::GetArtificialUnitPrice(const CCityShop& shop, int unit, int buyer, int& base, int& markup) const
{
    if (unit < 0 || unit >= m_Catalogue->m_ArtificialUnitCount)
        return -1;
    const TMarketArtificialUnit& a = m_Catalogue->m_ArtificialUnits[unit];
    const int64_t sum = PriceFromShop(shop, a.m_Costs, 1, m_Catalogue->m_ResourceCount - 1, buyer);
    if (sum < 0)
        return -1;
    return ApplyFactor(sum, a.m_PriceFactor, base, markup);
}

// Sums just columns 1 to 4, the commodities that ReadCommodities marks as both tradable and
// transportable. The minimum keeps the range inside a catalogue with fewer rows.
int CMarketSystem::GetRaceUnitResourceCost(CParnassium& shop, int unit, int buyer) const
{
    if (unit < 0 || unit >= m_Catalogue->m_RaceUnitCount)
        return -1;
    const int64_t sum = PriceFromShop(shop, m_Catalogue->m_RaceUnits[unit].m_Costs, 1,
                                      std::min(4, m_Catalogue->m_ResourceCount - 1), buyer);
    return sum < 0 ? -1 : ClampToInt(sum);
}

// Starts from the resource cost and raises it when the unit's race is scarce in the city. Returns
// -1 if the race is absent or outnumbered by too many others, or if the resources cannot be had;
// `base` and `markup` are then left unwritten.
int CMarketSystem::GetRaceUnitPrice(CParnassium& shop, int unit, int buyer, int& base, int& markup) const
{
    if (unit < 0 || unit >= m_Catalogue->m_RaceUnitCount)
        return -1;
    const TMarketRaceUnit& u = m_Catalogue->m_RaceUnits[unit];
    // The race comes from a prototype and is used as an index below, so it is checked here.
    if (u.m_Race < 0 || u.m_Race >= c_NumRaces)
        return -1;
    const int64_t own = shop.GetPopulationOfRace(u.m_Race);
    const int64_t total = shop.GetTotalPopulation();
    if (own == 0)
        return -1;
    // Counts the races strictly more numerous than this one; equals do not count. With a limit of
    // 2 and populations 50, 30 and 30, a race of 30 has one ahead of it and is offered.
    unsigned more = 0;
    for (int r = 0; r < c_NumRaces; ++r)
        more += shop.GetPopulationOfRace(r) > own;
    if (more >= static_cast<unsigned>(m_Catalogue->m_MaxRacesInCity))
        return -1;
    const int cost = GetRaceUnitResourceCost(shop, unit, buyer);
    // Refuses both the -1 of missing stock and a cost of 0.
    if (cost < 1)
        return -1;
    base = cost;
    // Held to 32 bits, as the server computes it, so the product below stays in 64.
    const int64_t scaled = ClampToInt(TruncClamped(static_cast<double>(u.m_PriceFactor) * cost));
    // Take cost 40, factor 1.5 (scaled 60), average population 700 and total 300. With 100 of the
    // race the divisor is 1000 and the price 60; with 20 it is 440 and the price 136; with 200 it
    // is 1700 and the result 35, which the next step lifts to the cost of 40.
    const int64_t divisor = 7 * own + total;
    int64_t price = divisor != 0 ? scaled * (m_Catalogue->m_AveragePopulation + total) / divisor : scaled;
    // The price does not drop below the resource cost, so the markup cannot be negative.
    price = std::max<int64_t>(std::clamp<int64_t>(price, INT32_MIN, INT32_MAX), cost);
    markup = ClampToInt(price - cost);
    return static_cast<int>(price);
}

// Loses one point for each full ten of `value` and is held to 0 to 20: level 8 and value 45 give 8
// - 4 + 1 = 5, level 50 and value 10 would give 50 and are cut to 20. A value of 0 means no
// commission.
uint8_t CMarketSystem::GetCommition(int level, int value) const
{
    if (value == 0)
        return 0;
    const int64_t percent = static_cast<int64_t>(level) - value / 10 + 1;
    return static_cast<uint8_t>(std::clamp<int64_t>(percent, 0, 20));
}

uint8_t CMarketSystem::GetCommitionForShare(int share) const
{
    // A normality of 0 would divide by zero; such a city takes no share commission.
    if (m_Catalogue->m_RaceNormality == 0)
        return 0;
    // Commission 10, share 30 and normality 60 give 5. The product is made in double, so no
    // fraction is lost before the division, and the result is held to 0 to 100 before it is cut to
    // a whole byte.
    float x = static_cast<float>(static_cast<double>(m_Catalogue->m_Commition) * share / m_Catalogue->m_RaceNormality);
    x = std::clamp(x, 0.0f, 100.0f);
    return static_cast<uint8_t>(x);
}

// ---- descriptions ----------------------------------------------------------------------

const std::u16string& CMarketSystem::GetEquipmentDescription(int entry, int line) const
{
    // The text belongs to the equipment catalogue, found through the static pointer in
    // CUnitElement; while that is null the result is empty.
    const CEquipmentSystem* equipment = CUnitElement::s_EquipmentSystem;
    if (!equipment || !ValidLine(line))
        return c_NoText;
    // An entry that is out of range or of another kind than weapon keeps slot 255, so the text
    // comes from the none weapon.
    int index = CEquipmentSystem::c_NoneIndex;
    if (entry >= 0 && entry < m_EquipmentCount && m_Equipment[entry].m_Kind == c_WeaponKind)
        index = m_Equipment[entry].m_EquipmentIndex;
    const CWeapon* weapon = equipment->FindWeapon(index);
    return weapon ? weapon->GetDescription(line) : c_NoText;
}

const std::u16string& CMarketSystem::GetArtificialUnitDescription(int unit, int line) const
{
    // Empty after a read of the constants until BuildArtificialUnitDescription has found the
    // unit's prototype.
    if (unit < 0 || unit >= m_Catalogue->m_ArtificialUnitCount || !ValidLine(line))
        return c_NoText;
    return m_Catalogue->m_ArtificialUnitTexts[unit][line];
}

const std::u16string& CMarketSystem::GetRaceUnitDescription(int unit, int line) const
{
    if (unit < 0 || unit >= m_Catalogue->m_RaceUnitCount || !ValidLine(line))
        return c_NoText;
    return m_Catalogue->m_RaceUnitTexts[unit][line];
}

std::u16string CMarketSystem::SlotCostLine(int32_t slotCost) const
{
    // The format comes from the string table and must take one integer.
    const std::u16string format =
        CoreGlobals ? CoreGlobals->GetStringFromStringTable("UNIT DESCRIPTION", "SlotCost", u"", c_StringFile) : u"";
    char16_t buffer[c_TextBuffer] = {};
    (void)SNPrintfW(buffer, c_TextBuffer, format.c_str(), slotCost);
    return buffer;
}

std::u16string CMarketSystem::CostLines(const int16_t (&costs)[c_MaxResources]) const
{
    // Writes one line per positive cost as short name, colon, number and a blank, such as "Fd:5 ".
    // Columns of 0 or less are left out, so a unit without costs gives an empty text.
    std::u16string text;
    for (int j = 0; j < m_Catalogue->m_ResourceCount; ++j)
    {
        if (costs[j] <= 0)
            continue;
        char16_t buffer[c_TextBuffer] = {};
        (void)SNPrintfW(buffer, c_TextBuffer, u"%s:%d ", m_Catalogue->m_ResourceShortNames[j], int32_t{costs[j]});
        text += buffer;
        text += u"\n";
    }
    return text;
}

void CMarketSystem::BuildRaceUnitDescription(int unit)
{
    if (unit < 0 || unit >= m_Catalogue->m_RaceUnitCount)
        return;
    const TMarketRaceUnit& u = m_Catalogue->m_RaceUnits[unit];
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // The cast gives null both for a missing prototype and for one of another class, and both end
    // in the early return.
    auto* proto = classes ? dynamic_cast<CFightingElement*>(
                                classes->GetPrototype(c_RaceUnitType, static_cast<uint8_t>(u.m_SubType)))
                          : nullptr;
    if (!proto)
    {
        // Prototypes may still be on their way from the server.
        GLog(lmContentMarket, lsMinor, "Market System: race unit %d (subtype %d) has no prototype yet\n", unit,
             u.m_SubType);
        return;
    }
    std::u16string* lines = m_Catalogue->m_RaceUnitTexts[unit];
    for (int n = 0; n < c_DescriptionLines; ++n)
        lines[n] = proto->GetDescription(n);
    // The race is held to 0 to 6 for the name lookup. It is 0 after a read of the constants until
    // UpdateRaceUnitRace has run, so races should be updated before the texts are built.
    const std::u16string race = ContentGlobals ? ContentGlobals->GetRaceName(static_cast<unsigned>(
                                                     std::clamp(u.m_Race, 0, c_NumRaces - 1)))
                                               : u"";
    char16_t buffer[c_TextBuffer] = {};
    (void)SNPrintfW(buffer, c_TextBuffer, u"%s:%d ", race, int32_t{1});
    lines[2] = buffer;
    lines[2] += u"\n";
    lines[2] += SlotCostLine(proto->GetUnitSlotCost());
    lines[2] += u"\n\n";
    lines[2] += CostLines(u.m_Costs);
}

void CMarketSystem::BuildArtificialUnitDescription(int unit)
{
    if (unit < 0 || unit >= m_Catalogue->m_ArtificialUnitCount)
        return;
    const TMarketArtificialUnit& a = m_Catalogue->m_ArtificialUnits[unit];
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    auto* proto = classes ? dynamic_cast<CFightingElement*>(classes->GetPrototype(
                                static_cast<uint8_t>(a.m_Type), static_cast<uint8_t>(a.m_SubType)))
                          : nullptr;
    if (!proto)
    {
        GLog(lmContentMarket, lsMinor, "Market System: artificial unit %d (type %d, subtype %d) has no prototype yet\n",
             unit, a.m_Type, a.m_SubType);
        return;
    }
    std::u16string* lines = m_Catalogue->m_ArtificialUnitTexts[unit];
    if (ContentGlobals)
    {
        ContentGlobals->GetPrototypeDescription(lines[0], static_cast<uint8_t>(a.m_Type),
                                                static_cast<uint8_t>(a.m_SubType), 0);
        ContentGlobals->GetPrototypeDescription(lines[1], static_cast<uint8_t>(a.m_Type),
                                                static_cast<uint8_t>(a.m_SubType), 1);
    }
    lines[1] += u"\n";
    // Assigned, so slot cost and resource costs replace the earlier text when it is built again.
    lines[2] = SlotCostLine(proto->GetUnitSlotCost());
    lines[2] += u"\n";
    lines[2] += CostLines(a.m_Costs);
}

// Units whose prototype has not arrived are passed over with a log line, so a later call can fill
// them in.
void CMarketSystem::BuildUnitDescriptions()
{
    for (int u = 0; u < m_Catalogue->m_RaceUnitCount; ++u)
        BuildRaceUnitDescription(u);
    for (int a = 0; a < m_Catalogue->m_ArtificialUnitCount; ++a)
        BuildArtificialUnitDescription(a);
}

// Copies the race from the prototype into the row, where GetRaceUnitPrice and the description use
// it. It needs a CRaceUnit, since the race is asked of that class. If there is none yet the row
// keeps its race.
void CMarketSystem::UpdateRaceUnitRace(int unit)
{
    if (unit < 0 || unit >= m_Catalogue->m_RaceUnitCount)
        return;
    TMarketRaceUnit& u = m_Catalogue->m_RaceUnits[unit];
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    auto* proto = classes ? dynamic_cast<CRaceUnit*>(
                                classes->GetPrototype(c_RaceUnitType, static_cast<uint8_t>(u.m_SubType)))
                          : nullptr;
    if (!proto)
    {
        // Prototypes come from the server and may not be there yet.
        GLog(lmContentMarket, lsMinor, "Market System: race unit %d (subtype %d) has no prototype, race kept\n", unit,
             u.m_SubType);
        return;
    }
    u.m_Race = proto->GetRace();
}

// ---- messages --------------------------------------------------------------------------

void CMarketSystem::RegisterMessages() const
{
    // The table sizes below come from the present counts, so the constants must be read and the
    // equipment loaded before this runs; rows added later would not be covered.
    CComm* comm = CoreGlobals ? CoreGlobals->GetComm() : nullptr;
    if (!comm)
        return;
    // Four bytes per row and four more: 9 rows give 40 bytes.
    auto table = [](int n) { return static_cast<uint16_t>(4 * (n + 1)); };
    // The fixed 12 bytes of the last message are the three 32-bit numbers
    // HandleUpdateMarketValuesMsg reads.
    const TContentTypeRow rows[] = {
        ContentMsg(255, "Upd Equip Costs", table(m_EquipmentCount), 1, 2, true, true, c_TraderUnitType, 0, 0),
        ContentMsg(256, "Upd Artificial Unit Costs", table(GetArtificialUnitCount()), 1, 2, true, true,
                   c_TraderUnitType, 0, 0),
        ContentMsg(257, "Upd Race Unit Costs", table(GetRaceUnitCount()), 1, 2, true, true, c_TraderUnitType, 0, 0),
        ContentMsg(258, "Update Market Values", 12, 1, 2, false, false, c_TraderUnitType, 0, 0),
    };
    for (const TContentTypeRow& row : rows)
        RegisterContentMsg(comm->GetRegistry(), row);
}

// Shared by the three price messages: `factor(k)` returns a reference to the price factor of row
// k, and the k-th float of the body is written there. A short message updates the rows it covers
// and leaves the rest; data past `count` is ignored.
template <class TFactor>
void CMarketSystem::ReadFactors(const CMsg& msg, int count, const char* what, TFactor factor)
{
    // Rounds down, so 18 bytes hold 4 factors and the last two bytes are not read.
    const int held = static_cast<int>(msg.GetDataLen() / 4);
    if (held < count)
        GLog(lmContentMarket, lsMinor, "Recoverable error. %s: %d bytes hold %d of %d price factors\n", what,
             int32_t{msg.GetDataLen()}, held, count);
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    for (int k = 0; k < std::min(held, count); ++k)
    {
        uint32_t bits = 0;
        (void)reader.ReadU32(bits);
        // The value travels as the raw bits of a float, so they are reinterpreted and not
        // converted.
        const float value = std::bit_cast<float>(bits);
        // An infinity or NaN would spread into each price computed from it, so the row keeps its
        // former factor. The reader has already moved on, and the next row still gets its own
        // number.
        if (!std::isfinite(value))
        {
            GLog(lmContentMarket, lsMinor, "Recoverable error. %s: price factor %d is not finite, kept\n", what, k);
            continue;
        }
        factor(k) = value;
    }
}

// Rows go by market index, the order in which AddEquipment was called, so sender and receiver must
// load their equipment in the same order. A short message is logged and still counts as handled.
bool CMarketSystem::HandleUpdEquipCostsMsg(const CMsg& msg)
{
    ReadFactors(msg, m_EquipmentCount, "Upd Equip Costs", [this](int k) -> float& { return m_Equipment[k].m_PriceFactor; });
    return true;
}

bool CMarketSystem::HandleUpdArtificialUnitCostsMsg(const CMsg& msg)
{
    ReadFactors(msg, m_Catalogue->m_ArtificialUnitCount, "Upd Artificial Unit Costs",
                [this](int k) -> float& { return m_Catalogue->m_ArtificialUnits[k].m_PriceFactor; });
    return true;
}

// Races are refreshed first because prototypes may have arrived since the last message, and the
// price of a race unit needs its race as well as its factor.
bool CMarketSystem::HandleUpdRaceUnitCostsMsg(const CMsg& msg)
{
    for (int u = 0; u < m_Catalogue->m_RaceUnitCount; ++u)
        UpdateRaceUnitRace(u);
    ReadFactors(msg, m_Catalogue->m_RaceUnitCount, "Upd Race Unit Costs",
                [this](int k) -> float& { return m_Catalogue->m_RaceUnits[k].m_PriceFactor; });
    return true;
}

// Reads all three numbers before storing one, so a short message changes nothing. The population
// replaces the average read from the file and enters the next GetRaceUnitPrice; a new read of the
// constants sets it back to the file's number.
bool CMarketSystem::HandleUpdateMarketValuesMsg(const CMsg& msg)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    int32_t a = 0, b = 0, population = 0;
    if (!reader.ReadI32(a) || !reader.ReadI32(b) || !reader.ReadI32(population))
    {
        GLog(lmContentMarket, lsMinor, "Recoverable error. Update Market Values: %d bytes, 12 needed\n",
             int32_t{msg.GetDataLen()});
        return true;
    }
    m_Catalogue->m_MarketValueA = a;
    m_Catalogue->m_MarketValueB = b;
    m_Catalogue->m_AveragePopulation = population;
    return true;
}
