/*
 * Creates the OpenGL 3.3 core context that a device draws with, choosing by the kind of window. A
 * headless window gets an EGL context with no surface at all, on a display shared by the process;
 * a real window gets an SDL context that can also swap. Both are handed out through the same
 * interface, and each wrapper owns its context and destroys it. Creation leaves a log line and
 * returns null on failure, so callers have to test the result.
 */
#include "platform/device/gl/GlContext.h"

#include <mutex>

#include <SDL2/SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "platform/device/CGfxWindow.h"
#include "platform/device/GfxLog.h"

namespace
{
// One display for the process, never terminated: terminating it unloads the driver,
// and the leak checker then reports driver allocations it can no longer name.
EGLDisplay SurfacelessDisplay()
{
    static EGLDisplay s_Display = EGL_NO_DISPLAY;
    static std::once_flag s_Once;
    // Threads arriving together wait here until the first has finished. A failed attempt returns
    // normally and so counts as done: it is not repeated, and later callers get EGL_NO_DISPLAY
    // without another log line.
    std::call_once(s_Once, [] {
        // Asking with EGL_NO_DISPLAY queries the client extensions, which can be read before a
        // display exists.
        if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        {
            GfxLog(glvSevere, "EGL has no surfaceless platform");
            return;
        }
        EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0;
        EGLint minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        {
            GfxLog(glvSevere, "EGL surfaceless display cannot be initialised (error %X)", uint32_t(eglGetError()));
            return;
        }
        GfxLog(glvDebug, "EGL %d.%d surfaceless display: %s", int(major), int(minor),
               eglQueryString(display, EGL_VENDOR));
        // Stored only after eglInitialize succeeded, so a caller that sees something other than
        // EGL_NO_DISPLAY can use it at once.
        s_Display = display;
    });
    return s_Display;
}

// Owns the context but only borrows the display, which other contexts may be using.
class CEglContext final : public CGlContext
{
public:
    CEglContext(EGLDisplay display, EGLContext context) : m_Display(display), m_Context(context) {}
    ~CEglContext() override
    {
        // EGL puts off destroying a context while it is current, so it is let go first.
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_Display, m_Context);
    }
    bool MakeCurrent() override
    {
        // With no surfaces there is no default framebuffer to draw to; rendering has to go to
        // framebuffer objects.
        if (eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context))
            return true;
        GfxLog(glvSevere, "eglMakeCurrent failed (error %X)", uint32_t(eglGetError()));
        return false;
    }
    void ReleaseCurrent() override { eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

private:
    EGLDisplay m_Display;
    EGLContext m_Context;
};

// Owns the context and borrows the window, which must outlive this object because the destructor
// still uses it.
class CSdlContext final : public CGlContext
{
public:
    CSdlContext(SDL_Window* window, SDL_GLContext context) : m_Window(window), m_Context(context) {}
    ~CSdlContext() override
    {
        SDL_GL_MakeCurrent(m_Window, nullptr);
        SDL_GL_DeleteContext(m_Context);
    }
    bool MakeCurrent() override
    {
        // SDL reports success as 0, the reverse of the EGL call above.
        if (SDL_GL_MakeCurrent(m_Window, m_Context) == 0)
            return true;
        GfxLog(glvSevere, "SDL_GL_MakeCurrent failed: %s", SDL_GetError());
        return false;
    }
    void ReleaseCurrent() override { SDL_GL_MakeCurrent(m_Window, nullptr); }
    void Swap() override { SDL_GL_SwapWindow(m_Window); }
    bool HasWindow() const override { return true; }

private:
    SDL_Window* m_Window;
    SDL_GLContext m_Context;
};

std::unique_ptr<CGlContext> CreateEglContext()
{
    const EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    // The bound API is per-thread state and starts as OpenGL ES, so it is set before each creation
    // rather than once with the display.
    if (!eglBindAPI(EGL_OPENGL_API))
    {
        GfxLog(glvSevere, "EGL cannot bind the OpenGL API");
        return nullptr;
    }
    // The context changes threads with the device lock; giving it up need not flush what
    // it has queued, since the next holder carries on in the same context.
    const bool flushControl = epoxy_has_egl_extension(display, "EGL_KHR_context_flush_control");
    // Without flush control the seventh entry becomes EGL_NONE, which ends the list there; the
    // release value after it is then never read.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 flushControl ? EGL_CONTEXT_RELEASE_BEHAVIOR_KHR : EGL_NONE,
                                 EGL_CONTEXT_RELEASE_BEHAVIOR_NONE_KHR, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
    {
        GfxLog(glvSevere, "EGL cannot create an OpenGL 3.3 core context (error %X)", uint32_t(eglGetError()));
        return nullptr;
    }
    return std::make_unique<CEglContext>(display, context);
}

std::unique_ptr<CGlContext> CreateSdlContext(SDL_Window* window)
{
    // SDL keeps these attributes globally and reads them when creating a context, so they must be
    // set before that call.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RELEASE_BEHAVIOR, SDL_GL_CONTEXT_RELEASE_BEHAVIOR_NONE);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
    {
        GfxLog(glvSevere, "SDL cannot create an OpenGL 3.3 core context: %s", SDL_GetError());
        return nullptr;
    }
    return std::make_unique<CSdlContext>(window, context);
}
}  // namespace

std::unique_ptr<CGlContext> CGlContext::Create(CGfxWindow& window)
{
    if (window.IsHeadless())
        return CreateEglContext();
    return CreateSdlContext(static_cast<SDL_Window*>(window.GetSdlWindow()));
}
