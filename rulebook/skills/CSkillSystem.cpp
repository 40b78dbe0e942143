#include "rulebook/skills/CSkillSystem.h"
#include "bedrock/core/CCoreGlobals.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/ContentRegistrations.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsgRegistry.h"

CSkillSystem::CSkillSystem(CContentGlobals& owner) : m_Owner(owner)
{
    // Index 0 of each table is the placeholder that "none" refers to.
    m_SkillNames.push_back("NullSkill");
    m_EffectNames.push_back("NullEffect");
    m_PowerNames.push_back("NullPower");
    RegisterMessages();
}

CSkillSystem::~CSkillSystem() = default;

void CSkillSystem::LogAIInfo() const
{
    for (uint32_t skill = 0; skill < GetNumOfSkills(); ++skill)
        GLog(lmContent, lsDebug, "Skill %d (%s): no AI information\n", skill, m_SkillNames[skill]);
}

void CSkillSystem::RegisterMessages() const
{
    CComm* comm = CoreGlobals ? CoreGlobals->GetComm() : nullptr;
    if (!comm)
        return;
    const uint16_t costs = static_cast<uint16_t>(4 * (GetNumOfSkills() + 32));
    const TContentTypeRow rows[] = {
        ContentMsg(266, "CActivateSkillOnElementMsg", 13, 1, 1, false, false, 33, 0, 0),
        ContentMsg(267, "CActivateSkillOnAbsPositionMsg", 21, 1, 1, false, false, 33, 0, 0),
        ContentMsg(268, "CActivateSkillOnSelfMsg", 4, 1, 1, false, false, 33, 0, 0),
        ContentMsg(269, "CSkillActionOnElementMsg", 12, 1, 1, false, false, 33, 0, 0),
        ContentMsg(270, "CSkillActionOnAbsPositionMsg", 20, 1, 1, false, false, 33, 0, 0),
        ContentMsg(271, "CSkillActionOnSelfMsg", 4, 1, 1, false, false, 33, 0, 0),
        ContentMsg(272, "CSkillBSEffectMsg", 20, 1, 1, false, false, 33, 0, 2),
        ContentMsg(273, "CSkillEffectMsg", 12, 1, 1, false, false, 33, 0, 0),
        ContentMsg(274, "CSkillEffectOnAbsPosition", 28, 1, 1, false, false, 33, 0, 0),
        ContentMsg(276, "CActivatePowerOnElementMsg", 12, 1, 1, false, false, 30, 0, 0),
        ContentMsg(277, "CActivatePowerOnAbsPosMsg", 20, 1, 1, false, false, 30, 0, 0),
        ContentMsg(278, "CPerformPowerOnElementMsg", 10, 1, 1, false, false, 30, 0, 0),
        ContentMsg(279, "CPerformPowerOnAbsPositionMsg", 26, 1, 1, false, false, 30, 0, 0),
        ContentMsg(280, "CAddEffectMsg", 19, 1, 1, false, false, 33, 1, 0),
        ContentMsg(281, "CPowerEffectMsg", 10, 1, 1, false, false, 30, 1, 0),
        ContentMsg(275, "Update Skill Costs", costs, 1, 2, true, true, 33, 0, 0),
    };
    for (const TContentTypeRow& row : rows)
        RegisterContentMsg(comm->GetRegistry(), row);
}
