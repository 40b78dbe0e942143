/*
 * Loads and runs the skills that put an effect on units: one aimed at an element, one that lands
 * on a map position, and one that adds damage to the aimed kind. The base constructor reads the
 * shared keys first, then each kind derives its flags, hostility windows and affected attribute
 * from the effect those keys named. At run time an order goes through Perform, a message through
 * the OnAction methods, and a single affected element through ApplyToElement. Wherever the effect
 * is set, it goes through PutEffect, which takes the unit's lock.
 */
#include "rulebook/skills/CEffectSkills.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/identity/TElementState.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/unit/CUnitElement.h"
#include "wirebus/CMsg.h"
#include "rulebook/skills/CEffect.h"
#include "rulebook/skills/CSkillSystem.h"

CTargetedEffectSkill::CTargetedEffectSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CSkill(system, index, file, section)
{
    m_SkillType = skTargetedEffectSkill;
    CheckKindRead(CTargetedEffectSkill::ReadFromFile(system, m_FileName, m_SectionName), false);
}

// Skips the targeted kind's ReadFromFile so that CMassEffectSkill can run its own. ReadEffectKind
// only adds the target flag it is given, so a first pass with sfOnElement would leave that bit set
// beside sfOnMany.
CTargetedEffectSkill::CTargetedEffectSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section,
                                           TCommonOnly)
    : CSkill(system, index, file, section)
{
}

CEffect* CTargetedEffectSkill::GetSkillEffect() const
{
    // The index is checked against the number of effects, so one past the end gives null just as a
    // missing skill system does. Callers must handle null.
    return m_SkillSystem && m_Effect < m_SkillSystem->GetNumOfEffects() ? m_SkillSystem->GetEffect(m_Effect) : nullptr;
}

// Works on fields that CSkill::ReadFromFile has already filled, above all m_Effect and the
// duration factors, so it must run after the base constructor.
void CTargetedEffectSkill::ReadEffectKind(uint32_t how)
{
    // A unit's effect timer is one byte; both ends bound every strength.
    const int32_t low = GetDuration(0);
    const int32_t high = GetDuration(_MAX_SKILL_STRENGTH_);
    // Checking both ends is enough because the duration is linear in strength: 300 at strength 15
    // is reported even if strength 0 gives 10.
    if (high > _MAX_EFFECT_TIMER_ || low > _MAX_EFFECT_TIMER_ || low < 0 || high < 0)
        LoadFails("Duration Factors", "leaves the effect timer (0 to 255 at strengths 0 and 15)",
                  "GetDuration(_MAX_SKILL_STRENGTH_) <= _MAX_EFFECT_TIMER_", lmContent);
    // A null effect counts as beneficial and gets 255 as its affected attribute.
    CEffect* effect = GetSkillEffect();
    const bool bad = effect && effect->IsBadEffect();
    m_Flags |= how;
    m_AffectedAttribute = effect ? effect->GetAffectedAttribute() : 255;
    // Both bits are cleared before one is set, so running this again after the effect changed
    // cannot leave the old mark behind.
    m_Flags &= ~(sfBeneficial | sfHarmful);
    m_Flags |= bad ? sfHarmful : sfBeneficial;
    // The window decides whom GetTargetHostility accepts, bounds included. A bad effect takes
    // hostility 128 to 191 and a good one 0 to 63, so a hostility of 100 fits neither. The AI
    // window is given the same bounds.
    if (bad)
        SetWindows(128, 191, 128, 191);
    else
        SetWindows(0, 63, 0, 63);
}

bool CTargetedEffectSkill::ReadFromFile(CSkillSystem*, const char*, const char*)
{
    ReadEffectKind(sfOnElement);
    // SetDefaults switched sfInstant on; the aimed kind takes it off, while the mass kind leaves
    // it set.
    m_Flags &= ~sfInstant;
    return true;
}

int32_t CTargetedEffectSkill::GetAIBonus(uint8_t strength)
{
    CEffect* effect = GetSkillEffect();
    return effect ? effect->GetAIValue(strength) : 0;
}

CMassEffectSkill::CMassEffectSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CTargetedEffectSkill(system, index, file, section, TCommonOnly{})
{
    m_SkillType = skMassEffectSkill;
    CheckKindRead(CMassEffectSkill::ReadFromFile(system, m_FileName, m_SectionName), false);
}

// Leaves sfInstant as SetDefaults set it, unlike the targeted kind.
bool CMassEffectSkill::ReadFromFile(CSkillSystem*, const char*, const char*)
{
    ReadEffectKind(sfOnMany);
    return true;
}

