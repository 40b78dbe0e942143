#pragma once
#include <list>
#include <memory>
#include <optional>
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

// A graphic square with the fog textures the fog pass gives it: entries of the fog's in-use
// list, so they move between the lists without copying.
class FACEPLATE_API C3DTerrainSquare : public CRevPosHTGraphicSquare
{
public:
    bool GetFogBit(int32_t i, int32_t j) const { return m_FogBits.test(size_t(i * c_FogSide + j)); }
    void SetFogBit(int32_t i, int32_t j, bool on) { m_FogBits.set(size_t(i * c_FogSide + j), on); }
    C3DRuntimeTexture* GetFogTexture() const { return m_FogTexture ? (*m_FogTexture)->get() : nullptr; }
    C3DRuntimeTexture* GetPreviousFogTexture() const
    {
        return m_PreviousFogTexture ? (*m_PreviousFogTexture)->get() : nullptr;
    }

    std::optional<TFogTextureList::iterator> m_FogTexture;
    std::optional<TFogTextureList::iterator> m_PreviousFogTexture;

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
