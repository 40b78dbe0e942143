#pragma once
#include <cstdint>

#include "faceplate/FaceplateExport.h"

// The animation drivers' random source: one generator per thread, so the graphics thread's
// looks never depend on what other threads draw, and tests replay a run by seeding it.
inline constexpr uint32_t c_AnimationRandMax = 0x7fffffff;

// 0 to c_AnimationRandMax.
FACEPLATE_API uint32_t AnimationRand();
FACEPLATE_API void SeedAnimationRandom(uint32_t seed);
