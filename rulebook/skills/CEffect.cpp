/*
 * Reads effect definitions from a content file and runs them on the units that carry them. A
 * constructor stores the file and section names, sets the kind and then reads the keys, and some
 * kinds pass through this reading twice, so a reading has to replace whatever an earlier one left.
 * After that the bearer drives the object through Apply, Tick and Expire, or Remove when the
 * effect is taken off early, passing the parameter that scales the bonuses. The effect keeps no
 * state about a unit, so whatever has to be undone is computed again from the same parameter.
 */
#include "rulebook/skills/CEffect.h"
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <new>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/skills/TSkillKeyReader.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/CUnitElement.h"

namespace
{
constexpr const char* c_SkillStrings = "Strings/SkillStrings.dat";

// A null text becomes the empty string. strncpy writes no terminator when the source fills the
// count, so the last byte is set by hand; names longer than 259 characters are cut.
void CopyBounded(char (&out)[CEffect::c_NameSize], const char* text)
{
    std::strncpy(out, text ? text : "", CEffect::c_NameSize - 1);
    out[CEffect::c_NameSize - 1] = '\0';
}

std::u16string Widen(const char* text)
{
    // Each byte goes through unsigned char first. Where char is signed, a byte such as 0xE9 would
    // otherwise widen to 0xFFE9 instead of 0x00E9.
    std::u16string out;
    for (size_t i = 0; text && text[i] && i < CEffect::c_NameSize - 1; ++i)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
    return out;
}

int32_t RequiredFlag(const TSkillKeyReader& reader, const char* key) { return reader.RequiredInt(key); }

constexpr int32_t c_MaxLOSRange = 16;
// An index among the char attributes. GetAffectedAttribute reports char attributes shifted by 16,
// so this one appears there as 17.
constexpr int32_t c_CurrentMovementPoints = 1;
constexpr int32_t c_RegenerationsPerTick = 4;

// The one way an effect kills its bearer.
void KillAsItsOwnKiller(CUnitElement& unit)
{
    // The attacker is set before the kill, so that the unit already names itself as attacker when
    // KillSelf runs.
    unit.SetAttackerID(unit.GetUniqueID());
    unit.KillSelf();
}

// The sum is clamped as an int and only then narrowed, so it cannot wrap in the byte: 19 becomes
// 16 and -2 becomes 1.
uint8_t ClampedLOS(int32_t range) { return static_cast<uint8_t>(std::clamp(range, 1, c_MaxLOSRange)); }
}  // namespace

CEffect::CEffect(uint32_t index) : m_Index(index) {}

CEffect::CEffect(uint32_t index, const char* file, const char* section) : m_Index(index)
{
    CopyBounded(m_FileName, file);
    CopyBounded(m_SectionName, section);
}

CEffect::CEffect(uint32_t index, const char* file, const char* section, int32_t kind) : CEffect(index, file, section)
{
    // The kind must be set before the reading, because the default of the ticking interval depends
    // on it.
    m_EffectType = kind;
    (void)CEffect::ReadFromFile(m_FileName, m_SectionName);
}

CEffect::~CEffect() = default;

// The call is virtual, so a derived kind repeats its own reading and its own checks, using the
// names stored at construction.
bool CEffect::Reload() { return ReadFromFile(m_FileName, m_SectionName); }

