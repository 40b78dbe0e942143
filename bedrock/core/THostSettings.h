#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"

class CMsg;

// The host's settings record (core object member 29), written by the host and read by the
// libraries; read-only once the engine runs. The default instance applies when the host
// gives none.
struct BEDROCK_API THostSettings
{
    virtual ~THostSettings() = default;
    // An AI transfer message of the server (id 133, any of its three sizes: the body is
    // outside input), from the distributor thread. True when handled; the default record
    // handles none.
    virtual bool HandleAITransferMsg(CMsg& msg) const;

    // Every element counts as visible and moving elements skip their path walk check.
    uint8_t m_SeeAll = 0;
    // Tick offset of timed movements; also step count and look-ahead of AI paths.
    int32_t m_PathSteps = 4;
};
