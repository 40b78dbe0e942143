/*
 * Turns cell coordinates into repeatable picks, and ground heights into water shading and wave
 * places. The picks multiply in unsigned 32-bit arithmetic, where overflow wraps, then reduce the
 * magnitude modulo 173. PlaceWaves compares heights with the water level and hands a submerged
 * cell's neighbours to WaveEmitterIndex. No state is kept between calls.
 */
#include "faceplate/graphics/terrain/TerrainHashes.h"
#include <cmath>

namespace Graphics
{
namespace
{
// |c| of a product taken modulo 2^32: the magnitude of the 32-bit value, also for INT_MIN.
int64_t Magnitude(uint32_t c)
{
    const int64_t v = int32_t(c);
    return v < 0 ? -v : v;
}
}  // namespace

int32_t TileVariantPercent(int32_t a, int32_t b)
{
    // Halving gives cells 2 and 3 the same value, hence the shared blocks. For (2, 2) c is
    // 87771001, shifted 85713, modulo 173 it is 78, so 45 percent.
    const uint32_t A = uint32_t(a / 2);
    const uint32_t B = uint32_t(b / 2);
    const uint32_t c = B * 43632289u + A * (B * 36484321u + 7654391u);
    return int32_t(((Magnitude(c) >> 10) % 173) * 100 / 173);
}

int32_t TileVariant(int32_t percent, const int32_t cumulative[4])
{
    for (int32_t v = 0; v < 4; ++v)
        if (cumulative[v] > percent)
            return v;
    return 0;
}

int32_t DecorationPick(int32_t x, int32_t y)
{
    const uint32_t ux = uint32_t(x);
    const uint32_t uy = uint32_t(y);
    const uint32_t c = uy * 7417u + ux * uy * 9491u + ux * 4751u;
    // (1, 1) gives c = 21659, shifted 338, so pick 165.
    return int32_t((Magnitude(c) >> 6) % 173);
}

// With level 0, d0 -1 and d1 -5, height -3 gives 0.5, which the curve lifts to 0.875.
float WaterDepthFraction(float h, float level, float d0, float d1, bool curve)
{
    float f;
    if (h > level + d0)
        f = 0.f;
    else if (h < level + d1)
        f = 1.f;
    else if (d0 == d1)
        f = 1.f;  // one depth for both: full at and below it
    else
        f = (level + d0 - h) / (d0 - d1);
    if (curve)
    {
        const float rest = 1.f - f;
        f = 1.f - rest * rest * rest;
    }
    return f;
}

uint32_t WaterColour(float fraction, float a0, float a1)
{
    // Truncated, not rounded: fraction 0.5 between alphas 0 and 1 gives 127.
    const int32_t alpha = int32_t((a0 + fraction * (a1 - a0)) * 255.f);
    return (uint32_t(alpha & 0xFF) << 24) | 0x00FFFFFFu;
}

int32_t WaveEmitterIndex(const TWaveNeighbours& n)
{
    // By the y neighbours: (under below, above beyond), (under beyond, above below), else.
    const auto byY = [&](int32_t yMinusUnder, int32_t yPlusUnder, int32_t neither) {
        if (n.m_YMinusUnder && n.m_YPlusAbove)
            return yMinusUnder;
        if (n.m_YPlusUnder && n.m_YMinusAbove)
            return yPlusUnder;
        return neither;
    };
    // The x pair is tested first and y only refines it; a height equal to the level counts as
    // neither under nor above.
    if (n.m_XPlusUnder && n.m_XMinusAbove)
        return byY(4, 6, 5);
    if (n.m_XMinusUnder && n.m_XPlusAbove)
        return byY(2, 0, 1);
    return byY(7, 3, -1);
}

void PlaceWaves(const float heights[19][19], float level, int32_t out[16][16])
{
    const auto under = [&](int32_t x, int32_t y) { return level > heights[x + 1][y + 1]; };
    const auto above = [&](int32_t x, int32_t y) { return level < heights[x + 1][y + 1]; };
    for (int32_t x = 0; x < 16; ++x)
        for (int32_t y = 0; y < 16; ++y)
            out[x][y] = -1;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            // The loop order has already decided these three cells; a submerged one that got -1
            // blocks nothing.
            if ((x > 0 && out[x - 1][y] >= 0) || (y > 0 && out[x][y - 1] >= 0) ||
                (x > 0 && y > 0 && out[x - 1][y - 1] >= 0))
                continue;
            if (!under(x, y))
                continue;
            const TWaveNeighbours n{under(x + 1, y), above(x + 1, y), under(x - 1, y), above(x - 1, y),
                                    under(x, y + 1), above(x, y + 1), under(x, y - 1), above(x, y - 1)};
            out[x][y] = WaveEmitterIndex(n);
        }
}
}  // namespace Graphics
