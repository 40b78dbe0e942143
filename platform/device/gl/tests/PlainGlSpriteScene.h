#pragma once
#include <cstdint>
#include <vector>

// Pre-transformed quads (pixels and depth) drawn with plain OpenGL 3.3 calls, alpha blended
// without depth writes, textured or plain: the particles' screen squares and 2D windows.
// Vertices come anew every frame, as sprites do. The caller holds the device lock, has made the context current and bound
// the target. No OpenGL type shows here.
class CPlainGlSpriteScene
{
public:
    struct TVertex
    {
        float x, y, z, u, v;
        uint32_t m_Colour;  // A8R8G8B8
    };

    ~CPlainGlSpriteScene();
    // `texels` A8R8G8B8; `maxQuads` bounds what one draw takes.
    [[nodiscard]] bool Create(uint32_t width, uint32_t height, uint32_t textureWidth, uint32_t textureHeight,
                              const std::vector<uint8_t>& texels, int32_t maxQuads);
    // Four vertices a quad (a strip's order); untextured ones take the colour alone.
    void Draw(const std::vector<TVertex>& quads, bool textured);
    void Destroy();

private:
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    int32_t m_MaxQuads = 0;
    uint32_t m_Program = 0;
    uint32_t m_Vao = 0;
    uint32_t m_Buffers[2] = {};   // vertices, indices
    uint32_t m_Textures[2] = {};  // the given one, one white texel
    int32_t m_ScreenLocation = -1;
};
