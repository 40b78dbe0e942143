#include "rulebook/skills/CDamageSkills.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/TContentElementType.h"

namespace
{
constexpr int32_t c_Life = 2;        // fighting short attribute
constexpr int32_t c_Sunpower = 7;    // unit short attribute
}  // namespace

CTargetedDamageSkill::CTargetedDamageSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CSkill(system, index, file, section)
{
    m_SkillType = skTargetedDamageSkill;
    CheckKindRead(CTargetedDamageSkill::ReadFromFile(system, m_FileName, m_SectionName), false);
}

CTargetedDamageSkill::CTargetedDamageSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section,
                                           TCommonOnly)
    : CSkill(system, index, file, section)
{
}

void CTargetedDamageSkill::ReadDamageKind(uint32_t how, int32_t restoringMax)
{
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
    if (GetRadius(_MAX_SKILL_STRENGTH_) > _SIZE_OF_SQUARE_ || GetRadius(0) > _SIZE_OF_SQUARE_ || GetRadius(0) < 0 ||
        GetRadius(_MAX_SKILL_STRENGTH_) < 0)
        LoadFails("Radius Factors", "leaves the map square", "GetRadius(_MAX_SKILL_STRENGTH_) <= _SIZE_OF_SQUARE_",
                  lmContent);
    ReadPowerKind(63);
    return true;
}
