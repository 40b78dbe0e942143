/*
 * Derives a race unit's combat statistics from its seven traits, its race's row and its rank's
 * row, then keeps them in step as equipment and traits change. ReadConstantsFromFile fills the
 * shared limits and race table, and ReadFromFile computes from them, so constants loaded
 * afterwards do not reach statistics already derived. Later changes go through SetEquipment and
 * AddToRacialTrait, which add differences to the current values instead of recomputing them.
 * Asking for equipment and wearing it are separate steps: message 220 carries the request, and
 * message 221 is the one whose handler puts the pieces on.
 */
#include "rulebook/unit/CRaceUnit.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/economy/CCityEconomyServices.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/text/SNPrintf.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/messages/MsgReaders.h"
#include "rulebook/city/CControlPoint.h"
#include "rulebook/city/CSmithium.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/market/CEquipmentSystem.h"
#include "rulebook/unit/UnitMessageBodies.h"

namespace
{
constexpr const char* c_ConstantsSection = "RACE UNIT CONSTANTS";
constexpr const char* c_BaseTableSection = "RACE BASE TABLE";
constexpr const char* c_ClassSection = "RACE UNIT CLASS PARAMETERS";
constexpr const char* c_NoneName = "<none>";
// Indexed by trait number, so the order must match TRacialTrait: ReadFromFile stores the value of
// key i in attribute c_FirstTraitAttribute + i.
constexpr const char* c_TraitKeys[CRaceUnit::NUM_OF_RACES] = {
    "Materialism", "Polemics", "Industrialism", "Light Engineering", "Politics", "Environmentalism", "Existentialism"};
// RankRow clamps to this row, so ranks above 13 share its values.
constexpr int32_t c_LastRankRow = 13;
constexpr int32_t c_MaxShort = 32767;
constexpr size_t c_EquipmentEffectBody = 12;
// An eight-byte element id followed by the four-byte control time.
constexpr size_t c_SeizeActionBody = 12;
// Three equipment bytes, one zero byte, an eight-byte smithium id and a four-byte update time: 3 +
// 1 + 8 + 4 = 16.
constexpr size_t c_ChangeEquipmentBody = 16;

// What a weapon slot gives: the entry's values, or the prototype's own without a weapon.
struct TWeaponStats
{
    int32_t m_Bonus = 0;
    int32_t m_Range = 0;
    int32_t m_Damage = 0;
    int32_t m_Radius = 0;
    int32_t m_ActionPoints = 0;
    int32_t m_DamageType = 0;
    int32_t m_AttackType = 0;
    int32_t m_Corporeality = 0;
};

// Null stands for "no weapon" and also covers an equipment system that is not there yet; callers
// then fall back to the prototype's values.
const CWeapon* Weapon(int32_t index)
{
    return index != CRaceUnit::c_NoEquipment && CUnitElement::s_EquipmentSystem
               ? CUnitElement::s_EquipmentSystem->FindWeapon(index)
               : nullptr;
}

// Sums what both pieces give. A piece that is none or beyond its table adds 0, and the table
// maximum is itself a valid index.
int32_t Defence(int32_t armor, int32_t shield)
{
    const CEquipmentSystem* system = CUnitElement::s_EquipmentSystem;
    if (!system)
        return 0;
    int32_t defence = 0;
    if (armor != CRaceUnit::c_NoEquipment && armor <= system->GetMaxArmor())
        defence += system->GetArmor(armor).GetDefence();
    if (shield != CRaceUnit::c_NoEquipment && shield <= system->GetMaxShield())
        defence += system->GetShield(shield).GetDefence();
    return defence;
}

// Without a weapon the bonus is 0 and the rest comes from the prototype's current values, so the
// result depends on the state of `prototype` at the time of the call. The action points of a
// weapon take the place of the prototype's attack speed.
TWeaponStats WeaponStats(int32_t index, CRaceUnit& prototype)
{
    TWeaponStats stats;
    if (const CWeapon* weapon = Weapon(index))
    {
        stats = {weapon->GetAttackBonus(), weapon->GetRange(), weapon->GetDamage(),
                 weapon->GetRadius(), weapon->GetActionPoints(), weapon->GetDamageType(),
                 weapon->GetAttackType(), weapon->GetAttackCorporeality(1)};
        return stats;
    }
    stats = {0,
             prototype.GetAttackRange(),
             prototype.GetAttackDamage(),
             prototype.GetAttackRadius(),
             prototype.GetAttackSpeed(),
             prototype.GetDamageType(),
             prototype.GetAttackType(),
             prototype.GetAttackCorporeality()};
    return stats;
}

// Keeps any rank inside the table: rank 20 reads row 13 and rank -1 reads row 0.
const CFightingElement::TRankTableEntry& RankRow(int32_t rank)
{
    return CFightingElement::s_RankTable[std::clamp(rank, 0, c_LastRankRow)];
}

// A required integer of `section`: present and parsed by "%d".
int32_t ReadRequiredInt(CBaseElement& element, const char* section, const char* key, const char* fileName)
{
    char text[255] = {};
    (void)element.GetElementString(section, key, "", text, sizeof(text), fileName, false);
    QV_ASSERT_TEXT(std::strcmp(text, "") != 0, "strcmp(buf,\"\")", lmContent);
    int32_t value = 0;
    // "%d" stops at the first character that is no digit, so "12 abc" passes as 12; the check
    // catches text that does not begin with a number.
    QV_ASSERT_TEXT(std::sscanf(text, "%d", &value) == 1, "rc==1", lmContent);
    return value;
}

// Each index is none or within its loaded table.
bool FitsTables(uint8_t weapon, uint8_t armor, uint8_t shield)
{
    const CEquipmentSystem* system = CUnitElement::s_EquipmentSystem;
    // 255 passes whatever the table size; other values may equal the maximum but not exceed it.
    // With no equipment system loaded the whole check fails, even for three empty slots.
    const auto fits = [](uint8_t index, int max) { return index == CRaceUnit::c_NoEquipment || index <= max; };
    return system && fits(weapon, system->GetMaxWeapon()) && fits(armor, system->GetMaxArmor()) &&
           fits(shield, system->GetMaxShield());
}

// Keeps the low eight bits, so 260 becomes 4 and -1 becomes 255. Wrapping instead of clamping lets
// a difference be taken back exactly: 250 + 10 is stored as 4, and 4 - 10 gives 250 again.
uint8_t WrapByte(int32_t value)
{
    return static_cast<uint8_t>(value & 0xFF);
}
}  // namespace

