#pragma once
#include <cstdint>
#include <string>

#include "platform/window/WindowMessages.h"

// One event of a window backend in the layer's own terms, before it becomes queue
// messages: the SDL2 backend translates its events into these, the synthetic-input driver
// makes them directly, and CInputFeed turns both into the same messages.
enum TInputEventKind
{
    iekNone,
    iekMouseMove,
    iekButtonDown,  // m_Button
    iekButtonUp,
    iekWheel,    // m_WheelDelta, 120 per notch away from the user
    iekKeyDown,  // m_Key, m_Repeat, m_Extended
    iekKeyUp,
    iekText,          // m_Text: composed text (dead keys, input methods)
    iekCloseRequest,  // the window's close button or the session ends
    iekFocusGained,
    iekFocusLost,
    iekResized,  // m_Width x m_Height window pixels
    iekMinimized,
    iekMaximized,
    iekRestored,
    iekExposed,  // the window must be painted again
    iekShown,
    iekHidden,
};

// Modifier keys held with a key event, by side.
enum TKeyModifier : uint32_t
{
    kmLShift = 0x01,
    kmRShift = 0x02,
    kmLCtrl = 0x04,
    kmRCtrl = 0x08,
    kmLAlt = 0x10,
    kmRAlt = 0x20,
    kmCapsLock = 0x40,  // toggled
    kmNumLock = 0x80,   // toggled
    kmShift = kmLShift,
    kmCtrl = kmLCtrl,
    kmAlt = kmLAlt,
};

struct TInputEvent
{
    TInputEventKind m_Kind = iekNone;
    // Pointer position in window pixels (mouse events; the wheel's point when m_HasPoint).
    int32_t m_X = 0;
    int32_t m_Y = 0;
    bool m_HasPoint = false;
    uint8_t m_Button = 0;  // VK_LBUTTON, VK_RBUTTON or VK_MBUTTON
    int32_t m_WheelDelta = 0;
    // The key, with its side for Shift, Ctrl and Alt (VK_LSHIFT, not VK_SHIFT).
    uint8_t m_Key = 0;
    bool m_Repeat = false;
    bool m_Extended = false;
    // Modifiers held after a key event, when the backend reports them (m_HasModifiers).
    uint32_t m_Modifiers = 0;
    bool m_HasModifiers = false;
    std::u16string m_Text;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
};

// Keys whose key data carries the extended-key flag (bit 24), as the cursor block's keys,
// the right Ctrl and Alt, and the keypad's Enter and divide do.
inline bool IsExtendedKey(uint8_t key)
{
    switch (key)
    {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
    case VK_DIVIDE:
    case VK_RCONTROL:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
        return true;
    default:
        return false;
    }
}
