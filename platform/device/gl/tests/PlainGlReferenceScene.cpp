/*
 * Draws a fixed scene with direct OpenGL calls: terrain, models, particles and windows, all
 * through one shader program whose u_Mode uniform selects the pass. Create uploads the geometry,
 * textures and constant uniforms, DrawFrame renders into the scene's own framebuffer, and
 * ReadPixels copies that framebuffer back. The image is stored upside down by GL's convention, so
 * GL row 0 holds the top row. m_Program doubles as the sign that GL objects exist: Create sets it
 * first and Destroy clears it last. The upload helpers at the end stand apart from the scene and
 * work on texture names the caller owns.
 */
#include "platform/device/gl/tests/PlainGlReferenceScene.h"

#include <cstring>

#include <epoxy/gl.h>

namespace
{
// Mode 3 takes positions in pixels; the other modes transform by matrices made for depth 0 to w,
// which the z line stretches to GL's -w to w. Negating y puts the top of the picture in GL row 0.
// Both paths shift by half a pixel: NDC spans 2 units over the screen, so w / u_Screen after the
// divide equals the 0.5 pixel added in mode 3. Modes 0 and 1 compute light per vertex, while 2 and
// 3 pass the vertex colour through.
const char* const c_VertexSource = R"(#version 330 core
layout(location = 0) in vec4 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec4 a_Diffuse;
layout(location = 4) in vec2 a_Tex;
uniform mat4 u_World;
uniform mat4 u_ViewProjection;
uniform int u_Mode;
uniform vec3 u_LightDirection;
uniform vec3 u_LightColor;
uniform vec3 u_Ambient;
uniform vec2 u_Screen;
out vec4 v_Color;
out vec2 v_Tex;
void main()
{
    if (u_Mode == 3) {
        vec2 ndc = (a_Position.xy + 0.5) / u_Screen * 2.0 - 1.0;
        gl_Position = vec4(ndc, a_Position.z * 2.0 - 1.0, 1.0);
        v_Color = a_Diffuse;
    } else {
        vec4 clip = u_ViewProjection * (u_World * vec4(a_Position.xyz, 1.0));
        clip.z = 2.0 * clip.z - clip.w;
        clip.y = -clip.y;
        clip.xy += clip.w / u_Screen;
        gl_Position = clip;
        if (u_Mode <= 1) {
            vec3 n = mat3(u_World) * a_Normal;
            v_Color = vec4(clamp(u_Ambient + u_LightColor * max(dot(n, -u_LightDirection), 0.0), 0.0, 1.0), 1.0);
        } else {
            v_Color = a_Diffuse;
        }
    }
    v_Tex = a_Tex;
}
)";

// Mode 1 multiplies four textures sampled at the same coordinates. Modes 0 and 1 light the rgb and
// keep the texture's alpha; modes 2 and 3 multiply alpha too, which their blending then uses.
const char* const c_FragmentSource = R"(#version 330 core
uniform sampler2D u_Texture0;
uniform sampler2D u_Texture1;
uniform sampler2D u_Texture2;
uniform sampler2D u_Texture3;
uniform int u_Mode;
in vec4 v_Color;
in vec2 v_Tex;
out vec4 o_Color;
void main()
{
    vec4 t = texture(u_Texture0, v_Tex);
    if (u_Mode == 1)
        t *= texture(u_Texture1, v_Tex) * texture(u_Texture2, v_Tex) * texture(u_Texture3, v_Tex);
    o_Color = u_Mode <= 1 ? vec4(t.rgb * v_Color.rgb, t.a) : t * v_Color;
}
)";

// Returns 0 when linking fails. Compile status is not queried separately, because a shader that
// failed to compile makes the link fail as well.
GLuint CompileProgram()
{
    auto compile = [](GLenum type, const char* source) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    const GLuint vertex = compile(GL_VERTEX_SHADER, c_VertexSource);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, c_FragmentSource);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Attached shaders are merely flagged here; GL frees them when the program goes.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// `texels` must hold size * size words, since GL reads that many without knowing the vector's
// length. The new texture stays bound to the active unit.
GLuint MakeTexture(uint32_t size, const std::vector<uint32_t>& texels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // With one level uploaded, the maximum level must be 0, or a later mipmapping filter would
    // find the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(size), GLsizei(size), 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    return texture;
}

