#pragma once
#include <cstdint>
#include "bedrock/map/CMapLocation.h"
#include "rulebook/RulebookExport.h"

// Strength runs 0.._MAX_SKILL_STRENGTH_; a skill's reach stays inside one map square.
inline constexpr int32_t _MAX_SKILL_STRENGTH_ = 15;
inline constexpr int32_t _MAX_EFFECT_TIMER_ = 255;

// The "Skill Type" key of Skills.dat and AvatarPowers.dat.
enum TSkillKind : int32_t
{
    skTargetedEffectSkill = 1,
    skSummoningSkill = 2,
    skLOSSkill = 3,
    skMapManipulationSkill = 4,
    skIllusionSkill = 5,
    skControlSkill = 6,
    skStatusChangeSkill = 7,
    skTargetedDamageSkill = 8,
    skAreaDamageSkill = 9,
    skMassEffectSkill = 10,
    skTargetedDamagePower = 11,
    skAreaDamagePower = 12,
    skSummonShadowPower = 13,
    skSummonRandomUnitByType = 14,
    skTargetedRacialTraitBonusSkill = 15,
    skTargetedVampiricDamageSkill = 16,
    skTargetedParameterizedEffectSkill = 17,
    skFuzzifySkill = 18,
    skStoneStrikeSkill = 19,
    skMineMineralSkill = 20,
    skMergeSkill = 21,
    skDeploySkill = 22,
    skCreateAIMarkerPower = 23,
    skSummoningPower = 24,
    skPromotePower = 25,
    skResurrectionPower = 26,
    skDismissalPower = 27,
    skAdvancePower = 28,
    skUnknown = 29,
};

// The "Type" key of Effects.dat.
enum TEffectKind : int32_t
{
    ekSelfDestructEffect = 1,
    ekLOSIncreaseEffect = 2,
    ekSummonedUnitTimerEffect = 3,
    ekBonusEffect = 4,
    ekRacialTraitBonusEffect = 5,
    ekParameterizedBonusEffect = 6,
    ekEquipmentUpgradeEffect = 7,
    ekWeaponUpgradeEffect = 8,
    ekArmorUpgradeEffect = 9,
    ekShieldUpgradeEffect = 10,
    ekParalyzeEffect = 11,
    ekPromoteEffect = 12,
    ekBecomeHeroEffect = 13,
    ekStormEffect = 14,
    ekRegenerationEffect = 15,
    ekInvulnerabilityEffect = 16,
    ekUnknown = 17,
};

// The "Discipline" key; WHITE_SUN is no discipline a skill may have.
enum TSkillDiscipline : int32_t
{
    sdMaterialism = 0,
    sdPolemics = 1,
    sdIndustrialism = 2,
    sdEnlightment = 3,
    sdPolitics = 4,
    sdEnvironmentalism = 5,
    sdExistentialism = 6,
    WHITE_SUN = 7,
};

// Answers of CanActivate and CanPerform.
enum TSkillResult : int32_t
{
    srAllowed = 0,
    srCannotUseNow = -2,
    srDefaultSkill = -101,
    srInvalidTarget = -102,
    srHostilityOutside = -103,
    srPositionRequired = -104,
    srKindRefuses = -105,
    srPlaceTaken = -106,
    srNotOnWorldMap = -107,
    srTooManyMarkers = -108,
};

// Bits of CSkill::m_Flags.
enum TSkillFlag : uint32_t
{
    sfBeneficial = 1u << 0,
    sfHarmful = 1u << 1,
    sfRestoring = 1u << 2,
    sfOnElement = 1u << 3,
    sfOnPosition = 1u << 4,
    sfOnMany = 1u << 5,
    sfAfterBattle = 1u << 6,
    sfBeforeBattle = 1u << 7,
    sfInstant = 1u << 9,
    sfAutoCast = 1u << 10,
};

// "%d" first; otherwise the name, case folded; no match gives the unknown kind.
RULEBOOK_API int32_t ParseSkillKind(const char* text);
RULEBOOK_API int32_t ParseEffectKind(const char* text);
// Exact case; WHITE_SUN when none matches.
RULEBOOK_API int32_t ParseSkillDiscipline(const char* text);
RULEBOOK_API const char* GetSkillKindName(int32_t kind);

// The effect parameter byte: bit 7 the sign, bits 0-6 the magnitude.
inline uint8_t EncodeEffectParameter(int32_t value)
{
    const uint32_t magnitude = value < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(value))
                                         : static_cast<uint32_t>(value);
    return static_cast<uint8_t>((value < 0 ? 0x80u : 0u) | magnitude);
}
inline int32_t DecodeEffectParameter(uint8_t byte)
{
    return (byte & 0x80) ? -static_cast<int32_t>(byte & 0x7F) : static_cast<int32_t>(byte & 0x7F);
}

// base + trunc(factor x strength) in single precision, as every quantity of the skills.
inline int32_t LinearAtStrength(int32_t base, float factor, int32_t strength)
{
    return base + static_cast<int32_t>(factor * static_cast<float>(strength));
}
