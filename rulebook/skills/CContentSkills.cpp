#include "rulebook/skills/CContentSkills.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/skills/TSkillKeyReader.h"

CFuzzifySkill::CFuzzifySkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CSkill(system, index, file, section)
{
    m_SkillType = skFuzzifySkill;
    CheckKindRead(CFuzzifySkill::ReadFromFile(system, m_FileName, m_SectionName), false);
}

bool CFuzzifySkill::ReadFromFile(CSkillSystem*, const char*, const char*)
{
    m_Flags = 0;
    m_AffectedAttribute = 0;
    return true;
}

CMineMineralSkill::CMineMineralSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CSkill(system, index, file, section)
{
    m_SkillType = skMineMineralSkill;
}

CMergeSkill::CMergeSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CSkill(system, index, file, section)
{
    m_SkillType = skMergeSkill;
    CMergeSkill::SetDefaults();
    CheckKindRead(CMergeSkill::ReadFromFile(system, m_FileName, m_SectionName), false);
}

bool CMergeSkill::ReadFromFile(CSkillSystem*, const char* file, const char* section)
{
    const TSkillKeyReader reader(file, section, lmContentSkills);
    m_MergeTypeIndex = reader.Int("MergeType", -1);
    if (m_MergeTypeIndex == -1)
        reader.Fail("MergeType", "is missing", "m_MergeTypeIndex!=-1", lmContentSkills);
    m_MergeMinState = m_MinValidState;
    m_MergeMaxState = m_MaxValidState;
    m_MinValidState = 9;
    m_MaxValidState = 255;
    return true;
}

CDeploySkill::CDeploySkill(CSkillSystem* system, uint8_t index, const char* file, const char* section, int32_t kind)
    : CSkill(system, index, file, section)
{
    m_SkillType = kind;
    CDeploySkill::SetDefaults();
    CheckKindRead(CDeploySkill::ReadFromFile(system, m_FileName, m_SectionName), false);
}

bool CDeploySkill::ReadFromFile(CSkillSystem*, const char* file, const char* section)
{
    const TSkillKeyReader reader(file, section, lmContent);
    const int32_t type = reader.ClassName("Unit Type", false, "Value >= 0", lmContentSkills);
    if (type >= 0)
        m_ElementType = type;
    reader.OptionalInt("Unit SubType", m_ElementSubType);
    if (m_ElementType == -1 || m_ElementSubType == -1)
        reader.Fail("Unit Type", "and \"Unit SubType\" must both be given",
                    "(m_ElementType != -1) && (m_ElementSubType != -1)", lmContentSkills);
    return true;
}

CCreateAIMarkerPower::CCreateAIMarkerPower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CAvatarPower(system, index, file, section)
{
    m_SkillType = skCreateAIMarkerPower;
    CheckKindRead(CCreateAIMarkerPower::ReadFromFile(system, m_FileName, m_SectionName), true);
}

bool CCreateAIMarkerPower::ReadFromFile(CSkillSystem*, const char* file, const char* section)
{
    const TSkillKeyReader reader(file, section, lmContent);
    m_MaxMarkers = reader.RequiredInt("Max Number Of Markers");
    m_MarkerLOSRange = reader.RequiredInt("Marker LOS Range");
    return true;
}

CPromotePower::CPromotePower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CAvatarPower(system, index, file, section)
{
    m_SkillType = skPromotePower;
    CheckKindRead(CPromotePower::ReadFromFile(system, m_FileName, m_SectionName), true);
}

bool CPromotePower::ReadFromFile(CSkillSystem*, const char* file, const char* section)
{
    const TSkillKeyReader reader(file, section, lmContent);
    m_RankForPromote = static_cast<uint8_t>(reader.RequiredInt("Rank For Promote"));
    m_ParalyzeTime = reader.RequiredInt("Paralyze Time");
    return true;
}

CResurrectionPower::CResurrectionPower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CAvatarPower(system, index, file, section)
{
    m_SkillType = skResurrectionPower;
    CResurrectionPower::SetDefaults();
    CheckKindRead(CResurrectionPower::ReadFromFile(system, m_FileName, m_SectionName), true);
}

bool CResurrectionPower::ReadFromFile(CSkillSystem*, const char* file, const char* section)
{
    m_ParalyzeTime = TSkillKeyReader(file, section, lmContent).RequiredInt("Paralyze Time");
    return true;
}

CDismissalPower::CDismissalPower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CAvatarPower(system, index, file, section)
{
    m_SkillType = skDismissalPower;
    CDismissalPower::SetDefaults();
    CheckKindRead(CDismissalPower::ReadFromFile(system, m_FileName, m_SectionName), true);
}

void CDismissalPower::SetDefaults()
{
    SetWindows(0, 0, 0, 0);
    m_KarmaCostBase = m_FluxRewardBase = 0;
    m_KarmaCostFactor = m_FluxRewardFactor = 0.0f;
    m_DismissWithKill = true;
}

bool CDismissalPower::ReadFromFile(CSkillSystem*, const char* file, const char* section)
{
    const TSkillKeyReader reader(file, section, lmContent);
    reader.OptionalFactors("Karma Cost", "0, 0.0", m_KarmaCostBase, m_KarmaCostFactor);
    reader.OptionalFactors("Flux Reward", "0, 0.0", m_FluxRewardBase, m_FluxRewardFactor);
    m_DismissWithKill = reader.Int("DismissWithKill", 1) != 0;
    return true;
}

CAdvancePower::CAdvancePower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CAvatarPower(system, index, file, section)
{
    m_SkillType = skAdvancePower;
    CAdvancePower::SetDefaults();
}