// Captures the buffer bound to GL_ARRAY_BUFFER at the time of the call, so bind the vertex buffer
// first. `offset` is in bytes. `size` may also be GL_BGRA, which GL accepts for normalised colour
// bytes.
void Attribute(GLuint location, GLint size, GLenum type, GLboolean normalised, GLsizei stride, size_t offset)
{
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, size, type, normalised, stride, reinterpret_cast<const void*>(offset));
}
}  // namespace

// Needs the context current unless Destroy has already run or Create built no program.
CPlainGlReferenceScene::~CPlainGlReferenceScene()
{
    Destroy();
}

// Keeps a pointer to `geometry`, which must outlive every later DrawFrame. A false result after
// the program has linked leaves the GL objects in place for Destroy to free. The closing
// glGetError also reports an error that was pending before the call.
bool CPlainGlReferenceScene::Create(const TReferenceGeometry& geometry)
{
    m_Geometry = &geometry;
    m_Program = CompileProgram();
    if (!m_Program)
        return false;
    glGenVertexArrays(1, &m_Vao);
    glGenFramebuffers(1, &m_Fbo);
    glGenRenderbuffers(2, m_Renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, TReferenceGeometry::c_Width, TReferenceGeometry::c_Height);
    glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, TReferenceGeometry::c_Width, TReferenceGeometry::c_Height);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_Fbo);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffers[0]);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_Renderbuffers[1]);
    glGenBuffers(7, m_Buffers);
    // Uses GL_COPY_WRITE_BUFFER because the element array binding belongs to the bound vertex
    // array, which filling index buffers through it would change.
    auto fill = [](GLuint buffer, const void* data, size_t size, GLenum usage) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), data, usage);
    };
    fill(m_Buffers[0], geometry.m_Terrain.data(), geometry.m_Terrain.size() * sizeof(TSceneVertex), GL_STATIC_DRAW);
    // Indices are 16-bit, two bytes apiece, matching GL_UNSIGNED_SHORT in the draws.
    fill(m_Buffers[1], geometry.m_TerrainIndices.data(), geometry.m_TerrainIndices.size() * 2, GL_STATIC_DRAW);
    fill(m_Buffers[2], geometry.m_Model.data(), geometry.m_Model.size() * sizeof(TSceneVertex), GL_STATIC_DRAW);
    fill(m_Buffers[3], geometry.m_ModelIndices.data(), geometry.m_ModelIndices.size() * 2, GL_STATIC_DRAW);
    geometry.BuildParticles(0, m_Particles);
    fill(m_Buffers[4], m_Particles.data(), m_Particles.size() * sizeof(TParticleVertex), GL_DYNAMIC_DRAW);
    fill(m_Buffers[5], geometry.m_QuadIndices.data(), geometry.m_QuadIndices.size() * 2, GL_STATIC_DRAW);
    // Room for one window's four corners; DrawFrame refills it before each window's draw.
    fill(m_Buffers[6], nullptr, 4 * sizeof(TWindowVertex), GL_STREAM_DRAW);
    m_Textures[0] = MakeTexture(256, geometry.m_TerrainTexture);
    for (uint32_t i = 0; i < 4; ++i)
        m_Textures[1 + i] = MakeTexture(64, geometry.m_ModelTextures[i]);
    m_Textures[5] = MakeTexture(32, geometry.m_ParticleTexture);
    m_Textures[6] = MakeTexture(64, geometry.m_WindowTexture);

    glUseProgram(m_Program);
    // Sampler uniforms keep their values in the program, so this is needed once, but after
    // glUseProgram. The digit comes from the unit: unit 2 sets u_Texture2.
    for (int unit = 0; unit < 4; ++unit)
    {
        const char name[] = {'u', '_', 'T', 'e', 'x', 't', 'u', 'r', 'e', char('0' + unit), 0};
        glUniform1i(glGetUniformLocation(m_Program, name), unit);
    }
    const TGfxMatrix viewProjection = MatrixMultiply(geometry.m_View, geometry.m_Projection);
    // GL_FALSE means the floats are taken as they lie, each run of four becoming one column of the
    // shader's matrix.
    glUniformMatrix4fv(glGetUniformLocation(m_Program, "u_ViewProjection"), 1, GL_FALSE, viewProjection.m);
    const TGfxVector3& d = geometry.m_LightDirection;
    glUniform3f(glGetUniformLocation(m_Program, "u_LightDirection"), d.x, d.y, d.z);
    glUniform3f(glGetUniformLocation(m_Program, "u_LightColor"), 0.8f, 0.8f, 0.75f);
    // The low byte serves as all three channels, so the ambient has to be grey: 0x404040 gives 64
    // / 255, about 0.25, for each.
    const float ambient = float(geometry.m_Ambient & 0xff) / 255.0f;
    glUniform3f(glGetUniformLocation(m_Program, "u_Ambient"), ambient, ambient, ambient);
    glUniform2f(glGetUniformLocation(m_Program, "u_Screen"), float(TReferenceGeometry::c_Width),
                float(TReferenceGeometry::c_Height));
    m_WorldLocation = glGetUniformLocation(m_Program, "u_World");
    m_ModeLocation = glGetUniformLocation(m_Program, "u_Mode");
    return glGetError() == GL_NO_ERROR;
}

