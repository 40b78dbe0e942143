#include "rulebook/skills/CEffectSkills.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/skills/CEffect.h"
#include "rulebook/skills/CSkillSystem.h"

CTargetedEffectSkill::CTargetedEffectSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CSkill(system, index, file, section)
{
    m_SkillType = skTargetedEffectSkill;
    CheckKindRead(CTargetedEffectSkill::ReadFromFile(system, m_FileName, m_SectionName), false);
}

CTargetedEffectSkill::CTargetedEffectSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section,
                                           TCommonOnly)
    : CSkill(system, index, file, section)
{
}

CEffect* CTargetedEffectSkill::GetSkillEffect() const
{
    return m_SkillSystem && m_Effect < m_SkillSystem->GetNumOfEffects() ? m_SkillSystem->GetEffect(m_Effect) : nullptr;
}

void CTargetedEffectSkill::ReadEffectKind(uint32_t how)
{
    // A unit's effect timer is one byte; both ends bound every strength.
    const int32_t low = GetDuration(0);
    const int32_t high = GetDuration(_MAX_SKILL_STRENGTH_);
    if (high > _MAX_EFFECT_TIMER_ || low > _MAX_EFFECT_TIMER_ || low < 0 || high < 0)
        LoadFails("Duration Factors", "leaves the effect timer (0 to 255 at strengths 0 and 15)",
                  "GetDuration(_MAX_SKILL_STRENGTH_) <= _MAX_EFFECT_TIMER_", lmContent);
    CEffect* effect = GetSkillEffect();
    const bool bad = effect && effect->IsBadEffect();
    m_Flags |= how;
    m_AffectedAttribute = effect ? effect->GetAffectedAttribute() : 255;
    m_Flags &= ~(sfBeneficial | sfHarmful);
    m_Flags |= bad ? sfHarmful : sfBeneficial;
    if (bad)
        SetWindows(128, 191, 128, 191);
    else
        SetWindows(0, 63, 0, 63);
}

bool CTargetedEffectSkill::ReadFromFile(CSkillSystem*, const char*, const char*)
{
    ReadEffectKind(sfOnElement);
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

bool CStoneStrikeSkill::ReadFromFile(CSkillSystem*, const char*, const char*)
{
    m_Flags |= sfHarmful | sfOnElement;
    m_AffectedAttribute = 2;
    return true;
}
