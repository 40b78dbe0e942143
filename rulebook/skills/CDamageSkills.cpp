/*
 * Implements damage and healing for unit skills and avatar powers with one signed amount: negative
 * harms, zero or more restores. Constructors check the valid targets and choose the windows from
 * the sign of the damage at strength 1. At run time a skill finds its target through the caster's
 * command, an action message or a call for an affected element, and a power through its message.
 * Single-target classes show the effect and apply the damage in the same call; area classes show
 * it at a position and apply damage in a separate call for each element.
 */
#include "rulebook/skills/CDamageSkills.h"
#include <algorithm>
#include <cstdint>
#include "bedrock/ai/CVariant.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementCast.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/unit/CUnitElement.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr int32_t c_Life = 2;      // fighting short attribute
constexpr int32_t c_Sunpower = 7;  // unit short attribute
}  // namespace

CTargetedDamageSkill::CTargetedDamageSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CSkill(system, index, file, section)
{
    m_SkillType = skTargetedDamageSkill;
    // A virtual call in a constructor cannot reach a derived override, so a class built through
    // this constructor gets this reader's checks whatever it overrides.
    CheckKindRead(CTargetedDamageSkill::ReadFromFile(system, m_FileName, m_SectionName), false);
}

// Leaves the type and the kind's values to the derived constructor. The reader only adds flags, so
// running this class's own reader first would leave sfOnElement set on an area skill.
CTargetedDamageSkill::CTargetedDamageSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section,
                                           TCommonOnly)
    : CSkill(system, index, file, section)
{
}

void CTargetedDamageSkill::ReadDamageKind(uint32_t how, int32_t restoringMax)
{
    // The damage at strength 1 decides for every strength, and zero counts as restoring. A value
    // of 5 gives the windows 0..restoringMax and 0..31; a value of -5 gives 128..191 for both and
    // marks the skill harmful, which GetShares relies on.
    if (GetDamage(1) >= 0)
    {
        SetWindows(0, restoringMax, 0, 31);
        m_Flags |= sfBeneficial | sfRestoring;
    }
    else
    {
        SetWindows(128, 191, 128, 191);
        m_Flags |= sfHarmful;
    }
    m_Flags |= how;
    if (m_SunPowerDamage)
    {
        // Sun power is a unit attribute, so a fighting element that is not a unit would have
        // nothing to change. The readers' check for fighting elements still follows.
        if (!IsTypeOf(m_ValidTargets, cetUnitElement))
            LoadFails("Valid Targets", "must be units for sun power damage",
                      "CoreGlobals->GetEngineElementTypeMngr().IsElementOfType(m_ValidTargets,cetUnit)", lmContent);
        m_AffectedAttribute = c_Sunpower;
    }
    else
        m_AffectedAttribute = c_Life;
}

bool CTargetedDamageSkill::ReadFromFile(CSkillSystem*, const char*, const char*)
{
    ReadDamageKind(sfOnElement, 127);
    if (!IsTypeOf(m_ValidTargets, cetFightingElement))
        LoadFails("Valid Targets", "must be fighting elements",
                  "CoreGlobals->GetEngineElementTypeMngr().IsElementOfType(m_ValidTargets, cetFighting)", lmContent);
    return true;
}

CTargetedVampiricDamageSkill::CTargetedVampiricDamageSkill(CSkillSystem* system, uint8_t index, const char* file,
                                                           const char* section)
    : CTargetedDamageSkill(system, index, file, section)
{
    m_SkillType = skTargetedVampiricDamageSkill;
}

CAreaDamageSkill::CAreaDamageSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CTargetedDamageSkill(system, index, file, section, TCommonOnly{})
{
    m_SkillType = skAreaDamageSkill;
    CheckKindRead(CAreaDamageSkill::ReadFromFile(system, m_FileName, m_SectionName), false);
}

bool CAreaDamageSkill::ReadFromFile(CSkillSystem*, const char*, const char*)
{
    ReadDamageKind(sfOnMany, 63);
    // Both ends bound every strength of the linear reach.
    const int32_t low = GetRange(0) + GetRadius(0);
    const int32_t high = GetRange(_MAX_SKILL_STRENGTH_) + GetRadius(_MAX_SKILL_STRENGTH_);
    // Both ends are tested because a falling factor makes strength 0 the larger reach. The radius
    // is also tested for its sign alone, since the sum can hide it: range 6 with radius -2 gives 4
    // and would pass.
    if (high >= _SIZE_OF_SQUARE_ || low >= _SIZE_OF_SQUARE_ || GetRadius(0) < 0 ||
        GetRadius(_MAX_SKILL_STRENGTH_) < 0)
        LoadFails("Radius Factors", "with the range leaves the map square",
                  "GetRange(_MAX_SKILL_STRENGTH_) + GetRadius(_MAX_SKILL_STRENGTH_) < _SIZE_OF_SQUARE_", lmContent);
    if (!IsTypeOf(m_ValidTargets, cetFightingElement))
        LoadFails("Valid Targets", "must be fighting elements",
                  "CoreGlobals->GetEngineElementTypeMngr().IsElementOfType(m_ValidTargets, cetFighting)", lmContent);
    return true;
}

