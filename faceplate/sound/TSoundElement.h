#pragma once
#include <cstdint>
#include "bedrock/identity/TUniqueID.h"

// What the players read of the element a sound belongs to, taken once when the request is
// handled; the players keep only the id (an element may be gone by the next request).
struct TSoundElement
{
    TUniqueID m_ID;
    uint8_t m_Type = 0;
    uint8_t m_SubType = 0;
    bool m_IsRaceUnit = false;  // a race unit or a class derived from it
    uint8_t m_Weapon = 0;       // a race unit's weapon byte
};

// The element `id` names, read under the timer's tick lock (the caller must not hold the
// interface lock); false when no element has that id.
bool ResolveSoundElement(const TUniqueID& id, TSoundElement& out);
