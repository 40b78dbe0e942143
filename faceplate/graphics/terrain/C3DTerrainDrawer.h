#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>
#include "bedrock/map/CMapLocation.h"
#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/terrain/C3DTerrainSquare.h"

class C3DBaseObject;
class C3DManager;
class CMapLocatedElement;

namespace Graphics
{
class C3DFogOfWar;
class C3DTerrainBuilder;

// Squares whose terrain the server changed, waiting for the view's tick. Shared between the
// distributor and the graphics thread.
class FACEPLATE_API C3DTerrainChangeQueue
{
public:
    // The square of `where`; a square already last in the queue is not queued again.
    void Queue(const CMapLocation& where);
    std::vector<CMapLocation> Take();
    // The same on a list its owner guards.
    static void Append(std::vector<CMapLocation>& pending, const CMapLocation& where);

private:
    std::mutex m_Mutex;
    std::vector<CMapLocation> m_Pending;
};

// The frame's ground pass: every visible square in its three layers with the square's fog
// or shadow texture on stage 1, the decoration shadows as decals, then the ground markers
// of the units on screen.
class FACEPLATE_API C3DTerrainDrawer
{
public:
    static constexpr int32_t c_SetupTerrain = 15;
    static constexpr int32_t c_SetupDecals = 17;
    static constexpr int32_t c_SetupFogFade = 19;
    static constexpr int32_t c_SetupEnd = 20;
    static constexpr int32_t c_SetupBlendBase = 22;

    struct TTextures
    {
        C3DBaseObject* m_Terrains = nullptr;
        C3DBaseObject* m_TerrainAlpha = nullptr;
        C3DBaseObject* m_FullFog = nullptr;
        C3DBaseObject* m_DefaultShadow = nullptr;
        C3DBaseObject* m_ShadowTarget = nullptr;  // a render target
        C3DBaseObject* m_UnitShadow = nullptr;
        C3DBaseObject* m_UnitSelected = nullptr;
        C3DBaseObject* m_UnitHighlighted = nullptr;
    };
    struct TFrame
    {
        CMapLocation m_Lower;  // visible cells, square corners from m_Lower to m_Upper
        CMapLocation m_Upper;
        float m_CentreX = 0.f;  // camera centre, cells and fraction
        float m_CentreY = 0.f;
        bool m_DrawFogOfWar = true;
        bool m_DrawShadows = true;
        bool m_AlwaysDrawTreeShadows = false;
        uint32_t m_TickLength = 100;  // ms: how long a fog change fades
        int32_t m_TerrainAnimationTime = 0;
    };
    struct TMarker;
    using TCellHeight = std::function<float(int32_t x, int32_t y)>;
    // Draws the elements of a square into its shadow target (ground textures, shadows, the
    // marker) once the target and the fog picture are set up.
    using TShadowElements = std::function<void(uint32_t time, const CMapLocation& corner, C3DTerrainSquare& square,
                                               const std::vector<CMapLocatedElement*>& elements)>;
    // A ground marker of an element on screen: where its shadow is centred and how large.
    struct TMarker
    {
        enum TGroup
        {
            mgHover = 0,
            mgSelected = 1,
            mgShadow = 2,
        };
        TGroup m_Group = mgShadow;
        float m_X = 0.f;  // centre, cells relative to the terrain origin
        float m_Y = 0.f;
        float m_Size = 1.f;  // shadow size x definition size, at least 1
        int32_t m_Affiliation = 0;
    };

    C3DTerrainDrawer(C3DManager& manager, C3DTerrainSquareHash& hash, C3DFogOfWar& fog, C3DTerrainBuilder& builder);

    void SetTextures(const TTextures& textures) { m_Textures = textures; }
    void SetShadowElementsHook(TShadowElements hook) { m_ShadowElements = std::move(hook); }

    // Whether an element of `size` cells at `relative` (to a square's corner, cells and
    // fraction) can throw a shadow on that square, in one axis.
    static bool InShadowWindow(float relative, int32_t size);

    // `elements` per square corner (x, y): the elements that may shade that square.
    // The markers (relative to the terrain origin) are drawn after the decals.
    void DrawTerrain(uint32_t time, const TFrame& frame,
                     const std::map<std::pair<int32_t, int32_t>, std::vector<CMapLocatedElement*>>& elements,
                     const std::vector<TMarker>& markers = {}, const TCellHeight& height = {}, float originX = 0.f,
                     float originY = 0.f);
    void RenderSquareShadowTexture(uint32_t time, const TFrame& frame, const CMapLocation& corner,
                                   C3DTerrainSquare& square, const std::vector<CMapLocatedElement*>& elements);
    // One hover circle at most (the first), then the selection circles and the shadows.
    void DrawGroundMarkers(const std::vector<TMarker>& markers, const TCellHeight& height, float originX,
                           float originY, const TFrame& frame);
    const std::vector<TDecalVertex>& GetMarkerVertices() const { return m_MarkerVertices; }

private:
    // The texture stage 1 shows over the single-quad layer: the shadow target, the fog
    // texture, the full fog, or none.
    C3DBaseObject* StageOneTexture(const C3DTerrainSquare& square, bool shadow, const TFrame& frame) const;
    void SetStageOne(uint32_t colourOp, uint32_t alphaOp);
    void SetWorld(const CMapLocation& corner, const TFrame& frame);

    C3DManager& m_Manager;
    C3DTerrainSquareHash& m_Hash;
    C3DFogOfWar& m_Fog;
    C3DTerrainBuilder& m_Builder;
    TTextures m_Textures;
    TShadowElements m_ShadowElements;
    TVertexBuffer m_QuadBuffer;  // one quad covering the shadow target
    TVertexBuffer m_MarkerBuffer;
    std::vector<TDecalVertex> m_MarkerVertices;  // grows only
};
}  // namespace Graphics
