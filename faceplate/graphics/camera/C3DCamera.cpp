/*
 * Turns a centre, a distance and two angles into the matrices that put world points on the screen,
 * and reads the terrain to set the camera's height and to find the cell under a screen point.
 * World x and y are counted from the centre, so the eye circles around (0, 0). The setters for
 * distance and angles lead to Recompute, which refreshes the view and the products built on it.
 * SetCenter picks a target height that SmoothHeight approaches call by call. C3DCellWindow copies
 * terrain words by whole squares, and ReadCellWords takes them from the terrain shared through
 * Attach.
 */
#include "faceplate/graphics/camera/C3DCamera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "platform/device/CGfxDevice.h"

C3DTerrainSource* C3DCamera::s_CellReadTerrain = nullptr;

namespace
{
constexpr float c_DegreesToRadians = 0.017453292f;
constexpr const char* c_GfxIni = "../DataFiles/Gfx.ini";
constexpr float c_LowestSquareHeight = -21.4f;
}  // namespace

C3DCamera::C3DCamera()
{
    // The setting is in whole degrees and kept in radians: the default 44 becomes about 0.768.
    if (CoreGlobals)
        m_MaxRotation = float(CoreGlobals->GetConfigInt("Camera", "MaxAngle", 44, c_GfxIni)) * c_DegreesToRadians;
    ComputeViewportMatrix();
}

void C3DCamera::Attach(CGfxDevice* device, C3DTerrainSource* terrain)
{
    m_Device = device;
    // The viewport has to be read before the matrix below is built from it.
    if (m_Device)
        (void)m_Device->GetViewport(m_Viewport);
    ComputeViewportMatrix();
    m_Terrain = terrain;
    // A null terrain clears only this camera's own pointer; the shared one keeps the last source
    // given, which must therefore outlive later cell reads.
    if (terrain)
        s_CellReadTerrain = terrain;
}

void C3DCamera::ComputeViewportMatrix()
{
    const float halfWidth = float(m_Viewport.m_Width) / 2.f;
    const float halfHeight = float(m_Viewport.m_Height) / 2.f;
    // Maps clip space to pixels for row vectors, with the offset in the last row. Y is negated
    // because screen rows grow downwards. With a width of 800 at x 0, clip -1 lands on 0 and clip
    // 1 on 800.
    m_ViewportMatrix = TGfxMatrix{{halfWidth, 0.f, 0.f, 0.f,                              //
                                   0.f, -halfHeight, 0.f, 0.f,                            //
                                   0.f, 0.f, m_Viewport.m_MaxZ - m_Viewport.m_MinZ, 0.f,  //
                                   float(m_Viewport.m_X) + halfWidth, float(m_Viewport.m_Y) + halfHeight,
                                   m_Viewport.m_MinZ, 1.f}};
}

void C3DCamera::ComputeDerivedMatrices()
{
    m_ProjectionToViewport = MatrixMultiply(m_ProjectionMatrix, m_ViewportMatrix);
    // Row vectors apply the left matrix first: view, then projection, then viewport. Both products
    // go stale when any of the three changes.
    m_WorldToScreen = MatrixMultiply(m_ViewMatrix, m_ProjectionToViewport);
    // The view's rotation is orthonormal: its inverse is its transpose.
    TGfxMatrix rotation = m_ViewMatrix;
    // The transpose inverts only a pure rotation, so the translation row has to go first.
    rotation(3, 0) = rotation(3, 1) = rotation(3, 2) = 0.f;
    m_BillboardMatrix = MatrixMultiply(MatrixRotationX(3.1415927f), MatrixTranspose(rotation));
}

void C3DCamera::SetProjection(uint32_t width, uint32_t height)
{
    // A height of zero falls back to a square aspect instead of dividing by zero.
    const float aspect = height ? float(width) / float(height) : 1.f;
    m_ProjectionMatrix = MatrixPerspectiveFovLH(m_FieldOfView, aspect, c_NearPlane, c_FarPlane);
    if (m_Device)
        (void)m_Device->SetTransform(gtsProjection, m_ProjectionMatrix);
    ComputeDerivedMatrices();
}

