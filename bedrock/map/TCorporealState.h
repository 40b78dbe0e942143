#pragma once
#include <cstdint>
#include "bedrock/containers/CChunkBasedList.h"

class CMapLocatedElement;

// Corporeal states: how an element occupies cells; also the index of its list in a square.
enum TCorporealState : uint8_t
{
    _NON_CORPOREAL_ = 0,
    _SMALL_CORPOREAL_ = 1,
    _STATIONARY_CORPOREAL_ = 2,
    _BIG_CORPOREAL_ = 3,
    _FLYING_CORPOREAL_ = 4,
    _2X2_CORPOREAL_ = 5,
};
inline constexpr uint32_t _CORPOREAL_STATES_ = 6;

// The list of a square that holds elements of one corporeal state.
using TSquareElementList = CChunkBasedList<CMapLocatedElement*>;
