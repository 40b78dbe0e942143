/*
 * Translates backend events into window messages and posts them to the queue. Feed takes the lock,
 * drops events without a live target and hands each kind to a helper; the helpers count on both,
 * so they neither lock nor test m_Target. Each one updates the pointer or key state first and
 * posts afterwards, because a message carries a copy of that state. The queue's own lock is taken
 * inside this one.
 */
#include "platform/window/CInputFeed.h"

#include <algorithm>
#include <cstdlib>

#include "platform/clock/CClock.h"
#include "platform/window/CWindow.h"
#include "platform/window/CWindowQueue.h"

namespace
{
// The message names a modifier without its side, as the key state's neutral entry does.
uint8_t NeutralKey(uint8_t key)
{
    switch (key)
    {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return key;
    }
}

// Message parameters carry each coordinate in 16 bits, so a point far outside the window stops at
// -32768 or 32767 instead of wrapping to the other side.
int32_t ClampCoordinate(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}
}  // namespace

CInputFeed::CInputFeed(CWindowQueue& queue, CClock& clock, const TDoubleClickRules& rules)
    : m_Queue(queue), m_Clock(clock), m_Rules(rules)
{
}

// The actual size starts out equal to the interface size, so MoveTo does not scale until another
// size is reported. Disarming the click keeps a press in the former window from pairing with one
// in the new.
void CInputFeed::SetTarget(CWindow* window)
{
    std::lock_guard lock(m_Mutex);
    m_Target = window;
    m_ClickArmed = false;
    if (window)
    {
        m_ActualWidth = window->GetWidth();
        m_ActualHeight = window->GetHeight();
    }
}

void CInputFeed::SetActualSize(uint32_t width, uint32_t height)
{
    std::lock_guard lock(m_Mutex);
    m_ActualWidth = width;
    m_ActualHeight = height;
}

CKeyState CInputFeed::GetPhysicalKeys() const
{
    std::lock_guard lock(m_Mutex);
    return m_Keys;
}

void CInputFeed::GetMousePosition(int32_t& x, int32_t& y) const
{
    std::lock_guard lock(m_Mutex);
    x = m_MouseX;
    y = m_MouseY;
}

// Call with m_Mutex held and a target set. Without keys the message takes the current physical
// state; the close request passes an altered copy instead.
void CInputFeed::Post(uint32_t message, uintptr_t wParam, intptr_t lParam, bool dispatchOnly, const CKeyState* keys)
{
    TWindowMsg msg;
    msg.m_Window = m_Target;
    msg.m_Message = message;
    msg.m_WParam = wParam;
    msg.m_LParam = lParam;
    msg.m_Time = m_Clock.GetTickCount();
    msg.m_PointX = m_MouseX;
    msg.m_PointY = m_MouseY;
    (void)m_Queue.PostInput(msg, keys ? *keys : m_Keys, dispatchOnly);
}

// With an 800 x 600 interface shown at 1600 x 1200, the point (1000, 300) becomes (500, 150). The
// product is formed in 64 bits so that large coordinates cannot overflow, and a zero actual size
// skips the division.
void CInputFeed::MoveTo(int32_t x, int32_t y)
{
    // Full screen shows the interface stretched over the window: scale back to its pixels.
    int64_t ix = x;
    int64_t iy = y;
    const uint32_t width = m_Target->GetWidth();
    const uint32_t height = m_Target->GetHeight();
    if (m_ActualWidth > 0 && m_ActualHeight > 0 && (m_ActualWidth != width || m_ActualHeight != height))
    {
        ix = ix * int64_t(width) / int64_t(m_ActualWidth);
        iy = iy * int64_t(height) / int64_t(m_ActualHeight);
    }
    m_MouseX = ClampCoordinate(ix);
    m_MouseY = ClampCoordinate(iy);
}

