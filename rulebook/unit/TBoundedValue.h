#pragma once
#include <cstdint>

// A value held between 0 and its maximum, as a unit keeps its sun power (maximum, then
// current, in two neighbouring short attributes).
struct TBoundedValue
{
    int16_t m_Max = 0;
    int16_t m_Current = 0;

    // Current + amount, taken back to 0 below it and to the maximum above it.
    void Add(int32_t amount)
    {
        const int64_t sum = int64_t(m_Current) + amount;
        if (sum < 0)
            m_Current = 0;
        else if (sum > m_Max)
            m_Current = m_Max;
        else
            m_Current = static_cast<int16_t>(sum);
    }
};
