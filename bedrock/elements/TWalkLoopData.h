#pragma once
#include <cstdint>
#include "bedrock/map/CMapLocation.h"

class CMapLocatedElement;

// The walk state of a moving element: where it walks, whom it chases and how the last step
// went. A plain value inside the element, read and written under the element's lock; the
// walk's test runs work on copies.
struct TWalkLoopData
{
    CMapLocation m_Destination = NULLPOINT;
    CMapLocatedElement* m_DestElement = nullptr;  // not owned; m_Destination follows it
    uint8_t m_DestRange = 0;                      // 0: exactly on the destination; 6 bits travel
    int8_t m_ParallelOffsetX = 0;                 // kept from the leader in formation
    int8_t m_ParallelOffsetY = 0;
    int8_t m_LastStepX = 0;  // -1, 0 or 1
    int8_t m_LastStepY = 0;
    int8_t ClockWise = 1;  // detour row, 0 to 5

    bool HasDestination() const { return m_DestElement != nullptr || m_Destination != NULLPOINT; }
};
