/*
 * Builds the equipment catalogue out of text data files and answers lookups by slot number or
 * section name. The catalogue's constructor reads the shared constants first, because they decide
 * how many levels a section yields and how costs and damage grow, then places the none entries and
 * walks the weapon and armour files. An entry reads its keys while it is being constructed, is
 * then bound to the market and last builds its texts. Registering the MMI resources is a separate
 * pass over the loaded slots.
 */
#include "rulebook/market/CEquipmentSystem.h"
#include <algorithm>
#include <cstdio>
#include <new>
#include <strings.h>
#include <utility>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "groundwork/config/CConfiguration.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/unit/CFightingElement.h"

namespace
{
// Default buffer size for a config value; the model and sound names ask for larger ones, 520 and
// 512.
constexpr uint32_t c_ValueSize = 255;
constexpr size_t c_NameBuffer = 4096;
constexpr size_t c_StatsBuffer = 100;
constexpr const char* c_ContentStrings = "Strings/ContentStrings.dat";
// Returned by reference for a line out of range, so it has to outlive the call.
const std::u16string c_NoText;

// Lets the config reader write into a zero-filled string. Without CoreGlobals the buffer stays
// zero and the result is empty, which callers treat as a missing key.
std::string ConfigText(const char* section, const char* key, const char* file, uint32_t size = c_ValueSize)
{
    std::string value(size, '\0');
    if (CoreGlobals)
        (void)CoreGlobals->GetConfigString(section, key, "", value.data(), size, file);
    // The string still has its full buffer length here; cutting it at the first zero makes empty()
    // and comparisons see just the text.
    value.resize(std::char_traits<char>::length(value.c_str()));
    return value;
}

int32_t ConfigInt(const char* section, const char* key, int32_t defaultValue, const char* file)
{
    return CoreGlobals ? CoreGlobals->GetConfigInt(section, key, defaultValue, file) : defaultValue;
}

std::u16string StringEntry(const char* section, const char* key, const char* file)
{
    return CoreGlobals ? CoreGlobals->GetStringFromStringTable(section, key, u"", file) : u"";
}

// A constant of the equipment file: present and parsed by `format`, else the load stops.
template <class T>
T ReadConstant(const std::string& file, const char* key, const char* format)
{
    const std::string text = ConfigText("EQUIPMENT SYSTEM CONSTANTS", key, file.c_str());
    T value{};
    // `format` has to match T: "%f" for float, "%d" for int32_t. Empty text counts as 0
    // conversions. sscanf stops at the first character that does not fit, so "3x" is read as 3.
    const int rc = text.empty() ? 0 : std::sscanf(text.c_str(), format, &value);
    if (rc != 1)
        GLog(lmContent, lsCrash, "Equipment System: %s [EQUIPMENT SYSTEM CONSTANTS] \"%s\" = \"%s\" is not usable\n",
             file, key, text);
    QV_ASSERT_TEXT(!text.empty(), "strcmp(buf,\"\")", lmContent);
    QV_ASSERT_TEXT(rc == 1, "rc == 1", lmContent);
    return value;
}
}  // namespace

// Starting values until ReadConstants overwrites them. They are shared by the whole process, and
// entries read them while loading, so a change afterwards does not reach costs or damage already
// computed.
float CEquipmentSystem::s_MasterworkWorldQuantityFactor = 0.5f;
int32_t CEquipmentSystem::s_MaxMasterworkLevel = 3;
int32_t CEquipmentSystem::s_WeaponLevelDamageMultiplier = 10;
int32_t CEquipmentSystem::s_WeaponBaseSold = 50;
float CEquipmentSystem::s_LevelCostIncreaseFactor = 0.5f;

// ---- entries ---------------------------------------------------------------------------

CWearable::CWearable(int32_t kind, int32_t tableIndex) : m_Kind(kind), m_TableIndex(tableIndex) {}
CWearable::~CWearable() = default;

const std::u16string& CWearable::GetDescription(int line) const
{
    return line >= 0 && line < c_DescriptionLines ? m_Descriptions[line] : c_NoText;
}

