#pragma once
#include "rulebook/skills/CSkill.h"

class CFightingElement;

// The damage kinds as the loader builds them: each decides once, from its damage at
// strength 1, whether it restores or harms, and sets its windows and flags from that.
class RULEBOOK_API CTargetedDamageSkill : public CSkill
{
public:
    CTargetedDamageSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    int32_t GetAIBonus(uint8_t strength) override { return GetDamage(strength); }
    int32_t CanActivate(CUnitElement& unit, uint8_t strength, const CVariant& target) override;  // 9
    bool Perform(CUnitElement& caster, uint8_t strength, bool flag) override;                    // 11
    bool OnActionOnElement(CUnitElement& caster, CMsg& msg) override;                            // 14
    bool ApplyToElement(CUnitElement& caster, CPlayerElement* player, CMapLocatedElement& affected,
                        uint8_t strength) override;  // 16

protected:
    // What Perform aims at (the command target element for a ranged use, else the caster),
    // with its record and projectile; null (a line) when there is none to hit.
    CFightingElement* BeginPerform(CUnitElement& caster, uint8_t strength) const;
    // The common reading only: for the kinds that share this reading step code.
    struct TCommonOnly
    {};
    CTargetedDamageSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section, TCommonOnly);
    // Windows, flags and affected attribute of a damage skill acting as `how`.
    void ReadDamageKind(uint32_t how, int32_t restoringMax);
};

class RULEBOOK_API CTargetedVampiricDamageSkill : public CTargetedDamageSkill
{
public:
    CTargetedVampiricDamageSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem*, const char*, const char*) override { return true; }
    bool Perform(CUnitElement& caster, uint8_t strength, bool flag) override;  // 11
    bool OnActionOnElement(CUnitElement& caster, CMsg& msg) override;          // 14

    // The target's and the caster's shares of one use at `strength`.
    void GetShares(uint8_t strength, int32_t& target, int32_t& caster) const;
};

class RULEBOOK_API CAreaDamageSkill : public CTargetedDamageSkill
{
public:
    CAreaDamageSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    int32_t CanActivate(CUnitElement&, uint8_t, const CVariant&) override { return srAllowed; }        // 9
    bool Perform(CUnitElement& caster, uint8_t strength, bool flag) override;                          // 11
    bool OnActionOnAbsPosition(CUnitElement& caster, CMsg& msg) override;                              // 13
    bool OnActionOnElement(CUnitElement& caster, CMsg& msg) override;                                  // 14
    bool ApplyOnPosition(CUnitElement& caster, const CMapLocation& where, uint8_t strength) override;  // 15
    bool ApplyToElement(CUnitElement& caster, CPlayerElement* player, CMapLocatedElement& affected,
                        uint8_t strength) override;  // 16
};

class RULEBOOK_API CTargetedDamagePower : public CAvatarPower
{
public:
    CTargetedDamagePower(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    int32_t GetAIBonus(uint8_t strength) override { return GetDamage(strength); }
    int32_t CanPerform(CPlayerElement& avatar, uint8_t strength, const CVariant& target) override;  // 17
    bool PerformPower(CPlayerElement& avatar, CMsg& msg) override;                                  // 18
    bool OnPowerEffect(CPlayerElement& avatar, CMsg& msg) override;                                 // 19

protected:
    struct TCommonOnly
    {};
    CTargetedDamagePower(CSkillSystem* system, uint8_t index, const char* file, const char* section, TCommonOnly);
    void ReadPowerKind(int32_t restoringMax);
};

class RULEBOOK_API CAreaDamagePower : public CTargetedDamagePower
{
public:
    CAreaDamagePower(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    bool ReadFromFile(CSkillSystem* system, const char* file, const char* section) override;
    int32_t CanPerform(CPlayerElement&, uint8_t, const CVariant&) override { return srAllowed; }  // 17
    bool PerformPower(CPlayerElement& avatar, CMsg& msg) override;                                // 18
    bool OnPowerEffect(CPlayerElement& avatar, CMsg& msg) override;                               // 19
};