int32_t CRaceUnit::s_MaxRaceUnitRank = 3;
int32_t CRaceUnit::s_MaxPrimaryAttribute = 40;
int32_t CRaceUnit::s_MaxAttribute = 30;
CRaceUnit::TRaceRow CRaceUnit::s_RaceBaseTable[NUM_OF_RACES];

// The slots start at 255 because 0 is a valid table index and would read as a piece being worn.
CRaceUnit::CRaceUnit(TUniqueID id, bool aiWorld) : CUnitElement(id, aiWorld)
{
    SetType(c_ElementType);
    SetCharAttributeUnchecked(c_WeaponAttribute, c_NoEquipment);
    SetCharAttributeUnchecked(c_ArmorAttribute, c_NoEquipment);
    SetCharAttributeUnchecked(c_ShieldAttribute, c_NoEquipment);
}

// Only the type is set again; the equipment slots are not reset here. The next-rank subtype and
// the seize target start from their member defaults, 0 and the null id.
CRaceUnit::CRaceUnit(TElementSnapshot& kept) : CUnitElement(kept)
{
    SetType(c_ElementType);
}

CRaceUnit::~CRaceUnit() = default;

bool CRaceUnit::ReadConstantsFromFile(const char* fileName)
{
    // The hero's file holds its own constants; the race tables are read once, here.
    if (GetType() != c_ElementType)
        return CUnitElement::ReadConstantsFromFile(fileName);
    if (!CUnitElement::ReadConstantsFromFile(fileName))
        return false;
    // Each limit is passed as the default for its own key, so a key absent from the file keeps the
    // present value.
    const struct
    {
        const char* m_Key;
        int32_t* m_Value;
    } constants[] = {{"MaxRaceUnitRank", &s_MaxRaceUnitRank},
                     {"MaxPrimaryAttribute", &s_MaxPrimaryAttribute},
                     {"MaxAttribute", &s_MaxAttribute}};
    for (const auto& constant : constants)
    {
        *constant.m_Value = GetElementInt(c_ConstantsSection, constant.m_Key, *constant.m_Value, fileName, false);
        QV_ASSERT_TEXT(*constant.m_Value > 0, "value > 0", lmContent);
    }
    // The keys are the race numbers "0" to "6", the same numbers GetRace yields from the colour
    // affinity modulo 7.
    for (int32_t race = 0; race < NUM_OF_RACES; ++race)
    {
        char text[255] = {};
        const std::string key = std::to_string(race);
        (void)GetElementString(c_BaseTableSection, key.c_str(), "", text, sizeof(text), fileName, false);
        QV_ASSERT_TEXT(std::strcmp(text, "") != 0, "strcmp(buf,\"\")", lmContent);
        TRaceRow& row = s_RaceBaseTable[race];
        // "%x" needs an unsigned target, so the move type goes through a local. That column is
        // hexadecimal: "10" is read as 16, while the other seven columns are decimal.
        unsigned moveType = 0;
        // The fields are written straight into the shared row, so a line with too few columns
        // leaves the remaining ones at their earlier values.
        const int rc = std::sscanf(text, "%d %d %d %d %d %d %x %d", &row.m_LifeFactor, &row.m_Unused,
                                   &row.m_AttackFactor, &row.m_DefenceFactor, &row.m_MovementPoints,
                                   &row.m_ActionPoints, &moveType, &row.m_EquipmentAllowed);
        QV_ASSERT_TEXT(rc == 8, "rc == 8", lmContent);
        row.m_MoveType = static_cast<int32_t>(moveType);
    }
    return true;
}

