#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfxmath/GfxMath.h"

// One textured mesh drawn at many places with plain OpenGL 3.3 calls, lit by one
// directional light: the baseline of the model-instance benchmark. The caller holds the
// device lock and has made the device's context current; the scene draws into a
// framebuffer of its own. No OpenGL type shows here.
class CPlainGlMeshScene
{
public:
    struct TMesh
    {
        std::vector<float> m_PositionsNormals;  // 6 floats a vertex, one frame
        std::vector<float> m_TexCoords;         // 2 floats a vertex
        std::vector<uint16_t> m_Indices;
        uint32_t m_TextureWidth = 0;
        uint32_t m_TextureHeight = 0;
        std::vector<uint8_t> m_Texels;  // A8R8G8B8
    };

    ~CPlainGlMeshScene();
    [[nodiscard]] bool Create(const TMesh& mesh, uint32_t width, uint32_t height);
    // Clear, one draw per world, and wait until the drawing is finished.
    void DrawFrame(const std::vector<TGfxMatrix>& worlds, const TGfxMatrix& viewProjection,
                   const TGfxVector3& lightDirection);
    // The draws alone, into the bound target.
    void Draw(const std::vector<TGfxMatrix>& worlds, const TGfxMatrix& viewProjection,
              const TGfxVector3& lightDirection);
    void Destroy();

private:
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    int32_t m_IndexCount = 0;
    uint32_t m_Program = 0;
    uint32_t m_Vao = 0;
    uint32_t m_Fbo = 0;
    uint32_t m_Renderbuffers[2] = {};
    uint32_t m_Buffers[3] = {};  // positions and normals, texture coordinates, indices
    uint32_t m_Texture = 0;
    int32_t m_WorldLocation = -1;
    int32_t m_ViewProjectionLocation = -1;
    int32_t m_LightLocation = -1;
};
