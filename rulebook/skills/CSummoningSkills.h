#pragma once
#include <vector>
#include "rulebook/skills/CSkill.h"

class CEngineElement;
class CMapLocatedElement;

// The summoning kinds as the loader builds them; the server creates the summoned units.
class RULEBOOK_API CSummoningSkill : public CSkill
{
public:
    CSummoningSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    void SetDefaults() override
    {
        m_UnitType = 40;
        m_UnitSubType = 0;
    }
    bool IsRanged() override { return false; }
    int32_t CanActivate(CUnitElement&, uint8_t, const CVariant&) override { return srAllowed; }
    // Stays where it is: the server places the summoned units.
    bool MoveToTarget(CUnitElement& unit, uint8_t strength, const CVariant& target) override;
    bool Perform(CUnitElement& unit, uint8_t strength, bool flag) override;
    bool OnActionOnAbsPosition(CUnitElement& unit, CMsg& msg) override;
    bool ApplyOnPosition(CUnitElement& unit, const CMapLocation& where, uint8_t strength) override;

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
    // Draws among the prototypes of the strength's rank; the server makes the unit.
    bool Perform(CUnitElement& unit, uint8_t strength, bool flag) override;
    // Every prototype of the unit class by its rank, once.
    void BuildRankLists();

    // Prototypes by rank, built on first use (not owned).
    std::vector<CEngineElement*> m_RankLists[c_Ranks];
    bool m_ListsBuilt = false;
};

class RULEBOOK_API CSummoningPower : public CAvatarPower
{
public:
    CSummoningPower(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    void SetDefaults() override
    {
        m_UnitType = 34;
        m_UnitSubType = 0;
        m_LivingDuration = 100;
    }
    bool IsRanged() override { return false; }
    int32_t CanPerform(CPlayerElement& avatar, uint8_t strength, const CVariant& target) override;
    bool PerformPower(CPlayerElement& avatar, CMsg& msg) override;
    bool OnPowerEffect(CPlayerElement& avatar, CMsg& msg) override;
    // Whether the summoned unit's prototype finds a place near the target position.
    virtual bool IsPlaceFree(const CVariant& target, CPlayerElement& avatar);  // 21
    // The search radius around the target, in cells.
    static constexpr int32_t c_PlaceSearchLimit = 16;

    int32_t m_UnitType = 34;
    int32_t m_UnitSubType = 0;
    int32_t m_LivingDuration = 100;
};

class RULEBOOK_API CSummonShadowPower : public CAvatarPower
{
public:
    CSummonShadowPower(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    void SetDefaults() override
    {
        m_UnitSubType = 0;
        m_LivingDuration = 100;
    }
    int32_t CanPerform(CPlayerElement& avatar, uint8_t strength, const CVariant& target) override;
    bool PerformPower(CPlayerElement& avatar, CMsg& msg) override;
    bool OnPowerEffect(CPlayerElement& avatar, CMsg& msg) override;
    // The race unit prototype of the avatar's own race.
    virtual bool IsPlaceFree(const CVariant& target, CPlayerElement& avatar);  // 21

    int32_t m_UnitSubType = 0;
    int32_t m_LivingDuration = 100;
};