bool CRaceUnit::ReadFromFile(const char* fileName)
{
    if (!CUnitElement::ReadFromFile(fileName))
        return false;
    // A trait lives in one byte, so values outside 0..255 are clamped before the cast and cannot
    // wrap.
    for (int32_t trait = 0; trait < NUM_OF_RACES; ++trait)
        SetCharAttributeUnchecked(c_FirstTraitAttribute + trait,
                                  static_cast<uint8_t>(std::clamp(
                                      ReadRequiredInt(*this, c_ClassSection, c_TraitKeys[trait], fileName), 0, 255)));
    m_NextRankSubtype = static_cast<uint8_t>(ReadRequiredInt(*this, c_ClassSection, "NextRankSubtype", fileName));

    const TRaceRow& race = GetRaceRow();
    // Attack and defence are set to their bare values first, because SetEquipment below adds the
    // pieces on top. The factors are percentages with truncating division: an effect of 25 with
    // factor 150 gives 3750 / 100 = 37.
    SetAttack(WrapByte(GetRacialTraitEffect(GetTrait(POLEMICS)) * race.m_AttackFactor / 100));
    SetDefense(WrapByte(GetRacialTraitEffect(GetTrait(INDUSTRIALISM)) * race.m_DefenceFactor / 100));

    // Empty slots make SetEquipment see "nothing worn" as the old state. With stale indices it
    // would subtract bonuses that the freshly set attack and defence do not contain.
    SetCharAttributeUnchecked(c_WeaponAttribute, c_NoEquipment);
    SetCharAttributeUnchecked(c_ArmorAttribute, c_NoEquipment);
    SetCharAttributeUnchecked(c_ShieldAttribute, c_NoEquipment);
    char weaponName[255] = {}, armorName[255] = {}, shieldName[255] = {};
    (void)GetElementString(c_ClassSection, "Weapon", c_NoneName, weaponName, sizeof(weaponName), fileName, false);
    (void)GetElementString(c_ClassSection, "Armor", c_NoneName, armorName, sizeof(armorName), fileName, false);
    (void)GetElementString(c_ClassSection, "Shield", c_NoneName, shieldName, sizeof(shieldName), fileName, false);
    int weapon = c_NoEquipment, armor = c_NoEquipment, shield = c_NoEquipment;
    if (const CEquipmentSystem* system = s_EquipmentSystem)
    {
        if (std::strcmp(weaponName, c_NoneName) != 0)
        {
            weapon = system->GetWeaponIndex(weaponName);
            QV_ASSERT_TEXT(weapon >= 0, "weapon index", lmContent);
        }
        armor = system->GetArmorIndex(armorName);
        shield = system->GetShieldIndex(shieldName);
    }
    // Folds a failed lookup and an index too large for a byte into 255, the mark for an empty
    // slot.
    const auto orNone = [](int index) { return index < 0 || index > 255 ? c_NoEquipment : static_cast<uint8_t>(index); };
    // Passing the unit itself skips the registry lookup: while its file is being read, this
    // element is its own reference for the values without a weapon.
    SetEquipment(orNone(weapon), orNone(armor), orNone(shield), this);

    const CFightingElement::TRankTableEntry& rank = RankRow(GetRank());
    // Evaluated left to right with truncation after each division: rank percent 120, race factor
    // 110 and trait effect 50 give 132, then 6600 / 100 = 66. The clamp keeps the result within
    // the signed short that stores it.
    const int32_t life =
        std::clamp(rank.m_LifePercent * race.m_LifeFactor / 100 * GetRacialTraitEffect(GetTrait(BLACK_SUN)) / 100, 0,
                   c_MaxShort);
    SetMaxLife(static_cast<int16_t>(life));
    SetLife(static_cast<int16_t>(life));
    // Sun power uses the trait effect and the rank percent; the race row has no part in it.
    const int32_t sun =
        std::clamp(GetRacialTraitEffect(GetTrait(LIGHT_ENGINEERING)) * rank.m_SunpowerPercent / 100, 0, c_MaxShort);
    SetMaxSunpower(static_cast<int16_t>(sun));
    SetSunpower(static_cast<int16_t>(sun));
    // Place 4 is experience: the unit starts with the threshold of its own rank's row, never below
    // 0.
    SetShortAttributeLong(4, std::max(rank.m_Experience, 0));
    SetLOSRange(static_cast<uint8_t>(std::clamp(s_DefaultLOS, 1, 16)));
    // Maximum and current action points get the same value, so the unit starts with all of them.
    SetMaxActionPoints(static_cast<int8_t>(race.m_ActionPoints));
    SetCurrentActionPoints(static_cast<int8_t>(race.m_ActionPoints));
    SetBaseMovementPoints(WrapByte(race.m_MovementPoints));
    StoreShortAttribute(0, static_cast<int16_t>(race.m_MoveType));
    QV_ASSERT_TEXT(GetNumSkills() <= UE_MAX_SKILLS, "GetNumSkills() <= UE_MAX_SKILLS", lmContent);
    return true;
}

