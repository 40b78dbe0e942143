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
    bool CanAffect(CUnitElement& unit, CMapLocatedElement& element) override;                    // 7
    int32_t CanActivate(CUnitElement& unit, uint8_t strength, const CVariant& target) override;  // 9
    bool Perform(CUnitElement& caster, uint8_t strength, bool flag) override;                    // 11
    bool OnActionOnElement(CUnitElement& caster, CMsg& msg) override;                            // 14
    bool ApplyToElement(CUnitElement& caster, CPlayerElement* player, CMapLocatedElement& affected,
                        uint8_t strength) override;  // 16

protected:
    // The skill's effect on `target` under its lock, for `caster`; false (a line) when the
    // target is no unit.
    bool PutEffect(CUnitElement& caster, CMapLocatedElement& target, uint8_t strength) const;
    struct TCommonOnly
    {};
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
    int32_t CanActivate(CUnitElement& unit, uint8_t strength, const CVariant& target) override;  // 9
    bool Perform(CUnitElement& caster, uint8_t strength, bool flag) override;                    // 11
    bool OnActionOnAbsPosition(CUnitElement& caster, CMsg& msg) override;                        // 13
    bool OnActionOnElement(CUnitElement& caster, CMsg& msg) override;                            // 14
    bool ApplyToElement(CUnitElement& caster, CPlayerElement* player, CMapLocatedElement& affected,
                        uint8_t strength) override;  // 16
};

class RULEBOOK_API CStoneStrikeSkill : public CTargetedEffectSkill
{
public:
    CStoneStrikeSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    int32_t GetAIBonus(uint8_t strength) override { return GetDamage(strength); }
    bool Perform(CUnitElement& caster, uint8_t strength, bool flag) override;  // 11
    // The effect as the targeted kind, then the damage; false even when it hit.
    bool OnActionOnElement(CUnitElement& caster, CMsg& msg) override;  // 14
    bool ApplyToElement(CUnitElement& caster, CPlayerElement* player, CMapLocatedElement& affected,
                        uint8_t strength) override;  // 16
};
