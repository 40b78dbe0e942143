/*
 * Draws terrain squares in up to four layered passes, switching one program's u_Mode between them.
 * Create gives each square its own vertex array, vertex buffer and fog texture, while the index
 * buffer, atlas and masks are shared. Draw walks the squares and selects each layer as a range of
 * the square's vertices. DrawFrame wraps that with the scene's own target and a wait for the GPU.
 */
#include "platform/device/gl/tests/PlainGlTerrainScene.h"

#include <algorithm>
#include <epoxy/gl.h>

#include "platform/device/gl/tests/PlainGlCommon.h"

namespace
{
// The z and y lines turn depth 0 to w into GL's -w to w and put the top of the picture in GL row
// 0. The normal is not multiplied by u_World, so a rotation there would turn the surface but not
// its shading. Light is 0.35 plus the cosine, clamped: a face turned away gets 0.35, one facing
// the light gets 1.
const char* const c_VertexSource = R"(#version 330 core
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 4) in vec2 a_Tex0;
layout(location = 5) in vec2 a_Tex1;
uniform mat4 u_World;
uniform mat4 u_ViewProjection;
uniform vec3 u_LightDirection;
out vec3 v_Light;
out vec2 v_Tex0;
out vec2 v_Tex1;
void main()
{
    vec4 clip = u_ViewProjection * (u_World * vec4(a_Position, 1.0));
    clip.z = 2.0 * clip.z - clip.w;
    clip.y = -clip.y;
    gl_Position = clip;
    v_Light = clamp(vec3(0.35) + vec3(max(dot(normalize(a_Normal), -u_LightDirection), 0.0)), 0.0, 1.0);
    v_Tex0 = a_Tex0;
    v_Tex1 = a_Tex1;
}
)";

// Modes: 0 the atlas under the fog texture, 1 the atlas alone, 2 the atlas through a mask,
// 3 the fog texture alone.
const char* const c_FragmentSource = R"(#version 330 core
uniform sampler2D u_Texture0;
uniform sampler2D u_Texture1;
uniform int u_Mode;
in vec3 v_Light;
in vec2 v_Tex0;
in vec2 v_Tex1;
out vec4 o_Color;
void main()
{
    vec4 t0 = texture(u_Texture0, v_Tex0);
    vec4 t1 = texture(u_Texture1, v_Tex1);
    vec3 lit = t0.rgb * v_Light;
    if (u_Mode == 0)
        o_Color = vec4(mix(lit, t1.rgb, t1.a), t0.a);
    else if (u_Mode == 1)
        o_Color = vec4(lit, t0.a);
    else if (u_Mode == 2)
        o_Color = vec4(lit * 2.0 * t1.rgb, t1.a);
    else
        o_Color = t1;
}
)";

// `m_Texels` must hold m_Width * m_Height words. Clamping keeps linear filtering at a border from
// mixing in texels of the opposite edge.
GLuint Texture(const CPlainGlTerrainScene::TTexture& texture)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(texture.m_Width), GLsizei(texture.m_Height), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, texture.m_Texels.data());
    return name;
}
}  // namespace

CPlainGlTerrainScene::~CPlainGlTerrainScene()
{
    Destroy();
}

// Copies what it needs from `squares`, which may be released afterwards. Vertices within a layer
// must come in fours, in strip order. A false result after linking leaves the objects for Destroy.
bool CPlainGlTerrainScene::Create(const std::vector<TSquare>& squares, const TTexture& atlas, const TTexture& masks,
                                  uint32_t width, uint32_t height)
{
    m_Width = width;
    m_Height = height;
    m_Program = LinkPlainProgram(c_VertexSource, c_FragmentSource);
    if (!m_Program)
        return false;
    CreatePlainTarget(width, height, m_Fbo, m_Renderbuffers);

    // Quads as two triangles each: (0, 1, 2) and (2, 1, 3).
    size_t most = 0;
    // One index list serves every square, so it is sized for the largest; 10 floats make a vertex.
    for (const TSquare& square : squares)
        most = std::max(most, square.m_Vertices.size() / 10);
    std::vector<uint16_t> indices;
    // With 8 vertices, q runs over 0 and 1 and yields 12 indices. They are 16-bit, so a single
    // layer can address no more than 65536 vertices.
    for (uint16_t q = 0; size_t(q) * 4 < most; ++q)
    {
        const uint16_t v = uint16_t(q * 4);
        indices.insert(indices.end(), {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2), uint16_t(v + 1),
                                       uint16_t(v + 3)});
    }
    glGenBuffers(1, &m_Indices);
    for (const TSquare& square : squares)
    {
        TDrawn drawn;
        drawn.m_Singles = square.m_Singles;
        drawn.m_Bases = square.m_Bases;
        drawn.m_Overlays = square.m_Overlays;
        drawn.m_World = square.m_World;
        glGenVertexArrays(1, &drawn.m_Vao);
        glBindVertexArray(drawn.m_Vao);
        glGenBuffers(1, &drawn.m_Buffer);
        glBindBuffer(GL_ARRAY_BUFFER, drawn.m_Buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(square.m_Vertices.size() * sizeof(float)), square.m_Vertices.data(),
                     GL_STATIC_DRAW);
        // Ten floats of 4 bytes: position at 0, normal at 12, the coordinate pairs at 24 and 32.
        const GLsizei stride = 40;
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(24));
        glEnableVertexAttribArray(5);
        glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(32));
        // The element buffer binding is part of each vertex array, so it is repeated for every
        // square, although the data goes up just once, with the first.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Indices);
        if (&square == &squares.front())
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
        drawn.m_Fog = Texture(square.m_Fog);
        // TDrawn holds plain GL names and frees nothing itself, so copying it is fine; Destroy
        // deletes them.
        m_Squares.push_back(drawn);
    }
    m_Textures[0] = Texture(atlas);
    m_Textures[1] = Texture(masks);
    glUseProgram(m_Program);
    // Unit 0 keeps the atlas; unit 1 alternates between the fog and the masks.
    glUniform1i(glGetUniformLocation(m_Program, "u_Texture0"), 0);
    glUniform1i(glGetUniformLocation(m_Program, "u_Texture1"), 1);
    m_WorldLocation = glGetUniformLocation(m_Program, "u_World");
    m_ViewProjectionLocation = glGetUniformLocation(m_Program, "u_ViewProjection");
    m_LightLocation = glGetUniformLocation(m_Program, "u_LightDirection");
    m_ModeLocation = glGetUniformLocation(m_Program, "u_Mode");
    return glGetError() == GL_NO_ERROR;
}