void CRaceUnit::SetExperience(int32_t experience)
{
    // The gain is measured around the base call, so the shout shows what was really stored, even
    // where the base class keeps less than was asked.
    const int32_t before = GetExperience();
    CUnitElement::SetExperience(experience);
    const int32_t change = GetExperience() - before;
    if (change == 0 || !IsControlledByClientPlayer() || !CoreGlobals)
        return;
    constexpr int c_XPGainChars = 100;
    constexpr uint32_t c_XPGainMs = 1000;
    // The string table's text is a format: it takes the change and nothing else.
    const std::u16string format =
        CoreGlobals->GetStringFromStringTable("XP", "XP Gain", u"", "Strings/ContentStrings.dat");
    // One character longer than the limit handed to the print call, which leaves room for a
    // terminator.
    std::u16string text(c_XPGainChars + 1, u'\0');
    const int written = SNPrintfW(text.data(), c_XPGainChars, format.c_str(), change);
    // Cuts the text to what was printed. A negative result from the print call gives an empty
    // text, and one above 100 is held to 100, so the resize cannot run past the buffer.
    text.resize(static_cast<size_t>(std::clamp(written, 0, c_XPGainChars)));
    MMIShout(text, false, true, c_XPGainMs, static_cast<int32_t>(s_WhiteTextColor));
}

// An empty weapon slot makes room for one more item, so putting a weapon on lowers the limit by
// one.
int32_t CRaceUnit::GetMaxItems()
{
    return s_MaxItems + (GetWeaponIndex() == c_NoEquipment ? 1 : 0);
}