void C3DCamera::SetProjectionForRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    const float halfWidth = float(m_Viewport.m_Width) / 2.f;
    const float halfHeight = float(m_Viewport.m_Height) / 2.f;
    // Moves the rectangle's centre to the middle of clip space. In a viewport 800 wide, a
    // rectangle at x 200 with width 100 has its centre at 250, which is clip -0.375, so the shift
    // is 0.375. The scale below is then 8 and takes the left edge from -0.125 to -1.
    const TGfxMatrix shift = MatrixTranslation(1.f - (float(x) + float(width) / 2.f) / halfWidth,
                                               (float(y) + float(height) / 2.f) / halfHeight - 1.f, 0.f);
    // The rectangle's half size in clip units is width / (2 hw): it must grow to 1.
    const TGfxMatrix scale = MatrixScaling(2.f * halfWidth / float(width), 2.f * halfHeight / float(height), 1.f);
    // Only the device receives the narrowed matrix. The stored projection stays whole, so Project
    // and GetScreenRect are unaffected and Apply brings the full view back.
    const TGfxMatrix narrowed = MatrixMultiply(MatrixMultiply(m_ProjectionMatrix, shift), scale);
    if (m_Device)
        (void)m_Device->SetTransform(gtsProjection, narrowed);
}

void C3DCamera::Apply(bool withViewport)
{
    if (!m_Device)
        return;
    if (withViewport)
        (void)m_Device->SetViewport(m_Viewport);
    (void)m_Device->SetTransform(gtsProjection, m_ProjectionMatrix);
    (void)m_Device->SetTransform(gtsView, m_ViewMatrix);
}

void C3DCamera::SetCustom(const TGfxViewport& viewport, const TGfxMatrix& projection, const TGfxMatrix& view)
{
    // From here on IsRectVisible accepts every rectangle. Distance and angles are not derived from
    // the given view, so a later Recompute replaces it.
    m_Custom = 1;
    m_Viewport = viewport;
    m_ProjectionMatrix = projection;
    m_ViewMatrix = view;
    if (m_Device)
    {
        (void)m_Device->SetViewport(m_Viewport);
        (void)m_Device->SetTransform(gtsProjection, m_ProjectionMatrix);
        (void)m_Device->SetTransform(gtsView, m_ViewMatrix);
    }
    // The viewport matrix comes first, since the derived products multiply by it.
    ComputeViewportMatrix();
    ComputeDerivedMatrices();
}

void C3DCamera::Recompute()
{
    const float d = m_Distance + m_DistanceOffset;
    const float r = m_Rotation;
    const float e = m_Elevation;
    // The offset from the target has length d for any pair of angles. With both angles 0 the eye
    // is level with the target at (0, d); raising the elevation towards a right angle lifts it
    // overhead.
    m_Eye = TGfxVector3{std::sin(r) * d, std::cos(e) * std::cos(r) * d, std::sin(e) * std::cos(r) * d + m_CurrentHeight};
    const TGfxVector3 at{0.f, 0.f, m_CurrentHeight};
    const TGfxVector3 back{m_Eye.x - at.x, m_Eye.y - at.y, m_Eye.z - at.z};
    // Up is built from the view direction and a level vector, because a fixed z axis would line up
    // with the view when looking straight down. At zero angles the result points along positive z.
    m_Up = Vec3Cross(back, TGfxVector3{-std::cos(r), std::sin(r), 0.f});
    m_ViewMatrix = MatrixLookAtLH(m_Eye, at, m_Up);
    if (m_Device)
        (void)m_Device->SetTransform(gtsView, m_ViewMatrix);
    ComputeDerivedMatrices();
}

void C3DCamera::SetDistance(float value)
{
    m_Distance = value;
    Recompute();
}

void C3DCamera::SetDistanceOffset(float value)
{
    m_DistanceOffset = value;
    Recompute();
}

float C3DCamera::SetElevation(float angle, bool recompute)
{
    // Returns the angle really used after clamping. With recompute false the eye and matrices keep
    // their old values until the next Recompute.
    m_Elevation = std::clamp(angle, c_MinElevation, c_MaxElevation);
    if (recompute)
        Recompute();
    return m_Elevation;
}

float C3DCamera::SetRotation(float angle)
{
    m_Rotation = std::clamp(angle, -m_MaxRotation, m_MaxRotation);
    Recompute();
    return m_Rotation;
}