// Market and level are set before reading because ReadCommonKeys asks the market for its resource
// keys and scales costs by level. Common keys come before own keys because they store the section
// name that CWeapon::ReadOwnKeys looks up. The derived constructors call this, so the virtual call
// reaches the version of the class whose constructor is running; from the CWearable constructor it
// would miss the weapon's keys.
void CWearable::Load(CMarketSystem& market, const char* dataFile, const char* stringFile, const char* section,
                     int level)
{
    m_Market = &market;
    m_MasterworkLevel = level;
    bool res = ReadCommonKeys(dataFile, stringFile, section);
    QV_ASSERT_TEXT(res, "res", lmContent);
    res = ReadOwnKeys(dataFile);
    if (!res)
        GLog(lmContent, lsCrash, "Equipment System: %s [%s] lacks a required key\n", dataFile, section);
    QV_ASSERT_TEXT(res, "res", lmContent);
}

bool CWearable::ReadCommonKeys(const char* dataFile, const char* stringFile, const char* section)
{
    m_SectionName = std::string(section ? section : "").substr(0, 254);
    std::fill(std::begin(m_Costs), std::end(m_Costs), int16_t{0});
    // Columns past the market's resource count keep the 0 just filled in.
    const int resources = m_Market ? std::min(m_Market->GetResourceCount(), c_NumCosts) : 0;
    // With a factor of 0.5, level 0 gives 1.0 and level 3 gives 2.5, so a cost of 10 becomes 25.
    const double scale = m_MasterworkLevel * static_cast<double>(CEquipmentSystem::s_LevelCostIncreaseFactor) + 1.0;
    for (int i = 0; i < resources; ++i)
    {
        // The market's resource keys double as key names in the equipment section; a resource the
        // section leaves out costs 0.
        const int32_t cost = ConfigInt(section, m_Market->GetResourceKey(i).c_str(), 0, dataFile);
        // A masterwork level can lift a cost past its 16 bits.
        const double scaled = std::clamp(static_cast<double>(cost) * scale, -32768.0, 32767.0);
        // The cast drops the fraction: a cost of 5 at level 1 and factor 0.5 is 7.5 and is stored
        // as 7.
        m_Costs[i] = static_cast<int16_t>(scaled);
    }
    std::u16string name;
    if (m_MasterworkLevel == 0)
    {
        name = StringEntry(section, "Name", stringFile);
    }
    else
    {
        // Higher levels share one format string that takes the level as its single integer, so one
        // section can name its levels differently.
        const std::u16string format = StringEntry(section, "Name Leveled", stringFile);
        if (!format.empty())
        {
            std::u16string buffer(c_NameBuffer, u'\0');
            (void)SNPrintfW(buffer.data(), c_NameBuffer, format.c_str(), m_MasterworkLevel);
            // Assigned through c_str() so the name ends at the terminator and not at the 4096
            // units of the buffer.
            name = buffer.c_str();
        }
    }
    // With no text in the string table the entry keeps its default name.
    if (!name.empty())
        m_Name = name;
    m_Descriptions[0] = StringEntry(section, "Description", stringFile);
    m_ModelName = ConfigText(section, "3DModel", dataFile, 520);
    m_Icon = ConfigInt(section, "Icon", 0, dataFile);
    m_Image = ConfigInt(section, "Image", 0, dataFile);
    return true;
}

// No further keys at this level, so this succeeds; CArmor inherits it and is read from the common
// keys alone.
bool CWearable::ReadOwnKeys(const char*)
{
    return true;
}

void CWearable::BuildCommonDescriptions()
{
    if (m_Descriptions[0].empty())
        m_Descriptions[0] = m_Name;
    m_Descriptions[0] += u"\n";
    const int resources = m_Market ? std::min(m_Market->GetResourceCount(), c_NumCosts) : 0;
    bool first = true;
    for (int i = 0; i < resources; ++i)
    {
        if (m_Costs[i] <= 0)
            continue;
        // The separator goes before a cost except the first, and one newline closes the list: two
        // costs give "A:5\nB:3\n", none gives "\n".
        if (!first)
            m_Descriptions[2] += u"\n";
        first = false;
        char16_t line[c_StatsBuffer] = {};
        (void)SNPrintfW(line, c_StatsBuffer, u"%s:%d", m_Market->GetResourceName(i), int32_t{m_Costs[i]});
        m_Descriptions[2] += line;
    }
    m_Descriptions[2] += u"\n";
}

