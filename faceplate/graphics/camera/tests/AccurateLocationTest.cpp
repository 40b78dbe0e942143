/*
 * Checks the arithmetic of locations made of a whole cell and a fraction. The expected values rest
 * on one rule: cell plus fraction is the position, and whole parts of a fraction move into the
 * cell.
 */
#include <gtest/gtest.h>

#include "faceplate/graphics/camera/AccurateLocation.h"

namespace
{
// An arbitrary non-null address; the tests compare the pointer and do not read through it.
CMapLocatedElement* const c_Map = reinterpret_cast<CMapLocatedElement*>(0x1000);

TEST(AccurateLocationTest, NormalisingKeepsFractionsInUnitRange)
{
    struct TCase
    {
        float fx, fy;
        int32_t x, y;
        float wantFx, wantFy;
    } cases[] = {
        {0.25f, 0.75f, 10, 20, 0.25f, 0.75f},
        {1.5f, -0.25f, 11, 19, 0.5f, 0.75f},
        {-2.0f, 3.0f, 8, 23, 0.f, 0.f},
        {-1e-9f, 0.f, 10, 20, 0.f, 0.f},  // rounds to the cell itself, not to a fraction of 1
    };
    for (const TCase& c : cases)
    {
        AccurateLocation at(CMapLocation(c_Map, 10, 20), c.fx, c.fy);
        EXPECT_EQ(at.x, c.x) << c.fx;
        EXPECT_EQ(at.y, c.y) << c.fy;
        EXPECT_FLOAT_EQ(at.m_FractionX, c.wantFx);
        EXPECT_FLOAT_EQ(at.m_FractionY, c.wantFy);
        EXPECT_GE(at.m_FractionX, 0.f);
        EXPECT_LT(at.m_FractionX, 1.f);
    }
}

TEST(AccurateLocationTest, OffsetsDifferencesAndMoves)
{
    AccurateLocation a(CMapLocation(c_Map, 10, 20), 0.5f, 0.25f);
    // 10.5 - 0.75 = 9.75 and 20.25 + 2.5 = 22.75, so both coordinates cross a cell border.
    a.AddOffset(-0.75f, 2.5f);
    EXPECT_EQ(a.x, 9);
    EXPECT_EQ(a.y, 22);
    EXPECT_FLOAT_EQ(a.m_FractionX, 0.75f);
    EXPECT_FLOAT_EQ(a.m_FractionY, 0.75f);

    const AccurateLocation b(CMapLocation(c_Map, 12, 20), 0.25f, 0.f);
    float dx = 0.f;
    float dy = 0.f;
    b.DifferenceTo(a, dx, dy);
    EXPECT_FLOAT_EQ(dx, 2.5f);
    EXPECT_FLOAT_EQ(dy, -2.75f);

    // With true the difference is taken from the cell's middle: 12.25 - 12.5 and 20 - 20.5. With
    // false it is taken from the cell's corner.
    b.DifferenceTo(CMapLocation(c_Map, 12, 20), true, dx, dy);
    EXPECT_FLOAT_EQ(dx, -0.25f);
    EXPECT_FLOAT_EQ(dy, -0.5f);
    b.DifferenceTo(CMapLocation(c_Map, 12, 20), false, dx, dy);
    EXPECT_FLOAT_EQ(dx, 0.25f);
    EXPECT_FLOAT_EQ(dy, 0.f);

    AccurateLocation mid;
    // Halfway from (9.75, 22.75) to (12.25, 20) is (11, 21.375).
    mid.MoveBetween(a, b, 0.5f);
    EXPECT_EQ(mid.Map, c_Map);
    EXPECT_EQ(mid.x, 11);
    EXPECT_EQ(mid.y, 21);
    EXPECT_FLOAT_EQ(mid.m_FractionX, 0.f);
    EXPECT_FLOAT_EQ(mid.m_FractionY, 0.375f);
}

TEST(AccurateLocationTest, SquareCornerClearsTheLowFourBitsAfterNormalising)
{
    EXPECT_EQ(AccurateLocation(CMapLocation(c_Map, 47, 33), 0.5f, 0.5f).GetSquareCorner(), CMapLocation(c_Map, 32, 32));
    // The fractions are written directly because the constructor would normalise them. The
    // position is (48.5, 31.5), so x passes into the next square while y stays in its own.
    AccurateLocation edge(CMapLocation(c_Map, 47, 31), 0.f, 0.f);
    edge.m_FractionX = 1.5f;  // not yet normalised
    edge.m_FractionY = 0.5f;
    EXPECT_EQ(edge.GetSquareCorner(), CMapLocation(c_Map, 48, 16));
    EXPECT_EQ(AccurateLocation(CMapLocation(c_Map, -1, 0)).GetSquareCorner(), CMapLocation(c_Map, -16, 0));
}
}  // namespace
