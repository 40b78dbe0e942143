#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include "bedrock/map/CMapLocation.h"
#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/terrain/C3DTerrainSquare.h"

class C3DManager;
class C3DTerrainSource;
class C3DTerrainTables;

namespace Graphics
{
// Atlas layout of the terrain tiles and the alpha masks (texture units).
struct TTerrainAtlas
{
    static constexpr float c_TilePitch = 0.125f;
    static constexpr float c_Margin = 0.0009765625f;
    static constexpr float c_TileSize = 0.123046875f;
    static constexpr float c_MaskPitch = 0.0625f;
    static constexpr float c_MaskSize = 0.060546875f;
};

// The cells -1 to 16 of a square, four corners each in the order (0, 0), (1, 0), (0, 1),
// (1, 1): flat positions and the coordinates that cover the square's 18 x 18 area once.
// "MarkSquares" 1 shrinks the border cells' corners, 2 every cell's too, to show the borders.
class FACEPLATE_API C3DTerrainGrid
{
public:
    static constexpr int32_t c_Side = 18;
    struct TVertex
    {
        float m_X, m_Y, m_Z, m_U, m_V;
    };

    explicit C3DTerrainGrid(int32_t markSquares = 0);
    // Corner 0 to 3 of cell (x, y), -1 <= x, y <= 16.
    const TVertex& Corner(int32_t x, int32_t y, int32_t corner) const
    {
        return m_Vertices[size_t(((x + 1) * c_Side + (y + 1)) * 4 + corner)];
    }

private:
    std::array<TVertex, c_Side * c_Side * 4> m_Vertices;
};

struct TTerrainBuildSettings
{
    float m_WaterLevel = -100.f;
    float m_NormalZ = 1.f;  // [Light] "tweak" / 10
    bool m_ShowMap = false;
    int32_t m_TerrainAnalyze = -1;
    bool m_RenderWaves = false;
    uint8_t m_MarkNonPassable = 0;
    bool m_MarkClusters = false;  // a square of another cluster value shows as one type
    // [Water] "WaterAlpha": alphas at the shore and in the deep, their depths, the curve flag.
    float m_WaterAlpha0 = 0.f, m_WaterAlpha1 = 1.f, m_WaterDepth0 = 0.f, m_WaterDepth1 = -1.f;
    bool m_WaterCurve = false;
};

// Builds a square's ground from the cell words of it and its border: the three layers of
// blended tiles, the decorations, waves and non-passable markers as graphic elements, the
// decorations' shadow decals and the water surface; skipped when nothing around it changed.
// Graphics thread, under the view's render lock.
class FACEPLATE_API C3DTerrainBuilder
{
public:
    // A new graphic element (the view's, null id) of subtype `subtype` at `where`.
    using TPlaceElement = std::function<CMapLocatedElement*(uint8_t subtype, const CMapLocation& where)>;
    // The shadow extent of a decoration subtype (definition size x shadow size); 0 for none.
    using TShadowExtent = std::function<float(uint8_t subtype)>;

    // `manager` may be null: the mesh is built but no buffer is filled.
    C3DTerrainBuilder(C3DTerrainSource* terrain, const C3DTerrainTables& tables, const C3DTerrainGrid& grid,
                      C3DManager* manager);

    void SetSettings(const TTerrainBuildSettings& settings) { m_Settings = settings; }
    const TTerrainBuildSettings& GetSettings() const { return m_Settings; }
    void SetPlaceHook(TPlaceElement hook) { m_Place = std::move(hook); }
    void SetShadowHook(TShadowExtent hook) { m_Shadow = std::move(hook); }
    void SetTerrain(C3DTerrainSource* terrain) { m_Terrain = terrain; }

    // Rebuilds the square at `corner` when it or a neighbour changed; true when rebuilt.
    bool Build(const CMapLocation& corner, C3DTerrainSquare& square);

private:
    bool NeighbourhoodChanged(const CMapLocation& corner, const C3DTerrainSquare& square, uint32_t own);
    void ReadWords(const CMapLocation& corner);
    void BuildVertices(C3DTerrainSquare& square);
    void BuildLayers(const CMapLocation& corner, C3DTerrainSquare& square);
    void PlaceObjects(const CMapLocation& corner, C3DTerrainSquare& square);
    void BuildWater(C3DTerrainSquare& square);
    void FillBuffers(C3DTerrainSquare& square);
    CMapLocatedElement* Place(C3DTerrainSquare& square, uint8_t subtype, const CMapLocation& where);
    void TileCoordinates(int32_t type, int32_t a, int32_t b, float out[4][2]) const;

    // The words of cell (x, y) of the square, -2 <= x, y <= 17.
    uint32_t Word(int32_t x, int32_t y) const { return m_Words[size_t((x + 2) * C3DTerrainSquare::c_WordSide + y + 2)]; }
    float Height(int32_t x, int32_t y) const { return m_Heights[size_t(x + 1)][size_t(y + 1)]; }

    C3DTerrainSource* m_Terrain;  // not owned
    const C3DTerrainTables& m_Tables;
    const C3DTerrainGrid& m_Grid;
    C3DManager* m_Manager;  // not owned
    TTerrainBuildSettings m_Settings;
    TPlaceElement m_Place;
    TShadowExtent m_Shadow;

    // Per build, reused.
    std::array<uint32_t, C3DTerrainSquare::c_WordSide * C3DTerrainSquare::c_WordSide> m_Words{};
    float m_Heights[19][19] = {};
    int32_t m_ClusterType = -1;  // the type every cell shows; -1 for none
    std::array<std::array<std::array<float, 3>, 19>, 19> m_Normals{};
};
}  // namespace Graphics