// Below 10 points of Politics the time is unchanged. From 10 to 40 each point above 10 takes off
// 2, so 100 at Politics 25 becomes 70. Beyond 40 the full 60 comes off plus 1 for every five
// further points, so 100 at Politics 50 becomes 38. The two formulas meet at 40, and adjusted
// times do not drop below 10.
int32_t CRaceUnit::GetSeizeTime(int32_t time)
{
    const int32_t politics = GetTrait(POLITICS);
    if (politics < 10)
        return time;
    const int32_t adjusted = politics <= 40 ? time + 2 * (10 - politics) : time - (politics - 40) / 5 - 60;
    return std::max(adjusted, 10);
}

bool CRaceUnit::CanAdvanceRank()
{
    const int32_t rank = GetRank();
    constexpr int32_t rows = static_cast<int32_t>(std::size(s_RankTable));
    // The row bound is tested before the table is read, so a raised rank limit cannot index past
    // the last row.
    return rank < s_MaxRaceUnitRank && rank + 1 < rows && GetExperience() >= s_RankTable[rank + 1].m_Experience;
}

bool CRaceUnit::IsSameBaseEquipment(int32_t kind, int32_t index)
{
    const CEquipmentSystem* system = s_EquipmentSystem;
    if (!system)
        return false;
    // The base item of a table entry: its index less its masterwork level; none is its own.
    const auto base = [](const CWearable* entry, int32_t at) {
        return entry ? entry->GetTableIndex() - entry->GetMasterworkLevel() : at;
    };
    // An index outside the table gives null, and `base` then uses the index itself, so an empty
    // slot (255) compares equal to an empty slot.
    const auto armorEntry = [&](int32_t at, bool shield) -> const CWearable* {
        const int32_t max = shield ? system->GetMaxShield() : system->GetMaxArmor();
        if (at < 0 || at > max)
            return nullptr;
        return shield ? &system->GetShield(at) : &system->GetArmor(at);
    };
    switch (kind)
    {
    case CWearable::c_WeaponKind:
        return base(system->FindWeapon(index), index) == base(system->FindWeapon(GetWeaponIndex()), GetWeaponIndex());
    case CWearable::c_ArmorKind:
        return base(armorEntry(index, false), index) == base(armorEntry(GetArmorIndex(), false), GetArmorIndex());
    case CWearable::c_ShieldKind:
        return base(armorEntry(index, true), index) == base(armorEntry(GetShieldIndex(), true), GetShieldIndex());
    default: return false;
    }
}

// The primary trait is the one whose number equals the race number; it has its own, separate cap.
int32_t CRaceUnit::GetMaxAttribute(int32_t trait)
{
    return trait == GetRace() ? s_MaxPrimaryAttribute : s_MaxAttribute;
}

