#pragma once
#include <array>
#include <cstdint>

// The terrain word of a cell: byte 0 height (unsigned), byte 1 terrain type, bytes 2 and 3
// further data of the content maps (the cached squares keep a sight stamp in byte 2).
using TTerrain = uint32_t;

inline constexpr uint8_t TerrainHeight(TTerrain terrain) { return static_cast<uint8_t>(terrain & 0xFF); }
inline constexpr uint8_t TerrainType(TTerrain terrain) { return static_cast<uint8_t>((terrain >> 8) & 0xFF); }
inline constexpr TTerrain MakeTerrain(uint8_t height, uint8_t type) { return TTerrain(height) | (TTerrain(type) << 8); }

inline constexpr int32_t _MAX_TERRAIN_TYPE_FAMILY_ = 16;
inline constexpr int32_t c_NumOfTerrainTypes = 256;
// Types a table file defines itself; the other three blocks of 64 are derived from them.
inline constexpr int32_t c_NumOfOwnTerrainTypes = 64;
// Any step cost of this value or more is impassable.
inline constexpr uint16_t c_ImpassableCost = 0x4000;
// The first type of a class that no terrain type has.
inline constexpr int32_t c_NoTerrainType = 256;
// Move types with this bit fly: every step costs the fly cost.
inline constexpr uint16_t c_FlyingMoveType = 0x8000;

// One row of a movement cost table, indexed by terrain type.
struct TMovementCostEntry
{
    uint16_t m_Cost = c_ImpassableCost;
    uint16_t m_AlternativeCost = c_ImpassableCost;
    uint16_t m_AlternativeCostMask = 0;     // move-type bits that pay the alternative cost
    uint16_t m_EntryForbiddingMask = 0;     // move-type bits that may not enter from another type
    int32_t m_TerrainEquivalenceClass = 0;  // 0 .. 15
};

// One class of the equivalence table: the class itself, and the lowest terrain type listed
// with it (c_NoTerrainType when none is).
struct TTerrainEquivalenceEntry
{
    int32_t TerrainEquivalenceClass = _MAX_TERRAIN_TYPE_FAMILY_ - 1;
    int32_t FirstTerrainType = c_NoTerrainType;
};

using TMovementCostTable = std::array<TMovementCostEntry, c_NumOfTerrainTypes>;
using TTerrainEquivalenceTable = std::array<TTerrainEquivalenceEntry, _MAX_TERRAIN_TYPE_FAMILY_>;
