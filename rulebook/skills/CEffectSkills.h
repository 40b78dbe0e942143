#pragma once
#include "rulebook/skills/CSkill.h"

class CEffect;

// The effect kinds as the loader builds them: their flags, windows and affected attribute
// follow the skill's effect, which is why effects are loaded before skills.
class RULEBOOK_API CTargetedEffectSkill : public CSkill
{
public:
    CTargetedEffectSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    int32_t GetAIBonus(uint8_t strength) override;

protected:
    struct TCommonOnly {};
    CTargetedEffectSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section, TCommonOnly);
    // The skill's effect (the placeholder effect without an "Effect" key); null without a
    // skill system.
    CEffect* GetSkillEffect() const;
    // The duration check, the windows and the good/bad bits; `how` is the flag it adds.
    void ReadEffectKind(uint32_t how);
};

class RULEBOOK_API CMassEffectSkill : public CTargetedEffectSkill
{
public:
    CMassEffectSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
};

class RULEBOOK_API CStoneStrikeSkill : public CTargetedEffectSkill
{
public:
    CStoneStrikeSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    int32_t GetAIBonus(uint8_t strength) override { return GetDamage(strength); }
};
