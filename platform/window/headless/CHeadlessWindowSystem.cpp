/*
 * Runs the window services with no screen: a window becomes a headless device target, the
 * clipboard is a string under a lock, and scripted input enters the base class's feed through
 * m_Input.
 */
#include "platform/window/headless/CHeadlessWindowSystem.h"

#include "platform/device/CGfxWindow.h"
#include "platform/device/GfxLog.h"

CHeadlessWindowSystem::CHeadlessWindowSystem(const TWindowSystemOptions& options)
    : CWindowSystem(options), m_Input(*this, GetFeed())
{
    SetDesktopMode(options.m_HeadlessDesktop);
}

CHeadlessWindowSystem::~CHeadlessWindowSystem() = default;

bool CHeadlessWindowSystem::BackendCreateWindow(CWindow& window, bool)
{
    if (GetOptions().m_HeadlessRefusesWindows)
    {
        GfxLog(glvSevere, "Window \"%s\" refused: the headless window system makes none", window.GetTitle());
        return false;
    }
    window.SetGfxWindow(CGfxWindow::CreateHeadless(window.GetWidth(), window.GetHeight()));
    return true;
}

bool CHeadlessWindowSystem::BackendSetClipboardText(const std::string& utf8)
{
    std::lock_guard lock(m_ClipboardMutex);
    m_Clipboard = utf8;
    return true;
}

// Copies under the lock, so the caller's string shares nothing with m_Clipboard; an empty
// clipboard empties utf8 as well and returns false.
bool CHeadlessWindowSystem::BackendGetClipboardText(std::string& utf8)
{
    std::lock_guard lock(m_ClipboardMutex);
    utf8 = m_Clipboard;
    return !utf8.empty();
}