bool CEffect::ReadFromFile(const char* file, const char* section)
{
    const TSkillKeyReader reader(file, section, lmContent);
    m_BadEffect = RequiredFlag(reader, "Bad Effect") != 0;
    m_SystemEffect = RequiredFlag(reader, "System Effect") != 0;
    // Only regeneration ticks without being told to: with the key absent it gets 1, while the
    // other kinds get 0.
    m_TickingInterval = reader.Int("Ticking Interval", m_EffectType == ekRegenerationEffect ? 1 : 0);
    const std::u16string sectionName = Widen(section);
    // The section name is both the key into the string table and the fallback text. It is used
    // when there is no CoreGlobals and again when the table gives an empty string.
    m_Name = CoreGlobals ? CoreGlobals->GetStringFromStringTable("EFFECT NAMES", section, sectionName.c_str(),
                                                                 c_SkillStrings)
                         : sectionName;
    if (m_Name.empty())
        m_Name = sectionName;
    // The tooltip falls back to the name, so the name has to be settled first.
    m_Tooltip = CoreGlobals ? CoreGlobals->GetStringFromStringTable("EFFECT TOOLTIPS", section, m_Name.c_str(),
                                                                    c_SkillStrings)
                            : m_Name;
    if (m_Tooltip.empty())
        m_Tooltip = m_Name;
    m_GraphicEffect = reader.Int("Graphic Effect", 5);
    m_IconIndex = reader.Int("Icon Index", 0);
    return true;
}

// The placeholder's answers; the kinds give their own.
bool CEffect::Apply(CUnitElement&, int32_t) { return false; }
bool CEffect::Expire(CUnitElement&, int32_t) { return false; }
bool CEffect::Tick(CUnitElement&, int32_t) { return false; }
// Early removal takes the same path as running out, through the virtual Expire. A kind whose
// Expire does more than undo its Apply has to override this, as CSelfDestructEffect does.
bool CEffect::Remove(CUnitElement& unit, int32_t parameter) { return Expire(unit, parameter); }
int32_t CEffect::GetCharBonus(int32_t, CUnitElement&) { return 0; }
int32_t CEffect::GetShortBonus(int32_t, CUnitElement&) { return 0; }
int32_t CEffect::GetAffectedAttribute() { return 255; }
int32_t CEffect::GetAIValue(int32_t) { return 0; }

// Declared noreturn, so this relies on AssertionFailed not coming back, and callers such as
// CLOSIncreaseEffect::Tick need no return statement.
void CEffect::NotAnOperation(const char* operation, const char* condition, int module) const
{
    GLog(module, lsCrash, "Effect %s (kind %d) has no operation %s\n", m_SectionName, m_EffectType, operation);
    AssertionFailed(condition, module, __FILE__, __LINE__, nullptr);
}

BonusEffect::BonusEffect(uint32_t index, const char* file, const char* section) : CEffect(index, file, section)
{
    m_EffectType = ekBonusEffect;
    (void)BonusEffect::ReadFromFile(m_FileName, m_SectionName);
}

// The bonus kinds read their keys a second time in their own constructor.
BonusEffect::BonusEffect(uint32_t index, const char* file, const char* section, int32_t kind)
    : BonusEffect(index, file, section)
{
    // The delegated constructor has already read everything as ekBonusEffect. This second pass
    // runs with the final kind in place.
    m_EffectType = kind;
    (void)BonusEffect::ReadFromFile(m_FileName, m_SectionName);
}

BonusEffect::~BonusEffect() = default;