void CWearable::BuildDescriptions()
{
    BuildCommonDescriptions();
}

// The market copies the costs here, so the entry must be fully read first. The returned index is
// the entry's place in the market's own list, not its table slot; a full list returns -1 and stops
// at the assertion.
void CWearable::BindToMarket(CMarketSystem& market)
{
    m_Market = &market;
    m_MarketSystemEquipmentIndex = market.AddEquipment(m_Kind, m_TableIndex, m_Costs, CEquipmentSystem::s_WeaponBaseSold);
    QV_ASSERT_TEXT(m_MarketSystemEquipmentIndex >= 0, "m_MarketSystemEquipmentIndex >= 0", lmContent);
}

// Kind and slot are narrowed to a byte: the kinds are 78 to 80 and the slots 0 to 255, so both
// fit.
void CWearable::RegisterMMIResources() const
{
    const auto kind = static_cast<uint8_t>(m_Kind);
    const auto index = static_cast<uint8_t>(m_TableIndex);
    (void)MMISetResourceData(11, kind, index, m_ModelName.c_str(), 0);
    (void)MMISetResourceData(6, kind, index, m_Name.c_str(), 0);
    (void)MMISetResourceData(4, kind, index, &m_Icon, 0);
    (void)MMISetResourceData(0, kind, index, &m_Image, 0);
}

CWeapon::CWeapon(int32_t tableIndex) : CWearable(c_WeaponKind, tableIndex)
{
    // The none weapon takes colour 0, where a section without a "Color" key gets 6.
    m_Color = 0;
}

CWeapon::CWeapon(CMarketSystem& market, const char* dataFile, const char* stringFile, const char* section,
                 int32_t tableIndex, int level)
    : CWearable(c_WeaponKind, tableIndex)
{
    Load(market, dataFile, stringFile, section, level);
}

CWeapon::~CWeapon() = default;

