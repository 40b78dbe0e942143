#pragma once
#include <vector>
#include "rulebook/skills/CSkill.h"

class CEngineElement;

// The summoning kinds as the loader builds them; the server creates the summoned units.
class RULEBOOK_API CSummoningSkill : public CSkill
{
public:
    CSummoningSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    void SetDefaults() override { m_UnitType = 40; m_UnitSubType = 0; }
    bool IsRanged() override { return false; }

    int32_t m_BaseQuantity = 0;
    int32_t m_SummonDurationBase = 0;
    float m_SummonDurationFactor = 0.0f;
    int32_t m_DurationAtOne = 0;
    int32_t m_UnitType = 40;
    int32_t m_UnitSubType = 0;
};

class RULEBOOK_API CSummonRandomUnitByTypeSkill : public CSummoningSkill
{
public:
    static constexpr uint32_t c_Ranks = 63;

    CSummonRandomUnitByTypeSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    ~CSummonRandomUnitByTypeSkill() override;
    bool ReadFromFile(CSkillSystem*, const char*, const char*) override { return true; }
    void SetDefaults() override { m_ListsBuilt = false; }

    // Prototypes by rank, built on first use (not owned).
    std::vector<CEngineElement*> m_RankLists[c_Ranks];
    bool m_ListsBuilt = false;
};

class RULEBOOK_API CSummoningPower : public CAvatarPower
{
public:
    CSummoningPower(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    void SetDefaults() override { m_UnitType = 34; m_UnitSubType = 0; m_LivingDuration = 100; }
    bool IsRanged() override { return false; }

    int32_t m_UnitType = 34;
    int32_t m_UnitSubType = 0;
    int32_t m_LivingDuration = 100;
};

class RULEBOOK_API CSummonShadowPower : public CAvatarPower
{
public:
    CSummonShadowPower(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    void SetDefaults() override { m_UnitSubType = 0; m_LivingDuration = 100; }

    int32_t m_UnitSubType = 0;
    int32_t m_LivingDuration = 100;
};
