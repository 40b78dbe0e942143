#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfxmath/GfxMath.h"

// Terrain squares drawn with plain OpenGL 3.3 calls and one two-texture program: the
// baseline of the terrain frame benchmark. Each square draws its single quads with its fog
// texture blended over the atlas, its blend bases, its overlays through the alpha masks and
// the bases' fog pass, as the terrain pass does. The caller holds the device lock and has made
// the device's context current; the scene draws into a framebuffer of its own.
class CPlainGlTerrainScene
{
public:
    struct TTexture
    {
        uint32_t m_Width = 0;
        uint32_t m_Height = 0;
        std::vector<uint32_t> m_Texels;  // A8R8G8B8
    };
    struct TSquare
    {
        std::vector<float> m_Vertices;  // 10 floats a vertex: position, normal, two coordinate pairs
        int32_t m_Singles = 0;          // vertices of each layer, in this order
        int32_t m_Bases = 0;
        int32_t m_Overlays = 0;
        TGfxMatrix m_World = MatrixIdentity();
        TTexture m_Fog;  // 18 x 18
    };

    ~CPlainGlTerrainScene();
    [[nodiscard]] bool Create(const std::vector<TSquare>& squares, const TTexture& atlas, const TTexture& masks,
                              uint32_t width, uint32_t height);
    // Clear, the squares, and wait until the drawing is finished.
    void DrawFrame(const TGfxMatrix& viewProjection, const TGfxVector3& lightDirection);
    // The squares alone, into the bound target.
    void Draw(const TGfxMatrix& viewProjection, const TGfxVector3& lightDirection);
    void Destroy();

private:
    struct TDrawn
    {
        uint32_t m_Buffer = 0;
        uint32_t m_Vao = 0;
        uint32_t m_Fog = 0;
        int32_t m_Singles = 0;
        int32_t m_Bases = 0;
        int32_t m_Overlays = 0;
        TGfxMatrix m_World = MatrixIdentity();
    };
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_Program = 0;
    uint32_t m_Fbo = 0;
    uint32_t m_Renderbuffers[2] = {};
    uint32_t m_Indices = 0;
    uint32_t m_Textures[2] = {};  // atlas, masks
    std::vector<TDrawn> m_Squares;
    int32_t m_WorldLocation = -1;
    int32_t m_ViewProjectionLocation = -1;
    int32_t m_LightLocation = -1;
    int32_t m_ModeLocation = -1;
};