void C3DCamera::SetCenter(const AccurateLocation& location)
{
    // The height snaps on the first centre, on a change of map or on a move of more than 2 cells
    // along either axis; shorter moves leave it to SmoothHeight.
    bool jump = true;
    if (m_Center.Map && m_Center.Map == location.Map)
    {
        float dx = 0.f;
        float dy = 0.f;
        location.DifferenceTo(m_Center, dx, dy);
        jump = std::fabs(dx) > 2.f || std::fabs(dy) > 2.f;
    }
    m_Center = location;
    m_Center.Normalize();
    // Ground is also sampled below the eye, as last computed, so that a hill behind the centre or
    // a high water level lifts the camera too.
    AccurateLocation underEye = m_Center;
    underEye.AddOffset(m_Eye.x, m_Eye.y);
    const float ground = std::max({GetGroundHeight(m_Center), GetGroundHeight(underEye), m_WaterLevel});
    m_TargetHeight = ground;
    if (jump)
    {
        // The small excess leaves SmoothHeight one last step to do: its next call lands on the
        // target and reports a change.
        m_CurrentHeight = ground + 0.001f;
        Recompute();
    }
}

bool C3DCamera::SmoothHeight()
{
    const float before = m_CurrentHeight;
    if (m_CurrentHeight > m_TargetHeight)
    {
        // Sinks by a tenth of the gap, at least 0.18 and at most the descent limit: a gap of 10
        // gives a step of 1 if the limit allows it. The inner max keeps the clamp's bounds in
        // order when the limit is below 0.18.
        const float step = std::clamp((m_CurrentHeight - m_TargetHeight) / 10.f, 0.18f, std::max(0.18f, m_DescentLimit));
        m_CurrentHeight = std::max(m_CurrentHeight - step, m_TargetHeight);
    }
    else if (m_CurrentHeight < m_TargetHeight)
    {
        // Rises faster, by a third of the gap. For a gap of 0.1 the step is 0.18, and the min
        // below stops it at the target instead of swinging past.
        const float step = std::max((m_TargetHeight - m_CurrentHeight) / 3.f, 0.18f);
        m_CurrentHeight = std::min(m_CurrentHeight + step, m_TargetHeight);
    }
    if (m_CurrentHeight == before)
        return false;
    Recompute();
    return true;
}

TGfxVector3 C3DCamera::Project(const TGfxVector3& point, const TGfxMatrix& world) const
{
    return Vec3Project(point, m_Viewport, m_ProjectionMatrix, m_ViewMatrix, world);
}

