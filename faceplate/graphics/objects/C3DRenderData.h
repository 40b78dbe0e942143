#pragma once
#include <array>
#include <cstdint>

#include "faceplate/FaceplateExport.h"
#include "platform/gfxmath/GfxMath.h"

enum TRenderDataKind : int32_t
{
    rdSpriteScreen = 0,
    rdWorldMatrix = 1,
};

// A pre-transformed, coloured, textured vertex: the sprites' screen squares.
struct TScreenVertex
{
    float x, y, z, rhw;
    uint32_t m_Colour;
    float u, v;
};
static_assert(sizeof(TScreenVertex) == 28);

// What a model kind computes for one instance in a frame and applies before drawing it;
// owned by the instance. Virtual operations keep their slot order.
class FACEPLATE_API C3DRenderData
{
public:
    virtual int32_t GetKind() const = 0;  // 0
    virtual void Apply() const = 0;       // 1
    virtual ~C3DRenderData() = default;   // 2
};

class FACEPLATE_API C3DSpriteScreenData final : public C3DRenderData
{
public:
    int32_t GetKind() const override { return rdSpriteScreen; }
    // The sprite draws its own square: nothing to set.
    void Apply() const override {}

    std::array<TScreenVertex, 4> m_Vertices{};
};

class FACEPLATE_API C3DWorldMatrixData final : public C3DRenderData
{
public:
    int32_t GetKind() const override { return rdWorldMatrix; }
    // The device's world transform.
    void Apply() const override;

    TGfxMatrix m_World = MatrixIdentity();
};