CStoneStrikeSkill::CStoneStrikeSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CTargetedEffectSkill(system, index, file, section)
{
    m_SkillType = skStoneStrikeSkill;
    CheckKindRead(CStoneStrikeSkill::ReadFromFile(system, m_FileName, m_SectionName), false);
}

// Runs after the whole targeted reading, so the attribute set here replaces the one taken from the
// effect. The hostility windows stay as ReadEffectKind chose them.
bool CStoneStrikeSkill::ReadFromFile(CSkillSystem*, const char*, const char*)
{
    m_Flags |= sfHarmful | sfOnElement;
    m_AffectedAttribute = 2;
    return true;
}

namespace
{
// Record numbers within lmContentSkills, where CSkill::MoveToTarget already uses 1 to 3. The
// arguments follow by position: caster id, skill index, strength, then an element id, or x and y
// for the position record.
constexpr uint32_t c_RecordPerformOnElement = 4;
constexpr uint32_t c_RecordPerformOnPosition = 5;
constexpr uint32_t c_RecordActionOnElement = 7;
constexpr uint32_t c_RecordActionNotVisible = 8;
constexpr uint32_t c_RecordApplyToElement = 14;
}  // namespace

// True means only that the target was a unit; the result of SetEffect is dropped.
bool CTargetedEffectSkill::PutEffect(CUnitElement& caster, CMapLocatedElement& target, uint8_t strength) const
{
    auto* unit = ElementCast<CUnitElement>(&target);
    if (!unit)
    {
        LogRecoverable(lmContent, "Skill %s: %I64X is no unit; its effect is not put on\n", m_SectionName,
                       target.GetUniqueID());
        return false;
    }
    // Held until the return, so the effect is set with the unit locked.
    CElementLock held(*unit);
    (void)unit->SetEffect(&caster, m_Effect, GetDuration(strength), EncodeEffectParameter(GetParameter(strength)));
    return true;
}

bool CTargetedEffectSkill::CanAffect(CUnitElement&, CMapLocatedElement& element)
{
    auto* unit = ElementCast<CUnitElement>(&element);
    if (!unit)
        return false;
    // A unit that already carries this effect in one of its slots is refused, so the effect is not
    // offered twice. Other effects do not matter.
    for (int32_t slot = 0; slot < CUnitElement::UE_MAX_EFFECTS; ++slot)
        if (unit->GetEffectType(slot) == m_Effect)
            return false;
    return true;
}

int32_t CTargetedEffectSkill::CanActivate(CUnitElement& unit, uint8_t, const CVariant& target)
{
    return CheckElementTarget(unit, target, &unit);
}

bool CTargetedEffectSkill::Perform(CUnitElement& caster, uint8_t strength, bool)
{
    // Range 0 at this strength means the caster is its own target, and the command target is not
    // looked at.
    CMapLocatedElement* target = GetRange(strength) != 0 ? GetCommandTargetElement(caster) : &caster;
    // The cast result is tested before target is dereferenced, so the state is read only when
    // there is an element.
    auto* drawable = ElementCast<CDrawableElement>(target);
    // The target can die earlier in the same tick: the order is done without the effect.
    if (drawable && static_cast<int32_t>(target->GetElementState()) > esDead)
    {
        GLogRecord(lmContentSkills, lsDebug, c_RecordPerformOnElement, caster.GetUniqueID().Get64(),
                   static_cast<int32_t>(m_Index), static_cast<int32_t>(strength), target->GetUniqueID().Get64());
        AddProjectileAnimation(caster, *drawable);
        (void)PutEffect(caster, *target, strength);
    }
    // Reached with or without a usable target, so the order does not stay open when the effect is
    // dropped.
    EndSkillOrder(caster);
    return true;
}

bool CTargetedEffectSkill::OnActionOnElement(CUnitElement& caster, CMsg& msg)
{
    TElementAction action;
    if (!BeginActionOnElement(caster, msg, action))
        return false;
    CMapLocatedElement* target = action.m_Visible;
    const TSkillWord word = action.m_Word;
    auto* drawable = ElementCast<CDrawableElement>(target);
    if (!drawable)
    {
        // Without a drawable target the record takes the id from the message, and neither
        // animation nor effect follows. The action still counts as handled.
        GLogRecord(lmContentSkills, lsDebug, c_RecordActionNotVisible, caster.GetUniqueID().Get64(),
                   static_cast<int32_t>(m_Index), static_cast<int32_t>(word.m_Strength), action.m_Target.Get64());
        return true;
    }
    GLogRecord(lmContentSkills, lsDebug, c_RecordActionOnElement, caster.GetUniqueID().Get64(),
               static_cast<int32_t>(m_Index), static_cast<int32_t>(word.m_Strength), action.m_Target.Get64());
    AddProjectileAnimation(caster, *drawable);
    (void)PutEffect(caster, *target, word.m_Strength);
    ClearSkillOrder(caster);
    return true;
}

