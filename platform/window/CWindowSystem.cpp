/*
 * Keeps the window state common to the backends and calls the derived class's Backend functions
 * for the rest. The operations first refuse calls off the window thread, then check their
 * arguments. Input reaches a window through the feed and the queue, while WM_DESTROY and the
 * WM_PAINT of UpdateWindow go straight to its procedure. A destroyed window stays in m_Windows
 * until the system goes, so old pointers can still be asked IsDestroyed.
 */
#include "platform/window/CWindowSystem.h"

#include "platform/clock/CClock.h"
#include "platform/device/GfxLog.h"
#include "platform/text/Utf16.h"
#include "platform/window/CCursor.h"

// The feed takes its clock from the queue, not from the options, where it may be null. This relies
// on m_Queue being declared before m_Feed.
CWindowSystem::CWindowSystem(const TWindowSystemOptions& options)
    : m_Options(options), m_Queue(options.m_Clock), m_Feed(m_Queue, m_Queue.GetClock(), options.m_DoubleClick)
{
}

CWindowSystem::~CWindowSystem()
{
    // The derived backend is already gone here, so only the feed and the queue are shut, before
    // the windows are freed with the other members.
    m_Feed.SetTarget(nullptr);
    m_Queue.Close();
}

void CWindowSystem::SetDesktopMode(const TDisplayMode& mode)
{
    m_Desktop = mode;
    m_Desktop.m_FullScreen = false;
    m_Mode = m_Desktop;
}

bool CWindowSystem::RefuseOffThread(const char* operation) const
{
    if (m_Queue.IsWindowThread())
        return false;
    GfxLog(glvSevere, "%s refused: called off the window thread", operation);
    return true;
}

CWindow* CWindowSystem::CreateMainWindow(const TWindowCreateParams& params)
{
    if (RefuseOffThread("CreateMainWindow"))
        return nullptr;
    if (m_Main)
    {
        GfxLog(glvSevere, "Window \"%s\" refused: the main window exists", params.m_Title);
        return nullptr;
    }
    if (params.m_Width == 0 || params.m_Height == 0 || params.m_Width > 16384 || params.m_Height > 16384)
    {
        GfxLog(glvSevere, "Window \"%s\" refused: size %u x %u", params.m_Title, params.m_Width, params.m_Height);
        return nullptr;
    }
    auto window = std::make_unique<CWindow>(*this, params.m_ClassName, params.m_Title, params.m_Width,
                                            params.m_Height, params.m_Proc);
    // The feed, the queue and m_Main learn of the window only once the backend has made it; on
    // failure the unique_ptr frees it and a later call can try again.
    if (!BackendCreateWindow(*window, m_Mode.m_FullScreen))
        return nullptr;
    m_Main = window.get();
    m_Windows.push_back(std::move(window));
    m_Feed.SetTarget(m_Main);
    // Like a new window, it paints once it is shown.
    m_Queue.InvalidateWindow(m_Main);
    return m_Main;
}

bool CWindowSystem::DestroyWindow(CWindow* window)
{
    if (RefuseOffThread("DestroyWindow") || !window || window->IsDestroyed() || window == m_Destroying)
        return false;
    // The window still counts as live during WM_DESTROY, so this mark is what makes a second
    // DestroyWindow from inside its procedure return false instead of recursing.
    m_Destroying = window;
    window->CallProc(WM_DESTROY, 0, 0);
    BackendShowWindow(*window, false);
    window->MarkDestroyed();
    m_Queue.ForgetWindow(window);
    if (window == m_Main)
    {
        m_Feed.SetTarget(nullptr);
        m_Main = nullptr;
    }
    m_Destroying = nullptr;
    return true;
}

bool CWindowSystem::ShowWindow(CWindow* window, int command)
{
    if (RefuseOffThread("ShowWindow") || !window || window->IsDestroyed())
        return false;
    const bool wasVisible = window->IsVisible();
    const bool show = command != SW_HIDE;
    if (show == wasVisible)
        return wasVisible;
    BackendShowWindow(*window, show);
    window->SetVisible(show);
    if (show)
    {
        m_Queue.InvalidateWindow(window);
        // SetFocus does not raise a hidden window, so that is made up for here.
        if (window->HasFocus())
            BackendRaiseWindow(*window);
    }
    return wasVisible;
}

bool CWindowSystem::UpdateWindow(CWindow* window)
{
    if (RefuseOffThread("UpdateWindow") || !window || window->IsDestroyed())
        return false;
    if (m_Queue.IsInvalid(window))
    {
        // Cleared before the call, so that an invalidation made while painting stays pending for
        // another WM_PAINT.
        m_Queue.ValidateWindow(window);
        window->CallProc(WM_PAINT, 0, 0);
    }
    return true;
}

bool CWindowSystem::SetFocus(CWindow* window)
{
    if (RefuseOffThread("SetFocus") || !window || window->IsDestroyed() || window != m_Main)
        return false;
    TInputEvent event;
    event.m_Kind = iekFocusGained;
    m_Feed.Feed(event);
    if (window->IsVisible())
        BackendRaiseWindow(*window);
    return true;
}

void CWindowSystem::SetCursor(const CCursor* cursor)
{
    if (RefuseOffThread("SetCursor"))
        return;
    m_Cursor = cursor;
    BackendSetCursor(cursor);
}

bool CWindowSystem::SetClipboardText(std::u16string_view text)
{
    if (RefuseOffThread("SetClipboardText"))
        return false;
    return BackendSetClipboardText(Utf16ToUtf8(text));
}

bool CWindowSystem::GetClipboardText(std::u16string& text)
{
    if (RefuseOffThread("GetClipboardText"))
        return false;
    std::string utf8;
    if (!BackendGetClipboardText(utf8) || utf8.empty())
        return false;
    text = Utf8ToUtf16(utf8);
    return true;
}

bool CWindowSystem::ChangeDisplayMode(const TDisplayMode& mode)
{
    if (RefuseOffThread("ChangeDisplayMode"))
        return false;
    if (mode.m_Width == 0 || mode.m_Height == 0)
    {
        GfxLog(glvSevere, "Display mode %u x %u refused", mode.m_Width, mode.m_Height);
        return false;
    }
    TDisplayMode next = mode;
    // The caller's full-screen flag is ignored: with a 1280 x 1024 desktop, 800 x 600 gives full
    // screen and 1280 x 1024 a window. The backend is called only when the flag changes, and if it
    // fails the old mode stays.
    next.m_FullScreen = !mode.SameSize(m_Desktop);
    if (m_Main && next.m_FullScreen != m_Mode.m_FullScreen && !BackendSetFullScreen(*m_Main, next.m_FullScreen))
        return false;
    // Without a window yet, the window is made in the mode asked for.
    m_Mode = next;
    return true;
}
