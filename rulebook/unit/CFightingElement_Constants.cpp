/*
 * Loads the numbers that fighting rules run on from text files, and maps between type names and
 * their indices. ReadConstantsFromFile fills tables shared by all fighting elements: damage
 * factors, rank rows, life regeneration and a few thresholds and colours. ReadFromFile fills one
 * element's own combat values and derives its attack type and attack mask from them, using one of
 * those shared thresholds, so the constants have to be loaded first. Missing or malformed required
 * values are caught by asserts, not by the return value.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/unit/CFightingElement.h"

namespace
{
// The position in each of these lists is the value stored in the element, so the order must follow
// the matching enum. Moving an entry would silently change what the files mean.
constexpr const char* c_DamageNames[atNumDamageTypes] = {
    "Piercing", "Slashing", "Bludgeoning", "Energy", "Shock",
    "PiercingHeavy", "SlashingHeavy", "BludgeoningHeavy", "EnergyHeavy", "ShockHeavy"};
constexpr const char* c_ArmorNames[atNumArmorTypes] = {"Light", "Medium", "Heavy", "LightMech",
                                                       "MediumMech", "HeavyMech", "Constrix"};
constexpr const char* c_FormationNames[tfsMax] = {"UnGrouped", "DispersedGroup", "Array", "Star",
                                                  "ArrowHead", "FollowTheLeader", "LockedFront", "V_Shaped"};
constexpr const char* c_DutyNames[MaxGroupDutyType] = {"Front", "FlankLeft", "Reserves", "Support",
                                                       "Supplies", "Worker", "ServiceProvider", "Manager",
                                                       "Unassigned"};

template <size_t N>
int32_t FindName(const char* const (&names)[N], const char* name, bool caseBlind)
{
    // A null or unknown name gives the length of the list, the value callers test for. "Slashing"
    // gives 1 among the damage names, while "slashing" is found only by a case-blind search.
    for (size_t i = 0; name && i < N; ++i)
        if (caseBlind ? strcasecmp(names[i], name) == 0 : std::strcmp(names[i], name) == 0)
            return static_cast<int32_t>(i);
    return static_cast<int32_t>(N);
}

constexpr const char* c_FightingSection = "FIGHTING CLASS PARAMETERS";
constexpr const char* c_MMISection = "MMI";
constexpr int32_t c_SizeOfSquare = 16;
constexpr int32_t c_FamilyMask = 63;

// A required value: present and parsed by `format` into one number.
template <class T>
T ReadRequired(CBaseElement& element, const char* key, const char* format, const char* fileName, bool inherit)
{
    // `format` must fit T, since sscanf writes straight into `value`. An empty text stands for a
    // missing key, which is why the default passed is "".
    char text[255] = {};
    (void)element.GetElementString(c_FightingSection, key, "", text, sizeof(text), fileName, inherit);
    QV_ASSERT_TEXT(std::strcmp(text, "") != 0, "strcmp(buf,\"\")", lmContent);
    T value = 0;
    QV_ASSERT_TEXT(std::sscanf(text, format, &value) == 1, "rc == 1", lmContent);
    return value;
}

constexpr const char* c_DamageSection = "DAMAGE FACTORS";
constexpr const char* c_RankSection = "RANK ADVANCEMENT TABLE";
constexpr const char* c_ConstantsSection = "FIGHTING ELEMENT CONSTANTS";
constexpr uint32_t c_ValueBuffer = 2048;
constexpr int32_t c_MaxInjuredThreshold = 90;
constexpr int32_t c_FactorScale = 128;

// Factors are whole numbers in 128ths: 1.0 becomes 128, 0.75 becomes 96, and 1.3 gives 166.4,
// stored as 166.
int32_t ToFactor(double value)
{
    // Truncated toward zero, as the table has always been filled.
    return static_cast<int32_t>(value * c_FactorScale);
}

// The next whitespace-separated token of `text` from `at`; empty at the end.
std::string NextToken(const char* text, size_t& at)
{
    // Only blanks and tabs separate tokens. `at` is left just behind the token, so calls in a row
    // walk through the text, and at the end they keep returning an empty string.
    while (text[at] == ' ' || text[at] == '\t')
        ++at;
    const size_t start = at;
    while (text[at] && text[at] != ' ' && text[at] != '\t')
        ++at;
    return std::string(text + start, at - start);
}

// One row of damage factors: pairs of armour name and factor until a pair does not parse.
void ReadFactorRow(const char* text, int32_t row[8])
{
    // With "Light 1.5 Heavy 0.5", row[0] becomes 192 and row[2] becomes 64. Columns that aren't
    // named keep what the caller put there, which is the default factor.
    size_t at = 0;
    for (;;)
    {
        const std::string armour = NextToken(text, at);
        const std::string number = NextToken(text, at);
        if (armour.empty() || number.empty())
            return;
        char* end = nullptr;
        const double factor = std::strtod(number.c_str(), &end);
        // strtod leaves `end` at the start when it finds no number, and the rest of the row is
        // then ignored. Text behind a valid number doesn't matter: "1.5x" counts as 1.5.
        if (end == number.c_str())
            return;
        const int32_t defenseType = FindArmorType(armour.c_str());
        // An unknown armour name comes back as atNumArmorTypes and is caught here, before it is
        // used as a column.
        QV_ASSERT_TEXT(defenseType < atNumArmorTypes, "defenseType < atNumArmorTypes", lmContent);
        row[defenseType] = ToFactor(factor);
    }
}
}  // namespace

const char* GetDamageTypeName(int32_t type)
{
    // A type outside the list gives an empty string instead of null. ReadConstantsFromFile also
    // uses these names as the keys of the damage rows.
    return type >= 0 && type < atNumDamageTypes ? c_DamageNames[type] : "";
}

const char* GetArmorTypeName(int32_t type)
{
    return type >= 0 && type < atNumArmorTypes ? c_ArmorNames[type] : "";
}

// Damage and armour names must match in case; formation styles and group duties need not.
int32_t FindDamageType(const char* name) { return FindName(c_DamageNames, name, false); }
int32_t FindArmorType(const char* name) { return FindName(c_ArmorNames, name, false); }
int32_t FindFormationStyle(const char* name) { return FindName(c_FormationNames, name, true); }
int32_t FindGroupDuty(const char* name) { return FindName(c_DutyNames, name, true); }

// Below range 2 only `attack` decides and the radius is ignored; from 2 upwards only the radius
// does. Range 1 with radius 3 and attack 5 is atClose, while range 6 with radius 2 is atArea.
uint8_t CFightingElement::DeriveAttackType(int32_t range, int32_t radius, int32_t attack)
{
    if (range < 2)
        return attack != 0 ? atClose : atNone;
    return radius != 0 ? atArea : atRanged;
}

// Depends on s_MinSurfaceToAirRange, which ReadConstantsFromFile sets. With a minimum of 5, a
// corporeal element of range 4 gets 46 and one of range 6 gets 62, but a radius brings the latter
// back to 46 if `withRadius` is set. The two masks differ by 16, the very value a flying element
// of short range gets alone; for flying elements the radius has no effect.
uint8_t CFightingElement::DefaultAttackCorporeality(uint8_t state, int32_t range, int32_t radius, bool withRadius)
{
    const bool shortReach = range < s_MinSurfaceToAirRange;
    if (state >= _SMALL_CORPOREAL_ && state <= _BIG_CORPOREAL_)
        return shortReach || (withRadius && radius != 0) ? 46 : 62;
    if (state == _FLYING_CORPOREAL_)
        return shortReach ? 16 : 62;
    return 1;
}

// The moving layer reads first, and if it fails nothing here is set. Range, radius and attack are
// kept in locals because the attack type and the default mask are worked out from them near the
// end.
bool CFightingElement::ReadFromFile(const char* fileName)
{
    if (!CMovingElement::ReadFromFile(fileName))
        return false;
    SetColorAffinity(6);
    char text[255] = {};
    const int32_t points = GetElementInt(c_FightingSection, "Action Points", GetBaseMovementPoints(), fileName, false);
    SetMaxActionPoints(static_cast<int8_t>(points));
    // Current points and current life start equal to their maximum, so a freshly read element is
    // at full strength.
    SetCurrentActionPoints(static_cast<int8_t>(points));
    const int32_t wounds = ReadRequired<int>(*this, "Maximum Wounds", "%d", fileName, false);
    SetMaxLife(static_cast<int16_t>(wounds));
    SetLife(static_cast<int16_t>(wounds));
    SetAttackDamage(static_cast<int16_t>(ReadRequired<int>(*this, "Attack Damage", "%d", fileName, false)));
    const int32_t radius = ReadRequired<int>(*this, "Attack Radius", "%d", fileName, false);
    const int32_t range = ReadRequired<int>(*this, "Attack Range", "%d", fileName, false);
    // Reach and blast together must stay below 16: range 10 with radius 5 passes, with radius 6 it
    // doesn't. The test comes before both are narrowed to a byte.
    QV_ASSERT_TEXT(range + radius < c_SizeOfSquare, "DefAttackRange + DefAttackRadius < _SIZE_OF_SQUARE_", lmContent);
    SetAttackRadius(static_cast<uint8_t>(radius));
    SetAttackRange(static_cast<uint8_t>(range));
    const int32_t attack = ReadRequired<int>(*this, "Attack", "%d", fileName, false);
    SetAttack(static_cast<uint8_t>(attack));
    const int32_t speed = ReadRequired<int>(*this, "Attack Speed", "%d", fileName, true);
    QV_ASSERT_TEXT(speed != 0, "value", lmContent);
    SetAttackSpeed(static_cast<uint8_t>(speed));

    (void)GetElementString(c_FightingSection, "Damage Type", "", text, sizeof(text), fileName, true);
    QV_ASSERT_TEXT(std::strcmp(text, "") != 0, "strcmp(buf,\"\")", lmContent);
    const int32_t damageType = FindDamageType(text);
    QV_ASSERT_TEXT(damageType >= 0 && damageType < atNumDamageTypes, "(value >= 0) && (value <atNumDamageTypes)",
                   lmContent);
    SetDamageType(static_cast<uint8_t>(damageType));
    (void)GetElementString(c_FightingSection, "Defense Type", "Light", text, sizeof(text), fileName, false);
    // A missing key reads as "Light", so only a name that isn't in the list trips the assert.
    const int32_t armorType = FindArmorType(text);
    QV_ASSERT_TEXT(armorType >= 0 && armorType < atNumArmorTypes, "(value >= 0) && (value <atNumArmorTypes)", lmContent);
    SetDefenseType(static_cast<uint8_t>(armorType));
    const int32_t defense = ReadRequired<int>(*this, "Defense", "%d", fileName, false);
    QV_ASSERT_TEXT(defense != 0, "value", lmContent);
    SetDefense(static_cast<uint8_t>(defense));
    SetRank(static_cast<uint8_t>(ReadRequired<int>(*this, "Rank", "%d", fileName, false)));
    SetVulnerability(static_cast<uint8_t>(GetElementInt(c_FightingSection, "Vulnerability", 1, fileName, false)));

    // Four values share one word: AutoVector in bits 0 to 15, the radius in 16 to 23, the style in
    // 24 to 27 and the duty in 28 to 31. AutoVector 5, radius 3, style "Array" (2) and duty
    // "FlankLeft" (1) give 0x12030005. Each part is masked so that it can't spill into its
    // neighbour.
    uint32_t word = static_cast<uint32_t>(GetElementInt(c_FightingSection, "AutoVector", 0, fileName, true)) & 0xFFFFu;
    const int32_t formationRadius = ReadRequired<int>(*this, "FormationRadius", "%d", fileName, true);
    word |= (static_cast<uint32_t>(formationRadius) & 0xFFu) << 16;
    (void)GetElementString(c_FightingSection, "FormationStyle", "", text, sizeof(text), fileName, true);
    // The default is empty and matches no name, so a missing style or duty ends at the same assert
    // as a misspelt one.
    const int32_t style = FindFormationStyle(text);
    QV_ASSERT_TEXT(style != tfsMax, "FormationStyle != tfsMax", lmContent);
    word |= (static_cast<uint32_t>(style) & 0xFu) << 24;
    (void)GetElementString(c_FightingSection, "GroupDuty", "", text, sizeof(text), fileName, true);
    const int32_t duty = FindGroupDuty(text);
    QV_ASSERT_TEXT(duty != MaxGroupDutyType, "GroupDuty != MaxGroupDutyType", lmContent);
    word |= (static_cast<uint32_t>(duty) & 0xFu) << 28;
    SetFormationWord(word);

    SetAttackType(DeriveAttackType(range, radius, attack));
    StoreExperience(0);

    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // An element whose type is the one its family is registered under takes the full family mask
    // and returns early, so an "Attack Corporeality" key in its file has no effect.
    if (types && types->GetFamilyType(types->GetTypeFamily(GetType())) == GetType())
    {
        SetAttackCorporeality(c_FamilyMask);
        return true;
    }
    uint8_t mask = DefaultAttackCorporeality(GetCorporealState(), range, radius, true);
    (void)GetElementString(c_FightingSection, "Attack Corporeality", "", text, sizeof(text), fileName, false);
    unsigned int given = 0;
    // A mask in the file replaces the derived one and is read as hexadecimal, so "2e" means 46.
    // Empty or unreadable text keeps the derived mask.
    if (text[0] && std::sscanf(text, "%x", &given) == 1)
        mask = static_cast<uint8_t>(given);
    SetAttackCorporeality(mask);
    return true;
}

bool CFightingElement::RegisterMMIResources(const char* fileName)
{
    // The display bytes are filled even if the moving layer reports failure; its result is only
    // passed on at the end.
    const bool result = CMovingElement::RegisterMMIResources(fileName);
    // The order of this table is the order of m_DisplayBytes, so a row's place is also the index
    // by which its value is found later.
    static const struct
    {
        const char* m_Key;
        const char* m_Default;
        const char* m_Format;
    } keys[c_DisplayBytes] = {{"Attack Projectile", "05", "%i"}, {"Attack Explosion", "0", "%i"}, {"Projectile Flight Speed", "0", "%i"}, {"Projectile Flight Type", "0", "%i"}, {"Corpse Model", "0", "%x"}, {"Death Effect", "0x00", "%x"}};
    for (size_t i = 0; i < c_DisplayBytes; ++i)
    {
        char text[255] = {};
        (void)GetElementString(c_MMISection, keys[i].m_Key, keys[i].m_Default, text, sizeof(text), fileName, true);
        QV_ASSERT_TEXT(std::strcmp(text, "") != 0, "strcmp(buf,\"\")", lmContent);
        int value = 0;
        unsigned int hex = 0;
        // The two formats read the same digits differently. With %i a leading 0 means octal and 0x
        // hexadecimal, so "05" is 5 and "010" is 8; with %x "10" is 16. Each needs its own
        // variable because %x expects an unsigned one.
        const bool asHex = std::strcmp(keys[i].m_Format, "%x") == 0;
        const int rc = asHex ? std::sscanf(text, "%x", &hex) : std::sscanf(text, "%i", &value);
        QV_ASSERT_TEXT(rc == 1, "rc == 1", lmContent);
        m_DisplayBytes[i] = static_cast<uint8_t>(asHex ? hex : static_cast<unsigned int>(value));
    }
    return result;
}

// Rows are damage types and columns armour types, in the 128ths made by ToFactor. The table holds
// zeros until ReadConstantsFromFile has run.
int32_t CFightingElement::DAMAGE_FACTORS[atNumDamageTypes][8] = {};
int32_t CFightingElement::s_DefaultLOS = -1;

void CFightingElement::SetInjuredThreshHoldPer(int32_t value)
{
    // Clamped before the narrowing to a byte, so 120 becomes 90 and -5 becomes 0 instead of
    // wrapping round.
    s_InjuredThreshHoldPer = static_cast<uint8_t>(std::clamp(value, 0, c_MaxInjuredThreshold));
}

bool CFightingElement::ReadConstantsFromFile(const char* fileName)
{
    // The classes below read their own constants; until they have readers, a derived type's
    // file holds only the moving layer's.
    if (GetType() != c_ElementType)
        return CMovingElement::ReadConstantsFromFile(fileName);
    if (!CMovingElement::ReadConstantsFromFile(fileName))
        return false;

    // Everything starts at 4. In the first six rows the diagonal then becomes 8 and the column
    // three further on, counted round in six, becomes 2: row 1 gets it in column 4, and row 4 in
    // column 1. The seventh row and column stay at 4.
    for (int32_t row = 0; row < 7; ++row)
        for (int32_t column = 0; column < 7; ++column)
            s_LifeRegenerationMatrix[row][column] = 4;
    for (int32_t row = 0; row < 6; ++row)
    {
        s_LifeRegenerationMatrix[row][row] = 8;
        s_LifeRegenerationMatrix[row][(row + 3) % 6] = 2;
    }

    std::string buffer(c_ValueBuffer, '\0');
    char* text = buffer.data();
    (void)GetElementString(c_DamageSection, "default", "", text, c_ValueBuffer, fileName, false);
    float fallback = 0.0f;
    QV_ASSERT_TEXT(std::sscanf(text, "%f", &fallback) == 1, "rc == 1", lmContent);
    // The default has to fill the whole table before the rows are read, because a row names only
    // the armour types that differ from it.
    for (auto& row : DAMAGE_FACTORS)
        std::fill(std::begin(row), std::end(row), ToFactor(fallback));
    for (int32_t type = 0; type < atNumDamageTypes; ++type)
    {
        (void)GetElementString(c_DamageSection, GetDamageTypeName(type), "", text, c_ValueBuffer, fileName, false);
        ReadFactorRow(text, DAMAGE_FACTORS[type]);
    }

    // Ranks count from 1 to 13 and serve directly as index, so entry 0 is not written here. Each
    // needs a line of six whole numbers; a missing or shorter one trips an assert.
    for (int32_t rank = 1; rank <= 13; ++rank)
    {
        const std::string key = StrPrintf("%d", rank);
        (void)GetElementString(c_RankSection, key.c_str(), "", text, c_ValueBuffer, fileName, false);
        QV_ASSERT_TEXT(std::strcmp(text, "") != 0, "strcmp(buf,\"\")", lmContent);
        int values[6] = {};
        const int rc = std::sscanf(text, "%d %d %d %d %d %d", &values[0], &values[1], &values[2], &values[3],
                                   &values[4], &values[5]);
        QV_ASSERT_TEXT(rc == 6, "rc == 6", lmContent);
        TRankTableEntry& entry = s_RankTable[rank];
        entry.m_Experience = values[0];
        entry.m_LifePercent = values[1];
        entry.m_SunpowerPercent = values[2];
        entry.m_HeroValue = values[3];
        entry.m_Unused = 0;
        // The fifth and sixth numbers land behind m_Unused, so the fields don't line up one to one
        // with the columns of the file.
        entry.m_FifthValue = values[4];
        entry.m_SixthValue = values[5];
    }

    s_DefaultLOS = GetElementInt(c_ConstantsSection, "Default LOS", -1, fileName, false);
    // Checked before it is narrowed to its byte, where -1 would read as 255 %.
    const int32_t threshold = GetElementInt(c_ConstantsSection, "InjuredThreshHold", -1, fileName, false);
    QV_ASSERT_TEXT(threshold != -1, "s_InjuredThreshHoldPer!=-1", lmContent);
    s_InjuredThreshHoldPer = static_cast<uint8_t>(threshold);
    // Needed by DefaultAttackCorporeality when elements are read. A missing key gives -1, which
    // would make no range count as short, hence the assert.
    s_MinSurfaceToAirRange = GetElementInt(c_ConstantsSection, "MinSurfaceToAirRange", -1, fileName, false);
    QV_ASSERT_TEXT(s_MinSurfaceToAirRange != -1, "s_MinSurfaceToAirRange!=-1", lmContent);
    // The colour defaults don't fit a signed 32-bit number, so they are cast to pass through
    // GetElementInt and cast back with the same bits.
    s_RedTextColor =
        static_cast<uint32_t>(GetElementInt(c_ConstantsSection, "Red Text Color", static_cast<int32_t>(0xFFFF0000u),
                                            fileName, false));
    s_Red2TextColor =
        static_cast<uint32_t>(GetElementInt(c_ConstantsSection, "Red2 Text Color", static_cast<int32_t>(0xFFFFA000u),
                                            fileName, false));
    s_WhiteTextColor = static_cast<uint32_t>(
        GetElementInt(c_ConstantsSection, "White Text Color", static_cast<int32_t>(0xFFFFFFFFu), fileName, false));
    s_BlueTextColor =
        static_cast<uint32_t>(GetElementInt(c_ConstantsSection, "Blue Text Color", static_cast<int32_t>(0xFF0000FFu),
                                            fileName, false));
    return true;
}