bool CTargetedEffectSkill::ApplyToElement(CUnitElement& caster, CPlayerElement*, CMapLocatedElement& affected,
                                          uint8_t strength)
{
    // Only units are recorded here; for other elements PutEffect writes its own line and returns
    // false.
    if (ElementCast<CUnitElement>(&affected))
        GLogRecord(lmContentSkills, lsDebug, c_RecordApplyToElement, caster.GetUniqueID().Get64(),
                   static_cast<int32_t>(m_Index), static_cast<int32_t>(strength), affected.GetUniqueID().Get64());
    return PutEffect(caster, affected, strength);
}

int32_t CMassEffectSkill::CanActivate(CUnitElement& unit, uint8_t, const CVariant& target)
{
    // Only a target given as an element or element id is looked up; a bare position ends as
    // srInvalidTarget.
    const bool named = target.GetType() == alvtElement || target.GetType() == alvtElementID;
    CMapLocatedElement* element = named ? target.GetElement() : nullptr;
    return element && IsValidTargetFor(unit, *element) ? srAllowed : srInvalidTarget;
}

// Sends only the projectile and ends the order. The effect itself is put on units one at a time by
// ApplyToElement.
bool CMassEffectSkill::Perform(CUnitElement& caster, uint8_t strength, bool)
{
    const CMapLocation where = GetRange(strength) != 0 ? GetCommandTargetPosition(caster) : caster.GetPosition();
    GLogRecord(lmContentSkills, lsDebug, c_RecordPerformOnPosition, caster.GetUniqueID().Get64(),
               static_cast<int32_t>(m_Index), static_cast<int32_t>(strength), where.x, where.y);
    AddProjectileToPosition(caster, where);
    EndSkillOrder(caster);
    return true;
}

bool CMassEffectSkill::OnActionOnAbsPosition(CUnitElement& caster, CMsg& msg)
{
    return ProjectileToMessagePosition(caster, msg);
}

// Without this override the mass kind would inherit the targeted handler and put its effect on a
// single element.
bool CMassEffectSkill::OnActionOnElement(CUnitElement&, CMsg& msg) { return RefusedByKind("OnActionOnElement", &msg); }

bool CMassEffectSkill::ApplyToElement(CUnitElement& caster, CPlayerElement*, CMapLocatedElement& affected,
                                      uint8_t strength)
{
    // The caster serves as the cue for the graphic at its position, so the other affected elements
    // do not each draw one.
    if (&affected == &caster)
        AddTargetEffectAt(caster.GetPosition());
    return PutEffect(caster, affected, strength);
}

bool CStoneStrikeSkill::Perform(CUnitElement& caster, uint8_t strength, bool flag)
{
    // Ending the order forgets the command target.
    CMapLocatedElement* target = GetCommandTargetElement(caster);
    (void)CTargetedEffectSkill::Perform(caster, strength, flag);
    // The damage needs a command target, while the return value is true either way.
    if (target)
        (void)ApplySkillDamageLocked(caster.GetUniqueID(), *target, GetDamage(strength));
    return true;
}

bool CStoneStrikeSkill::OnActionOnElement(CUnitElement& caster, CMsg& msg)
{
    if (!CTargetedEffectSkill::OnActionOnElement(caster, msg))
        return false;
    // The message is read again because the targeted handler keeps its parsed action in a local
    // variable.
    TSkillWord word;
    CMapLocatedElement* target = nullptr;
    TUniqueID targetId;
    if (ReadSkillActionOnElement(msg, word, target, targetId) && target)
        (void)ApplySkillDamageLocked(caster.GetUniqueID(), *target, GetDamage(word.m_Strength));
    return false;
}

bool CStoneStrikeSkill::ApplyToElement(CUnitElement& caster, CPlayerElement* player, CMapLocatedElement& affected,
                                       uint8_t strength)
{
    // A non-unit stops here, so it takes no damage by this path.
    if (!CTargetedEffectSkill::ApplyToElement(caster, player, affected, strength))
        return false;
    (void)ApplySkillDamageLocked(caster.GetUniqueID(), affected, GetDamage(strength));
    return true;
}
