#include "bedrock/map/CCountyRevPos.h"

CCountyRevPos::CCountyRevPos(uint32_t poolSize, uint32_t logHashSize, uint32_t squareSize)
    : CRevPosHTQueries(poolSize, logHashSize, nullptr, 0, squareSize)
{
}

CCountyRevPos::~CCountyRevPos() = default;