// Does nothing without a program, so a second call is harmless. Needs the context current
// otherwise.
void CPlainGlReferenceScene::Destroy()
{
    if (!m_Program)
        return;
    glDeleteTextures(7, m_Textures);
    glDeleteBuffers(7, m_Buffers);
    glDeleteRenderbuffers(2, m_Renderbuffers);
    glDeleteFramebuffers(1, &m_Fbo);
    glDeleteVertexArrays(1, &m_Vao);
    glDeleteProgram(m_Program);
    m_Program = 0;
}

// Sets the state its passes rely on afresh, because the context is shared with the device and the
// last frame's own passes also leave changes behind. Create must have succeeded first.
void CPlainGlReferenceScene::DrawFrame(uint32_t frame)
{
    const TReferenceGeometry& g = *m_Geometry;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_Fbo);
    glBindVertexArray(m_Vao);
    glUseProgram(m_Program);
    glViewport(0, 0, TReferenceGeometry::c_Width, TReferenceGeometry::c_Height);
    glDepthRange(0.0, 1.0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Must precede glClear, which obeys the depth mask; the particle pass of the previous frame
    // left it off and the old depths would survive.
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glClearColor(0x60 / 255.0f, 0x80 / 255.0f, 0xa0 / 255.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The y flip in the shader mirrors the winding, so counter-clockwise in GL's window space is
    // clockwise in the upright picture.
    glFrontFace(GL_CCW);
    glDisable(GL_BLEND);
    // A bound sampler object would override the filters set on the textures.
    for (GLuint unit = 0; unit < 4; ++unit)
        glBindSampler(unit, 0);
    const TGfxMatrix identity = MatrixIdentity();
    const GLsizei sceneStride = sizeof(TSceneVertex);

    // Terrain.
    glUniform1i(m_ModeLocation, 0);
    glUniformMatrix4fv(m_WorldLocation, 1, GL_FALSE, identity.m);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_Textures[0]);
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[0]);
    Attribute(0, 3, GL_FLOAT, GL_FALSE, sceneStride, 0);
    Attribute(1, 3, GL_FLOAT, GL_FALSE, sceneStride, 12);
    Attribute(4, 2, GL_FLOAT, GL_FALSE, sceneStride, 24);
    // Mode 0 ignores the diffuse colour, and the array is still enabled from the previous frame's
    // window pass with a pointer into that small buffer.
    glDisableVertexAttribArray(2);
    // This binding is stored in the vertex array, so m_Vao has to be bound already.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[1]);
    glDrawElements(GL_TRIANGLES, GLsizei(g.m_TerrainIndices.size()), GL_UNSIGNED_SHORT, nullptr);

    // Models.
    glUniform1i(m_ModeLocation, 1);
    for (GLuint unit = 0; unit < 4; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, m_Textures[1 + unit]);
    }
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[2]);
    Attribute(0, 3, GL_FLOAT, GL_FALSE, sceneStride, 0);
    Attribute(1, 3, GL_FLOAT, GL_FALSE, sceneStride, 12);
    Attribute(4, 2, GL_FLOAT, GL_FALSE, sceneStride, 24);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[3]);
    const GLsizei modelIndices = GLsizei(g.m_ModelIndices.size());
    for (const TGfxMatrix& world : g.m_ModelWorlds)
    {
        // The world matrix is the one thing that changes between models; buffers, textures and
        // attributes stay as set above.
        glUniformMatrix4fv(m_WorldLocation, 1, GL_FALSE, world.m);
        glDrawElements(GL_TRIANGLES, modelIndices, GL_UNSIGNED_SHORT, nullptr);
    }

    // Particles.
    g.BuildParticles(frame, m_Particles);
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[4]);
    // Replacing the whole store, rather than writing into it, lets the driver keep the old one for
    // draws still in flight.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_Particles.size() * sizeof(TParticleVertex)), m_Particles.data(),
                 GL_DYNAMIC_DRAW);
    glUniform1i(m_ModeLocation, 2);
    glUniformMatrix4fv(m_WorldLocation, 1, GL_FALSE, identity.m);
    // Depth is still tested, so terrain and models hide particles, but particles do not hide one
    // another.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The model loop left unit 3 active.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_Textures[5]);
    const GLsizei particleStride = sizeof(TParticleVertex);
    Attribute(0, 3, GL_FLOAT, GL_FALSE, particleStride, 0);
    glDisableVertexAttribArray(1);
    // An A8R8G8B8 word lies in memory as B, G, R, A on a little-endian machine, and GL_BGRA puts
    // the channels back in order: 0x80ff0000 arrives as red 1, green 0, blue 0, alpha about 0.5.
    Attribute(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, particleStride, 12);
    Attribute(4, 2, GL_FLOAT, GL_FALSE, particleStride, 16);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[5]);
    // The count comes from the index list, so BuildParticles has to supply a vertex for each index
    // in it.
    glDrawElements(GL_TRIANGLES, GLsizei(g.m_QuadIndices.size()), GL_UNSIGNED_SHORT, nullptr);

    // Windows.
    glUniform1i(m_ModeLocation, 3);
    // Blending on, culling off and unit 0 active carry over from the particles.
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, m_Textures[6]);
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[6]);
    const GLsizei windowStride = sizeof(TWindowVertex);
    Attribute(0, 4, GL_FLOAT, GL_FALSE, windowStride, 0);
    Attribute(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, windowStride, 16);
    Attribute(4, 2, GL_FLOAT, GL_FALSE, windowStride, 20);
    for (uint32_t window = 0; window < TReferenceGeometry::c_Windows; ++window)
    {
        // Window n starts at vertex 4 * n, so window 2 reads vertices 8 to 11. The attribute
        // pointers refer to the buffer's name and survive the new store.
        glBufferData(GL_ARRAY_BUFFER, 4 * windowStride, &g.m_Windows[size_t(window) * 4], GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glFinish();
}

// No row reversal is needed, because the shader has already flipped y. GL_BGRA bytes read as ARGB
// words on a little-endian machine. The read framebuffer binding is left changed.
std::vector<uint32_t> CPlainGlReferenceScene::ReadPixels() const
{
    std::vector<uint32_t> pixels(size_t(TReferenceGeometry::c_Width) * TReferenceGeometry::c_Height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, TReferenceGeometry::c_Width, TReferenceGeometry::c_Height, GL_BGRA, GL_UNSIGNED_BYTE,
                 pixels.data());
    return pixels;
}

uint32_t CPlainGlReferenceScene::CreateUploadTexture(uint32_t size, bool dxt5)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    if (dxt5)
    {
        // DXT5 stores each 4 x 4 block in 16 bytes: size 256 gives 64 * 64 * 16 = 65536. The size
        // should be a multiple of 4, as the division drops a remainder.
        std::vector<uint8_t> blocks(size_t(size / 4) * (size / 4) * 16);
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GLsizei(size), GLsizei(size), 0,
                               GLsizei(blocks.size()), blocks.data());
    }
    else
    {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(size), GLsizei(size), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    }
    return texture;
}

// `size` and `dxt5` must match those given to CreateUploadTexture. `byteCount` is used for DXT5,
// where GL demands the exact size; otherwise `bytes` must hold size * size * 4 bytes.
void CPlainGlReferenceScene::Upload(uint32_t texture, uint32_t size, bool dxt5, const uint8_t* bytes, size_t byteCount)
{
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (dxt5)
        glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(size), GLsizei(size), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
                                  GLsizei(byteCount), bytes);
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(size), GLsizei(size), GL_BGRA, GL_UNSIGNED_BYTE, bytes);
}

void CPlainGlReferenceScene::DeleteTexture(uint32_t texture)
{
    const GLuint name = texture;
    glDeleteTextures(1, &name);
}

// Waits for GL work already issued, so a timing can include uploads the driver has deferred.
void CPlainGlReferenceScene::Finish()
{
    glFinish();
}
