#pragma once
#include <cstdint>
#include <memory>
#include "rulebook/RulebookExport.h"

class CAvatarPower;
class CContentGlobals;
class CEffect;
class CMsg;
class CSkill;

// The table of skills, effects and avatar powers shared by units, the avatar player and the
// windows, found by the small index that also travels in the skill messages. Built and
// owned by the content globals object at start-up from the four skill files; read from
// every thread afterwards without a lock (only the skills' costs change, atomically).
class RULEBOOK_API CSkillSystem
{
public:
    static constexpr uint32_t c_MaxEntries = 128;
    static constexpr const char* c_EffectsFile = "../DataFiles/Content/Skills/Effects.dat";
    static constexpr const char* c_SkillsFile = "../DataFiles/Content/Skills/Skills.dat";
    static constexpr const char* c_PowersFile = "../DataFiles/Content/Skills/AvatarPowers.dat";
    static constexpr const char* c_ConstantsFile = "../DataFiles/Content/Skills/Constants.dat";

    explicit CSkillSystem(CContentGlobals& owner);
    virtual ~CSkillSystem();
    CSkillSystem(const CSkillSystem&) = delete;
    CSkillSystem& operator=(const CSkillSystem&) = delete;

    // An index equal to the count gives null; beyond it stops.
    CSkill* GetSkill(uint32_t index) const;
    // Indexes at or beyond the count stop.
    CEffect* GetEffect(uint32_t index) const;
    CAvatarPower* GetAvatarPower(uint32_t index) const;
    // Case-blind look-ups over the defined entries; 0 (the placeholder) when none matches.
    uint8_t GetSkillIndexByName(const char* name) const;
    CSkill* GetSkillByName(const char* name) const;
    uint8_t GetEffectIndexByName(const char* name) const;
    uint8_t GetAvatarPowerIndexByName(const char* name) const;
    CAvatarPower* GetAvatarPowerByName(const char* name) const;
    // Message 275: one cost byte per defined skill, as far as the body carries them.
    bool UpdateSkillCosts(CMsg& msg);
    void LogAIInfo() const;
    // Messages 266 to 281; 275 carries 4 x (skills + 32) bytes.
    void RegisterMessages() const;

    // Entries in use, the placeholder included.
    uint32_t GetNumOfSkills() const { return m_DefinedSkills; }
    uint32_t GetNumOfEffects() const { return m_DefinedEffects; }
    uint32_t GetNumOfPowers() const { return m_DefinedAvatarPowers; }
    int32_t GetUpdateInterval() const { return m_UpdateInterval; }
    int32_t GetBaseSkillCostFactor() const { return m_BaseSkillCostFactor; }

private:
    void LoadEffects();
    void LoadSkills();
    void LoadPowers();
    void LoadConstants();
    // Stops when another entry would not fit its table.
    void CheckRoom(uint32_t count, const char* file) const;

    std::unique_ptr<CSkill> m_Skills[c_MaxEntries];
    std::unique_ptr<CEffect> m_Effects[c_MaxEntries];
    std::unique_ptr<CAvatarPower> m_AvatarPowers[c_MaxEntries];
    int32_t m_UpdateInterval = 100000;
    int32_t m_BaseSkillCostFactor = 10;
    uint8_t m_DefinedSkills = 0;
    uint8_t m_DefinedEffects = 0;
    uint8_t m_DefinedAvatarPowers = 0;
    CContentGlobals* m_Owner;  // not owned
};
