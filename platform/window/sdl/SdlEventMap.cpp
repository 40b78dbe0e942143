/*
 * Turns one SDL2 event into one TInputEvent, or refuses it with false. TranslateSdlEvent clears
 * the output and hands over to TranslateAny, which picks a branch by event type, drops events of
 * other windows and lets the helpers turn keys, buttons and modifiers into the window layer's
 * values. A helper that finds no virtual key returns 0, and the branch then refuses the event.
 * Nothing is kept between calls, so a result depends on the arguments alone.
 */
#include "platform/window/sdl/SdlEventMap.h"

#include <algorithm>
#include <cstring>

#include "platform/text/Utf16.h"
#include "platform/window/WindowMessages.h"

namespace
{
// One pair of the table that SdlKeyToVirtualKey searches from the top. No scancode stands in it
// twice, so the order of the pairs does not matter; a virtual key may repeat, as VK_RETURN does.
struct TScancodeKey
{
    SDL_Scancode m_Scancode;
    uint8_t m_Key;
};

// Keys named by their place; the punctuation keys take the places of a US keyboard.
constexpr TScancodeKey c_ScancodeKeys[] = {
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT},
    {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_LGUI, VK_LWIN},
    {SDL_SCANCODE_RGUI, VK_RWIN},
    {SDL_SCANCODE_APPLICATION, VK_APPS},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL},
    {SDL_SCANCODE_LALT, VK_LMENU},
    {SDL_SCANCODE_RALT, VK_RMENU},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
    {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_GRAVE, VK_OEM_3},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102},
};

// The window, key, text, motion, button and wheel branches of TranslateAny ask this before they
// use the event.
bool IsOurWindow(uint32_t eventWindow, uint32_t windowId)
{
    return windowId == 0 || eventWindow == windowId;
}

uint8_t SdlButtonToVirtualKey(uint8_t button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return VK_LBUTTON;
    case SDL_BUTTON_RIGHT:
        return VK_RBUTTON;
    case SDL_BUTTON_MIDDLE:
        return VK_MBUTTON;
    // Other buttons, such as SDL_BUTTON_X1, give 0, and TranslateAny then refuses the event.
    default:
        return 0;
    }
}

bool TranslateWindowEvent(const SDL_WindowEvent& event, TInputEvent& out)
{
    switch (event.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        out.m_Kind = iekCloseRequest;
        return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        out.m_Kind = iekFocusGained;
        return true;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        out.m_Kind = iekFocusLost;
        return true;
    // SDL sends this for a size change from the program as well as from the user.
    // SDL_WINDOWEVENT_RESIZED comes on top of it for outside changes, so handling both would
    // report one resize twice.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Keeps the unsigned casts below from wrapping: a width of -1 would become 4294967295.
        if (event.data1 <= 0 || event.data2 <= 0)
            return false;
        out.m_Kind = iekResized;
        out.m_Width = uint32_t(event.data1);
        out.m_Height = uint32_t(event.data2);
        return true;
    case SDL_WINDOWEVENT_MINIMIZED:
        out.m_Kind = iekMinimized;
        return true;
    case SDL_WINDOWEVENT_MAXIMIZED:
        out.m_Kind = iekMaximized;
        return true;
    case SDL_WINDOWEVENT_RESTORED:
        out.m_Kind = iekRestored;
        return true;
    case SDL_WINDOWEVENT_EXPOSED:
        out.m_Kind = iekExposed;
        return true;
    case SDL_WINDOWEVENT_SHOWN:
        out.m_Kind = iekShown;
        return true;
    case SDL_WINDOWEVENT_HIDDEN:
        out.m_Kind = iekHidden;
        return true;
    default:
        return false;
    }
}
}  // namespace

// The rules are tried in order, so a letter's symbol wins over its place: on a French layout the
// key at SDL_SCANCODE_Q carries SDLK_a and gives 'A'.
uint8_t SdlKeyToVirtualKey(SDL_Keycode key, SDL_Scancode scancode)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return uint8_t('A' + (key - SDLK_a));
    // Reached when the symbol is no Latin letter, as on a Cyrillic layout, or when the caller
    // passes SDLK_UNKNOWN. The letter then comes from the key's place on a US keyboard.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return uint8_t('A' + (scancode - SDL_SCANCODE_A));
    // The digit row by place: on some layouts its unshifted symbols are not digits.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return uint8_t('1' + (scancode - SDL_SCANCODE_1));
    // SDL numbers the digit row 1 to 9 and then 0, so 0 needs its own test: carried on from '1',
    // it would give ':'.
    if (scancode == SDL_SCANCODE_0)
        return '0';
    // The keypad is numbered the same way, 1 to 9 before 0, while the virtual keys start at
    // VK_NUMPAD0. KP_1 therefore gives VK_NUMPAD0 + 1.
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return uint8_t(VK_NUMPAD0 + 1 + (scancode - SDL_SCANCODE_KP_1));
    if (scancode == SDL_SCANCODE_KP_0)
        return VK_NUMPAD0;
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return uint8_t(VK_F1 + (scancode - SDL_SCANCODE_F1));
    // F13 does not follow F12 in SDL's scancodes, though the virtual keys run on without a gap.
    // F13 is VK_F1 + 12 and F24 is VK_F1 + 23.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return uint8_t(VK_F1 + 12 + (scancode - SDL_SCANCODE_F13));
    for (const TScancodeKey& entry : c_ScancodeKeys)
        if (entry.m_Scancode == scancode)
            return entry.m_Key;
    return 0;
}

