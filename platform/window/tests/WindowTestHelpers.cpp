/*
 * Runs a window system on a test clock and records what the window procedure is given, so tests
 * can assert on it. The constructor routes the window's messages to Proc, which appends each to
 * m_Seen under m_SeenMutex before a handler or the default processing acts on it. Pump returns
 * just the entries added since its last call, while Seen and SeenOnly read the whole record and
 * leave that mark alone.
 */
#include "platform/window/tests/WindowTestHelpers.h"

CWindowFixture::CWindowFixture(TWindowSystemOptions options)
{
    if (!options.m_Clock)
        options.m_Clock = &m_Clock;
    m_System = CWindowSystem::Create(options);
    TWindowCreateParams params;
    params.m_ClassName = "Test Window Class";
    params.m_Title = "Test Window";
    params.m_Width = 320;
    params.m_Height = 240;
    params.m_Proc = [this](CWindow* window, uint32_t message, TWParam wParam, TLParam lParam) {
        return Proc(window, message, wParam, lParam);
    };
    if (m_System)
        m_Window = m_System->CreateMainWindow(params);
    // Tests start from a quiet queue; the first paint of a new window is tested on its own.
    if (m_Window)
        Queue().ValidateWindow(m_Window);
}

CWindowFixture::~CWindowFixture() = default;

TLResult CWindowFixture::Proc(CWindow* window, uint32_t message, TWParam wParam, TLParam lParam)
{
    CWindowQueue& queue = window->GetQueue();
    TSeenMsg seen;
    seen.m_Message = message;
    seen.m_WParam = wParam;
    seen.m_LParam = lParam;
    seen.m_Shift = queue.GetKeyState(VK_SHIFT) < 0;
    seen.m_Ctrl = queue.GetKeyState(VK_CONTROL) < 0;
    seen.m_Alt = queue.GetKeyState(VK_MENU) < 0;
    seen.m_LButton = queue.GetKeyState(VK_LBUTTON) < 0;
    if (message == WM_IME_COMPOSITION && (lParam & GCS_RESULTSTR))
        seen.m_Composition = queue.GetCompositionResult();
    {
        // The lock ends with this block because m_Handler may call Seen(), and locking a
        // std::mutex twice on one thread is undefined.
        std::lock_guard lock(m_SeenMutex);
        m_Seen.push_back(seen);
    }
    if (m_Handler)
        return m_Handler(window, message, wParam, lParam);
    if (message == WM_CLOSE && !m_DefaultClose)
        return 0;
    return queue.DefWindowProc(window, message, wParam, lParam);
}

std::vector<TSeenMsg> CWindowFixture::Pump()
{
    // Pumping comes before the lock, since Proc takes the same mutex for each message dispatched
    // here.
    Input().PumpUntilIdle();
    std::lock_guard lock(m_SeenMutex);
    // With a mark of 3 and five entries recorded, this returns entries 3 and 4 and the mark
    // becomes 5.
    std::vector<TSeenMsg> fresh(m_Seen.begin() + std::ptrdiff_t(m_PumpedUpTo), m_Seen.end());
    m_PumpedUpTo = m_Seen.size();
    return fresh;
}

std::vector<TSeenMsg> CWindowFixture::Seen() const
{
    std::lock_guard lock(m_SeenMutex);
    return m_Seen;
}

std::vector<TSeenMsg> CWindowFixture::SeenOnly(uint32_t message) const
{
    std::vector<TSeenMsg> only;
    for (const TSeenMsg& seen : Seen())
        if (seen.m_Message == message)
            only.push_back(seen);
    return only;
}

std::vector<uint32_t> CWindowFixture::Ids(const std::vector<TSeenMsg>& seen)
{
    std::vector<uint32_t> ids;
    for (const TSeenMsg& msg : seen)
        ids.push_back(msg.m_Message);
    return ids;
}
