/*
 * Shows one cell of a shared sprite sheet as a square that faces the screen. Load works out the
 * cell from the model's name and takes a share in two static buffers, which the destructor gives
 * back. ComputeScreenRect projects the instance's position, leaves four finished screen vertices
 * in its render data and sets its screen rectangle. Draw copies those vertices into the one shared
 * square and draws it, so it depends on ComputeScreenRect having run for the same instance.
 */
#include "faceplate/graphics/objects/C3DSpriteObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/objects/C3DObjectPlacement.h"
#include "faceplate/graphics/objects/C3DSharedKindBuffer.h"
#include "groundwork/logger/Assert.h"
#include "platform/device/GfxFvf.h"

namespace
{
struct TSheetVertex
{
    float x, y, z, u, v;
};

constexpr uint32_t c_ScreenFvf = GFVF_XYZRHW | GFVF_DIFFUSE | GFVF_TEX1;

CSharedKindBuffer s_Sheet;
// The one square a sprite drawn on its own goes through.
CSharedKindBuffer s_ScreenSquare;

// Lays the cells out in order, four vertices each, so cell n starts at vertex 4 * n, which is what
// GetFirstVertex returns: cell 10 owns vertices 40 to 43. The corners go top left, top right,
// bottom left, bottom right, the order a triangle strip needs to cover the square.
void CreateSheet(C3DManager& manager, TVertexBuffer& buffer)
{
    std::vector<TSheetVertex> vertices;
    vertices.reserve(4 * C3DSpriteObject::c_NumCells);
    for (int32_t cell = 0; cell < C3DSpriteObject::c_NumCells; ++cell)
    {
        const C3DSpriteObject::TCellCoords c = C3DSpriteObject::GetCellCoords(cell);
        vertices.push_back({-0.5f, -0.5f, 0, c.m_U0, c.m_V0});
        vertices.push_back({0.5f, -0.5f, 0, c.m_U1, c.m_V0});
        vertices.push_back({-0.5f, 0.5f, 0, c.m_U0, c.m_V1});
        vertices.push_back({0.5f, 0.5f, 0, c.m_U1, c.m_V1});
    }
    manager.CreateVertexBuffer(&buffer, TVertexBuffer::bufStatic, GFVF_XYZ | GFVF_TEX1, sizeof(TSheetVertex),
                               int32_t(vertices.size()));
    manager.FillVertexBuffer(&buffer, vertices.data(), int32_t(vertices.size()), 0);
}

// Only the space is made here; Draw fills the four vertices anew for each sprite, hence a mutable
// buffer.
void CreateScreenSquare(C3DManager& manager, TVertexBuffer& buffer)
{
    manager.CreateVertexBuffer(&buffer, TVertexBuffer::bufMutable, c_ScreenFvf, sizeof(TScreenVertex), 4);
}
}  // namespace

C3DSpriteObject::~C3DSpriteObject()
{
    // A model that got no shares must not give any back, or it would take the buffers from models
    // still using them.
    if (m_HoldsShared)
    {
        s_Sheet.Release();
        s_ScreenSquare.Release();
    }
}

// The first 16 cells form two rows of eight in the top quarter; the other 192 form twelve rows of
// sixteen below. Cell 37 gives 37 - 16 = 21: column 5, row 1, so x = 5 * 0.0625 = 0.3125 and y =
// 0.25 + 0.0625 = 0.3125.
C3DSpriteObject::TCellCoords C3DSpriteObject::GetCellCoords(int32_t cell)
{
    QV_ASSERT(cell >= 0 && cell < c_NumCells, lmGraphics);
    float side = 0.125f;
    int32_t column = cell % 8;
    int32_t row = cell / 8;
    float top = 0;
    if (cell >= 16)
    {
        side = 0.0625f;
        column = (cell - 16) % 16;
        row = (cell - 16) / 16;
        top = 0.25f;
    }
    const float y = top + float(row) * side;
    QV_ASSERT_TEXT(y < 1, "Y < 1", lmGraphics);
    const float x = float(column) * side;
    return {x, y, x + side, y + side};
}

const TVertexBuffer* C3DSpriteObject::GetSharedSheet()
{
    return s_Sheet.Get();
}

bool C3DSpriteObject::Load(const char*)
{
    // The flag keeps a second Load from counting this model twice, since the destructor gives back
    // only one share of each buffer.
    if (!m_HoldsShared && s_Sheet.Acquire(CreateSheet))
    {
        s_ScreenSquare.Acquire(CreateScreenSquare);
        m_HoldsShared = 1;
    }
    // "0x%02x.par": the cell number is the "0x" and two digits that begin eight characters
    // before the end.
    int cell = -1;
    const std::string_view name = GetName();
    if (name.size() >= 8)
    {
        const std::string digits(name.substr(name.size() - 8, 4));
        // %i takes the 0x prefix as hexadecimal, so "0x2a" gives 42; the highest valid number is
        // 0xcf, cell 207.
        if (std::sscanf(digits.c_str(), "%i", &cell) != 1)
            cell = -1;
    }
    if (cell < 0 || cell >= c_NumCells)
    {
        GLog(lmGraphics, lsSevere, "Sprite model %s names no cell of the sheet: cell 0 is shown\n", GetName());
        cell = 0;
    }
    m_Cell = cell;
    m_Box = {-1, 0, -1, 1, 0, 1};
    return true;
}

