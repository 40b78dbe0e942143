/*
 * Draws batches of quads given in screen pixels, through one program and one vertex array. Create
 * fixes the screen size, the largest batch and the index list, and makes two textures: the given
 * one and a white texel. Draw replaces the vertices, picks a texture and issues a single indexed
 * draw into whatever target is bound. Viewport, depth test and culling are left to the caller.
 */
#include "platform/device/gl/tests/PlainGlSpriteScene.h"

#include <algorithm>

#include <epoxy/gl.h>

#include "platform/device/gl/tests/PlainGlCommon.h"

namespace
{
// Pixel y counts down from the top, hence 1.0 - y: on a screen 600 high, y 0 gives 1 and y 600
// gives -1. Depth 0 to 1 is stretched to GL's -1 to 1. The colour arrives in memory order B, G, R,
// A, and .bgra restores red and blue.
const char* const c_VertexSource = R"(#version 330 core
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec2 a_Tex;
layout(location = 2) in vec4 a_Colour;
uniform vec2 u_Screen;
out vec2 v_Tex;
out vec4 v_Colour;
void main()
{
    gl_Position = vec4(a_Position.x / u_Screen.x * 2.0 - 1.0, 1.0 - a_Position.y / u_Screen.y * 2.0,
                       a_Position.z * 2.0 - 1.0, 1.0);
    v_Tex = a_Tex;
    v_Colour = a_Colour.bgra;
}
)";

const char* const c_FragmentSource = R"(#version 330 core
uniform sampler2D u_Texture0;
in vec2 v_Tex;
in vec4 v_Colour;
out vec4 o_Color;
void main()
{
    o_Color = texture(u_Texture0, v_Tex) * v_Colour;
}
)";
}  // namespace

CPlainGlSpriteScene::~CPlainGlSpriteScene()
{
    Destroy();
}

// `maxQuads` may be at most 16384, whose last index, 16383 * 4 + 3 = 65535, just fits 16 bits.
// `texels` must hold textureWidth * textureHeight * 4 bytes.
bool CPlainGlSpriteScene::Create(uint32_t width, uint32_t height, uint32_t textureWidth, uint32_t textureHeight,
                                 const std::vector<uint8_t>& texels, int32_t maxQuads)
{
    m_Width = width;
    m_Height = height;
    m_MaxQuads = maxQuads;
    m_Program = LinkPlainProgram(c_VertexSource, c_FragmentSource);
    if (!m_Program)
        return false;
    glGenVertexArrays(1, &m_Vao);
    glBindVertexArray(m_Vao);
    glGenBuffers(2, m_Buffers);
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(maxQuads) * 4 * sizeof(TVertex)), nullptr, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(TVertex), reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(2);
    // The colour follows five floats, at byte 20.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TVertex), reinterpret_cast<const void*>(20));
    std::vector<uint16_t> indices;
    for (int32_t q = 0; q < maxQuads; ++q)
    {
        // Quad 1 gives 4, 5, 6 and 6, 5, 7: the two triangles share the edge between the middle
        // corners.
        const uint16_t b = uint16_t(q * 4);
        indices.insert(indices.end(), {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1),
                                       uint16_t(b + 3)});
    }
    // Bound while m_Vao is, so the vertex array remembers it and Draw need not bind it again.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);

    glGenTextures(2, m_Textures);
    // Sampling white multiplies by 1, so untextured quads use the same shader and keep their
    // colour.
    const uint32_t white = 0xffffffffu;
    const struct
    {
        uint32_t m_Width, m_Height;
        const void* m_Texels;
    } textures[2] = {{textureWidth, textureHeight, texels.data()}, {1, 1, &white}};
    for (int32_t i = 0; i < 2; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, m_Textures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(textures[i].m_Width), GLsizei(textures[i].m_Height), 0,
                     GL_BGRA, GL_UNSIGNED_BYTE, textures[i].m_Texels);
    }
    glUseProgram(m_Program);
    glUniform1i(glGetUniformLocation(m_Program, "u_Texture0"), 0);
    m_ScreenLocation = glGetUniformLocation(m_Program, "u_Screen");
    return glGetError() == GL_NO_ERROR;
}

// m_Program guards the deletions, so repeated calls do nothing. Otherwise the context must be
// current.
void CPlainGlSpriteScene::Destroy()
{
    if (!m_Program)
        return;
    glDeleteTextures(2, m_Textures);
    glDeleteBuffers(2, m_Buffers);
    glDeleteVertexArrays(1, &m_Vao);
    glDeleteProgram(m_Program);
    m_Program = 0;
}

// Leftover vertices short of a quad are dropped, as are quads beyond m_MaxQuads: 10 vertices draw
// 2 quads. On return from a draw, depth writes are on and blending is off, whatever they were
// before.
void CPlainGlSpriteScene::Draw(const std::vector<TVertex>& quads, bool textured)
{
    const int32_t count = std::min<int32_t>(int32_t(quads.size() / 4), m_MaxQuads);
    if (count == 0)
        return;
    glUseProgram(m_Program);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[0]);
    // Orphaned every frame, so the draw never waits for the last one's.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(m_MaxQuads) * 4 * sizeof(TVertex)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(size_t(count) * 4 * sizeof(TVertex)), quads.data());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_Textures[textured ? 0 : 1]);
    // Detaches any sampler object, which would override the texture's own filters.
    glBindSampler(0, 0);
    glUniform2f(m_ScreenLocation, float(m_Width), float(m_Height));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDrawElements(GL_TRIANGLES, count * 6, GL_UNSIGNED_SHORT, nullptr);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}
