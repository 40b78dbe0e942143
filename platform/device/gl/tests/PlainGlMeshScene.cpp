/*
 * Draws one indexed, textured mesh once per world matrix, changing only the world uniform between
 * draws. Create uploads the mesh and texture and fetches the uniform locations; DrawFrame then
 * clears the scene's own target, calls Draw and waits for completion. Draw can also be called
 * alone, and then renders into whatever target and depth state the caller has set. A nonzero
 * m_Program marks the scene as created and is what Destroy checks.
 */
#include "platform/device/gl/tests/PlainGlMeshScene.h"

#include <epoxy/gl.h>

#include "platform/device/gl/tests/PlainGlCommon.h"

namespace
{
// Takes clip z from [0, w] to [-w, w] and turns y over, as the generated programs do. Light is
// worked out per vertex: 0.25 ambient plus the facing term, so a normal at 60 degrees to the light
// gives 0.25 + 0.5 = 0.75.
const char* const c_VertexSource = R"(#version 330 core
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 4) in vec2 a_Tex;
uniform mat4 u_World;
uniform mat4 u_ViewProjection;
uniform vec3 u_LightDirection;
out vec3 v_Light;
out vec2 v_Tex;
void main()
{
    vec4 clip = u_ViewProjection * (u_World * vec4(a_Position, 1.0));
    clip.z = 2.0 * clip.z - clip.w;
    clip.y = -clip.y;
    gl_Position = clip;
    vec3 n = normalize(mat3(u_World) * a_Normal);
    v_Light = clamp(vec3(0.25) + vec3(max(dot(n, -u_LightDirection), 0.0)), 0.0, 1.0);
    v_Tex = a_Tex;
}
)";

const char* const c_FragmentSource = R"(#version 330 core
uniform sampler2D u_Texture0;
in vec3 v_Light;
in vec2 v_Tex;
out vec4 o_Color;
void main()
{
    vec4 t = texture(u_Texture0, v_Tex);
    o_Color = vec4(t.rgb * v_Light, t.a);
}
)";

}  // namespace

// Makes OpenGL calls when the scene was created, so the context must be current here too.
CPlainGlMeshScene::~CPlainGlMeshScene()
{
    Destroy();
}

// Call Destroy before creating again, or the earlier objects' names are overwritten and lost. If
// this returns false after linking, Destroy still releases what was made.
bool CPlainGlMeshScene::Create(const TMesh& mesh, uint32_t width, uint32_t height)
{
    m_Width = width;
    m_Height = height;
    m_IndexCount = int32_t(mesh.m_Indices.size());
    m_Program = LinkPlainProgram(c_VertexSource, c_FragmentSource);
    if (!m_Program)
        return false;
    CreatePlainTarget(width, height, m_Fbo, m_Renderbuffers);

    glGenVertexArrays(1, &m_Vao);
    glBindVertexArray(m_Vao);
    glGenBuffers(3, m_Buffers);
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.m_PositionsNormals.size() * sizeof(float)),
                 mesh.m_PositionsNormals.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // A vertex is six floats, 24 bytes, with the normal starting after three floats at byte 12.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(12));
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.m_TexCoords.size() * sizeof(float)), mesh.m_TexCoords.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    // The index buffer binding is recorded in the vertex array, so it is made while m_Vao is
    // bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[2]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.m_Indices.size() * 2), mesh.m_Indices.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);

    glGenTextures(1, &m_Texture);
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    // Only level 0 is uploaded; limiting the range to it makes the texture complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A8R8G8B8 texels lie in little-endian memory as blue, green, red, alpha, hence GL_BGRA.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(mesh.m_TextureWidth), GLsizei(mesh.m_TextureHeight), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, mesh.m_Texels.data());
    glUseProgram(m_Program);
    glUniform1i(glGetUniformLocation(m_Program, "u_Texture0"), 0);
    m_WorldLocation = glGetUniformLocation(m_Program, "u_World");
    m_ViewProjectionLocation = glGetUniformLocation(m_Program, "u_ViewProjection");
    m_LightLocation = glGetUniformLocation(m_Program, "u_LightDirection");
    return glGetError() == GL_NO_ERROR;
}

void CPlainGlMeshScene::Destroy()
{
    // Makes a second call, or one after a failed link, do nothing.
    if (!m_Program)
        return;
    glDeleteTextures(1, &m_Texture);
    glDeleteBuffers(3, m_Buffers);
    glDeleteVertexArrays(1, &m_Vao);
    DestroyPlainTarget(m_Fbo, m_Renderbuffers);
    glDeleteProgram(m_Program);
    m_Program = 0;
}

void CPlainGlMeshScene::DrawFrame(const std::vector<TGfxMatrix>& worlds, const TGfxMatrix& viewProjection,
                                  const TGfxVector3& lightDirection)
{
    BeginPlainFrame(m_Fbo, m_Width, m_Height, 0.1f, 0.2f, 0.3f);
    Draw(worlds, viewProjection, lightDirection);
    glFinish();
}

void CPlainGlMeshScene::Draw(const std::vector<TGfxMatrix>& worlds, const TGfxMatrix& viewProjection,
                             const TGfxVector3& lightDirection)
{
    glUseProgram(m_Program);
    glBindVertexArray(m_Vao);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    // A sampler object left on unit 0 would override the filters set on the texture.
    glBindSampler(0, 0);
    glUniformMatrix4fv(m_ViewProjectionLocation, 1, GL_FALSE, viewProjection.m);
    glUniform3f(m_LightLocation, lightDirection.x, lightDirection.y, lightDirection.z);
    for (const TGfxMatrix& world : worlds)
    {
        // GL_FALSE loads the floats in memory order, each run of four becoming one column in the
        // shader.
        glUniformMatrix4fv(m_WorldLocation, 1, GL_FALSE, world.m);
        // Indices are 16-bit, and the null pointer means offset 0 in the vertex array's index
        // buffer.
        glDrawElements(GL_TRIANGLES, m_IndexCount, GL_UNSIGNED_SHORT, nullptr);
    }
    glBindVertexArray(0);
}
