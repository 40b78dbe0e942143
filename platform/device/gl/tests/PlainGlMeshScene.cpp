#include "platform/device/gl/tests/PlainGlMeshScene.h"

#include <epoxy/gl.h>

namespace
{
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

GLuint Shader(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}
}  // namespace

CPlainGlMeshScene::~CPlainGlMeshScene()
{
    Destroy();
}

bool CPlainGlMeshScene::Create(const TMesh& mesh, uint32_t width, uint32_t height)
{
    m_Width = width;
    m_Height = height;
    m_IndexCount = int32_t(mesh.m_Indices.size());
    const GLuint vertex = Shader(GL_VERTEX_SHADER, c_VertexSource);
    const GLuint fragment = Shader(GL_FRAGMENT_SHADER, c_FragmentSource);
    m_Program = glCreateProgram();
    glAttachShader(m_Program, vertex);
    glAttachShader(m_Program, fragment);
    glLinkProgram(m_Program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(m_Program);
        m_Program = 0;
        return false;
    }
    glGenFramebuffers(1, &m_Fbo);
    glGenRenderbuffers(2, m_Renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(width), GLsizei(height));
    glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_Fbo);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffers[0]);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_Renderbuffers[1]);

    glGenVertexArrays(1, &m_Vao);
    glBindVertexArray(m_Vao);
    glGenBuffers(3, m_Buffers);
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.m_PositionsNormals.size() * sizeof(float)),
                 mesh.m_PositionsNormals.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(12));
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.m_TexCoords.size() * sizeof(float)), mesh.m_TexCoords.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[2]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.m_Indices.size() * 2), mesh.m_Indices.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);

    glGenTextures(1, &m_Texture);
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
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
    if (!m_Program)
        return;
    glDeleteTextures(1, &m_Texture);
    glDeleteBuffers(3, m_Buffers);
    glDeleteVertexArrays(1, &m_Vao);
    glDeleteRenderbuffers(2, m_Renderbuffers);
    glDeleteFramebuffers(1, &m_Fbo);
    glDeleteProgram(m_Program);
    m_Program = 0;
}

void CPlainGlMeshScene::DrawFrame(const std::vector<TGfxMatrix>& worlds, const TGfxMatrix& viewProjection,
                                  const TGfxVector3& lightDirection)
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_Fbo);
    glViewport(0, 0, GLsizei(m_Width), GLsizei(m_Height));
    glDepthRange(0.0, 1.0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glUseProgram(m_Program);
    glBindVertexArray(m_Vao);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    glBindSampler(0, 0);
    glUniformMatrix4fv(m_ViewProjectionLocation, 1, GL_FALSE, viewProjection.m);
    glUniform3f(m_LightLocation, lightDirection.x, lightDirection.y, lightDirection.z);
    for (const TGfxMatrix& world : worlds) {
        glUniformMatrix4fv(m_WorldLocation, 1, GL_FALSE, world.m);
        glDrawElements(GL_TRIANGLES, m_IndexCount, GL_UNSIGNED_SHORT, nullptr);
    }
    glBindVertexArray(0);
    glFinish();
}
