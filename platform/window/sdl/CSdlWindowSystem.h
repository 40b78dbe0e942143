#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/window/CWindowSystem.h"
#include "platform/window/headless/CSyntheticInput.h"

struct SDL_Cursor;
struct SDL_Window;

// The window services on SDL2: a real window with an OpenGL context for the device,
// SDL2's events pumped and translated on the window thread (the one that made the
// window), colour cursors made from the cursor files' pictures, the SDL2 clipboard, and
// full screen on the desktop for a display mode. A post from another thread wakes the
// wait with an event of its own kind.
class CSdlWindowSystem final : public CWindowSystem, private CWindowEventSource
{
public:
    // Null, with one log line, when SDL2's video cannot start.
    static std::unique_ptr<CSdlWindowSystem> Create(const TWindowSystemOptions& options);
    ~CSdlWindowSystem() override;

    // Input scripts play beside the real events, in window pixels.
    CSyntheticInput* GetSyntheticInput() override { return &m_Input; }

protected:
    bool BackendCreateWindow(CWindow& window, bool fullScreen) override;
    void BackendShowWindow(CWindow& window, bool show) override;
    void BackendRaiseWindow(CWindow& window) override;
    bool BackendSetFullScreen(CWindow& window, bool fullScreen) override;
    void BackendSetCursor(const CCursor* cursor) override;
    bool BackendSetClipboardText(const std::string& utf8) override;
    bool BackendGetClipboardText(std::string& utf8) override;

private:
    explicit CSdlWindowSystem(const TWindowSystemOptions& options, uint32_t wakeEvent);
    void PumpEvents() override;
    void WaitEvents(uint32_t timeoutMs) override;
    void Wake() override;
    void TellActualSize(CWindow& window);

    const uint32_t m_WakeEvent;
    CSyntheticInput m_Input;
    uint32_t m_WindowId = 0;
    std::vector<SDL_Window*> m_SdlWindows;                // every window made, destroyed with the system
    std::unordered_map<uint64_t, SDL_Cursor*> m_Cursors;  // by CCursor serial, freed with the system
};
