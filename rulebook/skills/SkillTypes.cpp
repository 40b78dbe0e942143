/*
 * Translates the names used for skill kinds, effect kinds and disciplines into numbers, and skill
 * kinds back into names. Kinds count from 1 and may be given as numbers or names, while
 * disciplines count from 0 and must be names.
 */
#include "rulebook/skills/SkillTypes.h"
#include <strings.h>
#include <cstdio>
#include <cstring>

namespace
{
// The order is part of the meaning: a name's position plus 1 is its kind, so "SummoningSkill" at
// index 1 is kind 2. Inserting a name shifts all later ones.
constexpr const char* c_SkillKindNames[] = {
    "TargetedEffectSkill", "SummoningSkill", "LOSSkill", "MapManipulationSkill", "IllusionSkill", "ControlSkill",
    "StatusChangeSkill", "TargetedDamageSkill", "AreaDamageSkill", "MassEffectSkill", "TargetedDamagePower",
    "AreaDamagePower", "SummonShadowPower", "SummonRandomUnitByType", "TargetedRacialTraitBonusSkill",
    "TargetedVampiricDamageSkill", "TargetedParameterizedEffectSkill", "FuzzifySkill", "StoneStrikeSkill",
    "MineMineralSkill", "MergeSkill", "DeploySkill", "CreateAIMarkerPower", "SummoningPower", "PromotePower",
    "ResurrectionPower", "DismissalPower", "AdvancePower"};
constexpr const char* c_EffectKindNames[] = {
    "SelfDestructEffect", "LOSIncreaseEffect", "SummonedUnitTimerEffect", "BonusEffect", "RacialTraitBonusEffect",
    "ParameterizedBonusEffect", "EquipmentUpgradeEffect", "WeaponUpgradeEffect", "ArmorUpgradeEffect",
    "ShieldUpgradeEffect", "ParalyzeEffect", "PromoteEffect", "BecomeHeroEffect", "StormEffect",
    "RegenerationEffect", "InvulnerabilityEffect"};
constexpr const char* c_DisciplineNames[] = {"Materialism", "Polemics", "Industrialism", "Enlightment",
                                             "Politics", "Environmentalism", "Existentialism"};

template <size_t N>
int32_t ParseKind(const char* text, const char* const (&names)[N], int32_t unknown)
{
    if (!text)
        return unknown;
    int value = 0;
    // A leading number wins and is returned without a look at the table, so "12" gives 12.
    if (std::sscanf(text, "%d", &value) == 1)
        return value;
    for (size_t i = 0; i < N; ++i)
        if (strcasecmp(text, names[i]) == 0)
            return static_cast<int32_t>(i + 1);
    return unknown;
}
}  // namespace

int32_t ParseSkillKind(const char* text) { return ParseKind(text, c_SkillKindNames, skUnknown); }
int32_t ParseEffectKind(const char* text) { return ParseKind(text, c_EffectKindNames, ekUnknown); }

int32_t ParseSkillDiscipline(const char* text)
{
    // A null text skips the loop and gives WHITE_SUN. The comparison here is case-sensitive,
    // unlike that for kinds.
    for (int32_t i = 0; text && i < WHITE_SUN; ++i)
        if (std::strcmp(text, c_DisciplineNames[i]) == 0)
            return i;
    return WHITE_SUN;
}

const char* GetSkillKindName(int32_t kind)
{
    // Kind 2 reads index 1; the bounds keep 0 and skUnknown out of the table.
    return kind >= 1 && kind < skUnknown ? c_SkillKindNames[kind - 1] : "unknown";
}
