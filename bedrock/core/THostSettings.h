#pragma once
#include <cstdint>

// The host's settings record (core object member 29), written by the host and read by the
// libraries; read-only once the engine runs. The default instance applies when the host
// gives none.
struct THostSettings
{
    // Every element counts as visible and moving elements skip their path walk check.
    uint8_t m_SeeAll = 0;
    // Tick offset of timed movements; also step count and look-ahead of AI paths.
    int32_t m_PathSteps = 4;
};