bool IsSdlKeyExtended(SDL_Scancode scancode)
{
    // The keypad's Enter shares VK_RETURN with the main one; only the flag tells them apart.
    return scancode == SDL_SCANCODE_KP_ENTER || IsExtendedKey(SdlKeyToVirtualKey(SDLK_UNKNOWN, scancode));
}

// Left and right sides keep separate bits, and both may be set. KMOD_LSHIFT with KMOD_NUM gives
// kmLShift | kmNumLock; bits not tested here, such as those of the GUI keys, are dropped.
uint32_t SdlModifiersToKeyModifiers(uint16_t modifiers)
{
    uint32_t result = 0;
    if (modifiers & KMOD_LSHIFT)
        result |= kmLShift;
    if (modifiers & KMOD_RSHIFT)
        result |= kmRShift;
    if (modifiers & KMOD_LCTRL)
        result |= kmLCtrl;
    if (modifiers & KMOD_RCTRL)
        result |= kmRCtrl;
    if (modifiers & KMOD_LALT)
        result |= kmLAlt;
    if (modifiers & KMOD_RALT)
        result |= kmRAlt;
    if (modifiers & KMOD_CAPS)
        result |= kmCapsLock;
    if (modifiers & KMOD_NUM)
        result |= kmNumLock;
    return result;
}

namespace
{
bool TranslateAny(const SDL_Event& event, uint32_t windowId, TInputEvent& out)
{
    switch (event.type)
    {
    // The quit event carries no window id, so it passes whatever windowId is.
    case SDL_QUIT:
        out.m_Kind = iekCloseRequest;
        return true;
    case SDL_WINDOWEVENT:
        return IsOurWindow(event.window.windowID, windowId) && TranslateWindowEvent(event.window, out);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        if (!IsOurWindow(event.key.windowID, windowId))
            return false;
        out.m_Key = SdlKeyToVirtualKey(event.key.keysym.sym, event.key.keysym.scancode);
        if (out.m_Key == 0)
            return false;
        out.m_Kind = event.type == SDL_KEYDOWN ? iekKeyDown : iekKeyUp;
        out.m_Repeat = event.key.repeat != 0;
        out.m_Extended = IsSdlKeyExtended(event.key.keysym.scancode);
        out.m_Modifiers = SdlModifiersToKeyModifiers(event.key.keysym.mod);
        out.m_HasModifiers = true;
        return true;
    }
    case SDL_TEXTINPUT:
    {
        if (!IsOurWindow(event.text.windowID, windowId))
            return false;
        // The text is null-terminated within its field; never read past the field.
        const size_t length = strnlen(event.text.text, sizeof(event.text.text));
        out.m_Kind = iekText;
        out.m_Text = Utf8ToUtf16(std::string_view(event.text.text, length));
        return !out.m_Text.empty();
    }
    case SDL_MOUSEMOTION:
        if (!IsOurWindow(event.motion.windowID, windowId))
            return false;
        out.m_Kind = iekMouseMove;
        out.m_X = event.motion.x;
        out.m_Y = event.motion.y;
        out.m_HasPoint = true;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (!IsOurWindow(event.button.windowID, windowId))
            return false;
        out.m_Button = SdlButtonToVirtualKey(event.button.button);
        if (out.m_Button == 0)
            return false;
        out.m_Kind = event.type == SDL_MOUSEBUTTONDOWN ? iekButtonDown : iekButtonUp;
        out.m_X = event.button.x;
        out.m_Y = event.button.y;
        out.m_HasPoint = true;
        return true;
    case SDL_MOUSEWHEEL:
    {
        // A purely horizontal scroll has a y of 0 and gives no event.
        if (!IsOurWindow(event.wheel.windowID, windowId) || event.wheel.y == 0)
            return false;
        // FLIPPED means the system has already reversed the sign, so it is turned back here. The
        // cast to 64 bits comes before the minus, so even the lowest 32-bit value can be negated
        // without overflow.
        const int64_t notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -int64_t(event.wheel.y)
                                                                                : int64_t(event.wheel.y);
        out.m_Kind = iekWheel;
        // Keeps the delta within a signed 16-bit word, the room a Win32 wheel message has for it.
        // With a WHEEL_DELTA of 120, 2 notches give 240, and 300 notches give 36000, which is cut
        // to 32767.
        out.m_WheelDelta = int32_t(std::clamp<int64_t>(notches * WHEEL_DELTA, INT16_MIN, INT16_MAX));
        out.m_X = event.wheel.mouseX;
        out.m_Y = event.wheel.mouseY;
        out.m_HasPoint = true;
        return true;
    }
    default:
        return false;
    }
}
}  // namespace

bool TranslateSdlEvent(const SDL_Event& event, uint32_t windowId, TInputEvent& out)
{
    // The branches set just the fields of their own kind, so a text left by an earlier call would
    // otherwise linger in a key event.
    out = TInputEvent{};
    if (TranslateAny(event, windowId, out))
        return true;
    // A refused branch may have written already: an empty text, for one, leaves m_Kind at iekText.
    out = TInputEvent{};
    return false;
}
