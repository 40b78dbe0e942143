/*
 * Checks the camera against separately worked out values, on a recording device and a terrain
 * whose heights come from a replaceable function. The fixture joins the three; a test then changes
 * the heights, moves the centre and reads back the eye, the matrices or a pick. A centre move of
 * more than two cells puts the camera on the new ground at once, while a shorter one only sets a
 * target height, so tests jump far when they need a known height. Projected points include the
 * viewport's offset of (10, 20), but picks take coordinates relative to the viewport.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "faceplate/graphics/camera/C3DCamera.h"
#include "platform/device/CGfxDevice.h"
#include "platform/device/CGfxWindow.h"

namespace
{
CMapLocatedElement* const c_Map = reinterpret_cast<CMapLocatedElement*>(0x1000);
constexpr double c_Pi = 3.14159265358979;

// Terrain from a height-byte function; squares whose corner the status function names
// below 4 hold no sight data.
class CFieldTerrain final : public C3DTerrainSource
{
public:
    uint32_t GetCellWord(const CMapLocation& where) override
    {
        ++m_CellReads;
        // The type byte stays 0 and the stamp is a fixed 0x37, so a test can tell a stamp passed
        // through from one that a cell window put in its place.
        return uint32_t(m_Height(where.x, where.y)) | (0x37u << 16);
    }
    uint32_t GetHighestHeight(const CMapLocation& where) override
    {
        // Scans the 256 cells of the square on each call, so the maximum agrees with m_Height even
        // after a test has swapped that function.
        const int32_t cx = where.x & ~15;
        const int32_t cy = where.y & ~15;
        uint32_t highest = 0;
        for (int32_t dx = 0; dx < 16; ++dx)
            for (int32_t dy = 0; dy < 16; ++dy)
                highest = std::max(highest, uint32_t(m_Height(cx + dx, cy + dy)));
        return highest;
    }
    // The status function receives square indexes, not cells: cell 33 arrives as 2. m_Height
    // receives cells.
    int32_t GetSquareStatus(const CMapLocation& where) override { return m_Status(where.x >> 4, where.y >> 4); }

    std::function<uint8_t(int32_t, int32_t)> m_Height = [](int32_t, int32_t) { return uint8_t(128); };
    std::function<int32_t(int32_t, int32_t)> m_Status = [](int32_t, int32_t) { return 4; };
    int64_t m_CellReads = 0;
};

// The inverse of TerrainHeightOf, rounding to the nearest sixth of a cell: 4 gives 152, which
// reads back as 4, and -2 gives 116. Heights from -128/6 to 127/6 fit the byte.
uint8_t Byte(float height)
{
    return uint8_t(std::lround(height * 6.f + 128.f));
}

// A camera on a recording device with a 200 x 100 viewport at (10, 20).
class C3DCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Window = CGfxWindow::CreateHeadless(256, 256);
        m_Device = CreateGfxDevice(gbkRecording, *m_Window, TGfxPresentParams{});
        ASSERT_TRUE(m_Device);
        // The viewport's offset and depth range reach the camera through the device, since
        // SetProjection below passes only a width and a height. It must therefore be set before
        // the camera is attached and computed.
        ASSERT_EQ(m_Device->SetViewport(TGfxViewport{10, 20, 200, 100, 0.25f, 0.75f}), grOk);
        m_Camera.SetMaxRotation(0.7679449f);
        m_Camera.Attach(m_Device.get(), &m_Terrain);
        m_Camera.SetFieldOfView(float(c_Pi / 3));
        m_Camera.SetProjection(200, 100);
        m_Camera.Recompute();
    }
    // Attach stored the address of m_Terrain in a static pointer. The fixture's terrain is
    // destroyed after each test, so the pointer must be cleared here or it would dangle.
    void TearDown() override { C3DCamera::SetCellReadTerrain(nullptr); }

    TGfxMatrix DeviceMatrix(TGfxTransformState state)
    {
        TGfxMatrix m{};
        EXPECT_EQ(m_Device->GetTransform(state, m), grOk);
        return m;
    }
    // The world point the pick of (x, y) should find on flat ground of height z.
    TGfxVector3 RayMeetsPlane(float x, float y, float z)
    {
        const TGfxVector3 dir = m_Camera.ScreenToRay(x, y);
        const TGfxVector3 eye = m_Camera.GetEye();
        // Solves eye.z + dir.z * t = z for t, then follows the ray that far. With the eye at 10,
        // dir.z = -0.5 and a plane at 0, t is 20. The ray must not be level, and the result is an
        // offset from the view's centre.
        const float t = (z - eye.z) / dir.z;
        return TGfxVector3{eye.x + dir.x * t, eye.y + dir.y * t, z};
    }

    void Centre(int32_t x, int32_t y, float fx = 0.f, float fy = 0.f)
    {
        m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, x, y), fx, fy));
    }
    static float Distance(const AccurateLocation& a, const AccurateLocation& b)
    {
        float dx = 0.f;
        float dy = 0.f;
        a.DifferenceTo(b, dx, dy);
        return std::sqrt(dx * dx + dy * dy);
    }

    std::unique_ptr<CGfxWindow> m_Window;
    std::unique_ptr<CGfxDevice> m_Device;
    CFieldTerrain m_Terrain;
    C3DCamera m_Camera;
};

TEST_F(C3DCameraTest, RecomputePlacesTheEyeAndUpVectorOnTheOrbit)
{
    struct TCase
    {
        float rotation, elevation, distance, offset, height;
    } cases[] = {{0.f, 0.7853982f, 15.f, 0.f, 0.f}, {0.3f, 1.0f, 20.f, -2.f, 1.5f}, {-0.7f, 1.5f, 8.f, 1.f, -3.f}};
    for (const TCase& c : cases)
    {
        m_Camera.SetDistance(c.distance);
        m_Camera.SetDistanceOffset(c.offset);
        m_Camera.SetElevation(c.elevation, false);
        // Parks the centre far from (50, 50), so that the second SetCenter is a jump and takes the
        // height of this case at once. Without it the later cases would stay on the same cell and
        // keep the old height.
        m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 1000 + int32_t(c.height * 100), 50)));
        m_Terrain.m_Height = [&](int32_t, int32_t) { return Byte(c.height); };
        m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 50, 50)));
        m_Camera.SetRotation(c.rotation);
        const double d = c.distance + c.offset;
        // The three offsets from the look-at point have the length d together. With rotation 0,
        // elevation 45 degrees and d = 15 they are (0, 10.61, 10.61). Rotation swings the eye
        // sideways and lowers it by cos(rotation).
        const double ex = std::sin(c.rotation) * d;
        const double ey = std::cos(c.elevation) * std::cos(c.rotation) * d;
        const double ez = std::sin(c.elevation) * std::cos(c.rotation) * d + m_Camera.GetCurrentHeight();
        // A snap leaves the camera 0.001 above the ground. The case heights are whole sixths, so
        // the height byte adds no rounding of its own.
        EXPECT_NEAR(m_Camera.GetCurrentHeight(), c.height + 0.001, 1e-4);
        EXPECT_NEAR(m_Camera.GetEye().x, ex, 1e-4);
        EXPECT_NEAR(m_Camera.GetEye().y, ey, 1e-4);
        EXPECT_NEAR(m_Camera.GetEye().z, ez, 1e-4);
        // (eye - at) x (-cos r, sin r, 0)
        const double bz = ez - m_Camera.GetCurrentHeight();
        // The expected up vector is the plain cross product and is not scaled to unit length. In
        // the first case it is (0, -10.61, 10.61), of length 15. Its negative y keeps +x on the
        // right of the screen.
        const double cr = std::cos(c.rotation), sr = std::sin(c.rotation);
        EXPECT_NEAR(m_Camera.GetUp().x, ey * 0 - bz * sr, 1e-4);
        EXPECT_NEAR(m_Camera.GetUp().y, bz * -cr - ex * 0, 1e-4);
        EXPECT_NEAR(m_Camera.GetUp().z, ex * sr - ey * -cr, 1e-4);
        // The look-at point projects to the viewport's centre.
        const TGfxVector3 at = m_Camera.Project(TGfxVector3{0.f, 0.f, m_Camera.GetCurrentHeight()}, MatrixIdentity());
        // The middle of the viewport is 10 + 200 / 2 and 20 + 100 / 2.
        EXPECT_NEAR(at.x, 110.f, 1e-3);
        EXPECT_NEAR(at.y, 70.f, 1e-3);
        // The view the device holds is the camera's.
        EXPECT_FLOAT_EQ(DeviceMatrix(gtsView)(3, 2), m_Camera.GetViewMatrix()(3, 2));
    }
}

TEST_F(C3DCameraTest, ViewportAndProjectionMatrices)
{
    const TGfxMatrix& v = m_Camera.GetViewportMatrix();
    // Points are row vectors, so the offsets stand in the last row. The scales are half the width
    // and minus half the height, since screen y runs down; depth maps 0..1 to 0.25..0.75, which
    // gives the scale 0.5 and the offset 0.25.
    const float want[16] = {100.f, 0.f, 0.f, 0.f, 0.f, -50.f, 0.f, 0.f, 0.f, 0.f, 0.5f, 0.f, 110.f, 70.f, 0.25f, 1.f};
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(v.m[i], want[i]) << i;

    const TGfxMatrix& p = m_Camera.GetProjectionMatrix();
    // The field of view is vertical: half of 60 degrees gives 1 / tan(30) = 1.732, and the 2:1
    // viewport halves it for x to 0.866. The depth terms follow from the near plane 1 and the far
    // plane 500.
    const double yScale = 1.0 / std::tan(c_Pi / 6);
    EXPECT_NEAR(p(0, 0), yScale / 2.0, 1e-5);
    EXPECT_NEAR(p(1, 1), yScale, 1e-5);
    EXPECT_NEAR(p(2, 2), 500.0 / 499.0, 1e-5);
    EXPECT_NEAR(p(3, 2), -500.0 / 499.0, 1e-5);
    // A 1 here and a 0 in the corner make w equal to the view-space depth, which gives the
    // perspective divide.
    EXPECT_FLOAT_EQ(p(2, 3), 1.f);
    EXPECT_FLOAT_EQ(p(3, 3), 0.f);
    EXPECT_FLOAT_EQ(DeviceMatrix(gtsProjection)(1, 1), p(1, 1));

    // Projection to viewport and world to screen are the products.
    const TGfxMatrix pv = MatrixMultiply(p, v);
    const TGfxMatrix ws = MatrixMultiply(m_Camera.GetViewMatrix(), pv);
    for (int32_t i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(m_Camera.GetProjectionToViewport().m[i], pv.m[i]);
        EXPECT_FLOAT_EQ(m_Camera.GetWorldToScreen().m[i], ws.m[i]);
    }
}

TEST_F(C3DCameraTest, ProjectionForRectStretchesTheRectOverTheViewport)
{
    // Viewport-relative rectangle (40, 10)-(90, 60): 50 x 50 of the 200 x 100 viewport; its
    // corners go to the viewport's corners.
    m_Camera.SetProjectionForRect(40, 10, 50, 50);
    // The narrowed matrix is read from the device because the camera does not keep it as its own
    // projection; the last check of this test relies on that.
    const TGfxMatrix narrowed = DeviceMatrix(gtsProjection);
    const TGfxViewport local{0, 0, 200, 100, 0.f, 1.f};
    const TGfxViewport& vp = m_Camera.GetViewport();
    // View-space points that the plain projection shows at the rect's corners and centre.
    const TGfxMatrix& p = m_Camera.GetProjectionMatrix();
    // Undoes the plain projection: from screen to the -1..1 range, then times depth over the
    // matrix scale. (40, 10) becomes (-0.6, 0.8) before scaling. The depth 30 cancels in the
    // divide, so another depth between the planes would serve as well.
    auto at = [&](float sx, float sy) {
        const float z = 30.f;
        const float nx = sx / 100.f - 1.f;
        const float ny = 1.f - sy / 50.f;
        return TGfxVector3{nx * z / p(0, 0), ny * z / p(1, 1), z};
    };
    struct TCase
    {
        // The rectangle is stretched 4 times in x and 2 times in y, so its middle (65, 35) must
        // land on the viewport's middle (100, 50).
        float sx, sy, wantX, wantY;
    } cases[] = {{40.f, 10.f, 0.f, 0.f}, {90.f, 60.f, 200.f, 100.f}, {65.f, 35.f, 100.f, 50.f}};
    for (const TCase& c : cases)
    {
        // Checks the helper itself first: through the plain projection the point must appear where
        // it was asked for.
        const TGfxVector3 plain = Vec3Project(at(c.sx, c.sy), local, p, MatrixIdentity(), MatrixIdentity());
        EXPECT_NEAR(plain.x, c.sx, 1e-3);
        const TGfxVector3 shown = Vec3Project(at(c.sx, c.sy), local, narrowed, MatrixIdentity(), MatrixIdentity());
        EXPECT_NEAR(shown.x, c.wantX, 1e-2) << c.sx;
        EXPECT_NEAR(shown.y, c.wantY, 1e-2) << c.sy;
    }
    EXPECT_EQ(vp.m_Width, 200u);
    // The camera's own projection is unchanged.
    EXPECT_NEAR(m_Camera.GetProjectionMatrix()(1, 1), 1.0 / std::tan(c_Pi / 6), 1e-5);
}

TEST_F(C3DCameraTest, ACenterMoveOfTwoCellsGlidesAndOfThreeSnaps)
{
    m_Terrain.m_Height = [](int32_t x, int32_t) { return x >= 60 ? Byte(4.f) : Byte(1.f); };
    m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 50, 50)));
    EXPECT_NEAR(m_Camera.GetCurrentHeight(), 1.001f, 1e-5);

    m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 58, 50)));  // a jump, still height 1
    // The ground rises from 1 to 4, but the current height stays and only the target takes the new
    // value. SmoothHeight closes the gap later.
    m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 60, 50)));  // exactly 2: glides
    EXPECT_NEAR(m_Camera.GetCurrentHeight(), 1.001f, 1e-5);
    EXPECT_FLOAT_EQ(m_Camera.GetTargetHeight(), 4.f);

    m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 57, 50)));  // 3 cells: snaps
    EXPECT_NEAR(m_Camera.GetCurrentHeight(), 1.001f, 1e-5);
    m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 60, 50), 0.5f, 0.f));  // 3.5: snaps
    EXPECT_NEAR(m_Camera.GetCurrentHeight(), 4.001f, 1e-5);

    // The water level is the lowest ground.
    m_Camera.SetWaterLevel(6.f);
    m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 70, 50)));
    EXPECT_NEAR(m_Camera.GetCurrentHeight(), 6.001f, 1e-5);
}

TEST_F(C3DCameraTest, SmoothHeightStepsTowardsTheTargetAndNeverPastIt)
{
    struct TCase
    {
        float current, target, limit, want;
    } cases[] = {
        // Heights in sixths: what height bytes can hold.
        {10.f, 0.f, 1.0f, 9.0f},        // (10 - 0) / 10 = 1.0
        {10.f, 0.f, 0.5f, 9.5f},        // clamped to the descent limit
        {1.f, 0.f, 1.0f, 0.82f},        // 0.1 raised to 0.18
        {1.f / 6, 0.f, 1.0f, 0.f},      // not past the target
        {0.f, 6.f, 1.0f, 2.f},          // up by a third
        {0.f, 2.f / 6, 1.0f, 0.18f},    // at least 0.18
        {0.f, 1.f / 6, 1.0f, 1.f / 6},  // not past the target
    };
    for (const TCase& c : cases)
    {
        // The snap adds 0.001 to the ground height, so 0.001 is taken off before the byte is
        // rounded. For 10 the byte is 188, and the camera starts at 10.001.
        m_Terrain.m_Height = [&](int32_t, int32_t) { return Byte(c.current - 0.001f); };
        m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 300, 300)));
        m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 100, 100)));
        // The height byte can be off by half a sixth, about 0.083; with the extra 0.001 that stays
        // within 0.09.
        ASSERT_NEAR(m_Camera.GetCurrentHeight(), c.current, 0.09f);
        const float start = m_Camera.GetCurrentHeight();
        m_Terrain.m_Height = [&](int32_t, int32_t) { return Byte(c.target); };
        // Setting the same cell again is a move of zero, so only the target height changes and the
        // start height is kept for the step.
        m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 100, 100)));
        m_Camera.SetDescentLimit(c.limit);
        const float target = m_Camera.GetTargetHeight();
        ASSERT_TRUE(m_Camera.SmoothHeight());
        // Works out the step from the real start, which is 0.001 above the table's value, and so
        // can be compared tightly. From 10.001 to 0 the tenth is 1.0001, the limit cuts it to 1
        // and the result is 9.001. The looser 0.002 in the second check absorbs that 0.001 against
        // the table.
        float want = 0.f;
        if (c.current > c.target)
            want = std::max(target, start - std::clamp((start - target) / 10.f, 0.18f, c.limit));
        else
            want = std::min(target, start + std::max((target - start) / 3.f, 0.18f));
        EXPECT_NEAR(m_Camera.GetCurrentHeight(), want, 1e-5) << c.current << " -> " << c.target;
        EXPECT_NEAR(m_Camera.GetCurrentHeight(), c.want, 0.002f) << c.current << " -> " << c.target;
    }
    // At the target nothing changes.
    while (m_Camera.SmoothHeight())
    {
    }
    EXPECT_FALSE(m_Camera.SmoothHeight());
    EXPECT_FLOAT_EQ(m_Camera.GetCurrentHeight(), m_Camera.GetTargetHeight());
}

// The setters return the clamped angle, so a caller learns what was applied. Elevation has fixed
// bounds of 40 and 88 degrees; rotation is bounded on both sides of zero by the maximum that SetUp
// passes in.
TEST_F(C3DCameraTest, ElevationAndRotationClamp)
{
    EXPECT_FLOAT_EQ(m_Camera.SetElevation(0.2f, true), 0.6981317f);
    EXPECT_FLOAT_EQ(m_Camera.SetElevation(2.0f, false), 1.5358897f);
    EXPECT_FLOAT_EQ(m_Camera.SetElevation(1.0f, false), 1.0f);
    EXPECT_FLOAT_EQ(m_Camera.SetRotation(2.0f), 0.7679449f);
    EXPECT_FLOAT_EQ(m_Camera.SetRotation(-2.0f), -0.7679449f);
    EXPECT_FLOAT_EQ(m_Camera.SetRotation(0.5f), 0.5f);
    // Without the core's settings the maximum is 44 degrees.
    EXPECT_FLOAT_EQ(C3DCamera().GetMaxRotation(), 44.f * 0.017453292f);
}

TEST_F(C3DCameraTest, GroundHeightInterpolatesOverTheCellsTriangles)
{
    // Heights (in cells): z(0,0) = 1, z(1,0) = 2, z(0,1) = 4, z(1,1) = 8 around cell (10, 10).
    m_Terrain.m_Height = [](int32_t x, int32_t y) {
        const int32_t dx = x - 10;
        const int32_t dy = y - 10;
        // The first index is x. The four corners do not lie in one plane, so the choice of
        // triangle shows: at (0.75, 0.5) the upper triangle gives 4, while blending all four
        // corners would give 4.375.
        const float z[2][2] = {{1.f, 4.f}, {2.f, 8.f}};
        return (dx == 0 || dx == 1) && (dy == 0 || dy == 1) ? Byte(z[dx][dy]) : Byte(0.f);
    };
    const CMapLocation cell(c_Map, 10, 10);
    struct TCase
    {
        float fx, fy, want;
    } cases[] = {
        {0.f, 0.f, 1.f},
        {1.f, 0.f, 2.f},  // the neighbour in x
        {0.f, 1.f, 4.f},
        {0.25f, 0.25f, 0.5f * 1 + 0.25f * 2 + 0.25f * 4},  // lower triangle
        {0.75f, 0.5f, 0.25f * 8 + 0.25f * 4 + 0.5f * 2},   // upper triangle
        {-0.5f, 0.f, 0.5f * 0.f + 0.5f * 1.f},             // whole parts move into the cell
    };
    for (const TCase& c : cases)
        EXPECT_NEAR(m_Camera.GetGroundHeight(cell, c.fx, c.fy), c.want, 1e-5) << c.fx << "," << c.fy;
    EXPECT_NEAR(m_Camera.GetGroundHeight(AccurateLocation(cell, 0.75f, 0.5f)), 4.f, 1e-5);
    EXPECT_FLOAT_EQ(m_Camera.GetCellHeight(cell.Offset(1, 1)), 8.f);
    // This terrain ignores the map and has height 1 at (10, 10), so the 0 must come from the
    // camera's own handling of a null map.
    EXPECT_FLOAT_EQ(m_Camera.GetCellHeight(CMapLocation(nullptr, 10, 10)), 0.f);
}

TEST_F(C3DCameraTest, ScreenRectsAndVisibility)
{
    const TGfxViewport vp{0, 0, 100, 100, 0.f, 1.f};
    C3DCamera custom;
    custom.SetCustom(vp, MatrixIdentity(), MatrixIdentity());
    // Screen = (50 x + 50, 50 - 50 y).
    const TGfxRect two = custom.GetScreenRect(MatrixIdentity(), {-0.5f, -0.5f, 0.f}, {0.5f, 0.4f, 0.f}, false);
    EXPECT_EQ(two.m_Left, 25);
    EXPECT_EQ(two.m_Top, 30);
    EXPECT_EQ(two.m_Right, 76);
    EXPECT_EQ(two.m_Bottom, 76);
    const TGfxRect all =
        custom.GetScreenRect(MatrixTranslation(0.1f, 0.f, 0.f), {-0.5f, -0.5f, 0.f}, {0.5f, 0.4f, 0.5f}, true);
    EXPECT_EQ(all.m_Left, 30);
    EXPECT_EQ(all.m_Right, 81);
    // For a camera with matrices set from outside, even a rectangle far off the viewport counts as
    // visible.
    EXPECT_TRUE(custom.IsRectVisible(TGfxRect{-500, -500, -400, -400}));

    // The viewport at (10, 20), 200 x 100.
    struct TCase
    {
        TGfxRect rect;
        bool visible;
    } cases[] = {
        {{0, 0, 10, 20}, true},  // touches the corner: right >= X, bottom >= Y
        {{0, 0, 9, 20}, false},
        {{209, 119, 300, 300}, true},
        {{210, 50, 300, 60}, false},  // left = X + Width
        {{50, 120, 60, 130}, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(m_Camera.IsRectVisible(c.rect), c.visible) << c.rect.m_Left << "," << c.rect.m_Top;
}

TEST_F(C3DCameraTest, CellWordsOfSquaresWithoutSightDataCarryTheUnseenStamp)
{
    // The factor 3 on x makes a swap of x and y in the output show up as wrong heights.
    m_Terrain.m_Height = [](int32_t x, int32_t y) { return uint8_t(x * 3 + y); };
    m_Terrain.m_Status = [](int32_t sx, int32_t) { return sx == 2 ? 2 : 4; };  // cells 32-47 unseen
    uint32_t words[400];
    // The corner 16 starts the block at cell 14, so it runs to 33 and crosses into the square that
    // starts at 32. There the stamp becomes 100 - 4 = 96; the other cells keep 0x37.
    C3DCellWindow::ReadCellWords(CMapLocation(c_Map, 16, 16), words, 100);
    for (int32_t x = 0; x < 20; ++x)
        for (int32_t y = 0; y < 20; ++y)
        {
            const int32_t cx = 14 + x;
            const int32_t cy = 14 + y;
            const uint32_t stamp = cx >= 32 ? 96u : 0x37u;
            EXPECT_EQ(words[x * 20 + y], uint32_t(uint8_t(cx * 3 + cy)) | (stamp << 16)) << cx << "," << cy;
        }
    // A tick below 4 wraps on the low 8 bits.
    C3DCellWindow window(&m_Terrain, CMapLocation(c_Map, 32, 0), 4, 4);
    // ReadCell takes map cells, not offsets into the window. 2 - 4 wraps to 0xFE, and the shift
    // keeps bits 24-31 too, so the check also proves that the wrap did not spill into them.
    EXPECT_EQ(window.ReadCell(33, 1, true, 2) >> 16, 0xFEu);
    EXPECT_EQ(window.ReadCell(33, 1, false, 2) >> 16, 0x37u);
}

// Picks: the camera looks at (100, 100) from the +y side (rotation 0).
TEST_F(C3DCameraTest, PickOfAClickOnAHillFindsTheHillsCell)
{
    // A plateau 3 cells high over x 97..103, y 102..106 (heights at cell corners).
    m_Terrain.m_Height = [](int32_t x, int32_t y) {
        return x >= 97 && x <= 103 && y >= 102 && y <= 106 ? Byte(3.f) : Byte(0.f);
    };
    Centre(100, 100);
    const TGfxVector3 top{0.5f, 4.5f, 3.f};
    const TGfxVector3 screen = m_Camera.Project(top, MatrixIdentity());
    // Project counts from the target's corner, while PickLocation counts from the viewport's
    // corner.
    const float sx = screen.x - 10.f;  // viewport-relative
    const float sy = screen.y - 20.f;
    ASSERT_GT(sy, 0.f);
    ASSERT_LT(sy, 100.f);

    AccurateLocation coarse;
    m_Camera.PickLocation(sx, sy, false, coarse, nullptr);
    EXPECT_EQ(coarse.Map, c_Map);
    EXPECT_GE(coarse.y, 102);
    EXPECT_LE(coarse.y, 105);
    EXPECT_EQ(coarse.x, 100);
    // A coarse pick answers with the middle of the cell, so its fraction is 0.5 wherever inside
    // the cell the ray landed.
    EXPECT_FLOAT_EQ(coarse.m_FractionX, 0.5f);

    AccurateLocation fine;
    m_Camera.PickLocation(sx, sy, true, fine, nullptr);
    // The ray meets the plateau at y = 4.5; without the hill it would run on to level 0 near y =
    // 2.1. The fine result must match the first of these, within 0.02 on each axis.
    const TGfxVector3 hit = RayMeetsPlane(sx, sy, 3.f);
    EXPECT_NEAR(hit.y, 4.5f, 1e-2);
    EXPECT_NEAR(float(fine.x - 100) + fine.m_FractionX, hit.x, 0.02f);
    EXPECT_NEAR(float(fine.y - 100) + fine.m_FractionY, hit.y, 0.02f);
}

TEST_F(C3DCameraTest, PickPreciseRefinementLandsOnTheRaysIntersection)
{
    m_Terrain.m_Height = [](int32_t, int32_t) { return Byte(-2.f); };
    Centre(200, 200, 0.3f, 0.6f);
    m_Camera.SetRotation(0.4f);
    // Passing true recomputes the view, so the rays below use the new elevation as well as the new
    // rotation.
    m_Camera.SetElevation(0.9f, true);
    struct TPoint
    {
        float x, y;
    } points[] = {{100.f, 50.f}, {10.f, 90.f}, {190.f, 15.f}, {150.f, 70.f}};
    for (const TPoint& p : points)
    {
        AccurateLocation fine;
        m_Camera.PickLocation(p.x, p.y, true, fine, nullptr);
        const TGfxVector3 hit = RayMeetsPlane(p.x, p.y, -2.f);
        // The hit is an offset from the exact centre (200.3, 200.6), so it is added to the whole
        // location, fraction included.
        AccurateLocation want = m_Camera.GetCenterLocation();
        want.AddOffset(hit.x, hit.y);
        // An error of 0.02 on both axes is a distance of about 0.028, just under the 0.03 allowed
        // here.
        EXPECT_LT(Distance(fine, want), 0.02f * 1.5f) << p.x << "," << p.y;
    }
}

TEST_F(C3DCameraTest, PickWaterFlagAndStraightDown)
{
    m_Terrain.m_Height = [](int32_t x, int32_t) { return x < 100 ? Byte(-1.f) : Byte(1.f); };
    m_Camera.SetWaterLevel(0.f);
    m_Camera.SetRotation(0.f);
    Centre(100, 100, 0.5f, 0.5f);
    bool onWater = true;
    AccurateLocation at;
    m_Camera.PickLocation(150.f, 50.f, false, at, &onWater);  // right of centre: land
    EXPECT_FALSE(onWater);
    EXPECT_GE(at.x, 100);
    m_Camera.PickLocation(20.f, 50.f, false, at, &onWater);  // left: water over low ground
    EXPECT_TRUE(onWater);
    EXPECT_LT(at.x, 100);
    m_Camera.PickLocation(20.f, 50.f, true, at, &onWater);
    EXPECT_TRUE(onWater);

    // Looking straight down gives the centre; the flag follows the centre's height.
    m_Camera.SetCustom(TGfxViewport{0, 0, 200, 100, 0.f, 1.f}, m_Camera.GetProjectionMatrix(),
                       MatrixLookAtLH({0.f, 0.f, 10.f}, {0.f, 0.f, 0.f}, {0.f, 1.f, 0.f}));
    // The ground at x = 99.25 lies between -1 and 1 at -0.5, which is below the water level 0, so
    // the flag must be true.
    Centre(99, 100, 0.25f, 0.5f);
    m_Camera.PickLocation(100.f, 50.f, true, at, &onWater);
    EXPECT_EQ(at, m_Camera.GetCenterLocation());
    EXPECT_FLOAT_EQ(at.m_FractionX, 0.25f);
    EXPECT_TRUE(onWater);
}

TEST_F(C3DCameraTest, PickFarRaysWalkManySquaresAndRaysThatNeverLandGiveTheCentre)
{
    m_Terrain.m_Height = [](int32_t, int32_t) { return uint8_t(0); };  // -21.33, the lowest
    // A very wide view brings rays close to the horizon onto the screen. SetFieldOfView only
    // stores the angle; SetProjection must follow to use it.
    m_Camera.SetFieldOfView(2.8f);
    m_Camera.SetProjection(200, 100);
    m_Camera.SetElevation(0.7f, true);
    // The centre lies far from the map's low edge: even a ray that runs 3200 cells towards smaller
    // y stays above 16000. The refusal below therefore comes from the length of the walk and not
    // from the edge.
    Centre(20000, 20000, 0.25f, 0.25f);
    // The eye's height above the ground, because the ground lies at -128/6.
    const float drop = m_Camera.GetEye().z + 128.f / 6.f;
    // The screen row whose ray falls `drop` over `run` cells.
    auto rowFor = [&](float run) {
        float low = 0.f;
        float high = 50.f;
        for (int32_t i = 0; i < 60; ++i)
        {
            const float mid = (low + high) / 2.f;
            const TGfxVector3 d = m_Camera.ScreenToRay(100.f, mid);
            const float slope = -d.z / std::max(std::fabs(d.x), std::fabs(d.y));
            (slope > drop / run ? high : low) = mid;
        }
        return (low + high) / 2.f;
    };
    AccurateLocation at;
    const float farRow = rowFor(50.f * 16.f);  // lands about 50 squares away
    m_Camera.PickLocation(100.f, farRow, true, at, nullptr);
    const TGfxVector3 hit = RayMeetsPlane(100.f, farRow, -128.f / 6.f);
    AccurateLocation want = m_Camera.GetCenterLocation();
    want.AddOffset(hit.x, hit.y);
    EXPECT_GT(std::fabs(hit.y), 700.f);
    EXPECT_LT(Distance(at, want), 0.05f);

    const float beyond = rowFor(200.f * 16.f);  // would land after 200 squares
    m_Camera.PickLocation(100.f, beyond, false, at, nullptr);
    EXPECT_EQ(at, m_Camera.GetCenterLocation());
    EXPECT_FLOAT_EQ(at.m_FractionX, 0.25f);
}

TEST_F(C3DCameraTest, PickRefusalsGiveTheCentreOrTheNullLocation)
{
    m_Terrain.m_Height = [](int32_t, int32_t) { return Byte(0.f); };
    // The result starts with a real map, so the null read back proves that the pick wrote it.
    AccurateLocation at(CMapLocation(c_Map, 5, 5));
    m_Camera.PickLocation(100.f, 50.f, false, at, nullptr);  // no centre yet
    EXPECT_EQ(at.Map, nullptr);

    Centre(100, 100, 0.25f, 0.25f);
    // Outside the viewport: clamped to its edge.
    AccurateLocation clamped;
    AccurateLocation edge;
    m_Camera.PickLocation(-50.f, 400.f, false, clamped, nullptr);
    m_Camera.PickLocation(0.f, 100.f, false, edge, nullptr);
    EXPECT_EQ(clamped, edge);
    // The fraction 0.5 shows a real coarse pick; falling back to the centre would have given 0.25.
    EXPECT_FLOAT_EQ(clamped.m_FractionX, 0.5f);

    // A ray that points up gives the centre.
    m_Camera.SetFieldOfView(2.8f);
    m_Camera.SetProjection(200, 100);
    m_Camera.SetElevation(0.7f, true);
    // Half the field of view is about 80 degrees and the camera looks down by only 40, so the top
    // row points some 40 degrees above the horizon.
    ASSERT_GE(m_Camera.ScreenToRay(100.f, 0.f).z, 0.f);
    m_Camera.PickLocation(100.f, 0.f, false, at, nullptr);
    EXPECT_EQ(at, m_Camera.GetCenterLocation());
    EXPECT_FLOAT_EQ(at.m_FractionX, 0.25f);

    // The eye beyond the map's low edge.
    m_Camera.SetFieldOfView(float(c_Pi / 3));
    m_Camera.SetProjection(200, 100);
    m_Camera.SetRotation(-0.7f);
    Centre(3, 50, 0.25f, 0.25f);
    // At distance 15 and rotation -0.7 the eye is about 9.7 cells to the low side of x = 3.25,
    // which puts it near -6.4 on the map. The assertion guards that setup, should the default
    // distance change.
    ASSERT_LT(m_Camera.GetEye().x, -4.f);
    m_Camera.PickLocation(100.f, 50.f, false, at, nullptr);
    EXPECT_EQ(at, m_Camera.GetCenterLocation());
    EXPECT_FLOAT_EQ(at.m_FractionY, 0.25f);
}
}  // namespace

namespace
{
TEST_F(C3DCameraTest, WithoutAHashOrAMapCellsReadAsLevelGround)
{
    C3DHashTerrainSource none(nullptr);
    // The location has a map, so the neutral answers below are due to the null hash alone.
    const CMapLocation somewhere(c_Map, 5, 5);
    EXPECT_EQ(none.GetCellWord(somewhere), C3DTerrainSource::c_NoMapWord);
    EXPECT_EQ(none.GetHighestHeight(somewhere), C3DTerrainSource::c_NoMapWord);
    EXPECT_EQ(none.GetSquareStatus(somewhere), 0);
    C3DCamera camera;
    camera.Attach(nullptr, &none);
    EXPECT_FLOAT_EQ(camera.GetGroundHeight(CMapLocation(nullptr, 5, 5), 0.5f, 0.25f), 0.f);
    // Attach made the local `none` the terrain that cell windows read, so the static pointer is
    // cleared while `none` still exists.
    C3DCamera::SetCellReadTerrain(nullptr);
}
}  // namespace