void C3DSpriteObject::ComputeScreenRect(C3DObjectInstance& instance, const C3DCamera& camera)
{
    C3DSpriteScreenData& data = instance.UseRenderData<C3DSpriteScreenData>();
    const TGfxViewport& viewport = camera.GetViewport();
    CMovement* movement = instance.GetCurrentMovement();
    // These defaults stand when the instance has no movement: the square then covers the whole
    // viewport, at depth 0 and in opaque white.
    TGfxVector3 point{0, 0, 0};
    float centreX = float(viewport.m_X) + float(viewport.m_Width) * 0.5f;
    float centreY = float(viewport.m_Y) + float(viewport.m_Height) * 0.5f;
    float depth = 0;
    float halfWidth = float(viewport.m_Width) * 0.5f;
    float halfHeight = float(viewport.m_Height) * 0.5f;
    if (movement)
    {
        if (!GetInstanceWorldPoint(instance, camera, point))
        {
            instance.SetScreenRect({c_OffScreen, c_OffScreen, c_OffScreen, c_OffScreen});
            return;
        }
        const TGfxVector4 screen = Vec3Transform(point, camera.GetWorldToScreen());
        if (screen.w <= 0)
        {
            // Behind the eye: nothing on the screen.
            instance.SetScreenRect({c_OffScreen, c_OffScreen, c_OffScreen, c_OffScreen});
            return;
        }
        centreX = screen.x / screen.w;
        centreY = screen.y / screen.w;
        depth = screen.z / screen.w;
        const TGfxVector3& eye = camera.GetEye();
        const float d = Vec3Length({point.x - eye.x, point.y - eye.y, point.z - eye.z});
        // Projects a point half a unit to the side at the eye's distance and takes the viewport's
        // centre off its x, which leaves the length of half a unit in pixels. If that is 40 and
        // the horizontal scale is 3, halfWidth is 120.
        const TGfxVector4 side = Vec3Transform({0.5f, 0, d}, camera.GetProjectionToViewport());
        const float halfSide = side.x / side.w - (float(viewport.m_X) + float(viewport.m_Width) * 0.5f);
        halfWidth = halfSide * movement->GetScaleX();
        halfHeight = halfSide * movement->GetScaleY();
    }
    float offsets[4][2] = {
        {-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {-halfWidth, halfHeight}, {halfWidth, halfHeight}};
    if (movement && movement->GetSpinAngle() != 0.f)
    {
        const float c = std::cos(movement->GetSpinAngle());
        const float s = std::sin(movement->GetSpinAngle());
        // Turns each corner about the square's centre: a quarter turn takes (10, 0) to (0, 10).
        // Both coordinates are copied first because the second line still needs the old x.
        for (float* offset : offsets)
        {
            const float x = offset[0];
            const float y = offset[1];
            offset[0] = c * x - s * y;
            offset[1] = s * x + c * y;
        }
    }
    const TCellCoords cell = GetCellCoords(m_Cell);
    const float us[4] = {cell.m_U0, cell.m_U1, cell.m_U0, cell.m_U1};
    const float vs[4] = {cell.m_V0, cell.m_V0, cell.m_V1, cell.m_V1};
    const uint32_t colour = movement ? movement->GetColor() : 0xffffffffu;
    float left = 60000, top = 60000, right = 0, bottom = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        TScreenVertex& vertex = data.m_Vertices[i];
        vertex = {centreX + offsets[i][0], centreY + offsets[i][1], depth, 1.0f, colour, us[i], vs[i]};
        left = std::min(left, vertex.x);
        top = std::min(top, vertex.y);
        right = std::max(right, vertex.x);
        bottom = std::max(bottom, vertex.y);
    }
    // Near the eye's plane the square can reach past what an int holds.
    const auto edge = [](float v) { return int32_t(std::clamp(v + 1, -1.0e6f, 1.0e6f)); };
    instance.SetScreenRect({edge(left), edge(top), edge(right), edge(bottom)});
}

void C3DSpriteObject::Draw(float frame, C3DObjectInstance* instance, int32_t)
{
    QV_ASSERT_TEXT(frame >= 0 && frame < 1, "inFrame>=0 && inFrame<1", lmGraphics);
    C3DContentManager* content = C3DContentManager::GetInstance();
    C3DManager* manager = content ? content->GetManager() : nullptr;
    TVertexBuffer* square = s_ScreenSquare.GetMutable();
    const C3DRenderData* data = instance ? instance->GetCurrentRenderData() : nullptr;
    // The kind has to be checked before the cast below, as only sprite render data holds these
    // vertices.
    if (!manager || !square || !data || data->GetKind() != rdSpriteScreen)
        return;
    manager->ApplyNamedSetup(9);
    manager->FillVertexBuffer(square, static_cast<const C3DSpriteScreenData*>(data)->m_Vertices.data(), 4, 0);
    manager->DrawVertexBuffer(square, nullptr, gptTriangleStrip, 0, 4, 2);
}
