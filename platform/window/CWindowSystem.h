#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/CInputFeed.h"
#include "platform/window/CWindow.h"
#include "platform/window/CWindowQueue.h"
#include "platform/window/DisplayMode.h"

class CClock;
class CCursor;
class CSyntheticInput;

enum TWindowBackend
{
    wbHeadless,  // no window system: synthetic input, EGL device target
    wbSdl,       // a real SDL2 window (under Xvfb where there is no display)
};

struct TWindowSystemOptions
{
    TWindowBackend m_Backend = wbHeadless;
    CClock* m_Clock = nullptr;  // not owned; null: the process clock
    TDoubleClickRules m_DoubleClick;
    // Headless: the desktop it reports, and whether it refuses to make a window (so tests
    // can see a start-up fail).
    TDisplayMode m_HeadlessDesktop{1280, 1024, 32, false};
    bool m_HeadlessRefusesWindows = false;
};

struct TWindowCreateParams
{
    std::string m_ClassName;
    std::string m_Title;
    uint32_t m_Width = 0;  // the interface's resolution
    uint32_t m_Height = 0;
    TWindowProc m_Proc;
};

// The window services of one window thread: its queue, the main window, cursors, the
// clipboard, focus and show/hide, and the display mode. Created on the window thread (the
// queue belongs to it), which alone calls the operations below except where a comment
// says otherwise. The backend is picked once at start-up; nothing above this layer knows
// which one runs. Destroying the system frees the windows without calling their
// procedures.
class CWindowSystem
{
public:
    // Null, with one log line, when the backend cannot start.
    static std::unique_ptr<CWindowSystem> Create(const TWindowSystemOptions& options);
    virtual ~CWindowSystem();
    CWindowSystem(const CWindowSystem&) = delete;
    CWindowSystem& operator=(const CWindowSystem&) = delete;

    TWindowBackend GetBackend() const { return m_Options.m_Backend; }
    CWindowQueue& GetQueue() { return m_Queue; }
    CClock& GetClock() const { return m_Queue.GetClock(); }

    // The one main window, hidden until ShowWindow; in full screen when a display mode was
    // changed before. Null, with one log line, when it cannot be made.
    CWindow* CreateMainWindow(const TWindowCreateParams& params);
    CWindow* GetMainWindow() const { return m_Main; }
    // Sends WM_DESTROY, then the window takes no messages, input or timers any more.
    bool DestroyWindow(CWindow* window);
    // SW_SHOW or SW_HIDE; returns whether it was visible before. Showing asks for a paint.
    bool ShowWindow(CWindow* window, int command);
    // Hands a pending WM_PAINT to the window procedure at once.
    bool UpdateWindow(CWindow* window);
    // Gives the window the keyboard focus: WM_SETFOCUS comes through the queue once.
    bool SetFocus(CWindow* window);

    // Shows the cursor over the main window (null hides it). Not owned: it must outlive
    // its use here or be replaced first.
    void SetCursor(const CCursor* cursor);
    const CCursor* GetCursor() const { return m_Cursor; }

    [[nodiscard]] bool SetClipboardText(std::u16string_view text);
    // False when the clipboard holds no text.
    [[nodiscard]] bool GetClipboardText(std::u16string& text);

    // The mode now: the desktop's until ChangeDisplayMode asked for another one.
    TDisplayMode GetDisplayMode() const { return m_Mode; }
    TDisplayMode GetDesktopMode() const { return m_Desktop; }
    [[nodiscard]] bool ChangeDisplayMode(const TDisplayMode& mode);

    // The synthetic-input driver: tests and input scripts drive the window through it, on
    // either backend.
    virtual CSyntheticInput* GetSyntheticInput() { return nullptr; }

protected:
    CWindowSystem(const TWindowSystemOptions& options);
    // The derived constructor tells the desktop's mode once it knows it.
    void SetDesktopMode(const TDisplayMode& mode);
    CInputFeed& GetFeed() { return m_Feed; }
    bool RefuseOffThread(const char* operation) const;
    const TWindowSystemOptions& GetOptions() const { return m_Options; }

    virtual bool BackendCreateWindow(CWindow& window, bool fullScreen) = 0;
    virtual void BackendShowWindow(CWindow& window, bool show) = 0;
    virtual void BackendRaiseWindow(CWindow&) {}
    virtual bool BackendSetFullScreen(CWindow& window, bool fullScreen) = 0;
    virtual void BackendSetCursor(const CCursor* cursor) = 0;
    virtual bool BackendSetClipboardText(const std::string& utf8) = 0;
    virtual bool BackendGetClipboardText(std::string& utf8) = 0;

private:
    const TWindowSystemOptions m_Options;
    CWindowQueue m_Queue;
    CInputFeed m_Feed;
    std::vector<std::unique_ptr<CWindow>> m_Windows;
    CWindow* m_Main = nullptr;  // the one of m_Windows not destroyed
    CWindow* m_Destroying = nullptr;
    const CCursor* m_Cursor = nullptr;  // not owned
    TDisplayMode m_Desktop;
    TDisplayMode m_Mode;
};
