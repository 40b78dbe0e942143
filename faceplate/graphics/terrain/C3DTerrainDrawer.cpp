/*
 * Draws the ground of the squares in view and collects the squares whose terrain changed.
 * DrawTerrain walks the squares twice. The first walk builds a square if needed, renders its fog
 * and element shadows into one shared texture, and draws plain cells, blended cells, overlays and
 * then fog over the blended ones. The second lays the decals, with the ground markers after them.
 * Device states persist between these steps, so each pass sets what it needs, and code that goes
 * round the manager must reset its named set-up.
 */
#include "faceplate/graphics/terrain/C3DTerrainDrawer.h"

#include <cmath>
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/terrain/C3DFogOfWar.h"
#include "faceplate/graphics/terrain/C3DTerrainBuilder.h"
#include "faceplate/graphics/textures/C3DBaseObject.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "platform/device/CGfxDevice.h"
#include "platform/device/GfxFvf.h"
#include "platform/device/GfxRenderStates.h"
#include "platform/gfxmath/GfxMath.h"

namespace Graphics
{
namespace
{
// Lets the lookup in DrawTerrain bind a reference in both cases instead of copying a vector.
const std::vector<CMapLocatedElement*> c_NoElements;
// A decal or marker is a grid of 4 x 4 vertices, that is 3 x 3 cells.
constexpr int32_t c_GridVertices = 16;
}  // namespace

// Takes no lock itself, so a caller with a shared list must hold one. Only the last entry is
// compared: a run of changes in one square collapses to one entry, but A, B, A stays three.
void C3DTerrainChangeQueue::Append(std::vector<CMapLocation>& pending, const CMapLocation& where)
{
    // Clearing the low four bits rounds down for negative values too: 37 gives 32 and -1 gives
    // -16.
    const CMapLocation corner(where.Map, where.x & ~15, where.y & ~15);
    if (!pending.empty() && pending.back() == corner)
        return;
    pending.push_back(corner);
}

void C3DTerrainChangeQueue::Queue(const CMapLocation& where)
{
    std::lock_guard<std::mutex> hold(m_Mutex);
    Append(m_Pending, where);
}

std::vector<CMapLocation> C3DTerrainChangeQueue::Take()
{
    std::lock_guard<std::mutex> hold(m_Mutex);
    std::vector<CMapLocation> taken;
    // The swap empties the queue and keeps the lock short; the caller works through the list
    // without blocking Queue.
    taken.swap(m_Pending);
    return taken;
}

C3DTerrainDrawer::C3DTerrainDrawer(C3DManager& manager, C3DTerrainSquareHash& hash, C3DFogOfWar& fog,
                                   C3DTerrainBuilder& builder)
    : m_Manager(manager), m_Hash(hash), m_Fog(fog), m_Builder(builder)
{
}

// Both ends are inclusive. Size 4 gives -4 to 20 and size 5 gives -4 to 21, the odd cell going to
// the high end.
bool C3DTerrainDrawer::InShadowWindow(float relative, int32_t size)
{
    const float low = -float(size / 2) - 2.f;
    const float high = float(size / 2 + size % 2 + 18);
    return relative >= low && relative <= high;
}

// An alphaOp of 0 means the stage keeps the alpha operation it has.
void C3DTerrainDrawer::SetStageOne(uint32_t colourOp, uint32_t alphaOp)
{
    if (CGfxDevice* device = m_Manager.GetDevice())
    {
        device->SetTextureStageState(1, gtssColorOp, colourOp);
        if (alphaOp != 0)
            device->SetTextureStageState(1, gtssAlphaOp, alphaOp);
    }
    // The mirror no longer knows the device's set-up: the next named one applies in full.
    m_Manager.ApplyNamedSetup(-2);
}

// Square vertices start at 0, so the corner is added here, relative to the frame's centre: corner
// (32, 48) with centre (40, 50) moves the square by (-8, -2).
void C3DTerrainDrawer::SetWorld(const CMapLocation& corner, const TFrame& frame)
{
    if (CGfxDevice* device = m_Manager.GetDevice())
        device->SetTransform(gtsWorld,
                             MatrixTranslation(float(corner.x) - frame.m_CentreX, float(corner.y) - frame.m_CentreY, 0.f));
}

C3DBaseObject* C3DTerrainDrawer::StageOneTexture(const C3DTerrainSquare& square, bool shadow, const TFrame& frame) const
{
    // The shadow target comes first because RenderSquareShadowTexture has already drawn the fog
    // into it. Null means that nothing is laid over the ground.
    if (shadow)
        return m_Textures.m_ShadowTarget;
    if (!frame.m_DrawFogOfWar)
        return nullptr;
    // A square whose texture could not be made shows as fogged.
    if (square.m_CompletelyFogged || !square.GetFogTexture())
        return m_Textures.m_FullFog;
    return square.GetFogTexture();
}

// `elements` is keyed by the corner of the square, the same multiples of 16 that the loops step
// through.
void C3DTerrainDrawer::DrawTerrain(
    uint32_t time, const TFrame& frame,
    const std::map<std::pair<int32_t, int32_t>, std::vector<CMapLocatedElement*>>& elements,
    const std::vector<TMarker>& markers, const TCellHeight& height, float originX, float originY)
{
    if (!frame.m_Lower.Map)
        return;
    // Position within the animation cycle: time 2500 with a cycle of 2000 gives 0.25. A cycle of 0
    // gives 0 and avoids the modulo by zero.
    const float t = frame.m_TerrainAnimationTime > 0
                        ? float(time % uint32_t(frame.m_TerrainAnimationTime)) / float(frame.m_TerrainAnimationTime)
                        : 0.f;
    CGfxDevice* device = m_Manager.GetDevice();
    const int32_t x0 = frame.m_Lower.x & ~15;
    const int32_t y0 = frame.m_Lower.y & ~15;
    for (int32_t y = y0; y < frame.m_Upper.y; y += 16)
        for (int32_t x = x0; x < frame.m_Upper.x; x += 16)
        {
            const CMapLocation corner(frame.m_Lower.Map, x, y);
            C3DTerrainSquare& square = *m_Hash.FindOrGenerateTerrainSquare(corner);
            // Without a terrain buffer there is nothing to draw; clearing the flag makes Build
            // skip both of its early exits.
            if (square.m_TerrainBuffer.m_VertexSize == 0)
                square.m_GraphicsInited = 0;
            // Squares already inited are drawn as they are; Build's check for changes does not run
            // from here.
            if (!square.m_GraphicsInited)
                m_Builder.Build(corner, square);
            // The fade to the current fog texture is over: the previous one is free again.
            const bool fading = square.m_FogTransitionStart != 0 && time - square.m_FogTransitionStart < frame.m_TickLength;
            // A start of 0 means no fade. The difference is unsigned, so it stays right when the
            // time wraps round.
            if (square.m_FogTransitionStart != 0 && !fading)
            {
                square.m_FogTransitionStart = 0;
                m_Fog.GiveBackPreviousFogTexture(square);
            }
            const auto found = elements.find({x, y});
            const std::vector<CMapLocatedElement*>& list = found == elements.end() ? c_NoElements : found->second;
            // The shadow texture is worth its cost when elements stand on ground that is not
            // wholly fogged. A fade needs it as well, since the two fog textures are blended only
            // there.
            const bool needs = (!list.empty() && (!square.m_CompletelyFogged || !frame.m_DrawFogOfWar)) || fading;
            m_Manager.SetDepthBias(0);
            const bool shadow = needs && frame.m_DrawShadows && m_Textures.m_ShadowTarget;
            if (shadow)
            {
                // The shadow render replaces view and projection and turns the depth test off, so
                // they are put back afterwards. The world matrix needs no saving, as SetWorld
                // follows.
                TGfxMatrix view, projection;
                if (device)
                {
                    device->GetTransform(gtsView, view);
                    device->GetTransform(gtsProjection, projection);
                }
                RenderSquareShadowTexture(time, frame, corner, square, list);
                if (device)
                {
                    device->SetTransform(gtsView, view);
                    device->SetTransform(gtsProjection, projection);
                    device->SetRenderState(grsZEnable, 1);
                    device->SetRenderState(grsZWriteEnable, 1);
                }
            }
            m_Manager.ApplyNamedSetup(c_SetupTerrain);
            SetWorld(corner, frame);
            // Sizes in vertices, which double as offsets into the one buffer that FillBuffers
            // joined.
            const int32_t singles = int32_t(square.m_Layers[C3DTerrainSquare::tlSingle].size());
            const int32_t bases = int32_t(square.m_Layers[C3DTerrainSquare::tlBlendBase].size());
            const int32_t overlays = int32_t(square.m_Layers[C3DTerrainSquare::tlOverlay].size());
            C3DBaseObject* stageOne = StageOneTexture(square, shadow, frame);
            if (singles > 0)
            {
                m_Manager.SetBlendMode(0);
                if (stageOne)
                {
                    // Mixes fog or shadow over the tile by the texture's alpha, so single cells
                    // need no second pass.
                    SetStageOne(gtoBlendTextureAlpha, gtoSelectArg2);
                    stageOne->ApplyToStage(1, 0.f);
                }
                else
                    SetStageOne(gtoDisable, 0);
                if (m_Textures.m_Terrains)
                    m_Textures.m_Terrains->ApplyToStage(0, t);
                m_Manager.DrawQuads(&square.m_TerrainBuffer, singles / 4, 0);
            }
            if (bases > 0)
            {
                m_Manager.SetBlendMode(0);
                // No fog yet: the overlays still come on top and would cover it.
                SetStageOne(gtoDisable, 0);
                if (m_Textures.m_Terrains)
                    m_Textures.m_Terrains->ApplyToStage(0, t);
                m_Manager.DrawQuads(&square.m_TerrainBuffer, bases / 4, singles);
            }
            m_Manager.SetBlendMode(1);
            if (device)
                device->SetTextureStageState(1, gtssAlphaOp, gtoSelectArg1);
            // The line above changed the device directly, so the manager must forget which set-up
            // it believes is active.
            m_Manager.ApplyNamedSetup(-2);
            if (overlays > 0)
            {
                if (m_Textures.m_TerrainAlpha)
                    m_Textures.m_TerrainAlpha->ApplyToStage(1, 0.f);
                // Overlays repeat the base's corners at the same heights, so the depth bias
                // settles the order: ground 0, overlays 1, fog on blended cells 2, decals and
                // markers 3.
                m_Manager.SetDepthBias(1);
                SetStageOne(gtoModulate2x, 0);
                m_Manager.DrawQuads(&square.m_TerrainBuffer, overlays / 4, singles + bases);
            }
            // Draws the base quads again rather than the overlays, because their second texture
            // coordinates span the square while the overlays' point into the mask atlas.
            if (bases > 0 && (shadow || frame.m_DrawFogOfWar))
            {
                m_Manager.ApplyNamedSetup(c_SetupBlendBase);
                m_Manager.SetLighting(false);
                m_Manager.SetDepthBias(2);
                if (stageOne)
                    stageOne->ApplyToStage(1, 0.f);
                m_Manager.DrawQuads(&square.m_TerrainBuffer, bases / 4, singles);
                m_Manager.SetLighting(true);
            }
        }

    // Waits until all the ground is drawn: a decal can reach one cell into the next square, whose
    // ground would otherwise be drawn after it.
    if (frame.m_DrawShadows)
    {
        m_Manager.SetDepthBias(3);
        m_Manager.SetBlendMode(1);
        m_Manager.ApplyNamedSetup(c_SetupDecals);
        for (int32_t y = y0; y < frame.m_Upper.y; y += 16)
            for (int32_t x = x0; x < frame.m_Upper.x; x += 16)
            {
                const CMapLocation corner(frame.m_Lower.Map, x, y);
                // A zoomed-out view may hold more squares than the hash: those miss this pass.
                C3DTerrainSquare* square = m_Hash.FindTerrainSquare(corner);
                // With an empty list the decal buffer may never have been created or may hold an
                // earlier build's decals.
                if (!square || square->m_Decals.empty())
                    continue;
                if (frame.m_DrawFogOfWar && square->m_CompletelyFogged && !frame.m_AlwaysDrawTreeShadows)
                    continue;
                SetWorld(corner, frame);
                if (m_Textures.m_DefaultShadow)
                    m_Textures.m_DefaultShadow->ApplyToStage(0, 0.f);
                m_Manager.DrawSquares(&square->m_DecalBuffer, 3, int32_t(square->m_Decals.size()) / c_GridVertices, 0);
            }
        DrawGroundMarkers(markers, height, originX, originY, frame);
    }
    m_Manager.SetDepthBias(0);
    m_Manager.ApplyNamedSetup(c_SetupEnd);
    // Otherwise the last square's or the markers' offset would stay set for whatever is drawn
    // next.
    if (device)
        device->SetTransform(gtsWorld, MatrixIdentity());
}

// Fills the shared target with the fog and then the element shadows of one square. The caller must
// draw the square before the next call, which clears the target, and must restore view, projection
// and the depth states.
void C3DTerrainDrawer::RenderSquareShadowTexture(uint32_t time, const TFrame& frame, const CMapLocation& corner,
                                                 C3DTerrainSquare& square,
                                                 const std::vector<CMapLocatedElement*>& elements)
{
    CGfxDevice* device = m_Manager.GetDevice();
    if (!device || !m_Textures.m_ShadowTarget)
        return;
    m_Manager.SetLighting(false);
    m_Manager.ApplyNamedSetup(c_SetupDecals);
    m_Manager.BeginRenderToTexture(m_Textures.m_ShadowTarget->GetDeviceTexture(0.f), nullptr);
    m_Manager.SetBlendMode(0);
    device->SetRenderState(grsZEnable, 0);
    device->SetRenderState(grsZWriteEnable, 0);
    // With three identity matrices the fog quad's corners at -1 and 1 cover the target exactly.
    device->SetTransform(gtsProjection, MatrixIdentity());
    device->SetTransform(gtsView, MatrixIdentity());
    device->SetTransform(gtsWorld, MatrixIdentity());
    device->Clear(GCLEAR_TARGET, 0, 1.f, 0);

    // A fully visible square has no fog to draw, so only the shadows go in.
    if (frame.m_DrawFogOfWar && !square.m_AllVisible)
    {
        // Made on first use and shared by all squares, as the quad does not depend on the square.
        if (m_QuadBuffer.m_VertexSize == 0)
        {
            const TDecalVertex quad[4] = {
                {-1.f, 1.f, 0.f, 0.f, 0.f}, {1.f, 1.f, 0.f, 1.f, 0.f}, {-1.f, -1.f, 0.f, 0.f, 1.f}, {1.f, -1.f, 0.f, 1.f, 1.f}};
            m_Manager.CreateVertexBuffer(&m_QuadBuffer, TVertexBuffer::bufStatic, GFVF_XYZ | GFVF_TEX1,
                                         sizeof(TDecalVertex), 4);
            m_Manager.FillVertexBuffer(&m_QuadBuffer, quad, 4, 0);
        }
        C3DBaseObject* current = square.GetFogTexture();
        if (!current || square.m_CompletelyFogged)
            current = m_Textures.m_FullFog;
        if (current)
            current->ApplyToStage(0, 0.f);
        const bool fading = square.m_FogTransitionStart != 0 && time - square.m_FogTransitionStart < frame.m_TickLength;
        if (fading)
        {
            C3DBaseObject* previous = square.GetPreviousFogTexture();
            // A square with no previous texture fades from full fog.
            if (!previous)
                previous = m_Textures.m_FullFog;
            if (previous)
                previous->ApplyToStage(1, 0.f);
            m_Manager.ApplyNamedSetup(c_SetupFogFade);
            // The quad has a single set of texture coordinates, so stage 1 must read set 0. It is
            // set back to 1 below because the terrain takes its second set there.
            device->SetTextureStageState(1, gtssTexCoordIndex, 0);
            // Rises through the fade: 30 into a tick of 120 gives 63. A fade implies that less
            // time has passed than the tick length, so the divisor is not zero.
            const uint32_t share =
                uint32_t(float(time - square.m_FogTransitionStart) / float(frame.m_TickLength) * 255.f) & 0xFFu;
            device->SetRenderState(grsTextureFactor, (share << 24) + 0xFF0000u);
        }
        m_Manager.DrawQuads(&m_QuadBuffer, 1, 0);
        if (fading)
        {
            device->SetTextureStageState(1, gtssTexCoordIndex, 1);
            m_Manager.ApplyNamedSetup(-2);
            m_Manager.ApplyNamedSetup(c_SetupDecals);
        }
    }
    // Square coordinates -1 to 17 fill the target.
    device->SetTransform(gtsProjection, MatrixMultiply(MatrixScaling(1.f / 9.f, -1.f / 9.f, 1.f),
                                                       MatrixTranslation(-8.f / 9.f, 8.f / 9.f, 0.f)));
    // The projection maps x = -1 to the left edge, 8 to the middle and 17 to the right, with y
    // flipped. That matches the second texture coordinates of C3DTerrainGrid, so a shadow lands on
    // the cell it was drawn for.
    if (m_ShadowElements)
        m_ShadowElements(time, corner, square, elements);
    m_Manager.SetLighting(true);
    m_Manager.EndRenderToTexture();
}

// Gathers the vertices of all markers into one buffer, group after group, so that each group takes
// a single draw call with its own texture.
void C3DTerrainDrawer::DrawGroundMarkers(const std::vector<TMarker>& markers, const TCellHeight& height,
                                         float originX, float originY, const TFrame& frame)
{
    // Hover circle first (one at most), then the selection circles, then the shadows.
    std::vector<const TMarker*> groups[3];
    for (const TMarker& marker : markers)
    {
        if (marker.m_Group == TMarker::mgHover && !groups[0].empty())
            continue;
        groups[marker.m_Group].push_back(&marker);
    }
    const size_t count = groups[0].size() + groups[1].size() + groups[2].size();
    if (count == 0)
        return;
    // The array only grows; entries past `at` are left over from earlier calls and are not
    // uploaded.
    if (m_MarkerVertices.size() < count * c_GridVertices)
        m_MarkerVertices.resize(count * c_GridVertices);
    size_t at = 0;
    for (const auto& group : groups)
        for (const TMarker* marker : group)
        {
            // The lower bound of 1 also protects the division below.
            const float size = std::max(marker->m_Size, 1.f);
            // Floor, not a plain cast, which would turn -0.5 into 0 instead of -1 and shift the
            // grid by a cell.
            const int32_t cx = int32_t(std::floor(marker->m_X));
            const int32_t cy = int32_t(std::floor(marker->m_Y));
            // Rows in y, as the grid indices expect.
            for (int32_t j = 0; j < 4; ++j)
                for (int32_t i = 0; i < 4; ++i)
                {
                    const int32_t x = cx - 1 + i;
                    const int32_t y = cy - 1 + j;
                    // The vertices stay on whole corners to follow the ground, and the texture
                    // slides instead. For a marker at x = 10.25 with size 2, corners 9 to 12 get u
                    // = -0.125, 0.375, 0.875 and 1.375.
                    m_MarkerVertices[at++] = {float(x), float(y), height ? height(x, y) : 0.f,
                                              0.5f + (float(x) - marker->m_X) / size,
                                              0.5f + (float(y) - marker->m_Y) / size};
                }
        }
    if (m_MarkerBuffer.m_VertexSize == 0)
        m_Manager.CreateVertexBuffer(&m_MarkerBuffer, TVertexBuffer::bufStatic, GFVF_XYZ | GFVF_TEX1,
                                     sizeof(TDecalVertex), int32_t(at));
    m_Manager.FillVertexBuffer(&m_MarkerBuffer, m_MarkerVertices.data(), int32_t(at), 0);
    // Marker positions are relative to the origin passed in, not to a square's corner.
    if (CGfxDevice* device = m_Manager.GetDevice())
        device->SetTransform(gtsWorld, MatrixTranslation(originX - frame.m_CentreX, originY - frame.m_CentreY, 0.f));
    // The order must match the group numbers that index `groups`.
    C3DBaseObject* textures[3] = {m_Textures.m_UnitHighlighted, m_Textures.m_UnitSelected, m_Textures.m_UnitShadow};
    int32_t start = 0;
    for (int g = 0; g < 3; ++g)
    {
        if (groups[g].empty())
            continue;
        if (textures[g])
            textures[g]->ApplyToStage(0, 0.f);
        m_Manager.DrawSquares(&m_MarkerBuffer, 3, int32_t(groups[g].size()), start);
        // Skipped groups added no vertices, so the offset moves on only after a group that was
        // drawn.
        start += int32_t(groups[g].size()) * c_GridVertices;
    }
}
}  // namespace Graphics