// Reads the weapon's keys from the section stored by ReadCommonKeys. Radius, Range, Damage and
// Action Points are required: -1 marks a missing key, so a -1 written in the file counts as
// missing too. A false result makes Load log and assert.
bool CWeapon::ReadOwnKeys(const char* dataFile)
{
    const char* section = m_SectionName.c_str();
    m_Radius = ConfigInt(section, "Radius", -1, dataFile);
    if (m_Radius == -1)
        return false;
    m_Range = ConfigInt(section, "Range", -1, dataFile);
    if (m_Range == -1)
        return false;
    m_Damage = ConfigInt(section, "Damage", -1, dataFile);
    if (m_Damage == -1)
        return false;
    // Added in 64 bits so that large values cannot wrap below the limit. Radius 5 with range 10 is
    // 15 and passes; radius 6 with range 10 is 16 and stops the load.
    if (static_cast<int64_t>(m_Radius) + m_Range >= CEquipmentSystem::c_SizeOfSquare)
        GLog(lmContent, lsCrash, "Equipment System: %s [%s] radius %d and range %d reach past a square\n", dataFile,
             section, m_Radius, m_Range);
    QV_ASSERT_TEXT(static_cast<int64_t>(m_Radius) + m_Range < CEquipmentSystem::c_SizeOfSquare,
                   "(m_Radius+m_Range)<_SIZE_OF_SQUARE_", lmContent);
    m_AttackBonus = ConfigInt(section, "Attack Bonus", 0, dataFile);
    m_ActionPoints = ConfigInt(section, "Action Points", -1, dataFile);
    if (m_ActionPoints == -1)
        return false;
    m_Color = ConfigInt(section, "Color", 6, dataFile);
    const std::string damageType = ConfigText(section, "Damage Type", dataFile);
    if (damageType.empty())
        GLog(lmContent, lsCrash, "Equipment System: %s [%s] has no \"Damage Type\"\n", dataFile, section);
    QV_ASSERT_TEXT(!damageType.empty(), "strcmp(buf,\"\")", lmContent);
    const int32_t value = FindDamageType(damageType.c_str());
    if (value < 0 || value >= atNumDamageTypes)
        GLog(lmContent, lsCrash, "Equipment System: %s [%s] \"Damage Type\" %s names no damage type\n", dataFile,
             section, damageType);
    QV_ASSERT_TEXT(value >= 0 && value < atNumDamageTypes, "(value >= 0) && (value <atNumDamageTypes)", lmContent);
    m_DamageType = value;
    // The first match wins: radius 2 with range 5 is area, radius 0 with range 2 is ranged, radius
    // 0 with range 1 is close if it does damage. Damage is still the file's number here, before
    // the level bonus, so the levels of a section share one attack type.
    m_AttackType = m_Radius >= 1 ? atArea : m_Range >= 2 ? atRanged
                                        : m_Damage > 0   ? atClose
                                                         : atNone;
    // Default masks from reach and radius. In reach of air with radius 0, the first three are
    // 0x3E; in reach with a radius they are 0x2E, 0x2E, 0x3E; out of reach 0x2E, 0x2E, 0x10.
    const bool reachesAir = m_Range >= CFightingElement::s_MinSurfaceToAirRange;
    m_Corporeality[0] = m_Corporeality[1] = reachesAir && m_Radius == 0 ? 0x3E : 0x2E;
    m_Corporeality[2] = reachesAir ? 0x3E : 0x10;
    m_Corporeality[3] = m_Corporeality[4] = m_Corporeality[5] = 1;
    const std::string corporeality = ConfigText(section, "Attack Corporeality", dataFile);
    unsigned mask = 0;
    // A readable hexadecimal value replaces all six masks, "1F" setting each to 31. Missing or
    // unreadable text leaves the derived ones.
    if (!corporeality.empty() && std::sscanf(corporeality.c_str(), "%x", &mask) == 1)
        std::fill(std::begin(m_Corporeality), std::end(m_Corporeality), static_cast<int32_t>(mask));
    m_SoundName = ConfigText(section, "Sound", dataFile, 512);
    // Damage 20 at level 2 with a multiplier of 10 becomes 40. The sum is made in 64 bits and held
    // to the 32-bit range. It has to follow the attack type choice above.
    m_Damage = static_cast<int32_t>(std::clamp<int64_t>(
        m_Damage + static_cast<int64_t>(m_MasterworkLevel) * CEquipmentSystem::s_WeaponLevelDamageMultiplier,
        INT32_MIN, INT32_MAX));
    m_DoubleHanded = ConfigInt(section, "Double Handed", 0, dataFile) != 0;
    m_Projectile = ConfigInt(section, "Projectile", 0, dataFile);
    m_Explosion = ConfigInt(section, "Explosion", 0, dataFile);
    m_ProjectileFlightSpeed = ConfigInt(section, "Projectile Flight Speed", 0, dataFile);
    m_ProjectileFlightType = ConfigInt(section, "Projectile Flight Type", 0, dataFile);
    return true;
}

void CWeapon::BuildDescriptions()
{
    m_Descriptions[1] += StringEntry("DAMAGE TYPES", GetDamageTypeName(m_DamageType), c_ContentStrings);
    m_Descriptions[1] += u"\n";
    // The table's format must take three integers in the order range, radius, damage.
    const std::u16string format = StringEntry("WEAPON DESCRIPTION", "Range Radius Damage", c_ContentStrings);
    char16_t stats[c_StatsBuffer] = {};
    (void)SNPrintfW(stats, c_StatsBuffer, format.c_str(), m_Range, m_Radius, m_Damage);
    m_Descriptions[1] += stats;
    m_Descriptions[1] += u"\n";
    BuildCommonDescriptions();
}

void CWeapon::RegisterMMIResources() const
{
    CWearable::RegisterMMIResources();
    (void)MMISetResourceData(10, static_cast<uint8_t>(m_Kind), static_cast<uint8_t>(m_TableIndex),
                             m_SoundName.c_str(), 2);
}

CArmor::CArmor(int32_t kind, int32_t tableIndex) : CWearable(kind, tableIndex) {}

CArmor::CArmor(CMarketSystem& market, const char* dataFile, const char* stringFile, const char* section,
               int32_t tableIndex, int level)
    : CWearable(c_ArmorKind, tableIndex)
{
    Load(market, dataFile, stringFile, section, level);
}

CArmor::~CArmor() = default;

// ---- the catalogue ---------------------------------------------------------------------

