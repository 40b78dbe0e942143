#include "platform/gfxmath/GfxMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
const float c_Pi = 3.14159265f;

void ExpectNear(const TGfxVector3& actual, const TGfxVector3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectIdentity(const TGfxMatrix& m, float tolerance)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(m(row, column), row == column ? 1.0f : 0.0f, tolerance) << row << "," << column;
}

TEST(GfxMathTest, PerspectiveEntriesMatchTheFormulasWorkedByHand)
{
    // fov 90 degrees: cot(45) = 1; aspect 2 halves x; near 1, far 3: z scale 3/2, z offset -3/2.
    const TGfxMatrix p = MatrixPerspectiveFovLH(c_Pi / 2, 2.0f, 1.0f, 3.0f);
    const float expected[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(p.m[i], expected[i], 1e-6f) << i;

    // Near plane lands on clip z 0, far plane on 1, and x is scaled by the aspect.
    ExpectNear(Vec3TransformCoord({0, 0, 1}, p), {0, 0, 0});
    ExpectNear(Vec3TransformCoord({0, 0, 3}, p), {0, 0, 1});
    ExpectNear(Vec3TransformCoord({2, 1, 2}, p), {0.5f, 0.5f, 0.75f});
}

TEST(GfxMathTest, LookAtBuildsALeftHandedViewFrame)
{
    // Looking down +z from z = -5 is a pure translation.
    const TGfxMatrix straight = MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(straight.m[i], expected[i], 1e-6f) << i;

    // From +x towards the origin: view z is -x, and left-handed means +z is on the right.
    const TGfxMatrix side = MatrixLookAtLH({5, 0, 0}, {0, 0, 0}, {0, 1, 0});
    ExpectNear(Vec3TransformCoord({0, 0, 0}, side), {0, 0, 5});
    ExpectNear(Vec3TransformCoord({0, 0, 1}, side), {1, 0, 5});
    ExpectNear(Vec3TransformCoord({0, 2, 0}, side), {0, 2, 5});
    ExpectNear(Vec3TransformCoord({-1, 0, 0}, side), {0, 0, 6});
}

TEST(GfxMathTest, RotationsTurnTheAxesTheWayTheRendererExpects)
{
    struct TCase
    {
        const char* name;
        TGfxMatrix matrix;
        TGfxVector3 in, out;
    };
    const float q = c_Pi / 2;
    const TCase cases[] = {
        {"x", MatrixRotationX(q), {0, 1, 0}, {0, 0, 1}},
        {"y", MatrixRotationY(q), {0, 0, 1}, {1, 0, 0}},
        {"z", MatrixRotationZ(q), {1, 0, 0}, {0, 1, 0}},
        // Roll, then pitch, then yaw: x -> y -> z -> x.
        {"yaw pitch roll", MatrixRotationYawPitchRoll(q, q, q), {1, 0, 0}, {1, 0, 0}},
        {"yaw only", MatrixRotationYawPitchRoll(q, 0, 0), {0, 0, 1}, {1, 0, 0}},
        {"pitch then yaw", MatrixRotationYawPitchRoll(q, q, 0), {0, 1, 0}, {1, 0, 0}},
        {"translation", MatrixTranslation(1, 2, 3), {1, 1, 1}, {2, 3, 4}},
        {"scaling", MatrixScaling(2, 3, 4), {1, 1, 1}, {2, 3, 4}},
        // A x B applies A first: scale, then move.
        {"product order", MatrixMultiply(MatrixScaling(2, 2, 2), MatrixTranslation(1, 0, 0)), {1, 0, 0}, {3, 0, 0}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectNear(Vec3TransformCoord(c.in, c.matrix), c.out);
    }
    // Translation sits in elements 12 to 14.
    const TGfxMatrix t = MatrixTranslation(7, 8, 9);
    EXPECT_EQ(t.m[12], 7);
    EXPECT_EQ(t.m[13], 8);
    EXPECT_EQ(t.m[14], 9);
}

TEST(GfxMathTest, InverseTimesMatrixIsTheIdentity)
{
    const TGfxMatrix cases[] = {
        MatrixMultiply(MatrixMultiply(MatrixScaling(2, 0.5f, 3), MatrixRotationYawPitchRoll(0.3f, -1.1f, 2.0f)),
                       MatrixTranslation(-4, 10, 0.25f)),
        MatrixPerspectiveFovLH(0.8f, 4.0f / 3.0f, 1.0f, 500.0f),
        MatrixLookAtLH({3, -7, 12}, {0, 0, 1}, {0, 0, 1}),
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        TGfxMatrix inverse;
        ASSERT_TRUE(MatrixInverse(cases[i], inverse));
        ExpectIdentity(MatrixMultiply(inverse, cases[i]), 1e-5f);
        ExpectIdentity(MatrixMultiply(cases[i], inverse), 1e-5f);
    }
    float determinant = 0;
    TGfxMatrix inverse;
    ASSERT_TRUE(MatrixInverse(MatrixScaling(2, 3, 4), inverse, &determinant));
    EXPECT_FLOAT_EQ(determinant, 24.0f);
}

TEST(GfxMathTest, InverseReportsASingularMatrixAndLeavesTheOutputAlone)
{
    TGfxMatrix inverse = MatrixTranslation(1, 2, 3);
    float determinant = 5;
    EXPECT_FALSE(MatrixInverse(MatrixScaling(1, 0, 1), inverse, &determinant));
    EXPECT_EQ(determinant, 0.0f);
    EXPECT_EQ(inverse.m[12], 1.0f);
    EXPECT_EQ(inverse.m[0], 1.0f);
}

TEST(GfxMathTest, ProjectingTheLookAtPointLandsAtTheViewportCentre)
{
    // The camera's set-up: eye on a sphere around the look-at point, z up.
    const float d = 15, r = 0.4f, e = 0.9f, h = 2;
    const TGfxVector3 eye = {std::sin(r) * d, std::cos(e) * std::cos(r) * d, std::sin(e) * std::cos(r) * d + h};
    const TGfxVector3 at = {0, 0, h};
    const TGfxVector3 up = Vec3Cross({eye.x - at.x, eye.y - at.y, eye.z - at.z}, {-std::cos(r), std::sin(r), 0});
    const TGfxViewport viewport = {10, 20, 640, 480, 0.0f, 1.0f};
    const TGfxMatrix view = MatrixLookAtLH(eye, at, up);
    const TGfxMatrix projection = MatrixPerspectiveFovLH(c_Pi / 4, 640.0f / 480.0f, 1.0f, 500.0f);

    const TGfxVector3 centre = Vec3Project(at, viewport, projection, view, MatrixIdentity());
    EXPECT_NEAR(centre.x, 330.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 260.0f, 1e-3f);
    EXPECT_GT(centre.z, 0.0f);
    EXPECT_LT(centre.z, 1.0f);

    // The world matrix applies first: moving the point by a world translation and
    // projecting the origin agree.
    const TGfxVector3 moved = Vec3Project({0, 0, 0}, viewport, projection, view, MatrixTranslation(0, 0, h));
    ExpectNear(moved, centre, 1e-3f);

    // Screen y grows downwards: a point above the look-at point (towards the camera's up)
    // lands above the centre. Depth range maps to [MinZ, MaxZ].
    const TGfxVector3 above = Vec3Project({at.x + up.x * 0.1f, at.y + up.y * 0.1f, at.z + up.z * 0.1f}, viewport,
                                          projection, view, MatrixIdentity());
    EXPECT_LT(above.y, centre.y);
    const TGfxViewport half = {0, 0, 100, 100, 0.5f, 1.0f};
    const TGfxMatrix straight = MatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    EXPECT_NEAR(Vec3Project({0, 0, 1}, half, projection, straight, MatrixIdentity()).z, 0.5f, 1e-6f);
    EXPECT_NEAR(Vec3Project({0, 0, 500}, half, projection, straight, MatrixIdentity()).z, 1.0f, 1e-5f);
}

TEST(GfxMathTest, VectorHelpers)
{
    ExpectNear(Vec3Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    ExpectNear(Vec3Cross({0, 1, 0}, {1, 0, 0}), {0, 0, -1});
    EXPECT_FLOAT_EQ(Vec3Length({3, 4, 12}), 13.0f);
    ExpectNear(Vec3Normalize({0, -3, 4}), {0, -0.6f, 0.8f});
    ExpectNear(Vec3Normalize({0, 0, 0}), {0, 0, 0});

    const TGfxMatrix m = MatrixMultiply(MatrixScaling(2, 2, 2), MatrixTranslation(5, 6, 7));
    ExpectNear(Vec3TransformNormal({1, 0, 0}, m), {2, 0, 0});
    const TGfxVector4 p = Vec3Transform({1, 1, 1}, m);
    EXPECT_FLOAT_EQ(p.x, 7);
    EXPECT_FLOAT_EQ(p.w, 1);
    const TGfxVector4 d = Vec4Transform({1, 1, 1, 0}, m);
    EXPECT_FLOAT_EQ(d.x, 2);
    EXPECT_FLOAT_EQ(d.w, 0);
    const TGfxVector4 w = Vec4Transform({0, 0, 2, 1}, MatrixPerspectiveFovLH(c_Pi / 2, 1, 1, 3));
    EXPECT_FLOAT_EQ(w.w, 2);  // the projection moves view z into w
    EXPECT_FLOAT_EQ(w.z, 1.5f);

    const TGfxMatrix transposed = MatrixTranspose(MatrixTranslation(1, 2, 3));
    EXPECT_EQ(transposed(0, 3), 1.0f);
    EXPECT_EQ(transposed(2, 3), 3.0f);
}

TEST(GfxMathTest, BoundingBoxReadsThePositionOfEveryStride)
{
    // Position then normal, 24 bytes a vertex; the normals are far outside the box and
    // must not count.
    const float vertices[] = {1, -2, 3, 100, 100, 100,        //
                              -4, 5, 0.5f, -100, -100, -100,  //
                              2, 0, -6, 100, 100, 100};
    TGfxVector3 min, max;
    ASSERT_TRUE(ComputeBoundingBox(vertices, 3, 24, min, max));
    ExpectNear(min, {-4, -2, -6});
    ExpectNear(max, {2, 5, 3});

    ASSERT_TRUE(ComputeBoundingBox(vertices, 1, 24, min, max));
    ExpectNear(min, {1, -2, 3});
    ExpectNear(max, {1, -2, 3});

    // An odd stride leaves the floats unaligned.
    unsigned char packed[2 * 13] = {};
    const float a[3] = {1, 2, 3}, b[3] = {-1, 7, 0};
    std::memcpy(packed + 1, a, sizeof(a));
    std::memcpy(packed + 14, b, sizeof(b));
    ASSERT_TRUE(ComputeBoundingBox(packed + 1, 2, 13, min, max));
    ExpectNear(min, {-1, 2, 0});
    ExpectNear(max, {1, 7, 3});

    const TGfxVector3 before = min;
    EXPECT_FALSE(ComputeBoundingBox(vertices, 0, 24, min, max));
    EXPECT_FALSE(ComputeBoundingBox(vertices, 3, 8, min, max));
    ExpectNear(min, before);
}
}  // namespace