bool BonusEffect::ReadFromFile(const char* file, const char* section)
{
    if (!CEffect::ReadFromFile(file, section))
        return false;
    // Entries are stored at the current count, so a repeated reading must start from zero. Without
    // this, three entries read twice would run past the four places of their group.
    for (uint8_t& count : m_Counts)
        count = 0;
    const TSkillKeyReader reader(file, section, lmContent);
    const std::string targetClass = reader.Text("Valid Target", "UnitElement");
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    const int type = classes ? classes->GetTypeByName(targetClass.c_str()) : -1;
    // The default element serves only to translate attribute names into indices. The pointer is
    // null for an unknown class name and also for a class that is not a CAttributeElement.
    m_ValidTargetClassPtr =
        type >= 0 ? dynamic_cast<CAttributeElement*>(classes->GetDefaultElement(static_cast<uint8_t>(type))) : nullptr;
    if (!m_ValidTargetClassPtr)
        reader.Fail("Valid Target", "names no class with a default element", "m_ValidTargetClassPtr!=NULL",
                    lmContent);

    // The order must match TGroup, since the group number picks the key format.
    static constexpr const char* c_KeyFormats[bgCount] = {"Char Bonus%d", "Short Bonus%d", "Ticking Char Bonus%d",
                                                          "Ticking Short Bonus%d"};
    // Each group tries the keys 0 to 3 and skips missing ones, so the stored entries are packed:
    // with only keys 0 and 2 present they land in places 0 and 1 and the count is 2.
    for (uint32_t group = 0; group < bgCount; ++group)
    {
        const bool charGroup = group == bgChar || group == bgTickingChar;
        for (uint32_t i = 0; i < c_MaxEntries; ++i)
        {
            const std::string key = StrPrintf(c_KeyFormats[group], static_cast<int32_t>(i));
            const std::string value = reader.Text(key.c_str());
            if (value.empty())
                continue;
            // The value has the form name(base, factor). With (5, 0.5) the bonus at strength 10 is
            // 0.5 x 10 + 5 = 10. The name is everything before the parenthesis, including any
            // space there.
            const size_t open = value.find('(');
            if (open == std::string::npos)
                reader.Fail(key.c_str(), "has no \"(\"", "pos!=NULL", lmContentSkills);
            int base = 0;
            float factor = 0.0f;
            if (std::sscanf(value.c_str() + open, "(%d, %f)\n", &base, &factor) != 2)
                reader.Fail(key.c_str(), "has no numbers \"(base, factor)\"", "rc==2", lmContentSkills);
            const std::string name = value.substr(0, open);
            const int32_t attribute = charGroup ? m_ValidTargetClassPtr->ParseCharAttributeName(name.c_str())
                                                : m_ValidTargetClassPtr->ParseShortAttributeName(name.c_str());
            // An unknown name would index outside the attribute arrays when applied.
            if (attribute < 0 || attribute > 254)
                reader.Fail(key.c_str(), "names no attribute of the valid target class", "attribute != 255",
                            lmContentSkills);
            TBonusEntry& entry = m_Entries[group][m_Counts[group]];
            entry.m_Attribute = static_cast<uint8_t>(attribute);
            entry.m_Base = base;
            entry.m_Factor = factor;
            ++m_Counts[group];
        }
    }
    return true;
}

// The value is truncated before the sign is applied, so adding and taking back use the same whole
// number: base 0 and factor 0.5 at 3 give 1, then -1.
void BonusEffect::AddGroups(CUnitElement& unit, TGroup charGroup, TGroup shortGroup, int32_t s, int32_t sign)
{
    for (uint32_t i = 0; i < m_Counts[charGroup]; ++i)
        unit.AddEffectCharBonus(m_Entries[charGroup][i].m_Attribute, sign * m_Entries[charGroup][i].ValueAt(s));
    for (uint32_t i = 0; i < m_Counts[shortGroup]; ++i)
        unit.AddShortSaturated(m_Entries[shortGroup][i].m_Attribute, sign * m_Entries[shortGroup][i].ValueAt(s));
}

bool BonusEffect::Apply(CUnitElement& unit, int32_t parameter)
{
    AddGroups(unit, bgChar, bgShort, parameter, 1);
    return true;
}

bool BonusEffect::Expire(CUnitElement& unit, int32_t parameter)
{
    // This cancels Apply only if it is given the same parameter. The ticking groups are left
    // alone.
    AddGroups(unit, bgChar, bgShort, parameter, -1);
    return true;
}

bool BonusEffect::Tick(CUnitElement& unit, int32_t parameter)
{
    AddGroups(unit, bgTickingChar, bgTickingShort, parameter, 1);
    return true;
}

