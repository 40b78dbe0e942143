#pragma once
#include "bedrock/map/CRevPosHTQueries.h"

// The spatial hash level whose squares keep cached sight and terrain data: the main level
// (member 11) and the second zoomed level (member 13). Same ownership as its base.
class BEDROCK_API CRevPosHTCached : public CRevPosHTQueries
{
public:
    // Size of one cached square as start-up passes it to every level.
    static constexpr uint32_t c_CachedSquareSize = 16 * 16 * 4;

    using CRevPosHTQueries::CRevPosHTQueries;
    ~CRevPosHTCached() override;
};
