#pragma once
#include "rulebook/skills/CSkill.h"

// The damage kinds as the loader builds them: each decides once, from its damage at
// strength 1, whether it restores or harms, and sets its windows and flags from that.
class RULEBOOK_API CTargetedDamageSkill : public CSkill
{
public:
    CTargetedDamageSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    int32_t GetAIBonus(uint8_t strength) override { return GetDamage(strength); }

protected:
    // The common reading only: for the kinds that share this reading step code.
    struct TCommonOnly {};
    CTargetedDamageSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section, TCommonOnly);
    // Windows, flags and affected attribute of a damage skill acting as `how`.
    void ReadDamageKind(uint32_t how, int32_t restoringMax);
};

class RULEBOOK_API CTargetedVampiricDamageSkill : public CTargetedDamageSkill
{
public:
    CTargetedVampiricDamageSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem*, const char*, const char*) override { return true; }
};

class RULEBOOK_API CAreaDamageSkill : public CTargetedDamageSkill
{
public:
    CAreaDamageSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
};

class RULEBOOK_API CTargetedDamagePower : public CAvatarPower
{
public:
    CTargetedDamagePower(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    int32_t GetAIBonus(uint8_t strength) override { return GetDamage(strength); }

protected:
    struct TCommonOnly {};
    CTargetedDamagePower(CSkillSystem* system, uint8_t index, const char* file, const char* section, TCommonOnly);
    void ReadPowerKind(int32_t restoringMax);
};

class RULEBOOK_API CAreaDamagePower : public CTargetedDamagePower
{
public:
    CAreaDamagePower(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
};
