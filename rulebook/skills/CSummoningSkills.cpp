#include "rulebook/skills/CSummoningSkills.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/skills/TSkillKeyReader.h"

CSummoningSkill::CSummoningSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CSkill(system, index, file, section)
{
    m_SkillType = skSummoningSkill;
    CSummoningSkill::SetDefaults();
    CheckKindRead(CSummoningSkill::ReadFromFile(system, m_FileName, m_SectionName), false);
}

bool CSummoningSkill::ReadFromFile(CSkillSystem*, const char* file, const char* section)
{
    const TSkillKeyReader reader(file, section, lmContent);
    const int32_t type = reader.ClassName("Unit Type", false, "Value >= 0", lmContentSkills);
    if (type >= 0)
        m_UnitType = type;
    reader.OptionalInt("Unit SubType", m_UnitSubType);
    reader.RequiredFactors("Duration Factors", m_SummonDurationBase, m_SummonDurationFactor);
    m_DurationAtOne = LinearAtStrength(m_SummonDurationBase, m_SummonDurationFactor, 1);
    m_BaseQuantity = reader.RequiredInt("Base Quantity");
    m_Flags |= sfBeforeBattle;
    return true;
}

CSummonRandomUnitByTypeSkill::CSummonRandomUnitByTypeSkill(CSkillSystem* system, uint8_t index, const char* file,
                                                           const char* section)
    : CSummoningSkill(system, index, file, section)
{
    m_SkillType = skSummonRandomUnitByType;
    CSummonRandomUnitByTypeSkill::SetDefaults();
}

CSummonRandomUnitByTypeSkill::~CSummonRandomUnitByTypeSkill() = default;

CSummoningPower::CSummoningPower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CAvatarPower(system, index, file, section)
{
    m_SkillType = skSummoningPower;
    CSummoningPower::SetDefaults();
    CheckKindRead(CSummoningPower::ReadFromFile(system, m_FileName, m_SectionName), true);
}

bool CSummoningPower::ReadFromFile(CSkillSystem* system, const char* file, const char* section)
{
    if (!CSkill::ReadFromFile(system, file, section))
        return false;
    const TSkillKeyReader reader(file, section, lmContent);
    const int32_t type = reader.ClassName("Summon Type", false, "value >= 0", lmContentSkills);
    if (type < 0)
        reader.Fail("Summon Type", "names no registered class", "value >= 0", lmContentSkills);
    m_UnitType = type;
    if (!IsTypeOf(m_UnitType, cetUnitElement))
        reader.Fail("Summon Type", "is no unit class",
                    "CoreGlobals->GetEngineElementTypeMngr().IsElementOfType(m_UnitType,cetUnit)", lmContentSkills);
    m_UnitSubType = reader.RequiredInt("Unit SubType");
    m_LivingDuration = reader.Int("Summon Duration", 0);
    if (m_LivingDuration <= 0)
        reader.Fail("Summon Duration", "must be at least 1", "m_LivingDuration > 0", lmContent);
    return true;
}

CSummonShadowPower::CSummonShadowPower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CAvatarPower(system, index, file, section)
{
    m_SkillType = skSummonShadowPower;
    CSummonShadowPower::SetDefaults();
    CheckKindRead(CSummonShadowPower::ReadFromFile(system, m_FileName, m_SectionName), true);
}

bool CSummonShadowPower::ReadFromFile(CSkillSystem* system, const char* file, const char* section)
{
    if (!CSkill::ReadFromFile(system, file, section))
        return false;
    const TSkillKeyReader reader(file, section, lmContent);
    reader.OptionalInt("Unit SubType", m_UnitSubType);
    m_LivingDuration = reader.Int("Summon Duration", 0);
    if (m_LivingDuration <= 0)
        reader.Fail("Summon Duration", "must be at least 1", "m_LivingDuration>0", lmContent);
    return true;
}
