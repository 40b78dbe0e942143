#pragma once
#include <cstdint>
#include <mutex>

#include "platform/window/CKeyState.h"
#include "platform/window/InputEvent.h"

class CClock;
class CWindow;
class CWindowQueue;

// How close two presses of the left button must be to make a double click.
struct TDoubleClickRules
{
    uint32_t m_TimeMs = 500;  // from the first press to the second
    uint32_t m_Width = 4;     // the box around the first press, in pixels
    uint32_t m_Height = 4;
};

// Turns backend events into the window's input messages, the same way for every backend:
// the physical key state each message takes along, MK_ flags and screen points in the
// parameters, window pixels scaled to the interface's size, double clicks (the second
// press in time and place becomes WM_LBUTTONDBLCLK), text as one WM_IME_COMPOSITION, the
// close request as WM_CLOSE with Alt down for its dispatch. Any thread; one lock inside.
class CInputFeed
{
public:
    CInputFeed(CWindowQueue& queue, CClock& clock, const TDoubleClickRules& rules);

    // Input goes to this window (null drops it). Its size is the interface size.
    void SetTarget(CWindow* window);
    // The window's size on the screen, in the pixels backend events use.
    void SetActualSize(uint32_t width, uint32_t height);
    void Feed(const TInputEvent& event);

    CKeyState GetPhysicalKeys() const;
    void GetMousePosition(int32_t& x, int32_t& y) const;

private:
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam, bool dispatchOnly = false,
              const CKeyState* keys = nullptr);
    void MoveTo(int32_t x, int32_t y);
    void SyncModifiers(uint32_t modifiers);
    void Button(const TInputEvent& event, bool down);
    void Key(const TInputEvent& event, bool down);
    void Text(const TInputEvent& event);
    void Focus(bool gained);

    CWindowQueue& m_Queue;
    CClock& m_Clock;
    const TDoubleClickRules m_Rules;

    mutable std::mutex m_Mutex;   // guards everything below
    CWindow* m_Target = nullptr;  // not owned
    uint32_t m_ActualWidth = 0;
    uint32_t m_ActualHeight = 0;
    CKeyState m_Keys;
    int32_t m_MouseX = 0;
    int32_t m_MouseY = 0;
    // The press a second one may pair with.
    bool m_ClickArmed = false;
    uint32_t m_ClickTime = 0;
    int32_t m_ClickX = 0;
    int32_t m_ClickY = 0;
};
