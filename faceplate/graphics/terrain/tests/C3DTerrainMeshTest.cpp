#include <gtest/gtest.h>
#include <cmath>
#include "faceplate/graphics/terrain/TerrainHashes.h"

using namespace Graphics;

namespace
{
TEST(C3DTerrainMeshTest, TileVariantPercentsWorkedByHand)
{
    struct TCase
    {
        int32_t a, b, percent;
    };
    // (2, 1): c = 7654391, >> 10 = 7474, mod 173 = 35, x 100 / 173 = 20. The large ones wrap.
    const TCase cases[] = {{1, 1, 0},     {2, 1, 20},      {3, 1, 20},         {4, 1, 41},
                           {17, 33, 41},  {1000, 2000, 73}, {-5, 7, 21},       {100000, 100000, 93}};
    for (const TCase& c : cases)
        EXPECT_EQ(TileVariantPercent(c.a, c.b), c.percent) << c.a << "," << c.b;
    // Cells 1 and 2 of a row (a = 2, 3) share one variant; cells 2 and 3 (a = 3, 4) need not.
    EXPECT_EQ(TileVariantPercent(2, 9), TileVariantPercent(3, 9));
    EXPECT_NE(TileVariantPercent(3, 1), TileVariantPercent(4, 1));

    const int32_t cumulative[4] = {25, 50, 75, 100};
    EXPECT_EQ(TileVariant(0, cumulative), 0);
    EXPECT_EQ(TileVariant(25, cumulative), 1);
    EXPECT_EQ(TileVariant(99, cumulative), 3);
    const int32_t none[4] = {0, 0, 0, 0};
    EXPECT_EQ(TileVariant(50, none), 0);
}

TEST(C3DTerrainMeshTest, DecorationPicksWorkedByHand)
{
    struct TCase
    {
        int32_t x, y, k;
    };
    // (20, 30): 6012130 >> 6 = 93939 = 543 x 173. The large ones wrap in 32 bits.
    const TCase cases[] = {{1, 1, 165}, {20, 30, 0}, {-7, 9, 169}, {50000, 60000, 61}, {4096, 4096, 145}};
    for (const TCase& c : cases)
        EXPECT_EQ(DecorationPick(c.x, c.y), c.k) << c.x << "," << c.y;
}

TEST(C3DTerrainMeshTest, WaterDepthFraction)
{
    struct TCase
    {
        float h, d0, d1;
        bool curve;
        float f;
    };
    // Level 2: shore at 2 + d0, full at 2 + d1.
    const TCase cases[] = {
        {5.f, 1.f, -1.f, false, 0.f},   {-5.f, 1.f, -1.f, false, 1.f}, {2.f, 1.f, -1.f, false, 0.5f},
        {2.f, 1.f, -1.f, true, 0.875f}, {3.f, 1.f, -1.f, false, 0.f},  {1.f, 1.f, -1.f, false, 1.f},
        // Equal depths: full at and below the one depth, none above; no division by zero.
        {2.5f, 0.5f, 0.5f, false, 1.f}, {2.6f, 0.5f, 0.5f, false, 0.f}, {1.f, 0.5f, 0.5f, true, 1.f},
    };
    for (const TCase& c : cases)
    {
        const float f = WaterDepthFraction(c.h, 2.f, c.d0, c.d1, c.curve);
        EXPECT_FALSE(std::isnan(f));
        EXPECT_FLOAT_EQ(f, c.f) << c.h << " " << c.d0 << " " << c.d1 << " " << c.curve;
    }
    EXPECT_EQ(WaterColour(0.f, 0.2f, 0.8f), 0x33FFFFFFu);
    EXPECT_EQ(WaterColour(1.f, 0.2f, 0.8f), 0xCCFFFFFFu);
    EXPECT_EQ(WaterColour(0.5f, 0.f, 1.f), 0x7FFFFFFFu);
}

TEST(C3DTerrainMeshTest, WaveEmitterIndexTable)
{
    struct TCase
    {
        bool xpu, xpa, xmu, xma, ypu, ypa, ymu, yma;
        int32_t index;
    };
    const TCase cases[] = {
        // x: under beyond, above before
        {1, 0, 0, 1, 0, 1, 1, 0, 4}, {1, 0, 0, 1, 1, 0, 0, 1, 6}, {1, 0, 0, 1, 0, 0, 0, 0, 5},
        // x: under before, above beyond
        {0, 1, 1, 0, 0, 1, 1, 0, 2}, {0, 1, 1, 0, 1, 0, 0, 1, 0}, {0, 1, 1, 0, 1, 0, 1, 0, 1},
        // x flat: by y alone, or no wave
        {1, 0, 1, 0, 0, 1, 1, 0, 7}, {0, 0, 0, 0, 1, 0, 0, 1, 3}, {1, 0, 1, 0, 1, 0, 1, 0, -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WaveEmitterIndex({c.xpu, c.xpa, c.xmu, c.xma, c.ypu, c.ypa, c.ymu, c.yma}), c.index)
            << "case " << (&c - cases);
}

TEST(C3DTerrainMeshTest, WavesNeverSideBySide)
{
    // A shore running diagonally and a lake: many cells qualify.
    float heights[19][19];
    for (int32_t x = 0; x < 19; ++x)
        for (int32_t y = 0; y < 19; ++y)
            heights[x][y] = float((x + y) % 5) - 2.f + ((x * 7 + y * 3) % 4 == 0 ? 3.f : 0.f);
    int32_t waves[16][16];
    PlaceWaves(heights, 0.5f, waves);
    int placed = 0;
    for (int32_t x = 0; x < 16; ++x)
        for (int32_t y = 0; y < 16; ++y)
        {
            if (waves[x][y] < 0)
                continue;
            ++placed;
            EXPECT_LT(heights[x + 1][y + 1], 0.5f);   // only under water
            EXPECT_FALSE(x > 0 && waves[x - 1][y] >= 0) << x << "," << y;
            EXPECT_FALSE(y > 0 && waves[x][y - 1] >= 0) << x << "," << y;
            EXPECT_FALSE(x > 0 && y > 0 && waves[x - 1][y - 1] >= 0) << x << "," << y;
        }
    EXPECT_GT(placed, 10);
    // Dry land: none.
    for (auto& column : heights)
        for (float& h : column)
            h = 4.f;
    PlaceWaves(heights, 0.5f, waves);
    for (auto& column : waves)
        for (int32_t w : column)
            EXPECT_EQ(w, -1);
}
}  // namespace
