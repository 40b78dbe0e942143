#pragma once
#include <mutex>
#include <string>

#include "platform/window/CWindowSystem.h"
#include "platform/window/headless/CSyntheticInput.h"

// The window services without a window system: the main window is a headless device
// target of its size, input comes from the synthetic-input driver, the clipboard is a
// string, and cursors and display modes are only recorded.
class CHeadlessWindowSystem final : public CWindowSystem
{
public:
    explicit CHeadlessWindowSystem(const TWindowSystemOptions& options);
    ~CHeadlessWindowSystem() override;

    CSyntheticInput* GetSyntheticInput() override { return &m_Input; }

protected:
    bool BackendCreateWindow(CWindow& window, bool fullScreen) override;
    void BackendShowWindow(CWindow&, bool) override {}
    bool BackendSetFullScreen(CWindow&, bool) override { return true; }
    void BackendSetCursor(const CCursor*) override {}
    bool BackendSetClipboardText(const std::string& utf8) override;
    bool BackendGetClipboardText(std::string& utf8) override;

private:
    CSyntheticInput m_Input;
    std::mutex m_ClipboardMutex;
    std::string m_Clipboard;  // guarded by m_ClipboardMutex
};