CEquipmentSystem::CEquipmentSystem(std::string dataDirectory, CMarketSystem* market)
    : m_DataDirectory(std::move(dataDirectory)), m_Market(market)
{
    // Loading dereferences the market for every section, so a null one has to stop here.
    QV_ASSERT_TEXT(m_Market, "m_ContentGlobals", lmContent);
    // Must precede both tables: LoadTable takes its level count from these constants, and entries
    // take their cost and damage growth from them.
    ReadConstants();
    // The none entries are not bound to the market, so their market index stays -1, and the read
    // counts leave them out.
    m_Weapons[c_NoneIndex].reset(new (std::nothrow) CWeapon(c_NoneIndex));
    m_Armors[c_NoneIndex].reset(new (std::nothrow) CArmor(CWearable::c_ArmorKind, c_NoneIndex));
    m_Shields[c_NoneIndex].reset(new (std::nothrow) CArmor(CWearable::c_ArmorKind, c_NoneIndex));
    const std::string weapons = m_DataDirectory + "weapons.dat";
    // The lambda holds the file name by reference, which works because LoadTable calls it before
    // returning and does not keep it.
    LoadTable(weapons.c_str(), m_Weapons, m_WeaponsRead, "m_WeaponsRead < _MAX_WEAPON_INDEX_ - s_MaxMasterworkLevel",
              [this, &weapons](const std::string& section, int32_t index, int level) {
                  return new (std::nothrow) CWeapon(*m_Market, weapons.c_str(), c_StringFile, section.c_str(), index,
                                                    level);
              });
    const std::string armors = m_DataDirectory + "armors.dat";
    LoadTable(armors.c_str(), m_Armors, m_ArmorsRead, "m_ArmorsRead < _MAX_ARMOR_INDEX_ - s_MaxMasterworkLevel",
              [this, &armors](const std::string& section, int32_t index, int level) {
                  return new (std::nothrow) CArmor(*m_Market, armors.c_str(), c_StringFile, section.c_str(), index,
                                                   level);
              });
    // Shields are named beside the other files but none are loaded: every shield is "none".
}

CEquipmentSystem::~CEquipmentSystem() = default;

void CEquipmentSystem::ReadConstants()
{
    const std::string file = m_DataDirectory + "Constants.dat";
    s_MasterworkWorldQuantityFactor = ReadConstant<float>(file, "Masterwork World Quantity Factor", "%f");
    s_MaxMasterworkLevel = ReadConstant<int32_t>(file, "Masterwork Max Level", "%d");
    s_WeaponLevelDamageMultiplier = ReadConstant<int32_t>(file, "Weapon Level Damage Multiplier", "%d");
    s_WeaponBaseSold = ReadConstant<int32_t>(file, "Weapon Base Sold", "%d");
    s_LevelCostIncreaseFactor = ReadConstant<float>(file, "Level Cost Increes  Factor", "%f");
    // The level count has to leave slot 255 free; level 0 alone is allowed and gives one entry per
    // section.
    const bool levels = s_MaxMasterworkLevel >= 0 && s_MaxMasterworkLevel < c_NoneIndex;
    if (!levels)
        GLog(lmContent, lsCrash, "Equipment System: %s \"Masterwork Max Level\" %d is outside 0..254\n", file,
             s_MaxMasterworkLevel);
    QV_ASSERT_TEXT(levels, "s_MaxMasterworkLevel >= 0", lmContent);
}

