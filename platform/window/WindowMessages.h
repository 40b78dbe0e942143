#pragma once
#include <cstdint>

// Message, key and flag values of the window layer. They keep the numbers the interface
// code was written against, so its tables and comparisons read as they always did.

class CWindow;

using TWParam = uintptr_t;
using TLParam = intptr_t;
using TLResult = intptr_t;

// Messages.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_USER = 0x0400;

// WM_SIZE kinds (wParam).
constexpr TWParam SIZE_RESTORED = 0;
constexpr TWParam SIZE_MINIMIZED = 1;
constexpr TWParam SIZE_MAXIMIZED = 2;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

// Mouse key flags in the wParam of mouse messages.
constexpr uint32_t MK_LBUTTON = 0x0001;
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;
constexpr uint32_t MK_MBUTTON = 0x0010;

constexpr int WHEEL_DELTA = 120;

// The composition's result string is in the input context (lParam of WM_IME_COMPOSITION).
constexpr uint32_t GCS_RESULTSTR = 0x0800;

// Virtual keys.
constexpr uint8_t VK_LBUTTON = 0x01;
constexpr uint8_t VK_RBUTTON = 0x02;
constexpr uint8_t VK_MBUTTON = 0x04;
constexpr uint8_t VK_BACK = 0x08;
constexpr uint8_t VK_TAB = 0x09;
constexpr uint8_t VK_RETURN = 0x0D;
constexpr uint8_t VK_SHIFT = 0x10;
constexpr uint8_t VK_CONTROL = 0x11;
constexpr uint8_t VK_MENU = 0x12;
constexpr uint8_t VK_PAUSE = 0x13;
constexpr uint8_t VK_CAPITAL = 0x14;
constexpr uint8_t VK_ESCAPE = 0x1B;
constexpr uint8_t VK_SPACE = 0x20;
constexpr uint8_t VK_PRIOR = 0x21;
constexpr uint8_t VK_NEXT = 0x22;
constexpr uint8_t VK_END = 0x23;
constexpr uint8_t VK_HOME = 0x24;
constexpr uint8_t VK_LEFT = 0x25;
constexpr uint8_t VK_UP = 0x26;
constexpr uint8_t VK_RIGHT = 0x27;
constexpr uint8_t VK_DOWN = 0x28;
constexpr uint8_t VK_SNAPSHOT = 0x2C;
constexpr uint8_t VK_INSERT = 0x2D;
constexpr uint8_t VK_DELETE = 0x2E;
// '0' to '9' (0x30-0x39) and 'A' to 'Z' (0x41-0x5A) are their own characters.
constexpr uint8_t VK_LWIN = 0x5B;
constexpr uint8_t VK_RWIN = 0x5C;
constexpr uint8_t VK_APPS = 0x5D;
constexpr uint8_t VK_NUMPAD0 = 0x60;
constexpr uint8_t VK_MULTIPLY = 0x6A;
constexpr uint8_t VK_ADD = 0x6B;
constexpr uint8_t VK_SUBTRACT = 0x6D;
constexpr uint8_t VK_DECIMAL = 0x6E;
constexpr uint8_t VK_DIVIDE = 0x6F;
constexpr uint8_t VK_F1 = 0x70;  // VK_F1 + n - 1 up to VK_F24
constexpr uint8_t VK_F4 = 0x73;
constexpr uint8_t VK_F5 = 0x74;
constexpr uint8_t VK_F8 = 0x77;
constexpr uint8_t VK_F12 = 0x7B;
constexpr uint8_t VK_NUMLOCK = 0x90;
constexpr uint8_t VK_SCROLL = 0x91;
constexpr uint8_t VK_LSHIFT = 0xA0;
constexpr uint8_t VK_RSHIFT = 0xA1;
constexpr uint8_t VK_LCONTROL = 0xA2;
constexpr uint8_t VK_RCONTROL = 0xA3;
constexpr uint8_t VK_LMENU = 0xA4;
constexpr uint8_t VK_RMENU = 0xA5;
constexpr uint8_t VK_OEM_1 = 0xBA;  // ;:
constexpr uint8_t VK_OEM_PLUS = 0xBB;
constexpr uint8_t VK_OEM_COMMA = 0xBC;
constexpr uint8_t VK_OEM_MINUS = 0xBD;
constexpr uint8_t VK_OEM_PERIOD = 0xBE;
constexpr uint8_t VK_OEM_2 = 0xBF;    // /?
constexpr uint8_t VK_OEM_3 = 0xC0;    // `~
constexpr uint8_t VK_OEM_4 = 0xDB;    // [{
constexpr uint8_t VK_OEM_5 = 0xDC;    // \|
constexpr uint8_t VK_OEM_6 = 0xDD;    // ]}
constexpr uint8_t VK_OEM_7 = 0xDE;    // '"
constexpr uint8_t VK_OEM_102 = 0xE2;  // the extra key beside the left Shift

// A message as the queue hands it out. Posted from another thread it carries the poster's
// tick; input messages carry the mouse point of their event in m_PointX/Y as well.
struct TWindowMsg
{
    CWindow* m_Window = nullptr;  // null for a thread message (WM_QUIT)
    uint32_t m_Message = WM_NULL;
    TWParam m_WParam = 0;
    TLParam m_LParam = 0;
    uint32_t m_Time = 0;  // tick of the clock the queue runs on
    int32_t m_PointX = 0;
    int32_t m_PointY = 0;
};

// Packing helpers of the message parameters.
constexpr TLParam MakeLParam(int32_t low, int32_t high)
{
    return TLParam(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}
// Signed 16-bit coordinates, as a point outside the window can be negative.
constexpr int32_t GetXLParam(TLParam lParam) { return int16_t(uint16_t(uint32_t(lParam) & 0xFFFF)); }
constexpr int32_t GetYLParam(TLParam lParam) { return int16_t(uint16_t(uint32_t(lParam) >> 16)); }
constexpr int32_t GetWheelDeltaWParam(TWParam wParam) { return int16_t(uint16_t(uint32_t(wParam) >> 16)); }
constexpr uint32_t GetKeyStateWParam(TWParam wParam) { return uint32_t(wParam) & 0xFFFF; }