// Uses SetDown and SetToggled, not Press: copying a state must not flip a toggle. Each side is set
// separately, and SetDown refreshes the neutral entries.
void CInputFeed::SyncModifiers(uint32_t modifiers)
{
    m_Keys.SetDown(VK_LSHIFT, (modifiers & kmLShift) != 0);
    m_Keys.SetDown(VK_RSHIFT, (modifiers & kmRShift) != 0);
    m_Keys.SetDown(VK_LCONTROL, (modifiers & kmLCtrl) != 0);
    m_Keys.SetDown(VK_RCONTROL, (modifiers & kmRCtrl) != 0);
    m_Keys.SetDown(VK_LMENU, (modifiers & kmLAlt) != 0);
    m_Keys.SetDown(VK_RMENU, (modifiers & kmRAlt) != 0);
    m_Keys.SetToggled(VK_CAPITAL, (modifiers & kmCapsLock) != 0);
    m_Keys.SetToggled(VK_NUMLOCK, (modifiers & kmNumLock) != 0);
}

void CInputFeed::Button(const TInputEvent& event, bool down)
{
    if (event.m_HasPoint)
        MoveTo(event.m_X, event.m_Y);
    const uint8_t button = event.m_Button;
    uint32_t message;
    switch (button)
    {
    case VK_LBUTTON:
        message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        break;
    case VK_RBUTTON:
        message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
    case VK_MBUTTON:
        message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
    // Other buttons post nothing, and leave the key state and an armed click alone.
    default:
        return;
    }
    // Comes before Post so that the MK_ flags include a button on its press and no longer include
    // it on its release.
    m_Keys.SetDown(button, down);
    if (down)
    {
        const uint32_t now = m_Clock.GetTickCount();
        if (button != VK_LBUTTON)
        {
            // Only the left button pairs; another press in between starts over.
            m_ClickArmed = false;
        }
        else if (m_ClickArmed && TickElapsed(m_ClickTime, now) <= m_Rules.m_TimeMs &&
                 uint32_t(std::abs(m_MouseX - m_ClickX)) * 2 <= m_Rules.m_Width &&
                 uint32_t(std::abs(m_MouseY - m_ClickY)) * 2 <= m_Rules.m_Height)
        {
            message = WM_LBUTTONDBLCLK;
            // The pair is used up, so three quick presses give down, double click, down, and not
            // two double clicks.
            m_ClickArmed = false;
        }
        else
        {
            // A press that comes too late or too far away becomes the first of a new pair.
            m_ClickArmed = true;
            m_ClickTime = now;
            m_ClickX = m_MouseX;
            m_ClickY = m_MouseY;
        }
    }
    Post(message, m_Keys.GetMouseKeyFlags(), MakeLParam(m_MouseX, m_MouseY));
}

void CInputFeed::Key(const TInputEvent& event, bool down)
{
    const uint8_t key = event.m_Key;
    if (key == 0)
        return;
    // Read before the state changes; bit 30 of the message data reports it.
    const bool wasDown = m_Keys.IsDown(key);
    if (!down)
        m_Keys.Release(key);
    else if (event.m_Repeat || wasDown)
        m_Keys.SetDown(key, true);
    else
        m_Keys.Press(key);
    // The backend's modifiers are those after the event: they mend a state that missed a
    // change while the window had no focus.
    if (event.m_HasModifiers)
    {
        SyncModifiers(event.m_Modifiers);
        m_Keys.SetDown(key, down);  // the event itself has the last word on its key
    }
    // Repeat count 1, the extended-key flag, Alt held, the previous state, the transition.
    uint32_t data = 1;
    // A first press of a plain key gives 0x00000001, its repeat 0x40000001 and its release
    // 0xC0000001. Alt is tested after the modifiers were synced, so releasing the only Alt key
    // held leaves bit 29 clear.
    if (event.m_Extended)
        data |= 1u << 24;
    if (m_Keys.IsDown(VK_MENU))
        data |= 1u << 29;
    if (!down || wasDown)
        data |= 1u << 30;
    if (!down)
        data |= 1u << 31;
    Post(down ? WM_KEYDOWN : WM_KEYUP, NeutralKey(key), intptr_t(data));
}

