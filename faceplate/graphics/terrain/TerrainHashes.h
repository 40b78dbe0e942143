#pragma once
#include <cstdint>
#include "faceplate/FaceplateExport.h"

// The ground's pseudo-random picks and water shading: pure functions of cell coordinates and
// heights, so a square rebuilds the same wherever and whenever it is built.
namespace Graphics
{
// 0 to 99: which tile variant the cell pair of (a, b) = cell + 1 shows; cells share it in
// 2 x 2 blocks.
FACEPLATE_API int32_t TileVariantPercent(int32_t a, int32_t b);
// The first of variants 0 to 3 whose cumulative percentage is above `percent`, else 0.
FACEPLATE_API int32_t TileVariant(int32_t percent, const int32_t cumulative[4]);
// 0 to 172: the decoration pick of the cell at map coordinates (x, y).
FACEPLATE_API int32_t DecorationPick(int32_t x, int32_t y);

// How deep water at ground height `h` looks, 0 (shore) to 1, under water level `level` with
// the depths `d0` (where it starts) and `d1` (where it is full); `curve` eases it in.
FACEPLATE_API float WaterDepthFraction(float h, float level, float d0, float d1, bool curve);
// The water vertex colour: white with the alpha between `a0` and `a1` by the fraction.
FACEPLATE_API uint32_t WaterColour(float fraction, float a0, float a1);

// The wave emitter index (0 to 7) of a vertex from which of its four neighbours are under
// water (level above the height) and above it (level below); -1 for no wave.
struct TWaveNeighbours
{
    bool m_XPlusUnder, m_XPlusAbove, m_XMinusUnder, m_XMinusAbove;
    bool m_YPlusUnder, m_YPlusAbove, m_YMinusUnder, m_YMinusAbove;
};
FACEPLATE_API int32_t WaveEmitterIndex(const TWaveNeighbours& n);

// Marks the cells of a square that get a wave: `heights` are the 19 x 19 vertices of cells
// -1 to 17 ([x + 1][y + 1]); never two marks side by side in x, in y or diagonally back.
// `out` gets the emitter index per cell ([x][y]), -1 for none.
FACEPLATE_API void PlaceWaves(const float heights[19][19], float level, int32_t out[16][16]);
}  // namespace Graphics