CTargetedDamagePower::CTargetedDamagePower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CAvatarPower(system, index, file, section)
{
    m_SkillType = skTargetedDamagePower;
    m_Flags |= sfOnElement;
    CheckKindRead(CTargetedDamagePower::ReadFromFile(system, m_FileName, m_SectionName), true);
}

CTargetedDamagePower::CTargetedDamagePower(CSkillSystem* system, uint8_t index, const char* file, const char* section,
                                           TCommonOnly)
    : CAvatarPower(system, index, file, section)
{
}

// Uses the same sign rule and windows as ReadDamageKind, but always works on life and sets no
// beneficial or harmful flag, so do not expect those flags on a power from this step.
void CTargetedDamagePower::ReadPowerKind(int32_t restoringMax)
{
    m_AffectedAttribute = c_Life;
    if (!IsTypeOf(m_ValidTargets, cetFightingElement))
        LoadFails("Valid Targets", "must be fighting elements",
                  "CoreGlobals->GetEngineElementTypeMngr().IsElementOfType(m_ValidTargets, cetFighting)", lmContent);
    if (GetDamage(1) >= 0)
        SetWindows(0, restoringMax, 0, 31);
    else
        SetWindows(128, 191, 128, 191);
}

bool CTargetedDamagePower::ReadFromFile(CSkillSystem*, const char*, const char*)
{
    ReadPowerKind(127);
    return true;
}

CAreaDamagePower::CAreaDamagePower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CTargetedDamagePower(system, index, file, section, TCommonOnly{})
{
    m_SkillType = skAreaDamagePower;
    m_Flags |= sfOnPosition | sfOnMany;
    CheckKindRead(CAreaDamagePower::ReadFromFile(system, m_FileName, m_SectionName), true);
}

bool CAreaDamagePower::ReadFromFile(CSkillSystem*, const char*, const char*)
{
    // Unlike in the area skill, the range is not added and a radius equal to the square size is
    // accepted.
    if (GetRadius(_MAX_SKILL_STRENGTH_) > _SIZE_OF_SQUARE_ || GetRadius(0) > _SIZE_OF_SQUARE_ || GetRadius(0) < 0 ||
        GetRadius(_MAX_SKILL_STRENGTH_) < 0)
        LoadFails("Radius Factors", "leaves the map square", "GetRadius(_MAX_SKILL_STRENGTH_) <= _SIZE_OF_SQUARE_",
                  lmContent);
    ReadPowerKind(63);
    return true;
}