int32_t BonusEffect::LookUpBonus(int32_t attribute, CUnitElement& unit, TGroup ticking, TGroup plain)
{
    const TBonusEntry* found = nullptr;
    // The test on found ends both loops' work at the first match, so a ticking entry wins over a
    // plain one for the same attribute.
    for (const TGroup group : {ticking, plain})
        for (uint32_t i = 0; i < m_Counts[group] && !found; ++i)
            if (m_Entries[group][i].m_Attribute == attribute)
                found = &m_Entries[group][i];
    if (!found)
        return 0;
    // A slot holds this effect by its index in the skill system's table.
    int32_t slot = 0;
    // The parameter lives in the unit's slot and not in the effect. If several slots hold this
    // effect, the lowest one is used.
    while (slot < CUnitElement::UE_MAX_EFFECTS && unit.GetEffectType(slot) != m_Index)
        ++slot;
    // The unit must carry this effect once an entry matches the attribute. For an attribute
    // without an entry the method has already returned 0, so there the unit need not carry it.
    QV_ASSERT_TEXT(slot < CUnitElement::UE_MAX_EFFECTS, "Effect < UE_MAX_EFFECTS", lmContent);
    return found->ValueAt(CUnitElement::DecodeEffectParameter(unit.GetEffectParameter(slot)));
}

int32_t BonusEffect::GetCharBonus(int32_t attribute, CUnitElement& unit)
{
    return LookUpBonus(attribute, unit, bgTickingChar, bgChar);
}

int32_t BonusEffect::GetShortBonus(int32_t attribute, CUnitElement& unit)
{
    return LookUpBonus(attribute, unit, bgTickingShort, bgShort);
}

// Reports only the first entry of the first group that has one, in TGroup order. Char attribute 1
// gives 17, short attribute 2 gives 2.
int32_t BonusEffect::GetAffectedAttribute()
{
    for (uint32_t group = 0; group < bgCount; ++group)
        if (m_Counts[group] > 0)
        {
            const bool charGroup = group == bgChar || group == bgTickingChar;
            return m_Entries[group][0].m_Attribute + (charGroup ? 16 : 0);
        }
    return 255;
}

int32_t BonusEffect::GetAIValue(int32_t strength)
{
    for (uint32_t group = 0; group < bgCount; ++group)
        if (m_Counts[group] > 0)
            return m_Entries[group][0].ValueAt(strength);
    return 0;
}

CLOSIncreaseEffect::CLOSIncreaseEffect(uint32_t index, const char* file, const char* section)
    : BonusEffect(index, file, section, ekLOSIncreaseEffect)
{
    // The base constructor calls BonusEffect's reading by name, so the override below has not run
    // yet and the interval must be checked here.
    RefuseTicking();
}

bool CLOSIncreaseEffect::ReadFromFile(const char* file, const char* section)
{
    if (!BonusEffect::ReadFromFile(file, section))
        return false;
    RefuseTicking();
    return true;
}

void CLOSIncreaseEffect::RefuseTicking() const
{
    if (m_TickingInterval != 0)
        TSkillKeyReader(m_FileName, m_SectionName, lmContentSkills)
            .Fail("Ticking Interval", "must be 0: a line-of-sight effect has no periodic step",
                  "m_TickingInterval==0", lmContentSkills);
}

// A range clamped here is not given back on expiry: the server computes the same.
bool CLOSIncreaseEffect::Apply(CUnitElement& unit, int32_t parameter)
{
    // Only the first char entry counts, and its attribute index is not used. From range 14 a bonus
    // of 5 gives 16, not 19, and expiry then leaves 11.
    unit.SetLOSRange(ClampedLOS(unit.GetLOSRange() + m_Entries[bgChar][0].ValueAt(parameter)));
    return true;
}

bool CLOSIncreaseEffect::Expire(CUnitElement& unit, int32_t parameter)
{
    // The clamp keeps the range at 1 or more, so a 0 found here was set by something other than
    // this effect.
    QV_ASSERT_TEXT(unit.GetLOSRange() > 0, "element.GetLOSRange()>0", lmContentSkills);
    unit.SetLOSRange(ClampedLOS(unit.GetLOSRange() - m_Entries[bgChar][0].ValueAt(parameter)));
    return true;
}

bool CLOSIncreaseEffect::Tick(CUnitElement&, int32_t) { NotAnOperation("Tick", "false", lmContent); }

