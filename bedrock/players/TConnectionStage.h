#pragma once
#include <cstdint>

// Connection stages of a player element; the World root makes the transitions. Other values
// are not used by the client.
enum TConnectionStage : uint8_t
{
    ecsNone = 0,
    ecsNetwork = 3,
    ecsBeforeCore = 4,
    ecsCore = 5,
    ecsPlaying = 6,
};