// Moves the statistics by new minus old, which preserves changes from other sources such as trait
// gains. With a prototype range of 1 and a weapon range of 6, putting the weapon on adds 5 and
// taking it off subtracts 5. Both sides must use the same prototype, or the differences no longer
// cancel.
void CRaceUnit::SetEquipment(uint8_t weapon, uint8_t armor, uint8_t shield, CRaceUnit* prototype)
{
    if (!prototype)
    {
        const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
        prototype = types ? dynamic_cast<CRaceUnit*>(types->GetPrototype(GetType(), GetSubType())) : nullptr;
        // With no registry or no matching race-unit prototype, the unit's own current values stand
        // in for the values without a weapon.
        if (!prototype)
            prototype = this;
    }
    GLog(lmContent, 9, "Setting equip for %I64X %d %d %d proto:%s %s\n", GetUniqueID(), static_cast<int32_t>(weapon),
         static_cast<int32_t>(armor), static_cast<int32_t>(shield), LogSafeText(prototype->GetSubTypeName()),
         prototype == this ? "self" : "registry");
    // The old values have to be taken before the slots are overwritten below, since they are
    // looked up through the indices worn now.
    const TWeaponStats old = WeaponStats(GetWeaponIndex(), *prototype);
    const TWeaponStats now = WeaponStats(weapon, *prototype);
    const int32_t oldDefence = Defence(GetArmorIndex(), GetShieldIndex());
    const int32_t newDefence = Defence(armor, shield);

    SetAttack(WrapByte(GetAttack() + now.m_Bonus - old.m_Bonus));
    SetDefense(WrapByte(GetDefense() + newDefence - oldDefence));
    SetAttackSpeed(WrapByte(GetAttackSpeed() + now.m_ActionPoints - old.m_ActionPoints));
    SetAttackRange(WrapByte(GetAttackRange() + now.m_Range - old.m_Range));
    SetAttackRadius(WrapByte(GetAttackRadius() + now.m_Radius - old.m_Radius));
    SetAttackDamage(static_cast<int16_t>(GetAttackDamage() + now.m_Damage - old.m_Damage));
    // Types and corporeality are kinds, not amounts, so they are replaced outright instead of
    // moved by a difference.
    SetDamageType(WrapByte(now.m_DamageType));
    SetAttackType(WrapByte(now.m_AttackType));
    SetAttackCorporeality(WrapByte(now.m_Corporeality));
    SetCharAttributeUnchecked(c_WeaponAttribute, weapon);
    SetCharAttributeUnchecked(c_ArmorAttribute, armor);
    SetCharAttributeUnchecked(c_ShieldAttribute, shield);
    // Comes after the slots are stored, because it reads the weapon index back from the unit.
    UpdateWeaponDisplay();
}

void CRaceUnit::UpdateWeaponDisplay()
{
    // Starts from all the current display bytes, so the ones after the first four survive the
    // write back.
    uint8_t bytes[c_DisplayBytes] = {};
    std::copy(GetDisplayBytes(), GetDisplayBytes() + c_DisplayBytes, bytes);
    if (const CWeapon* weapon = Weapon(GetWeaponIndex()))
    {
        bytes[0] = WrapByte(weapon->GetProjectile());
        bytes[1] = WrapByte(weapon->GetExplosion());
        bytes[2] = WrapByte(weapon->GetProjectileFlightSpeed());
        bytes[3] = WrapByte(weapon->GetProjectileFlightType());
    }
    else
    {
        const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
        auto* prototype = types ? dynamic_cast<CRaceUnit*>(types->GetPrototype(GetType(), GetSubType())) : nullptr;
        // Without a weapon the first four bytes return to the prototype's. A unit that is its own
        // prototype, or has none, keeps the bytes it shows.
        if (prototype && prototype != this)
            std::copy(prototype->GetDisplayBytes(), prototype->GetDisplayBytes() + 4, bytes);
    }
    SetDisplayBytes(bytes);
}

void CRaceUnit::AddToRacialTrait(int32_t trait, int32_t delta)
{
    QV_ASSERT_TEXT(trait >= YELLOW_SUN && trait <= BLACK_SUN, "(Attribute>=YELLOW_SUN) && (Attribute<=BLACK_SUN)",
                   lmContent);
    const int32_t before = GetTrait(trait);
    // The byte add stops the process outside 0..255; server bonuses and effects may ask that.
    const int32_t kept = std::clamp(before + delta, 0, 255) - before;
    if (kept != delta)
        GLog(lmContent, lsMinor, "trait %d of %I64X: %d + %d kept within 0..255\n", trait, GetUniqueID(), before, delta);
    // Adds the reduced amount, and the statistics below are derived from the trait as stored, so a
    // clamped request moves them only by the part that took effect.
    AddToCharAttribute(c_FirstTraitAttribute + trait, kept);
    const int32_t after = GetTrait(trait);
    const TRaceRow& race = GetRaceRow();
    const CFightingElement::TRankTableEntry& rank = RankRow(GetRank());
    // Each side is rounded before subtracting, so many small steps add up to the same total as one
    // large step. With factor 50, an effect going from 11 to 12 gives 6 - 5 = 1, where rounding
    // the difference alone would give 0.
    const auto change = [&](int32_t factor) {
        return GetRacialTraitEffect(after) * factor / 100 - GetRacialTraitEffect(before) * factor / 100;
    };
    switch (trait)
    {
    case POLEMICS: SetAttack(WrapByte(GetAttack() + change(race.m_AttackFactor))); break;
    case INDUSTRIALISM: SetDefense(WrapByte(GetDefense() + change(race.m_DefenceFactor))); break;
    case LIGHT_ENGINEERING:
    {
        // A lower maximum pulls the current value down with it, while a higher one leaves the
        // current value alone; life below follows the same rule.
        const int32_t max = std::clamp(GetMaxSunpower() + change(rank.m_SunpowerPercent), -c_MaxShort - 1, c_MaxShort);
        SetMaxSunpower(static_cast<int16_t>(max));
        if (GetSunpower() > max)
            SetSunpower(static_cast<int16_t>(max));
        break;
    }
    case BLACK_SUN:
    {
        const int32_t max = std::clamp(GetMaxLife() + change(rank.m_LifePercent), -c_MaxShort - 1, c_MaxShort);
        SetMaxLife(static_cast<int16_t>(max));
        if (GetLife() > max)
            SetLife(static_cast<int16_t>(max));
        break;
    }
    // Materialism, Politics and Environmentalism drive no stored statistic here; just the trait
    // byte changes.
    default: break;
    }
}

