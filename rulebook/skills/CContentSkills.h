/*
 * Declares the unit skills and avatar powers that are built from a named section of a content
 * file. The unit skills share one path: an activation check, a perform step, a handler for an
 * action message on an element, and a step that applies the result to an affected element. The
 * powers have a shorter path, with a check and two steps fed by a message. Values belonging to a
 * kind sit in public fields, which need to be filled before the checks and steps run.
 */
#pragma once
#include "rulebook/skills/CSkill.h"

// The content kinds as the loader builds them: skills and powers that change the world.
class RULEBOOK_API CFuzzifySkill : public CSkill
{
public:
    CFuzzifySkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    // The answer is an int32_t and not a bool, so find out what zero means before using it as a
    // condition.
    int32_t CanActivate(CUnitElement& unit, uint8_t strength, const CVariant& target) override;
    bool Perform(CUnitElement& unit, uint8_t strength, bool flag) override;
    bool OnActionOnElement(CUnitElement& unit, CMsg& msg) override;
    // Caster and affected are references and must exist for the whole call, while player comes as
    // a pointer and can be null.
    bool ApplyToElement(CUnitElement& caster, CPlayerElement* player, CMapLocatedElement& affected,
                        uint8_t strength) override;
};

class RULEBOOK_API CMineMineralSkill : public CSkill
{
public:
    CMineMineralSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    // The kind has no values of its own to read, so this step cannot fail and all three arguments
    // go unused.
    bool ReadFromFile(CSkillSystem*, const char*, const char*) override { return true; }
    int32_t CanActivate(CUnitElement& unit, uint8_t strength, const CVariant& target) override;
    bool Perform(CUnitElement& unit, uint8_t strength, bool flag) override;
    bool OnActionOnElement(CUnitElement& unit, CMsg& msg) override;
    bool ApplyToElement(CUnitElement& caster, CPlayerElement* player, CMapLocatedElement& affected,
                        uint8_t strength) override;
};

class RULEBOOK_API CMergeSkill : public CSkill
{
public:
    CMergeSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    // Resets the type index only. The two state bounds keep what they hold, so a caller that wants
    // them cleared must do it separately.
    void SetDefaults() override { m_MergeTypeIndex = -1; }
    int32_t CanActivate(CUnitElement& unit, uint8_t strength, const CVariant& target) override;
    bool Perform(CUnitElement& unit, uint8_t strength, bool flag) override;
    bool OnActionOnElement(CUnitElement& unit, CMsg& msg) override;
    bool ApplyToElement(CUnitElement& caster, CPlayerElement* player, CMapLocatedElement& affected,
                        uint8_t strength) override;

    // A crowd of this many units on the cell refuses the merge.
    static constexpr uint32_t c_MergeCrowd = 5;
    // Signed so that -1 can stand apart from every index counted from 0; test for it before using
    // the value as an index.
    int32_t m_MergeTypeIndex = -1;
    // The states a unit taking part in a merge may have (the file's valid states).
    int32_t m_MergeMinState = 0;
    int32_t m_MergeMaxState = 0;
};

// Kind 22, and every Skills.dat kind without a class of its own.
class RULEBOOK_API CDeploySkill : public CSkill
{
public:
    // Takes the kind as an argument because one class serves several kinds, so the class alone
    // cannot tell which one it was built for.
    CDeploySkill(CSkillSystem* system, uint8_t index, const char* file, const char* section, int32_t kind);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    void SetDefaults() override { m_ElementType = m_ElementSubType = -1; }
    int32_t CanActivate(CUnitElement& unit, uint8_t strength, const CVariant& target) override;
    bool Perform(CUnitElement& unit, uint8_t strength, bool flag) override;
    bool OnActionOnElement(CUnitElement& unit, CMsg& msg) override;
    bool ApplyToElement(CUnitElement& caster, CPlayerElement* player, CMapLocatedElement& affected,
                        uint8_t strength) override;
    // Whether the element's deploy prototype may stand at `where`, occupancy aside.
    bool CanDeployAt(CMapLocatedElement& element, const CMapLocation& where) const;

    // A deploy unit's own target prototype.
    static constexpr int32_t c_DeployTypeAttribute = 49;
    static constexpr int32_t c_DeploySubTypeAttribute = 50;
    int32_t m_ElementType = -1;
    int32_t m_ElementSubType = -1;
};

// Alone among the powers declared here it does not override IsRanged, so it gives the base class's
// answer.
class RULEBOOK_API CCreateAIMarkerPower : public CAvatarPower
{
public:
    CCreateAIMarkerPower(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;

    int32_t m_MaxMarkers = 0;
    int32_t m_MarkerLOSRange = 0;
    int32_t CanPerform(CPlayerElement& avatar, uint8_t strength, const CVariant& target) override;
    bool PerformPower(CPlayerElement& avatar, CMsg& msg) override;
    bool OnPowerEffect(CPlayerElement& avatar, CMsg& msg) override;
};

// Has no SetDefaults of its own, so the inherited one applies and does not know the two fields
// below.
class RULEBOOK_API CPromotePower : public CAvatarPower
{
public:
    CPromotePower(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    bool IsRanged() override { return true; }

    // Holds 0 to 255; a wider number stored here keeps only its low byte, so 256 would become 0.
    uint8_t m_RankForPromote = 0;
    int32_t m_ParalyzeTime = 0;
    int32_t CanPerform(CPlayerElement& avatar, uint8_t strength, const CVariant& target) override;
    bool PerformPower(CPlayerElement& avatar, CMsg& msg) override;
    bool OnPowerEffect(CPlayerElement& avatar, CMsg& msg) override;
};

class RULEBOOK_API CResurrectionPower : public CAvatarPower
{
public:
    CResurrectionPower(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    // Sets both low and high pairs to 0..0, where a restoring damage skill opens 0..127 and 0..31.
    // The paralyze time is not touched.
    void SetDefaults() override { SetWindows(0, 0, 0, 0); }
    bool IsRanged() override { return true; }

    int32_t m_ParalyzeTime = 0;
    int32_t CanPerform(CPlayerElement& avatar, uint8_t strength, const CVariant& target) override;
    bool PerformPower(CPlayerElement& avatar, CMsg& msg) override;
    bool OnPowerEffect(CPlayerElement& avatar, CMsg& msg) override;
};

class RULEBOOK_API CDismissalPower : public CAvatarPower
{
public:
    CDismissalPower(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    void SetDefaults() override;
    bool IsRanged() override { return true; }

    int32_t m_KarmaCostBase = 0;
    float m_KarmaCostFactor = 0.0f;
    int32_t m_FluxRewardBase = 0;
    float m_FluxRewardFactor = 0.0f;
    bool m_DismissWithKill = true;
    int32_t CanPerform(CPlayerElement& avatar, uint8_t strength, const CVariant& target) override;
    bool PerformPower(CPlayerElement& avatar, CMsg& msg) override;
    bool OnPowerEffect(CPlayerElement& avatar, CMsg& msg) override;
};

class RULEBOOK_API CAdvancePower : public CAvatarPower
{
public:
    CAdvancePower(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    // Nothing is read here: the power adds no fields and works from inherited state alone.
    bool ReadFromFile(CSkillSystem*, const char*, const char*) override { return true; }
    void SetDefaults() override { SetWindows(0, 0, 0, 0); }
    bool IsRanged() override { return true; }
    int32_t CanPerform(CPlayerElement& avatar, uint8_t strength, const CVariant& target) override;
    bool PerformPower(CPlayerElement& avatar, CMsg& msg) override;
    bool OnPowerEffect(CPlayerElement& avatar, CMsg& msg) override;
};