CStormEffect::CStormEffect(uint32_t index, const char* file, const char* section)
    : BonusEffect(index, file, section, ekStormEffect)
{
}

bool CStormEffect::Tick(CUnitElement& unit, int32_t parameter)
{
    const uint8_t base = unit.GetBaseMovementPoints();
    const uint8_t half = static_cast<uint8_t>(base / 2);
    // The points the unit already forgoes by moving slower than its base. The min keeps this at 0
    // when the desired value exceeds the base, where the subtraction would go negative.
    const uint8_t spare = static_cast<uint8_t>(base - std::min(base, unit.GetDesiredMovementPoints()));
    // Takes only what is missing to a loss of half the base. With base 10 and desired 8, half is 5
    // and spare is 2, so 3 are taken; with desired 4, spare is 6 and nothing is taken.
    if (half > spare)
        unit.AddEffectCharBonus(c_CurrentMovementPoints, -(half - spare));
    return BonusEffect::Tick(unit, parameter);
}

CRegenerationEffect::CRegenerationEffect(uint32_t index, const char* file, const char* section)
    : CEffect(index, file, section, ekRegenerationEffect)
{
}

bool CRegenerationEffect::Tick(CUnitElement& unit, int32_t)
{
    // The strength parameter has no influence: a tick is always four regeneration steps.
    for (int32_t i = 0; i < c_RegenerationsPerTick; ++i)
        unit.RegenerateLife();
    return true;
}

CParalyzeEffect::CParalyzeEffect(uint32_t index, const char* file, const char* section)
    : CEffect(index, file, section, ekParalyzeEffect)
{
}

bool CParalyzeEffect::Tick(CUnitElement& unit, int32_t)
{
    // Apply and Expire do nothing for this kind, so the hold lasts only as far as the ticks keep
    // repeating it, and nothing is restored at the end.
    unit.SetCurrentMovementPoints(0);
    return true;
}

CInvulnerabilityEffect::CInvulnerabilityEffect(uint32_t index, const char* file, const char* section)
    : CEffect(index, file, section, ekInvulnerabilityEffect)
{
}

bool CInvulnerabilityEffect::Apply(CUnitElement& unit, int32_t)
{
    // A fixed value is written rather than a difference, and Expire writes 1 whatever stood there
    // before. Early removal also ends in Expire.
    unit.SetVulnerability(0);
    return true;
}

bool CInvulnerabilityEffect::Expire(CUnitElement& unit, int32_t)
{
    unit.SetVulnerability(1);
    return true;
}

CPromoteEffect::CPromoteEffect(uint32_t index, const char* file, const char* section)
    : CEffect(index, file, section, ekPromoteEffect)
{
}

bool CPromoteEffect::Tick(CUnitElement& unit, int32_t)
{
    // Slots travel in the attributes: the server can put this effect on any unit.
    if (!unit.IsElementOfType(CRaceUnit::c_ElementType))
    {
        // The refusal leaves the unit's movement points untouched and reports false to the caller.
        LogRecoverable(lmContent, "unit %I64X (type %d) is not a race unit; effect %s does not promote it\n",
                       unit.GetUniqueID(), static_cast<int32_t>(unit.GetType()), m_SectionName);
        return false;
    }
    unit.SetCurrentMovementPoints(0);
    return true;
}

CSelfDestructEffect::CSelfDestructEffect(uint32_t index, const char* file, const char* section)
    : CEffect(index, file, section)
{
    // The base constructor used here stores only the names, so the common keys are read first by
    // the call below, with the kind already set.
    m_EffectType = ekSelfDestructEffect;
    (void)CSelfDestructEffect::ReadFromFile(m_FileName, m_SectionName);
}

bool CSelfDestructEffect::ReadFromFile(const char* file, const char* section)
{
    const bool res = CEffect::ReadFromFile(file, section);
    // Set after the common reading, which would otherwise overwrite it with the string table's
    // name. The tooltip keeps what that reading gave it.
    m_Name = u"Self Destruct";
    return res;
}

