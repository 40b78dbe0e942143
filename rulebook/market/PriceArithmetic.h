#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>

// Prices are summed in 64 bits and clamped to 32 before they are stored.
inline int ClampToInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max()));
}

// A float product as an integer, clamped before the conversion (NaN gives 0).
inline int64_t TruncClamped(double value)
{
    if (!(value == value))
        return 0;
    constexpr double c_Limit = 9.0e18;
    return static_cast<int64_t>(std::clamp(value, -c_Limit, c_Limit));
}
