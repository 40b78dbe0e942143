/*
 * Keeps one minimal-standard generator per thread, started at 1 until that thread seeds it, and
 * masks its draws to 31 bits.
 */
#include "faceplate/graphics/animation/AnimationRandom.h"

#include <random>

namespace
{
std::minstd_rand& Generator()
{
    thread_local std::minstd_rand s_Generator{1};
    return s_Generator;
}
}  // namespace

uint32_t AnimationRand()
{
    return uint32_t(Generator()()) & c_AnimationRandMax;
}

void SeedAnimationRandom(uint32_t seed)
{
    // minstd refuses 0 as a state.
    Generator().seed(seed ? seed : 1);
}
