#pragma once
#include <cstdint>
#include <string_view>

#include "platform/window/InputEvent.h"

class CInputFeed;
class CWindowSystem;

// The input driver of tests and input scripts, on either backend: what a player's mouse
// and keyboard would do, fed through the same path as SDL2 events, in interface pixels
// (window pixels on SDL2, the same unless full screen stretches them). Any thread; the
// messages come out of the window thread's queue. PumpUntilIdle works on either side: on
// the window thread it dispatches what is there, elsewhere it waits for the window
// thread's loop to run out of work.
class CSyntheticInput
{
public:
    CSyntheticInput(CWindowSystem& system, CInputFeed& feed);

    void MoveMouse(int32_t x, int32_t y);
    // VK_LBUTTON, VK_RBUTTON or VK_MBUTTON at the pointer.
    void PressButton(uint8_t button);
    void ReleaseButton(uint8_t button);
    void Click(uint8_t button, int32_t x, int32_t y);
    // Two left clicks at the point within the double-click time (the clock does not move).
    void DoubleClick(int32_t x, int32_t y);
    // Notches away from the user are positive (WHEEL_DELTA each).
    void Wheel(int32_t notches);
    // Modifiers (kmShift, kmCtrl, kmAlt, or by side) not yet held are pressed before the
    // key; KeyUp releases the key, then those modifiers.
    void KeyDown(uint8_t key, uint32_t modifiers = 0);
    void KeyUp(uint8_t key, uint32_t modifiers = 0);
    void PressKey(uint8_t key, uint32_t modifiers = 0);
    // UTF-8 text as one finished composition.
    void TypeText(std::string_view utf8);
    void RequestClose();
    void SetFocus(bool focused);
    void Resize(uint32_t width, uint32_t height);

    // Moves the system's clock; false (and a log line) when it is not a CVirtualClock.
    bool AdvanceClock(uint32_t ms);
    // Window thread: takes, translates and dispatches until nothing is left to take now;
    // a WM_QUIT stops it (QuitTaken). Other threads: waits until the window thread's loop
    // is idle, at most realTimeoutMs of real time; false when it did not get there.
    bool PumpUntilIdle(uint32_t realTimeoutMs = 5000);
    bool QuitTaken(int* exitCode = nullptr) const;

private:
    void Send(TInputEventKind kind);
    void Modifiers(uint32_t modifiers, bool down);
    void KeyEvent(uint8_t key, bool down);

    CWindowSystem& m_System;
    CInputFeed& m_Feed;
    bool m_QuitTaken = false;  // window thread only
    int m_QuitCode = 0;
};
