#pragma once
#include <cstdint>

class CAvatarPower;
class CSkill;
class CSkillSystem;

// The object a Skills.dat section of `kind` builds (every kind builds one).
CSkill* CreateSkillOfKind(int32_t kind, CSkillSystem* system, uint8_t index, const char* file, const char* section);
// The object an AvatarPowers.dat section of `kind` builds; null for a kind without a power.
CAvatarPower* CreatePowerOfKind(int32_t kind, CSkillSystem* system, uint8_t index, const char* file,
                                const char* section);
