#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What a device is created for: a headless target of a size, or an SDL2 window with an
// OpenGL 3.3 core context. The window layer owns the real window and hands it over
// through AdoptSdlWindow. Full screen covers the desktop without changing the screen's
// mode (the device stretches its back buffer over it); entering or leaving it loses the
// device.
class CGfxWindow
{
public:
    static std::unique_ptr<CGfxWindow> CreateHeadless(uint32_t width, uint32_t height);
    // Opens an SDL2 window (under Xvfb where there is no display); null when it cannot.
    static std::unique_ptr<CGfxWindow> CreateSdl(const std::string& title, uint32_t width,
                                                 uint32_t height, bool fullScreen);
    // Takes an SDL_Window* the caller keeps owning.
    static std::unique_ptr<CGfxWindow> AdoptSdlWindow(void* sdlWindow);
    ~CGfxWindow();
    CGfxWindow(const CGfxWindow&) = delete;
    CGfxWindow& operator=(const CGfxWindow&) = delete;

    bool IsHeadless() const { return m_SdlWindow == nullptr; }
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    bool IsFullScreen() const { return m_FullScreen; }
    [[nodiscard]] bool SetFullScreen(bool fullScreen);
    void* GetSdlWindow() const { return m_SdlWindow; }

    // Device layer only: told when the window enters or leaves full screen.
    void SetModeChangeListener(std::function<void()> listener) { m_ModeChange = std::move(listener); }

private:
    CGfxWindow() = default;

    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    void* m_SdlWindow = nullptr;  // SDL_Window*
    bool m_OwnsWindow = false;
    bool m_FullScreen = false;
    std::function<void()> m_ModeChange;
};