// Returns at once without a program. Clearing m_Squares matters because Create appends to it.
void CPlainGlTerrainScene::Destroy()
{
    if (!m_Program)
        return;
    for (TDrawn& drawn : m_Squares)
    {
        glDeleteBuffers(1, &drawn.m_Buffer);
        glDeleteVertexArrays(1, &drawn.m_Vao);
        glDeleteTextures(1, &drawn.m_Fog);
    }
    m_Squares.clear();
    glDeleteTextures(2, m_Textures);
    glDeleteBuffers(1, &m_Indices);
    DestroyPlainTarget(m_Fbo, m_Renderbuffers);
    glDeleteProgram(m_Program);
    m_Program = 0;
}

// The closing glFinish makes the call last until the GPU has done the work; Draw by itself does
// not wait.
void CPlainGlTerrainScene::DrawFrame(const TGfxMatrix& viewProjection, const TGfxVector3& lightDirection)
{
    BeginPlainFrame(m_Fbo, m_Width, m_Height, 0.f, 0.f, 0.f);
    Draw(viewProjection, lightDirection);
    glFinish();
}

// Bases are drawn without fog so that overlays can blend onto them, and the fog then goes over the
// result. That last pass repeats the bases' vertices, so if the caller tests depth, equal values
// must pass. Blending stays enabled after the last square, and unit 1 stays active.
void CPlainGlTerrainScene::Draw(const TGfxMatrix& viewProjection, const TGfxVector3& lightDirection)
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(m_Program);
    glBindSampler(0, 0);
    glBindSampler(1, 0);
    glUniformMatrix4fv(m_ViewProjectionLocation, 1, GL_FALSE, viewProjection.m);
    glUniform3f(m_LightLocation, lightDirection.x, lightDirection.y, lightDirection.z);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_Textures[0]);
    // Four vertices need six indices, so 400 vertices draw 600. `first` is added to each index:
    // with 8, indices 0 to 3 fetch vertices 8 to 11. That is how layers share the list from its
    // start.
    const auto draw = [](int32_t first, int32_t count) {
        glDrawElementsBaseVertex(GL_TRIANGLES, count / 4 * 6, GL_UNSIGNED_SHORT, nullptr, first);
    };
    for (const TDrawn& square : m_Squares)
    {
        glUniformMatrix4fv(m_WorldLocation, 1, GL_FALSE, square.m_World.m);
        glBindVertexArray(square.m_Vao);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, square.m_Fog);
        // The previous square left blending on, and the first two passes must be opaque.
        glDisable(GL_BLEND);
        if (square.m_Singles > 0)
        {
            glUniform1i(m_ModeLocation, 0);
            draw(0, square.m_Singles);
        }
        if (square.m_Bases > 0)
        {
            glUniform1i(m_ModeLocation, 1);
            draw(square.m_Singles, square.m_Bases);
        }
        glEnable(GL_BLEND);
        if (square.m_Overlays > 0)
        {
            // Takes the fog's place on unit 1, which is still active; the fog is bound again below
            // for the last pass. Mode 2 doubles the mask's rgb, so a value near one half leaves
            // the lit colour unchanged.
            glBindTexture(GL_TEXTURE_2D, m_Textures[1]);
            glUniform1i(m_ModeLocation, 2);
            draw(square.m_Singles + square.m_Bases, square.m_Overlays);
            glBindTexture(GL_TEXTURE_2D, square.m_Fog);
        }
        // Singles need no such pass, as mode 0 has already mixed in their fog.
        if (square.m_Bases > 0)
        {
            glUniform1i(m_ModeLocation, 3);
            draw(square.m_Singles, square.m_Bases);
        }
    }
    glBindVertexArray(0);
}
