/*
 * Puts the window services on SDL2. Create starts SDL's video and registers the wake event before
 * the object exists; the destructor shuts the video down after the cursors and windows are gone.
 * As the queue's event source, WaitEvents sleeps until an event is queued, PumpEvents translates
 * and feeds what SDL holds, and Wake ends a wait. Window sizes are read back from SDL, as full
 * screen can differ from the size asked for.
 */
#include "platform/window/sdl/CSdlWindowSystem.h"

#include <algorithm>
#include <climits>

#include <SDL2/SDL.h>

#include "platform/clock/CClock.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/GfxLog.h"
#include "platform/window/CCursor.h"
#include "platform/window/sdl/SdlEventMap.h"

std::unique_ptr<CSdlWindowSystem> CSdlWindowSystem::Create(const TWindowSystemOptions& options)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        GfxLog(glvSevere, "SDL video cannot start: %s", SDL_GetError());
        return nullptr;
    }
    const uint32_t wake = SDL_RegisterEvents(1);
    // SDL_RegisterEvents reports failure as 0xFFFFFFFF; the video started above is then given back
    // here, as no object exists whose destructor would do it.
    if (wake == uint32_t(-1))
    {
        GfxLog(glvSevere, "SDL has no event type left for the window queue");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return std::unique_ptr<CSdlWindowSystem>(new CSdlWindowSystem(options, wake));
}

CSdlWindowSystem::CSdlWindowSystem(const TWindowSystemOptions& options, uint32_t wakeEvent)
    : CWindowSystem(options), m_WakeEvent(wakeEvent), m_Input(*this, GetFeed())
{
    TDisplayMode desktop;
    SDL_DisplayMode mode;
    // If SDL gives no mode for display 0, the desktop is set as 0 x 0 at 32 bits.
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
    {
        desktop.m_Width = uint32_t(mode.w);
        desktop.m_Height = uint32_t(mode.h);
        desktop.m_BitsPerPixel = SDL_BITSPERPIXEL(mode.format);
    }
    SetDesktopMode(desktop);
    SDL_StartTextInput();
    GetQueue().SetEventSource(this);
}

// The queue belongs to the base class and outlives this part of the object, so it lets go of the
// event source first. The default cursor replaces a cached one before those are freed, and the
// video goes last because cursors and windows need it.
CSdlWindowSystem::~CSdlWindowSystem()
{
    GetQueue().SetEventSource(nullptr);
    SDL_StopTextInput();
    SDL_SetCursor(SDL_GetDefaultCursor());
    for (auto& [serial, cursor] : m_Cursors)
        SDL_FreeCursor(cursor);
    // Every window made stays until here, so a device released late never sees it go.
    for (SDL_Window* window : m_SdlWindows)
        SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool CSdlWindowSystem::BackendCreateWindow(CWindow& window, bool fullScreen)
{
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | (fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_Window* sdl = SDL_CreateWindow(window.GetTitle().c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       int(window.GetWidth()), int(window.GetHeight()), flags);
    if (!sdl)
    {
        GfxLog(glvSevere, "SDL cannot open a window of %u x %u: %s", window.GetWidth(), window.GetHeight(),
               SDL_GetError());
        return false;
    }
    m_SdlWindows.push_back(sdl);
    // Must come before TellActualSize, which finds the SDL window through GetBackendWindow.
    window.SetBackendWindow(sdl);
    window.SetGfxWindow(CGfxWindow::AdoptSdlWindow(sdl));
    m_WindowId = SDL_GetWindowID(sdl);
    TellActualSize(window);
    return true;
}

void CSdlWindowSystem::TellActualSize(CWindow& window)
{
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window.GetBackendWindow()), &width, &height);
    if (width > 0 && height > 0)
        GetFeed().SetActualSize(uint32_t(width), uint32_t(height));
}

void CSdlWindowSystem::BackendShowWindow(CWindow& window, bool show)
{
    SDL_Window* sdl = static_cast<SDL_Window*>(window.GetBackendWindow());
    if (show)
        SDL_ShowWindow(sdl);
    else
        SDL_HideWindow(sdl);
}

void CSdlWindowSystem::BackendRaiseWindow(CWindow& window)
{
    SDL_RaiseWindow(static_cast<SDL_Window*>(window.GetBackendWindow()));
}

// An 800 x 600 window put on a 1920 x 1080 desktop changes size, so the feed is told again; after
// a refusal the feed keeps the size it had.
bool CSdlWindowSystem::BackendSetFullScreen(CWindow& window, bool fullScreen)
{
    CGfxWindow* gfx = window.GetGfxWindow();
    if (!gfx || !gfx->SetFullScreen(fullScreen))
        return false;
    TellActualSize(window);
    return true;
}

void CSdlWindowSystem::BackendSetCursor(const CCursor* cursor)
{
    if (!cursor)
    {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    // A serial not seen before gets a null entry, filled below; later calls reuse the SDL cursor
    // made then.
    SDL_Cursor*& sdl = m_Cursors[cursor->GetSerial()];
    if (!sdl)
    {
        // The surface borrows m_Pixels without copying, with a pitch of four bytes a pixel: 128
        // for a width of 32. It is needed only while the cursor is made.
        const TCursorImage& image = cursor->GetImage();
        // The picture is 32-bit ARGB words, top row first, as SDL2's ARGB8888 reads them.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(image.m_Pixels.data()), int(image.m_Width), int(image.m_Height), 32,
            int(image.m_Width * 4), SDL_PIXELFORMAT_ARGB8888);
        if (surface)
        {
            sdl = SDL_CreateColorCursor(surface, int(image.m_HotX), int(image.m_HotY));
            SDL_FreeSurface(surface);
        }
        if (!sdl)
        {
            GfxLog(glvSevere, "SDL cannot show cursor %s: %s", cursor->GetName(), SDL_GetError());
            // The erase leaves the reference sdl dangling, so it must not be used after this.
            m_Cursors.erase(cursor->GetSerial());
            return;
        }
    }
    SDL_SetCursor(sdl);
    SDL_ShowCursor(SDL_ENABLE);
}

bool CSdlWindowSystem::BackendSetClipboardText(const std::string& utf8)
{
    if (SDL_SetClipboardText(utf8.c_str()) == 0)
        return true;
    GfxLog(glvSevere, "SDL cannot set the clipboard: %s", SDL_GetError());
    return false;
}

bool CSdlWindowSystem::BackendGetClipboardText(std::string& utf8)
{
    if (!SDL_HasClipboardText())
        return false;
    char* text = SDL_GetClipboardText();
    if (!text)
        return false;
    // The text is copied because SDL's buffer has to be released with SDL_free.
    utf8 = text;
    SDL_free(text);
    return true;
}

void CSdlWindowSystem::PumpEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        if (event.type == m_WakeEvent)
            continue;
        TInputEvent input;
        if (!TranslateSdlEvent(event, m_WindowId, input))
            continue;
        GetFeed().Feed(input);
    }
}

void CSdlWindowSystem::WaitEvents(uint32_t timeoutMs)
{
    // SDL takes a signed timeout with -1 for no limit, so 3000000000 ms is capped at 2147483647
    // instead of turning negative.
    const int timeout = timeoutMs == c_InfiniteWait ? -1 : int(std::min<uint32_t>(timeoutMs, INT_MAX));
    // A null event only waits: the event stays queued for PumpEvents.
    SDL_WaitEventTimeout(nullptr, timeout);
}

void CSdlWindowSystem::Wake()
{
    SDL_Event event{};
    event.type = m_WakeEvent;
    SDL_PushEvent(&event);
}
