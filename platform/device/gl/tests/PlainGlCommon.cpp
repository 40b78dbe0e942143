/*
 * Wraps the plain OpenGL steps of a benchmark frame: link a program, make an offscreen target,
 * clear it and wait for the drawing. Each call works on the current context and leaves its
 * bindings changed.
 */
#include "platform/device/gl/tests/PlainGlCommon.h"

#include <epoxy/gl.h>

namespace
{
// The compile status is not read here; a shader that failed makes the link fail, and
// LinkPlainProgram then returns 0.
GLuint Shader(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}
}  // namespace

uint32_t LinkPlainProgram(const char* vertexSource, const char* fragmentSource)
{
    const GLuint vertex = Shader(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = Shader(GL_FRAGMENT_SHADER, fragmentSource);
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Attached shaders live on until the program is deleted, so their names can be dropped now.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        glDeleteProgram(program);
        program = 0;
    }
    return program;
}

// Element 0 is the colour buffer and element 1 the depth-stencil buffer. The new framebuffer stays
// bound for drawing.
void CreatePlainTarget(uint32_t width, uint32_t height, uint32_t& outFramebuffer, uint32_t outRenderbuffers[2])
{
    glGenFramebuffers(1, &outFramebuffer);
    glGenRenderbuffers(2, outRenderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, outRenderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(width), GLsizei(height));
    glBindRenderbuffer(GL_RENDERBUFFER, outRenderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outFramebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, outRenderbuffers[0]);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, outRenderbuffers[1]);
}

void DestroyPlainTarget(uint32_t& framebuffer, uint32_t renderbuffers[2])
{
    glDeleteRenderbuffers(2, renderbuffers);
    glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
}

void BeginPlainFrame(uint32_t framebuffer, uint32_t width, uint32_t height, float red, float green, float blue)
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, GLsizei(width), GLsizei(height));
    glDepthRange(0.0, 1.0);
    // Clears obey the colour and depth write masks, so both must be open before glClear or old
    // contents would survive.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glClearColor(red, green, blue, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // Depth 1.0 from the clear passes less-or-equal, so geometry on the far plane still draws.
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
}

void FinishPlainFrame()
{
    // Blocks until the commands are complete, so a time taken afterwards includes the drawing.
    glFinish();
}