template <class TEntry, class TMake>
void CEquipmentSystem::LoadTable(const char* fileName, std::unique_ptr<TEntry> (&table)[c_TableSize],
                                 int32_t& read, const char* condition, TMake make)
{
    CConfiguration* configuration = CoreGlobals ? CoreGlobals->GetConfiguration() : nullptr;
    const CConfigFile* config = configuration ? configuration->GetConfigurationFile(fileName) : nullptr;
    // A file the configuration does not hold yet is added, then looked up once more.
    if (!config && configuration && configuration->AddIniFile(fileName))
        config = configuration->GetConfigurationFile(fileName);
    if (!config)
    {
        // A missing file is not fatal: the table then holds just its none entry.
        GLog(lmContent, lsMinor, "Equipment System: %s cannot be opened, no entries from it\n", fileName);
        return;
    }
    for (const std::string& section : config->GetSectionNames())
    {
        // Checked before the section is stored: the file's count must leave the levels' room
        // below the none entry.
        const int64_t after = static_cast<int64_t>(read) + s_MaxMasterworkLevel + 1;
        // With a top level of 3 a section takes 4 slots and `after` must stay below 252. The 62nd
        // section starts at 244 and ends at 248, which passes; a 63rd would reach 252 and stops
        // the load.
        if (after >= c_NoneIndex - s_MaxMasterworkLevel)
            GLog(lmContent, lsCrash, "Equipment System: %s holds more entries than its table (at [%s])\n",
                 fileName, section);
        QV_ASSERT_TEXT(after < c_NoneIndex - s_MaxMasterworkLevel, condition, lmContent);
        // Levels of a section lie side by side in rising order: with a top level of 3, level 1 of
        // the third section is in slot 9.
        for (int level = 0; level <= s_MaxMasterworkLevel; ++level)
        {
            table[read].reset(make(section, read, level));
            QV_ASSERT_TEXT(table[read] != nullptr, "res", lmContent);
            table[read]->BindToMarket(*m_Market);
            table[read]->BuildDescriptions();
            ++read;
        }
    }
}

const CWeapon* CEquipmentSystem::FindWeapon(int index) const
{
    return index >= 0 && index < c_TableSize ? m_Weapons[index].get() : nullptr;
}

const CArmor* CEquipmentSystem::FindArmor(int index) const
{
    return index >= 0 && index < c_TableSize ? m_Armors[index].get() : nullptr;
}

// Valid for the loaded slots and for 255. Use FindWeapon or HasWeapon where the index may name an
// empty slot.
const CWeapon& CEquipmentSystem::GetWeapon(int index) const
{
    QV_ASSERT_TEXT(index >= 0 && index < c_TableSize, "_MAX_SYSTEM_WEAPONS_ > Index", lmContent);
    QV_ASSERT_TEXT(m_Weapons[index], "m_Weapons[Index]", lmContent);
    return *m_Weapons[index];
}

const CArmor& CEquipmentSystem::GetArmor(int index) const
{
    QV_ASSERT_TEXT(index >= 0 && index < c_TableSize, "_MAX_SYSTEM_ARMORS_ > Index", lmContent);
    QV_ASSERT_TEXT(m_Armors[index], "m_Armors[Index]", lmContent);
    return *m_Armors[index];
}

const CArmor& CEquipmentSystem::GetShield(int index) const
{
    QV_ASSERT_TEXT(index >= 0 && index < c_TableSize, "_MAX_SYSTEM_SHIELDS_ > Index", lmContent);
    QV_ASSERT_TEXT(m_Shields[index], "m_Shields[Index]", lmContent);
    return *m_Shields[index];
}

// Loaded entries fill the table without gaps, so the first empty slot ends the search. Case is
// ignored, and the first match is the section's level 0, since its levels are stored upwards from
// there. A null or unknown name gives the none index.
template <class TEntry>
int CEquipmentSystem::FindIndex(const std::unique_ptr<TEntry> (&table)[c_TableSize], const char* name)
{
    for (int i = 0; name && i < c_TableSize && table[i]; ++i)
        if (strcasecmp(table[i]->GetSectionName().c_str(), name) == 0)
            return i;
    return c_NoneIndex;
}

int CEquipmentSystem::GetWeaponIndex(const char* name) const
{
    return FindIndex(m_Weapons, name);
}

int CEquipmentSystem::GetArmorIndex(const char* name) const
{
    return FindIndex(m_Armors, name);
}

// Slot 0 of the shield table is empty, so the search ends at once with the none index.
int CEquipmentSystem::GetShieldIndex(const char* name) const
{
    return FindIndex(m_Shields, name);
}

// Goes by the read counts, which leaves out the none entry in slot 255.
bool CEquipmentSystem::RegisterMMIResources() const
{
    for (int i = 0; i < m_WeaponsRead; ++i)
        m_Weapons[i]->RegisterMMIResources();
    for (int i = 0; i < m_ArmorsRead; ++i)
        m_Armors[i]->RegisterMMIResources();
    for (int i = 0; i < m_ShieldsRead; ++i)
        m_Shields[i]->RegisterMMIResources();
    return true;
}
