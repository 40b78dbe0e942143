#pragma once
#include <cstdint>
#include <vector>

#include "platform/window/CursorFile.h"

// The sample data's own writer of the two cursor formats the window layer reads.
// ".cur": one 32-bit picture with its AND mask (pixels of alpha below 128 are marked
// transparent there too) and the hot spot. ".ani": the RIFF "ACON" layout with an "anih"
// header, one ".cur" per frame in a "fram" list, shown `jiffies` sixtieths of a second each.
// Pictures are at most c_MaxCursorSize wide and tall; larger ones give an empty result.
std::vector<uint8_t> BuildCurFile(const TCursorImage& image);
std::vector<uint8_t> BuildAniFile(const std::vector<TCursorImage>& frames, uint32_t jiffies);