TGfxRect C3DCamera::GetScreenRect(const TGfxMatrix& world, const TGfxVector3& low, const TGfxVector3& high,
                                  bool allCorners) const
{
    const TGfxMatrix toScreen = MatrixMultiply(world, m_WorldToScreen);
    float minX = 60000.f;
    float minY = 60000.f;
    float maxX = 0.f;
    float maxY = 0.f;
    auto take = [&](const TGfxVector3& corner) {
        const TGfxVector3 p = Vec3TransformCoord(corner, toScreen);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    };
    if (allCorners)
    {
        // The three bits of i choose low or high per axis, so i = 5 takes high x, low y and high
        // z.
        for (int32_t i = 0; i < 8; ++i)
            take(TGfxVector3{(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z});
    }
    else
    {
        // Two transforms instead of eight, but they measure only the box's diagonal, so a turned
        // box can reach beyond the result.
        take(low);
        take(high);
    }
    // Adding 1 before truncation puts the right and bottom edges past the last touched pixel: 99.5
    // becomes 100.
    return TGfxRect{int32_t(minX), int32_t(minY), int32_t(maxX + 1.f), int32_t(maxY + 1.f)};
}

bool C3DCamera::IsRectVisible(const TGfxRect& rect) const
{
    if (m_Custom)
        return true;
    // Sums are made in 64 bits so that position plus size cannot overflow and a negative edge
    // still compares as negative.
    return rect.m_Left < int64_t(m_Viewport.m_X) + m_Viewport.m_Width && rect.m_Right >= int64_t(m_Viewport.m_X) &&
           rect.m_Top < int64_t(m_Viewport.m_Y) + m_Viewport.m_Height && rect.m_Bottom >= int64_t(m_Viewport.m_Y);
}

float C3DCamera::GetCellHeight(const CMapLocation& location) const
{
    // Without a terrain or map the height comes from the no-map word, so callers get a usable
    // number and need no check.
    if (!m_Terrain || !location.Map)
        return TerrainHeightOf(C3DTerrainSource::c_NoMapWord);
    return TerrainHeightOf(m_Terrain->GetCellWord(location));
}

float C3DCamera::GetGroundHeight(const CMapLocation& location, float fx, float fy) const
{
    // Offsets may be negative or exceed 1: fx = -0.25 reads the cell before, at 0.75 across it.
    const float wholeX = std::floor(fx);
    const float wholeY = std::floor(fy);
    const CMapLocation cell = location.Offset(int32_t(wholeX), int32_t(wholeY));
    const float h = fx - wholeX;
    const float g = fy - wholeY;
    const float z00 = GetCellHeight(cell);
    const float z10 = GetCellHeight(cell.Offset(1, 0));
    const float z01 = GetCellHeight(cell.Offset(0, 1));
    // Each cell is two flat triangles that meet on the line from (1, 0) to (0, 1). At h = g = 0.25
    // the weights are 0.5, 0.25 and 0.25. On the line itself both formulas give the same height,
    // so the ground has no step there.
    if (h + g <= 1.f)
        return (1.f - h - g) * z00 + h * z10 + g * z01;
    const float z11 = GetCellHeight(cell.Offset(1, 1));
    return (h + g - 1.f) * z11 + (1.f - h) * z01 + (1.f - g) * z10;
}

TGfxVector3 C3DCamera::ScreenToRay(float x, float y) const
{
    const float nx = 2.f * x / float(m_Viewport.m_Width) - 1.f;
    const float ny = 2.f * y / float(m_Viewport.m_Height) - 1.f;
    // Dividing by the projection's diagonal undoes its scaling at depth 1. The ray is not of unit
    // length, and x and y count from the viewport's own corner.
    const TGfxVector3 direction{nx / m_ProjectionMatrix(0, 0), -ny / m_ProjectionMatrix(1, 1), 1.f};
    TGfxMatrix inverse;
    // A view without an inverse yields a zero ray, which PickLocation treats as pointing at
    // nothing.
    if (!MatrixInverse(m_ViewMatrix, inverse))
        return TGfxVector3{0.f, 0.f, 0.f};
    return Vec3TransformNormal(direction, inverse);
}

TGfxVector3 C3DCamera::Ground(const TGfxVector3& ray) const
{
    AccurateLocation at = m_Center;
    at.AddOffset(ray.x, ray.y);
    return TGfxVector3{ray.x, ray.y, GetGroundHeight(at)};
}

void C3DCamera::PickLocation(float x, float y, bool precise, AccurateLocation& outLocation, bool* outOnWater) const
{
    if (outOnWater)
        *outOnWater = false;
    if (!m_Center.Map)
    {
        outLocation = AccurateLocation();
        return;
    }
    // The centre is the answer for every early return from here on, when the ray finds no ground.
    outLocation = m_Center;
    x = std::clamp(x, 0.f, float(m_Viewport.m_Width));
    y = std::clamp(y, 0.f, float(m_Viewport.m_Height));
    TGfxVector3 dir = ScreenToRay(x, y);
    // Only a ray that goes down can hit. Written as a negation, the test also turns away NaN.
    if (!(dir.z < 0.f))
        return;
    const float longest = std::max(std::fabs(dir.x), std::fabs(dir.y));
    // A vertical ray keeps the centre as its answer and must not reach the division below.
    if (longest == 0.f)
    {
        if (outOnWater)
            *outOnWater = IsBelowWater(GetGroundHeight(m_Center));
        return;
    }
    // Scaled so that the faster horizontal axis moves exactly one cell per unit: (2, -4, -6)
    // becomes (0.5, -1, -1.5). The walk below relies on this to advance cell by cell.
    dir = TGfxVector3{dir.x / longest, dir.y / longest, dir.z / longest};
    const int32_t stepX = dir.x * 1.001f < 0.f ? -16 : 16;
    const int32_t stepY = dir.y * 1.001f < 0.f ? -16 : 16;

    AccurateLocation start = m_Center;
    start.AddOffset(m_Eye.x, m_Eye.y);
    if (!(start.x > 0 && start.y > 0))
        return;
    CMapLocation square = start.GetSquareCorner();
    TGfxVector3 ray = m_Eye;
    // Cells from the square's corner to the centre, so positions inside a square are exact.
    const double baseX = double(m_Center.x) + m_Center.m_FractionX;
    const double baseY = double(m_Center.y) + m_Center.m_FractionY;
    const float infinite = std::numeric_limits<float>::max();
    for (int32_t n = 0; n < c_PickSquares; ++n)
    {
        if (square.x < 0 || square.y < 0)
            return;
        // The clamp absorbs rounding that leaves the entry point a hair outside the square.
        const float inX = std::clamp(float(baseX + ray.x - square.x), 0.f, 16.f);
        const float inY = std::clamp(float(baseY + ray.y - square.y), 0.f, 16.f);
        // Distance along the ray to the border it is heading for: at 4 cells in with dir.x = 0.5,
        // that is 12 / 0.5 = 24. An axis that does not move never wins the min, and the faster
        // axis keeps the min finite.
        const float tx = dir.x < 0.f ? inX / -dir.x : dir.x > 0.f ? (16.f - inX) / dir.x
                                                                  : infinite;
        const float ty = dir.y < 0.f ? inY / -dir.y : dir.y > 0.f ? (16.f - inY) / dir.y
                                                                  : infinite;
        const float m = std::min(tx, ty);
        const TGfxVector3 exit{ray.x + dir.x * m, ray.y + dir.y * m, ray.z + dir.z * m};
        const float highest = m_Terrain ? TerrainHeightOf(m_Terrain->GetHighestHeight(square))
                                        : TerrainHeightOf(C3DTerrainSource::c_NoMapWord);
        if (!(highest > c_LowestSquareHeight))
            return;
        // The ray only descends, so its exit is its lowest point here. A square whose highest
        // ground, and water if asked for, stays below that can be skipped without reading its
        // cells.
        if (highest >= exit.z || (outOnWater && m_WaterLevel >= exit.z))
        {
            TGfxVector3 walk = ray;
            for (float k = 0.f; k <= m; k += 1.f)
            {
                AccurateLocation under = m_Center;
                under.AddOffset(walk.x, walk.y);
                const bool belowGround = walk.z < GetCellHeight(under);
                const bool belowWater = outOnWater && IsBelowWater(walk.z);
                if (belowGround || belowWater)
                {
                    if (precise)
                    {
                        // Goes back 1.2 steps and advances by 0.02 up to 120 times, covering 1.2
                        // steps either side of the coarse hit. This pass tests the interpolated
                        // ground, not the cell's single height; if nothing is met, the last point
                        // stands.
                        TGfxVector3 fine{walk.x - 1.2f * dir.x, walk.y - 1.2f * dir.y, walk.z - 1.2f * dir.z};
                        AccurateLocation at = under;
                        for (int32_t i = 0; i < 120; ++i)
                        {
                            fine = TGfxVector3{fine.x + 0.02f * dir.x, fine.y + 0.02f * dir.y, fine.z + 0.02f * dir.z};
                            at = m_Center;
                            at.AddOffset(fine.x, fine.y);
                            if (fine.z < GetGroundHeight(at))
                                break;
                            if (outOnWater && IsBelowWater(fine.z))
                            {
                                *outOnWater = true;
                                break;
                            }
                        }
                        outLocation = at;
                    }
                    else
                    {
                        outLocation = AccurateLocation(under.GetCell(), 0.5f, 0.5f);
                        if (outOnWater)
                            *outOnWater = IsBelowWater(walk.z);
                    }
                    return;
                }
                walk = TGfxVector3{walk.x + dir.x, walk.y + dir.y, walk.z + dir.z};
            }
        }
        ray = exit;
        // Enters the neighbour across the nearer border. On an exact corner x goes first, and the
        // next turn finds ty = 0 and steps in y.
        if (ty >= tx)
            square.x += stepX;
        else
            square.y += stepY;
    }
}

C3DCellWindow::C3DCellWindow(C3DTerrainSource* terrain, const CMapLocation& origin, int32_t sizeX, int32_t sizeY)
    : m_Orig(origin), m_SizeX(sizeX), m_SizeY(sizeY)
{
    m_FirstSquareX = origin.x >> 4;
    m_FirstSquareY = origin.y >> 4;
    // Counts the squares touched, not size / 16: from x = 14 with size 20 the last cell is 33, so
    // squares 0 to 2 make three.
    m_SquaresX = sizeX > 0 ? ((origin.x + sizeX - 1) >> 4) - m_FirstSquareX + 1 : 0;
    m_SquaresY = sizeY > 0 ? ((origin.y + sizeY - 1) >> 4) - m_FirstSquareY + 1 : 0;
    m_Squares.resize(size_t(m_SquaresX) * size_t(m_SquaresY));
    for (int32_t sx = 0; sx < m_SquaresX; ++sx)
        for (int32_t sy = 0; sy < m_SquaresY; ++sy)
        {
            TSquare& square = m_Squares[size_t(sx) * m_SquaresY + sy];
            const CMapLocation corner(origin.Map, (m_FirstSquareX + sx) * 16, (m_FirstSquareY + sy) * 16);
            // Without a terrain or map, squares get status 0 and no-map words, so reads need no
            // special case.
            const bool known = terrain && origin.Map;
            square.m_Status = known ? terrain->GetSquareStatus(corner) : 0;
            // Index i holds x in its high four bits and y in its low four; ReadCell has to index
            // in the same order.
            for (int32_t i = 0; i < 256; ++i)
                square.m_Cells[i] = known ? terrain->GetCellWord(corner.Offset(i >> 4, i & 15))
                                          : C3DTerrainSource::c_NoMapWord;
        }
}

const C3DCellWindow::TSquare& C3DCellWindow::SquareOf(int32_t inX, int32_t inY) const
{
    const int32_t sx = (inX >> 4) - m_FirstSquareX;
    const int32_t sy = (inY >> 4) - m_FirstSquareY;
    return m_Squares[size_t(sx) * m_SquaresY + sy];
}

uint32_t C3DCellWindow::ReadCell(int32_t inX, int32_t inY, bool unseen, uint32_t currentTick) const
{
    // The copied squares reach beyond the requested window, but only cells inside the window may
    // be read.
    QV_ASSERT_TEXT(inX >= m_Orig.x && inX < m_Orig.x + m_SizeX && inY >= m_Orig.y && inY < m_Orig.y + m_SizeY,
                   "inX >= m_Orig.x && inX < m_Orig.x + m_SizeX && inY >= m_Orig.y && inY < m_Orig.y + m_SizeY",
                   lmGraphics);
    const TSquare& square = SquareOf(inX, inY);
    uint32_t word = square.m_Cells[uint32_t(inX & 15) * 16 + uint32_t(inY & 15)];
    // In squares below the sight status, bits 16 to 23 are replaced by the low byte of the tick
    // less 4. The subtraction wraps, so tick 2 gives 0xFE; the other bits stay as read.
    if (unseen && square.m_Status < C3DTerrainSource::c_SightStatus)
        word = (word & ~0x00FF0000u) | (((currentTick - 4u) & 0xFFu) << 16);
    return word;
}

void C3DCellWindow::ReadCellWords(const CMapLocation& corner, uint32_t out[400], uint32_t currentTick)
{
    // The window begins 2 cells before the corner on both axes, so the corner's own word is at
    // out[2 * c_ReadSize + 2].
    const CMapLocation origin = corner.Offset(-2, -2);
    const C3DCellWindow window(C3DCamera::GetCellReadTerrain(), origin, c_ReadSize, c_ReadSize);
    for (int32_t x = 0; x < c_ReadSize; ++x)
        for (int32_t y = 0; y < c_ReadSize; ++y)
            out[x * c_ReadSize + y] = window.ReadCell(origin.x + x, origin.y + y, true, currentTick);
}

void C3DCellWindow::ReadCellWords(const CMapLocation& corner, uint32_t out[400])
{
    // With no globals or no timer the tick counts as 0.
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    ReadCellWords(corner, out, timer ? timer->GetCurrentTimeTick() : 0u);
}
