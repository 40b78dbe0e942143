#pragma once
#include <cstdint>
#include <cstdlib>
#include "bedrock/BedrockExport.h"

class CMapLocatedElement;

inline constexpr int32_t _SIZE_OF_SQUARE_ = 16;
inline constexpr int32_t _MAX_SERALIZE_DISTANCE_ = 64;

// A position: the map element and a cell (x, y). The map is the map element's map-located
// layer (every map is one); it is not owned. A cell's square is (x >> 4, y >> 4), arithmetic
// shifts. Plain value, copied freely between threads.
struct CMapLocation
{
    CMapLocatedElement* Map = nullptr;
    int32_t x = 0;
    int32_t y = 0;

    constexpr CMapLocation() = default;
    constexpr CMapLocation(CMapLocatedElement* map, int32_t cellX, int32_t cellY) : Map(map), x(cellX), y(cellY) {}

    constexpr bool operator==(const CMapLocation& other) const
    {
        return Map == other.Map && x == other.x && y == other.y;
    }
    constexpr bool operator!=(const CMapLocation& other) const { return !(*this == other); }

    // max(|dx|, |dy|); maps are not compared.
    int32_t DistanceLMax(const CMapLocation& other) const
    {
        const int64_t dx = std::llabs(int64_t(x) - other.x);
        const int64_t dy = std::llabs(int64_t(y) - other.y);
        return static_cast<int32_t>(dx > dy ? dx : dy);
    }
    // (this map, x1 - x2, y1 - y2).
    constexpr CMapLocation operator-(const CMapLocation& other) const
    {
        return CMapLocation(Map, x - other.x, y - other.y);
    }
    constexpr CMapLocation Offset(int32_t dx, int32_t dy) const { return CMapLocation(Map, x + dx, y + dy); }

    constexpr int32_t GetSquareX() const { return x >> 4; }
    constexpr int32_t GetSquareY() const { return y >> 4; }
    // Same map and the same square.
    constexpr bool InSameSquare(const CMapLocation& other) const
    {
        return Map == other.Map && InSameSquareNoMapCheck(other);
    }
    constexpr bool InSameSquareNoMapCheck(const CMapLocation& other) const
    {
        return (x >> 4) == (other.x >> 4) && (y >> 4) == (other.y >> 4);
    }
};

inline constexpr CMapLocation NULLPOINT{};

// Direction numbers: 0 (0, +1), 1 (+1, +1), 2 (+1, 0), 3 (+1, -1), 4 (0, -1), 5 (-1, -1),
// 6 (-1, 0), 7 (-1, +1).
inline constexpr int32_t c_DirectionOffsets[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
BEDROCK_API int GetDirection(const CMapLocation& from, const CMapLocation& to);

// Two-byte encoding (x byte, y byte) of a location within 63 cells of a reference: the low
// 6 bits of each coordinate and whether its 64-cell block lies above (bit 6) or below
// (bit 7) the reference's. False, and nothing written, when the location is 64 or more
// cells away (callers refuse such targets).
[[nodiscard]] BEDROCK_API bool EncodeRelativeLocation(const CMapLocation& reference, const CMapLocation& location,
                                                      uint8_t& xByte, uint8_t& yByte);
// The location on the reference's map that the two bytes name.
BEDROCK_API CMapLocation DecodeRelativeLocation(const CMapLocation& reference, uint8_t xByte, uint8_t yByte);
