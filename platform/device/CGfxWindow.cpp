/*
 * Wraps either a bare size, for headless use, or an SDL window that was created here or adopted
 * from the caller. A null m_SdlWindow marks the headless case, and the size queries and the
 * full-screen switch branch on it. Full-screen changes go through SetFullScreen, which updates the
 * stored flag and then calls the mode-change listener.
 */
#include "platform/device/CGfxWindow.h"

#include <SDL2/SDL.h>

#include "platform/device/GfxLog.h"

std::unique_ptr<CGfxWindow> CGfxWindow::CreateHeadless(uint32_t width, uint32_t height)
{
    std::unique_ptr<CGfxWindow> window(new CGfxWindow());
    window->m_Width = width;
    window->m_Height = height;
    return window;
}

std::unique_ptr<CGfxWindow> CGfxWindow::CreateSdl(const std::string& title, uint32_t width, uint32_t height,
                                                  bool fullScreen)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        GfxLog(glvSevere, "SDL video cannot start: %s", SDL_GetError());
        return nullptr;
    }
    const Uint32 flags = SDL_WINDOW_OPENGL | (fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // SDL applies the context attributes when it creates an OpenGL window, so they have to be set
    // before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* sdl = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, int(width),
                                       int(height), flags);
    if (!sdl)
    {
        GfxLog(glvSevere, "SDL cannot open a window of %u x %u: %s", width, height, SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<CGfxWindow> window(new CGfxWindow());
    window->m_SdlWindow = sdl;
    window->m_OwnsWindow = true;
    window->m_FullScreen = fullScreen;
    return window;
}

std::unique_ptr<CGfxWindow> CGfxWindow::AdoptSdlWindow(void* sdlWindow)
{
    if (!sdlWindow)
        return nullptr;
    std::unique_ptr<CGfxWindow> window(new CGfxWindow());
    window->m_SdlWindow = sdlWindow;
    // SDL's desktop full-screen flag includes the SDL_WINDOW_FULLSCREEN bit, so this test
    // recognises both kinds of full screen.
    window->m_FullScreen = (SDL_GetWindowFlags(static_cast<SDL_Window*>(sdlWindow)) & SDL_WINDOW_FULLSCREEN) != 0;
    return window;
}

CGfxWindow::~CGfxWindow()
{
    // An adopted window has m_OwnsWindow false and stays open, since its caller still owns it.
    if (m_OwnsWindow && m_SdlWindow)
    {
        SDL_DestroyWindow(static_cast<SDL_Window*>(m_SdlWindow));
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

uint32_t CGfxWindow::GetWidth() const
{
    // A headless window reports the size it was created with; a real one is asked every time, so a
    // resize shows up without any stored size to update.
    if (!m_SdlWindow)
        return m_Width;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(m_SdlWindow), &w, &h);
    return uint32_t(w);
}

uint32_t CGfxWindow::GetHeight() const
{
    if (!m_SdlWindow)
        return m_Height;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(m_SdlWindow), &w, &h);
    return uint32_t(h);
}

bool CGfxWindow::SetFullScreen(bool fullScreen)
{
    // Asking for the current mode succeeds without calling the listener, so a repeated request
    // does not count as a mode change.
    if (fullScreen == m_FullScreen)
        return true;
    // A headless window skips the SDL call but still changes its flag and notifies the listener.
    // When SDL refuses, the flag and listener are left untouched.
    if (m_SdlWindow &&
        SDL_SetWindowFullscreen(static_cast<SDL_Window*>(m_SdlWindow), fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) !=
            0)
    {
        GfxLog(glvSevere, "SDL cannot change full screen: %s", SDL_GetError());
        return false;
    }
    // Set before the listener runs, so a listener that calls IsFullScreen sees the new mode.
    m_FullScreen = fullScreen;
    if (m_ModeChange)
        m_ModeChange();
    return true;
}
