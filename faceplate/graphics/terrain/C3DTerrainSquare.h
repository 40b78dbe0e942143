#pragma once
#include <array>
#include <list>
#include <memory>
#include <optional>
#include <vector>
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/view/CRevPosHTGraphic.h"
#include "faceplate/graphics/view/CRevPosHTGraphicSquare.h"

class C3DRuntimeTexture;

namespace Graphics
{
// Textures are usage-counted: the list gives its use back.
struct FACEPLATE_API TReleaseTexture
{
    void operator()(C3DRuntimeTexture* texture) const;
};
using TFogTexturePtr = std::unique_ptr<C3DRuntimeTexture, TReleaseTexture>;
using TFogTextureList = std::list<TFogTexturePtr>;

// Terrain vertex: atlas coordinates on stage 0, the square's texture (or an alpha mask) on 1.
struct TTerrainVertex
{
    float m_X, m_Y, m_Z;
    float m_NX, m_NY, m_NZ;
    float m_U0, m_V0;
    float m_U1, m_V1;
};
static_assert(sizeof(TTerrainVertex) == 40);

struct TDecalVertex
{
    float m_X, m_Y, m_Z;
    float m_U, m_V;
};
static_assert(sizeof(TDecalVertex) == 20);

struct TWaterVertex
{
    float m_X, m_Y, m_Z;
    uint32_t m_Colour;
    float m_U, m_V;
};
static_assert(sizeof(TWaterVertex) == 24);

// A graphic square with its ground mesh and the fog textures the fog pass gives it (entries
// of the fog's in-use list, so they move between the lists without copying).
class FACEPLATE_API C3DTerrainSquare : public CRevPosHTGraphicSquare
{
public:
    static constexpr int32_t c_WordSide = 20;
    enum TLayer
    {
        tlSingle = 0,
        tlBlendBase = 1,
        tlOverlay = 2,
        tlLayers = 3,
    };

    bool GetFogBit(int32_t i, int32_t j) const { return m_FogBits.test(size_t(i * c_FogSide + j)); }
    void SetFogBit(int32_t i, int32_t j, bool on) { m_FogBits.set(size_t(i * c_FogSide + j), on); }
    C3DRuntimeTexture* GetFogTexture() const { return m_FogTexture ? (*m_FogTexture)->get() : nullptr; }
    C3DRuntimeTexture* GetPreviousFogTexture() const
    {
        return m_PreviousFogTexture ? (*m_PreviousFogTexture)->get() : nullptr;
    }

    std::optional<TFogTextureList::iterator> m_FogTexture;
    std::optional<TFogTextureList::iterator> m_PreviousFogTexture;

    // The mesh as last built; the layers lie in the terrain buffer in layer order.
    std::array<std::vector<TTerrainVertex>, tlLayers> m_Layers;
    std::vector<TDecalVertex> m_Decals;  // 16 a decal: a 3 x 3-cell grid
    std::vector<TWaterVertex> m_Water;   // 25 or none
    TVertexBuffer m_TerrainBuffer;
    TVertexBuffer m_DecalBuffer;
    TVertexBuffer m_WaterBuffer;
    bool m_HasWater = false;
    float m_LowestHeight = 1e10f;
    float m_HighestHeight = -1e10f;
    // The 20 x 20 terrain words the mesh was built from (height byte x 256 + type byte, y rows).
    std::array<uint16_t, c_WordSide * c_WordSide> m_TerrainWords{};
    int32_t m_Checksum = 0;
    uint32_t m_LastUpdateTime = 0;
    // Decorations, waves and markers this square's build placed (the view's, null id).
    std::vector<CMapLocatedElement*> m_CreatedElements;

    // The reset destroys the view's elements, created ones included.
    void ResetFor(const CMapLocation& where) override;
    // Unlinks and deletes what the last build placed.
    void DestroyCreatedElements();

protected:
    bool HasFogTexture() const override { return m_FogTexture.has_value(); }
};

// The view's square hash holding terrain squares.
class FACEPLATE_API C3DTerrainSquareHash : public CRevPosHTGraphic
{
public:
    using CRevPosHTGraphic::CRevPosHTGraphic;
    C3DTerrainSquare* FindTerrainSquare(const CMapLocation& where)
    {
        return static_cast<C3DTerrainSquare*>(FindSquare(where));
    }
    C3DTerrainSquare* FindOrGenerateTerrainSquare(const CMapLocation& where)
    {
        return static_cast<C3DTerrainSquare*>(FindOrGenerateSquare(where));
    }

protected:
    std::unique_ptr<CRevPosHTGraphicSquare> CreateSquare() override;
};
}  // namespace Graphics