// The whole string goes into one message whose wParam holds just the first UTF-16 unit; the
// handler fetches the rest with GetCompositionString. Text that is empty after filtering posts
// nothing.
void CInputFeed::Text(const TInputEvent& event)
{
    // Control characters come from key presses (TranslateMessage), never as text.
    std::u16string text;
    for (char16_t unit : event.m_Text)
        if (unit >= 0x20 && unit != 0x7F)
            text.push_back(unit);
    if (text.empty())
        return;
    TWindowMsg msg;
    msg.m_Window = m_Target;
    msg.m_Message = WM_IME_COMPOSITION;
    msg.m_WParam = text.front();
    msg.m_LParam = GCS_RESULTSTR;
    msg.m_Time = m_Clock.GetTickCount();
    msg.m_PointX = m_MouseX;
    msg.m_PointY = m_MouseY;
    (void)m_Queue.PostInput(msg, m_Keys, false, std::move(text));
}

void CInputFeed::Focus(bool gained)
{
    // Repeated reports of the same state post nothing.
    if (m_Target->HasFocus() == gained)
        return;
    m_Target->SetFocus(gained);
    Post(gained ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
}

void CInputFeed::Feed(const TInputEvent& event)
{
    std::lock_guard lock(m_Mutex);
    if (!m_Target || m_Target->IsDestroyed())
        return;
    switch (event.m_Kind)
    {
    case iekMouseMove:
        MoveTo(event.m_X, event.m_Y);
        Post(WM_MOUSEMOVE, m_Keys.GetMouseKeyFlags(), MakeLParam(m_MouseX, m_MouseY));
        break;
    case iekButtonDown:
        Button(event, true);
        break;
    case iekButtonUp:
        Button(event, false);
        break;
    case iekWheel:
    {
        if (event.m_HasPoint)
            MoveTo(event.m_X, event.m_Y);
        // The delta shares wParam with the MK_ flags, so it must fit the high 16 bits. A delta of
        // -120 becomes 0xFF88 there; the uint16_t step keeps its sign from spreading into higher
        // bits.
        const int32_t delta = std::clamp(event.m_WheelDelta, int32_t(INT16_MIN), int32_t(INT16_MAX));
        if (delta == 0)
            break;
        const uintptr_t wParam = (uintptr_t(uint16_t(int16_t(delta))) << 16) | m_Keys.GetMouseKeyFlags();
        Post(WM_MOUSEWHEEL, wParam, MakeLParam(m_MouseX, m_MouseY));
        break;
    }
    case iekKeyDown:
        Key(event, true);
        break;
    case iekKeyUp:
        Key(event, false);
        break;
    case iekText:
        Text(event);
        break;
    case iekCloseRequest:
    {
        // One close at a time: the close button and the session's end may both report it.
        if (m_Queue.IsMessageQueued(m_Target, WM_CLOSE))
            break;
        // Alt goes down in a copy only. The physical state stays as it is, so later messages do
        // not see a key that nobody pressed.
        CKeyState keys = m_Keys;
        keys.SetDown(VK_LMENU, true);
        Post(WM_CLOSE, 0, 0, true, &keys);
        break;
    }
    case iekFocusGained:
        Focus(true);
        break;
    case iekFocusLost:
        Focus(false);
        break;
    case iekResized:
    case iekRestored:
    case iekMaximized:
        // An event without a size keeps the last one known. WM_SIZE carries the size on the
        // screen, while the interface size stays that of the target.
        if (event.m_Width > 0 && event.m_Height > 0)
        {
            m_ActualWidth = event.m_Width;
            m_ActualHeight = event.m_Height;
        }
        Post(WM_SIZE, event.m_Kind == iekMaximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
             MakeLParam(int32_t(m_ActualWidth), int32_t(m_ActualHeight)));
        // The contents must be drawn again at the new size, so a paint follows once the queued
        // messages are done.
        m_Queue.InvalidateWindow(m_Target);
        break;
    case iekMinimized:
        Post(WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case iekExposed:
        m_Queue.InvalidateWindow(m_Target);
        break;
    case iekShown:
        m_Target->SetVisible(true);
        break;
    case iekHidden:
        m_Target->SetVisible(false);
        break;
    case iekNone:
        break;
    }
}
