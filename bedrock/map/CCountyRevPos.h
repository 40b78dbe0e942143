#pragma once
#include "bedrock/map/CRevPosHTQueries.h"

// The county spatial hash (member 34): a small hash of county squares beside the main one.
class BEDROCK_API CCountyRevPos : public CRevPosHTQueries
{
public:
    static constexpr uint32_t c_CountySquareSize = 16 * 16;

    CCountyRevPos(uint32_t poolSize, uint32_t logHashSize, uint32_t squareSize);
    ~CCountyRevPos() override;
};