// Dispatches the race unit's own messages by type; a null message and all other types go to the
// unit class.
bool CRaceUnit::HandleMessage(CMsg* msg)
{
    if (!msg)
        return CUnitElement::HandleMessage(msg);
    switch (msg->GetType())
    {
    case c_ChangeEquipmentMsg: return HandleChangeEquipment(*msg);
    case c_ChangeEquipmentEffectMsg: return HandleEquipmentEffect(*msg);
    case c_SeizeControlBSActionMsg: return HandleSeizeAction(*msg);
    case c_SeizeControlMsg: return HandleSeizeCommand(*msg);
    case c_BuyUnitMsg: return HandleBuyUnit(*msg);
    case c_ServerRejectionMsg: return HandleRejection(*msg);
    default: return CUnitElement::HandleMessage(msg);
    }
}

// All three indices must fit their tables before one of them is applied, so a bad index drops the
// whole change. A dropped message returns true, just like an applied one.
bool CRaceUnit::HandleEquipmentEffect(CMsg& msg)
{
    if (!BodyHolds(msg, c_EquipmentEffectBody, lmContent8, GetUniqueID()))
        return true;
    const uint8_t* body = msg.GetBody();
    if (!FitsTables(body[8], body[9], body[10]))
    {
        LogRecoverable(lmContent, "equipment %d %d %d for %I64X is beyond the equipment tables; dropped\n",
                       static_cast<int32_t>(body[8]), static_cast<int32_t>(body[9]), static_cast<int32_t>(body[10]),
                       GetUniqueID());
        return true;
    }
    SetEquipment(body[8], body[9], body[10], nullptr);
    return true;
}

// Does not put anything on: it checks the request, may take the payment and tells the interface
// through a trade event. The slots themselves change in HandleEquipmentEffect.
bool CRaceUnit::HandleChangeEquipment(CMsg& msg)
{
    if (!BodyHolds(msg, c_ChangeEquipmentBody, lmContent8, GetUniqueID()))
        return true;
    if (static_cast<int32_t>(GetElementState()) <= 15)
    {
        GLogRecord(lmContent, lsDebug, 22, static_cast<uint64_t>(msg.GetType()));
        return true;
    }
    if (!CanWearEquipment())
        return true;
    const CEngineElement* owner = GetOwnerPtr();
    if (!owner || !owner->IsElementOfType(cetAvatarPlayer))
        return false;
    // The smithium's id starts at byte 4, behind the three equipment bytes and the zero byte.
    const TUniqueID id = ReadBodyIDParts(msg, 4);
    auto* smithium = dynamic_cast<CSmithium*>(FindElementByID(id));
    if (!smithium || !smithium->IsElementOfType(cetSmithium))
    {
        LogRecoverable(lmContent, "equipment change of %I64X names %I64X, no smithium known here; dropped\n",
                       GetUniqueID(), id);
        return true;
    }
    // Past this point money is taken and the interface is notified, which concerns just the units
    // of the local player.
    if (!IsControlledByClientPlayer())
        return false;
    const uint8_t* body = msg.GetBody();
    // When every requested piece shares its base item with the one worn, payment is taken here and
    // the event names the smithium. If a single piece differs in base, the event carries 0 and
    // nothing is paid in this handler.
    if (IsSameBaseEquipment(CWearable::c_WeaponKind, body[0]) && IsSameBaseEquipment(CWearable::c_ArmorKind, body[1]) &&
        IsSameBaseEquipment(CWearable::c_ShieldKind, body[2]))
    {
        int32_t price = 0;
        if (!smithium->PayForEquipment(*this, body[0], price))
            return false;
        (void)MMIPostMessage(mmcTradeEvent, static_cast<TMMIParam>(id.Get64()), 0);
        return true;
    }
    (void)MMIPostMessage(mmcTradeEvent, 0, 0);
    return true;
}

