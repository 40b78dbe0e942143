#pragma once
#include <cstdint>
#include "rulebook/RulebookExport.h"

// The game rules' only chance: a hash of the current tick, the position and id of the element
// the timer is ticking, and a salt naming the purpose, so the server draws the same numbers.
// Called on the distributor thread while the timer ticks an element (its lock held); outside
// an element's tick they stop with an assertion. A die of 0 faces draws nothing and gives 0.

// 1 to `faces`.
RULEBOOK_API int32_t RollDie(uint32_t faces, uint32_t salt);
// The sum of `count` dice, the k-th drawn with salt k x `step`; 0 for a count of 0 or less.
RULEBOOK_API int32_t RollDice(uint32_t faces, int32_t count, uint32_t step);
