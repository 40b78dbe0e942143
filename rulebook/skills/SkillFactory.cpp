/*
 * Turns a kind number into a new skill or power object, passing the system, index, file and
 * section on to its constructor. Nothing here keeps the pointer, so the caller takes it over. The
 * two functions differ for a kind without a case: a skill falls back to CDeploySkill, a power
 * gives null.
 */
#include "rulebook/skills/SkillFactory.h"
#include <new>
#include "rulebook/skills/CContentSkills.h"
#include "rulebook/skills/CDamageSkills.h"
#include "rulebook/skills/CEffectSkills.h"
#include "rulebook/skills/CSummoningSkills.h"

CSkill* CreateSkillOfKind(int32_t kind, CSkillSystem* system, uint8_t index, const char* file, const char* section)
{
    // The nothrow form gives null when the object itself cannot be allocated, so callers have to
    // test the result. It does not stop an exception thrown inside a constructor.
    switch (kind)
    {
    case skTargetedEffectSkill: return new (std::nothrow) CTargetedEffectSkill(system, index, file, section);
    case skSummoningSkill: return new (std::nothrow) CSummoningSkill(system, index, file, section);
    case skTargetedDamageSkill: return new (std::nothrow) CTargetedDamageSkill(system, index, file, section);
    case skAreaDamageSkill: return new (std::nothrow) CAreaDamageSkill(system, index, file, section);
    case skMassEffectSkill: return new (std::nothrow) CMassEffectSkill(system, index, file, section);
    case skSummonRandomUnitByType:
        return new (std::nothrow) CSummonRandomUnitByTypeSkill(system, index, file, section);
    case skTargetedVampiricDamageSkill:
        return new (std::nothrow) CTargetedVampiricDamageSkill(system, index, file, section);
    case skFuzzifySkill: return new (std::nothrow) CFuzzifySkill(system, index, file, section);
    case skStoneStrikeSkill: return new (std::nothrow) CStoneStrikeSkill(system, index, file, section);
    case skMineMineralSkill: return new (std::nothrow) CMineMineralSkill(system, index, file, section);
    case skMergeSkill: return new (std::nothrow) CMergeSkill(system, index, file, section);
    // This constructor also receives the kind, because several numbers can end up here and the
    // class alone cannot tell them apart. A new skill class without its own case would be built as
    // a CDeploySkill.
    default: return new (std::nothrow) CDeploySkill(system, index, file, section, kind);
    }
}

CAvatarPower* CreatePowerOfKind(int32_t kind, CSkillSystem* system, uint8_t index, const char* file,
                                const char* section)
{
    switch (kind)
    {
    case skTargetedDamagePower: return new (std::nothrow) CTargetedDamagePower(system, index, file, section);
    case skAreaDamagePower: return new (std::nothrow) CAreaDamagePower(system, index, file, section);
    case skSummonShadowPower: return new (std::nothrow) CSummonShadowPower(system, index, file, section);
    case skSummoningPower: return new (std::nothrow) CSummoningPower(system, index, file, section);
    case skPromotePower: return new (std::nothrow) CPromotePower(system, index, file, section);
    case skResurrectionPower: return new (std::nothrow) CResurrectionPower(system, index, file, section);
    case skDismissalPower: return new (std::nothrow) CDismissalPower(system, index, file, section);
    case skAdvancePower: return new (std::nothrow) CAdvancePower(system, index, file, section);
    // Skill kinds end here too, so null can mean a wrong kind as well as a failed allocation.
    default: return nullptr;
    }
}