// Tests the request locally before building it, so a request that fails these tests costs no
// message. Equipment and shop type are checked first and logged; a race that wears nothing or a
// smithium out of reach returns false silently.
bool CRaceUnit::SendChangeUnitEquipmentMsg(CCityShop& smithium, uint8_t weapon, uint8_t armor, uint8_t shield)
{
    if (!FitsTables(weapon, armor, shield) || !smithium.IsElementOfType(cetSmithium))
    {
        GLog(lmContent, lsMinor, "unit %I64X: equipment %d %d %d at %I64X cannot be asked for; not sent\n",
             GetUniqueID(), static_cast<int32_t>(weapon), static_cast<int32_t>(armor), static_cast<int32_t>(shield),
             smithium.GetUniqueID());
        return false;
    }
    if (!CanWearEquipment() || !IsNeighbor(smithium))
        return false;
    CMsg* msg = UnitMsgBodies::NewUnitCommand(c_ChangeEquipmentMsg, c_ChangeEquipmentBody, GetUniqueID());
    if (!msg)
        return false;
    uint8_t* body = msg->GetBody();
    std::fill(body, body + c_ChangeEquipmentBody, 0);
    CByteWriter writer(body, c_ChangeEquipmentBody);
    // The order of the writes is the body layout that HandleChangeEquipment reads: indices at 0 to
    // 2, zero at 3, id at 4, update time at 12. The chain stops at the first failed write.
    const bool built = writer.WriteU8(weapon) && writer.WriteU8(armor) && writer.WriteU8(shield) &&
                       writer.WriteU8(0) && UnitMsgBodies::WriteBodyId(writer, smithium.GetUniqueID()) &&
                       writer.WriteI32(smithium.GetLastUpdateTime());
    if (!built)
    {
        // An incomplete message is never sent, so it has to be released here.
        CMsg_delete(msg);
        return false;
    }
    return CMsg_Send(msg, 1);
}

// Attaches the unit to the control point at once, using the time carried in the message.
// MakeSeizeStep, by contrast, works its time out through GetSeizeTime.
bool CRaceUnit::HandleSeizeAction(CMsg& msg)
{
    if (!BodyHolds(msg, c_SeizeActionBody, lmContent8, GetUniqueID()))
        return true;
    const TUniqueID id = ReadBodyIDParts(msg, 0);
    CEngineElement* element = FindElementByID(id);
    // The type test also makes the static_cast below valid; states up to and including esDead
    // count as not alive.
    if (!element || !element->IsElementOfType(cetControlPoint) ||
        static_cast<int32_t>(element->GetElementState()) <= esDead)
    {
        LogRecoverable(lmContent, "seizure by %I64X names %I64X, no live control point known here; dropped\n",
                       GetUniqueID(), id);
        return true;
    }
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    // Stays 0 should the read at byte 8, right behind the id, fail.
    int32_t time = 0;
    (void)(reader.Seek(8) && reader.ReadI32(time));
    auto* point = static_cast<CControlPoint*>(element);
    GLog(lmContent, lsDebug, "element %I64X attaches to control point %I64X\n", GetUniqueID(), id);
    // Holds the point locked until the handler returns, so the lock covers the whole AttachUnit
    // call.
    CElementLock held(*point);
    (void)point->AttachUnit(this, time);
    return true;
}
