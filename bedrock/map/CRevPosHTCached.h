#pragma once
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "bedrock/map/CRevPosHTQueries.h"

// The spatial hash level whose squares keep cell words (terrain and sight stamps): the main
// level (member 11) and the second zoomed level (member 13). Same ownership as its base.
class BEDROCK_API CRevPosHTCached : public CRevPosHTQueries
{
public:
    // Size of one cached square as start-up passes it to every level.
    static constexpr uint32_t c_CachedSquareSize = sizeof(CRevPosHTCachedSquare);

    using CRevPosHTQueries::CRevPosHTQueries;
    ~CRevPosHTCached() override;

    CRevPosHTSquare* ConstructSquare(void* memory) override;
};
