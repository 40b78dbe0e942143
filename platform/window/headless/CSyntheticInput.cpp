/*
 * Turns scripted mouse and keyboard actions into TInputEvents and hands them to the shared
 * CInputFeed. Compound actions are built from simple ones, so a click is fed as a move, a press
 * and a release. Which modifiers are held is read back from the feed instead of being tracked
 * here. PumpUntilIdle then runs or awaits the message loop and remembers a quit.
 */
#include "platform/window/headless/CSyntheticInput.h"

#include <iterator>

#include "platform/clock/CClock.h"
#include "platform/device/GfxLog.h"
#include "platform/text/Utf16.h"
#include "platform/window/CInputFeed.h"
#include "platform/window/CWindowSystem.h"

namespace
{
struct TModifierKey
{
    uint32_t m_Flag;
    uint8_t m_Key;
};
// Pressed in this order, released in the reverse one.
constexpr TModifierKey c_ModifierKeys[] = {
    {kmLCtrl, VK_LCONTROL},
    {kmRCtrl, VK_RCONTROL},
    {kmLShift, VK_LSHIFT},
    {kmRShift, VK_RSHIFT},
    {kmLAlt, VK_LMENU},
    {kmRAlt, VK_RMENU},
};
}  // namespace

// Stores the references and calls nothing through them, so a window system can pass itself while
// it is still being built; both must outlive this object.
CSyntheticInput::CSyntheticInput(CWindowSystem& system, CInputFeed& feed) : m_System(system), m_Feed(feed)
{
}

void CSyntheticInput::Send(TInputEventKind kind)
{
    TInputEvent event;
    event.m_Kind = kind;
    m_Feed.Feed(event);
}

void CSyntheticInput::MoveMouse(int32_t x, int32_t y)
{
    TInputEvent event;
    event.m_Kind = iekMouseMove;
    event.m_X = x;
    event.m_Y = y;
    event.m_HasPoint = true;
    m_Feed.Feed(event);
}

void CSyntheticInput::PressButton(uint8_t button)
{
    TInputEvent event;
    event.m_Kind = iekButtonDown;
    event.m_Button = button;
    m_Feed.Feed(event);
}

void CSyntheticInput::ReleaseButton(uint8_t button)
{
    TInputEvent event;
    event.m_Kind = iekButtonUp;
    event.m_Button = button;
    m_Feed.Feed(event);
}

void CSyntheticInput::Click(uint8_t button, int32_t x, int32_t y)
{
    MoveMouse(x, y);
    PressButton(button);
    ReleaseButton(button);
}

void CSyntheticInput::DoubleClick(int32_t x, int32_t y)
{
    Click(VK_LBUTTON, x, y);
    Click(VK_LBUTTON, x, y);
}

void CSyntheticInput::Wheel(int32_t notches)
{
    TInputEvent event;
    event.m_Kind = iekWheel;
    // Two notches towards the user, -2, become -240; m_HasPoint stays false, so the event names no
    // point.
    event.m_WheelDelta = notches * WHEEL_DELTA;
    m_Feed.Feed(event);
}

void CSyntheticInput::KeyEvent(uint8_t key, bool down)
{
    TInputEvent event;
    event.m_Kind = down ? iekKeyDown : iekKeyUp;
    event.m_Key = key;
    event.m_Extended = IsExtendedKey(key);
    m_Feed.Feed(event);
}

// Sends events only for keys whose state in the feed differs from the one wanted, so a modifier
// already held gets no second press. One snapshot is enough, as each key stands once in the table.
// For kmCtrl | kmShift (0x05) a press sends left Ctrl, then left Shift, and a release the reverse.
void CSyntheticInput::Modifiers(uint32_t modifiers, bool down)
{
    const CKeyState held = m_Feed.GetPhysicalKeys();
    const size_t count = std::size(c_ModifierKeys);
    for (size_t i = 0; i < count; ++i)
    {
        const TModifierKey& modifier = c_ModifierKeys[down ? i : count - 1 - i];
        if ((modifiers & modifier.m_Flag) && held.IsDown(modifier.m_Key) != down)
            KeyEvent(modifier.m_Key, down);
    }
}

void CSyntheticInput::KeyDown(uint8_t key, uint32_t modifiers)
{
    Modifiers(modifiers, true);
    KeyEvent(key, true);
}

// A modifier that was down before KeyDown is released here too, since nothing records who pressed
// it.
void CSyntheticInput::KeyUp(uint8_t key, uint32_t modifiers)
{
    KeyEvent(key, false);
    Modifiers(modifiers, false);
}

void CSyntheticInput::PressKey(uint8_t key, uint32_t modifiers)
{
    KeyDown(key, modifiers);
    KeyUp(key, modifiers);
}

void CSyntheticInput::TypeText(std::string_view utf8)
{
    TInputEvent event;
    event.m_Kind = iekText;
    event.m_Text = Utf8ToUtf16(utf8);
    m_Feed.Feed(event);
}

void CSyntheticInput::RequestClose()
{
    Send(iekCloseRequest);
}

void CSyntheticInput::SetFocus(bool focused)
{
    Send(focused ? iekFocusGained : iekFocusLost);
}

void CSyntheticInput::Resize(uint32_t width, uint32_t height)
{
    TInputEvent event;
    event.m_Kind = iekResized;
    event.m_Width = width;
    event.m_Height = height;
    m_Feed.Feed(event);
}

bool CSyntheticInput::AdvanceClock(uint32_t ms)
{
    auto* clock = dynamic_cast<CVirtualClock*>(&m_System.GetClock());
    if (!clock)
    {
        GfxLog(glvSevere, "AdvanceClock refused: the window system runs on real time");
        return false;
    }
    clock->Advance(ms);
    return true;
}

bool CSyntheticInput::PumpUntilIdle(uint32_t realTimeoutMs)
{
    CWindowQueue& queue = m_System.GetQueue();
    if (!queue.IsWindowThread())
        return queue.WaitUntilIdle(realTimeoutMs);
    TWindowMsg msg;
    while (queue.PeekMessage(msg, pmRemove))
    {
        // WM_QUIT is not dispatched and ends the loop; the result is still true, so a caller
        // learns of the quit from QuitTaken alone.
        if (msg.m_Message == WM_QUIT)
        {
            m_QuitTaken = true;
            m_QuitCode = int(intptr_t(msg.m_WParam));
            break;
        }
        queue.TranslateMessage(msg);
        queue.DispatchMessage(msg);
    }
    return true;
}

// Once a quit is taken the flag stays set; until then the exit code written is 0.
bool CSyntheticInput::QuitTaken(int* exitCode) const
{
    if (exitCode)
        *exitCode = m_QuitCode;
    return m_QuitTaken;
}