namespace
{
constexpr uint32_t c_RecordPerformOnElement = 4;

// A share as a life change takes it: 64-bit products cut toward zero, kept within 32 bits.
int32_t Share(int64_t value)
{
    // The clamp has to come before the cast: 3000000000 becomes 2147483647, while a bare cast
    // would wrap to -1294967296 and turn healing into damage.
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Damage and the sun power paid are only for fighting elements; a message may name others.
CFightingElement* AsFighting(CMapLocatedElement& element, const char* skill)
{
    auto* fighter = ElementCast<CFightingElement>(&element);
    if (!fighter)
        LogRecoverable(lmContent, "Skill %s: %I64X is no fighting element; dropped\n", skill, element.GetUniqueID());
    return fighter;
}
}  // namespace

// Finds who is hit, records it and starts the projectile. Range 0 means the caster itself, with no
// command target looked up. A null result means there is no usable target, and the caller still
// has to end the order.
CFightingElement* CTargetedDamageSkill::BeginPerform(CUnitElement& caster, uint8_t strength) const
{
    CFightingElement* target = &caster;
    if (GetRange(strength) != 0)
    {
        CMapLocatedElement* commanded = GetCommandTargetElement(caster);
        if (!commanded)
        {
            LogRecoverable(lmContentSkills, "Skill %s: unit %I64X has no command target element\n", m_SectionName,
                           caster.GetUniqueID());
            return nullptr;
        }
        target = AsFighting(*commanded, m_SectionName);
    }
    if (target)
    {
        GLogRecord(lmContentSkills, lsDebug, c_RecordPerformOnElement, caster.GetUniqueID().Get64(),
                   static_cast<int32_t>(m_Index), static_cast<int32_t>(strength), target->GetUniqueID().Get64());
        AddProjectileAnimation(caster, *target);
    }
    return target;
}

int32_t CTargetedDamageSkill::CanActivate(CUnitElement& unit, uint8_t, const CVariant& target)
{
    return CheckElementTarget(unit, target, &unit);
}

bool CTargetedDamageSkill::Perform(CUnitElement& caster, uint8_t strength, bool)
{
    if (CFightingElement* target = BeginPerform(caster, strength))
        (void)ApplySkillDamageLocked(caster.GetUniqueID(), *target, GetDamage(strength));
    // Runs with or without a target, so a lost target does not leave the order open.
    EndSkillOrder(caster);
    return true;
}

bool CTargetedDamageSkill::OnActionOnElement(CUnitElement& caster, CMsg& msg)
{
    TElementAction action;
    if (!BeginActionOnElement(caster, msg, action))
        return false;
    CMapLocatedElement* target = action.m_Visible;
    const TSkillWord word = action.m_Word;
    // An element that is not visible is no failure: the message counts as handled, with no
    // projectile and no damage.
    if (!target)
        return true;
    CFightingElement* fighter = AsFighting(*target, m_SectionName);
    if (!fighter)
        return false;
    AddProjectileAnimation(caster, *fighter);
    (void)ApplySkillDamageLocked(caster.GetUniqueID(), *target, GetDamage(word.m_Strength));
    EndSkillOrder(caster);
    return true;
}

bool CTargetedDamageSkill::ApplyToElement(CUnitElement& caster, CPlayerElement*, CMapLocatedElement& affected,
                                          uint8_t strength)
{
    CFightingElement* fighter = AsFighting(affected, m_SectionName);
    if (!fighter)
        return false;
    AddTargetEffect(*fighter);
    (void)ApplySkillDamageLocked(caster.GetUniqueID(), affected, GetDamage(strength));
    return true;
}

// Splits one damage value into two signed life changes; the parameter counts tenths. With
// parameter 5, a harmful -50 takes 50 from the target and gives the caster 25. A beneficial 50
// gives the target 25 and costs the caster the full 50.
void CTargetedVampiricDamageSkill::GetShares(uint8_t strength, int32_t& target, int32_t& caster) const
{
    const int64_t damage = GetDamage(strength);
    const int64_t parameter = DecodeEffectParameter(EncodeEffectParameter(GetParameter(strength)));
    // Multiplying first keeps precision: -15 with parameter 3 gives -45 / 10 = -4, while dividing
    // first would give -3. The 64-bit operands leave room for products beyond 32 bits.
    const int64_t share = damage * parameter / 10;
    if (m_Flags & sfHarmful)
    {
        target = Share(damage);
        caster = Share(-share);
    }
    else
    {
        target = Share(share);
        caster = Share(-damage);
    }
}

bool CTargetedVampiricDamageSkill::Perform(CUnitElement& caster, uint8_t strength, bool)
{
    // Without a target neither side changes, so the caster gains or pays nothing. At range 0 the
    // target is the caster, and both amounts land on it.
    if (CFightingElement* target = BeginPerform(caster, strength))
    {
        int32_t toTarget = 0, toCaster = 0;
        GetShares(strength, toTarget, toCaster);
        (void)ApplySkillDamageLocked(caster.GetUniqueID(), *target, toTarget);
        (void)ApplySkillDamage(caster.GetUniqueID(), caster, toCaster);
    }
    EndSkillOrder(caster);
    return true;
}

bool CTargetedVampiricDamageSkill::OnActionOnElement(CUnitElement& caster, CMsg& msg)
{
    TElementAction action;
    if (!BeginActionOnElement(caster, msg, action))
        return false;
    CMapLocatedElement* target = action.m_Visible;
    const TSkillWord word = action.m_Word;
    int32_t toTarget = 0, toCaster = 0;
    // The caster's share is applied before the target is looked at, so it takes effect even when
    // the target is not visible or is no fighting element.
    GetShares(word.m_Strength, toTarget, toCaster);
    (void)ApplySkillDamage(caster.GetUniqueID(), caster, toCaster);
    bool result = false;
    if (CFightingElement* fighter = target ? AsFighting(*target, m_SectionName) : nullptr)
    {
        AddProjectileAnimation(caster, *fighter);
        (void)ApplySkillDamageLocked(caster.GetUniqueID(), *target, toTarget);
        result = true;
    }
    EndSkillOrder(caster);
    return result;
}

bool CAreaDamageSkill::Perform(CUnitElement& caster, uint8_t strength, bool)
{
    // Only shows the skill; the damage comes through ApplyToElement. At range 0 the caster gets a
    // target effect, otherwise a projectile goes to the commanded position.
    const bool ranged = GetRange(strength) != 0;
    const CMapLocation where = ranged ? GetCommandTargetPosition(caster) : caster.GetPosition();
    GLog(lmContent, lsDebug, "Unit %I64X activated 'Area Damage' at strength %d on %d,%d\n", caster.GetUniqueID(),
         static_cast<int32_t>(strength), where.x, where.y);
    if (ranged)
        AddProjectileToPosition(caster, where);
    else
        AddTargetEffect(caster);
    EndSkillOrder(caster);
    return true;
}

bool CAreaDamageSkill::OnActionOnAbsPosition(CUnitElement& caster, CMsg& msg)
{
    return ProjectileToMessagePosition(caster, msg);
}

bool CAreaDamageSkill::OnActionOnElement(CUnitElement&, CMsg& msg)
{
    // An area skill is aimed at a position, so a message that names a single element is turned
    // down.
    return RefusedByKind("OnActionOnElement", &msg);
}

bool CAreaDamageSkill::ApplyOnPosition(CUnitElement&, const CMapLocation& where, uint8_t)
{
    AddTargetEffectAt(where);
    return false;
}

bool CAreaDamageSkill::ApplyToElement(CUnitElement& caster, CPlayerElement*, CMapLocatedElement& affected,
                                      uint8_t strength)
{
    // The cast serves only as a filter and its result is dropped. No effect is added per element,
    // because ApplyOnPosition adds one for the place.
    if (!AsFighting(affected, m_SectionName))
        return false;
    (void)ApplySkillDamageLocked(caster.GetUniqueID(), affected, GetDamage(strength));
    return true;
}

int32_t CTargetedDamagePower::CanPerform(CPlayerElement& avatar, uint8_t, const CVariant& target)
{
    return CheckElementTarget(avatar, target, nullptr);
}

namespace
{
// 278 and 281: the element of body 0-7, which must be a fighting element the client holds,
// and the strength of body byte 9.
CFightingElement* ReadPowerTarget(const CMsg& msg, const char* power, uint8_t& strength)
{
    TUniqueID id;
    // The id fills body bytes 0 to 7 and the index byte 8, hence + 1 for the strength. If either
    // read fails the result is null and strength must not be used.
    if (!ReadSkillMsgID(msg, 0, id) || !ReadSkillMsgByte(msg, SkillMsg::c_PowerElementIndex + 1, strength))
        return nullptr;
    CMapLocatedElement* element = FindSkillMsgElement(id);
    if (!element)
    {
        LogRecoverable(lmContent, "Power %s: message %d names element %I64X, which the client does not hold\n", power,
                       static_cast<int32_t>(msg.GetType()), id);
        return nullptr;
    }
    return AsFighting(*element, power);
}
}  // namespace

bool CTargetedDamagePower::PerformPower(CPlayerElement& avatar, CMsg& msg)
{
    uint8_t strength = 0;
    CFightingElement* target = ReadPowerTarget(msg, m_SectionName, strength);
    if (!target)
        return false;
    AddTargetEffect(*target);
    (void)ApplySkillDamageLocked(avatar.GetUniqueID(), *target, GetDamage(strength));
    return true;
}

// PerformPower does the whole job for a single target, so this kind has no use for a separate
// effect message.
bool CTargetedDamagePower::OnPowerEffect(CPlayerElement&, CMsg& msg) { return RefusedByKind("OnPowerEffect", &msg); }

bool CAreaDamagePower::PerformPower(CPlayerElement&, CMsg& msg)
{
    CMapLocation where;
    if (!ReadSkillMsgLocation(msg, SkillMsg::c_PowerPositionMap, where))
        return false;
    AddTargetEffectAt(where);
    return true;
}

bool CAreaDamagePower::OnPowerEffect(CPlayerElement& avatar, CMsg& msg)
{
    // Handles one element per message and adds no effect, as PerformPower shows it at the
    // position.
    uint8_t strength = 0;
    CFightingElement* target = ReadPowerTarget(msg, m_SectionName, strength);
    if (!target)
        return false;
    (void)ApplySkillDamageLocked(avatar.GetUniqueID(), *target, GetDamage(strength));
    return true;
}