bool CSelfDestructEffect::Expire(CUnitElement& unit, int32_t)
{
    KillAsItsOwnKiller(unit);
    return true;
}

CSummonedUnitTimerEffect::CSummonedUnitTimerEffect(uint32_t index, const char* file, const char* section)
    : CSelfDestructEffect(index, file, section)
{
    // The base constructor has already read the section as a self-destruct effect. The second
    // reading replaces the name, while the deadly Expire is inherited unchanged.
    m_EffectType = ekSummonedUnitTimerEffect;
    (void)CSummonedUnitTimerEffect::ReadFromFile(m_FileName, m_SectionName);
}

bool CSummonedUnitTimerEffect::ReadFromFile(const char* file, const char* section)
{
    const bool res = CSelfDestructEffect::ReadFromFile(file, section);
    m_Name = u"Summoning Timer";
    return res;
}

// No file or section name is stored for these kinds, so Refuse identifies the effect by index and
// kind.
CUpgradeEffect::CUpgradeEffect(uint32_t index, int32_t kind) : CEffect(index) { m_EffectType = kind; }

// Unlike NotAnOperation this returns, with false and the unit unchanged. A Remove shows up in the
// log as Expire, because the base class forwards it there.
bool CUpgradeEffect::Refuse(CUnitElement& unit, const char* operation) const
{
    LogRecoverable(lmContentSkills, "unit %I64X carries upgrade effect %d (kind %d), which has no %s\n",
                   unit.GetUniqueID(), static_cast<int32_t>(m_Index), m_EffectType, operation);
    return false;
}

bool CUpgradeEffect::Apply(CUnitElement& unit, int32_t) { return Refuse(unit, "Apply"); }
bool CUpgradeEffect::Expire(CUnitElement& unit, int32_t) { return Refuse(unit, "Expire"); }
bool CUpgradeEffect::Tick(CUnitElement& unit, int32_t) { return Refuse(unit, "Tick"); }

CWeaponUpgradeEffect::CWeaponUpgradeEffect(uint32_t index) : CUpgradeEffect(index, ekWeaponUpgradeEffect) {}
CArmorUpgradeEffect::CArmorUpgradeEffect(uint32_t index) : CUpgradeEffect(index, ekArmorUpgradeEffect) {}
CShieldUpgradeEffect::CShieldUpgradeEffect(uint32_t index) : CUpgradeEffect(index, ekShieldUpgradeEffect) {}

CEffect* CreateEffectOfKind(int32_t kind, uint32_t index, const char* file, const char* section)
{
    // Null can mean a kind without a case here or a failed allocation of the object. The upgrade
    // kinds ignore file and section. The caller receives a plain pointer to a new object.
    switch (kind)
    {
    case ekSelfDestructEffect: return new (std::nothrow) CSelfDestructEffect(index, file, section);
    case ekLOSIncreaseEffect: return new (std::nothrow) CLOSIncreaseEffect(index, file, section);
    case ekSummonedUnitTimerEffect: return new (std::nothrow) CSummonedUnitTimerEffect(index, file, section);
    case ekBonusEffect: return new (std::nothrow) BonusEffect(index, file, section);
    case ekWeaponUpgradeEffect: return new (std::nothrow) CWeaponUpgradeEffect(index);
    case ekArmorUpgradeEffect: return new (std::nothrow) CArmorUpgradeEffect(index);
    case ekShieldUpgradeEffect: return new (std::nothrow) CShieldUpgradeEffect(index);
    case ekParalyzeEffect: return new (std::nothrow) CParalyzeEffect(index, file, section);
    case ekStormEffect: return new (std::nothrow) CStormEffect(index, file, section);
    case ekRegenerationEffect: return new (std::nothrow) CRegenerationEffect(index, file, section);
    case ekInvulnerabilityEffect: return new (std::nothrow) CInvulnerabilityEffect(index, file, section);
    default: return nullptr;
    }
}
