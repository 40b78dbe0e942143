/*
 * Checks the steps that turn SDL2 input into the window layer's own terms: key codes and modifier
 * masks first, then whole events. The key test and the event test are tables: a row holds the
 * input and the expected result, and one loop runs the rows under a trace name. Small builders
 * fill in just the SDL_Event fields a row needs, with window id 7 as the one the translator is
 * asked to listen to. A rejected event must return false and also leave the kind at iekNone.
 */
#include "platform/window/sdl/SdlEventMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

// No window and no SDL_Init: the events are built by hand.
namespace
{
// One key and its expected mapping. Both the keycode and the scancode are given because the
// mapping weighs one against the other, and a virtual key of 0 means the key has none.
struct TKeyCase
{
    const char* m_Name;
    SDL_Keycode m_Key;
    SDL_Scancode m_Scancode;
    uint8_t m_VirtualKey;
    bool m_Extended;
};

TEST(CSdlEventMapTest, KeysMapToVirtualKeysByLabelForLettersAndByPlaceOtherwise)
{
    // The first rows set label against place. Keycode q at the scancode of A gives 'Q', so a Latin
    // letter on the label wins; 0x0444 is a Cyrillic letter with no virtual key of its own, so the
    // scancode decides and gives 'A'. An ampersand on the scancode of 1 likewise gives '1'.
    const TKeyCase cases[] = {
        {"a", SDLK_a, SDL_SCANCODE_A, 'A', false},
        {"q where a US keyboard has a", SDLK_q, SDL_SCANCODE_A, 'Q', false},
        {"a letter of another script", 0x0444, SDL_SCANCODE_A, 'A', false},
        {"z", SDLK_z, SDL_SCANCODE_Z, 'Z', false},
        {"digit row with a symbol on it", SDLK_AMPERSAND, SDL_SCANCODE_1, '1', false},
        {"0", SDLK_0, SDL_SCANCODE_0, '0', false},
        {"9", SDLK_9, SDL_SCANCODE_9, '9', false},
        {"F1", SDLK_F1, SDL_SCANCODE_F1, VK_F1, false},
        {"F4", SDLK_F4, SDL_SCANCODE_F4, VK_F4, false},
        {"F12", SDLK_F12, SDL_SCANCODE_F12, VK_F12, false},
        {"F13", SDLK_F13, SDL_SCANCODE_F13, uint8_t(VK_F12 + 1), false},
        {"Return", SDLK_RETURN, SDL_SCANCODE_RETURN, VK_RETURN, false},
        {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, VK_RETURN, true},
        {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, VK_ESCAPE, false},
        {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, VK_BACK, false},
        {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, VK_TAB, false},
        {"Space", SDLK_SPACE, SDL_SCANCODE_SPACE, VK_SPACE, false},
        {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, VK_LEFT, true},
        {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, VK_DOWN, true},
        {"Home", SDLK_HOME, SDL_SCANCODE_HOME, VK_HOME, true},
        {"End", SDLK_END, SDL_SCANCODE_END, VK_END, true},
        {"Page Up", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, VK_PRIOR, true},
        {"Page Down", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, VK_NEXT, true},
        {"Insert", SDLK_INSERT, SDL_SCANCODE_INSERT, VK_INSERT, true},
        {"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, VK_DELETE, true},
        {"keypad 0", SDLK_KP_0, SDL_SCANCODE_KP_0, VK_NUMPAD0, false},
        {"keypad 7", SDLK_KP_7, SDL_SCANCODE_KP_7, uint8_t(VK_NUMPAD0 + 7), false},
        {"keypad divide", SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true},
        {"keypad plus", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, VK_ADD, false},
        {"left Shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, VK_LSHIFT, false},
        {"right Shift", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, VK_RSHIFT, false},
        {"left Ctrl", SDLK_LCTRL, SDL_SCANCODE_LCTRL, VK_LCONTROL, false},
        {"right Ctrl", SDLK_RCTRL, SDL_SCANCODE_RCTRL, VK_RCONTROL, true},
        {"left Alt", SDLK_LALT, SDL_SCANCODE_LALT, VK_LMENU, false},
        {"right Alt", SDLK_RALT, SDL_SCANCODE_RALT, VK_RMENU, true},
        {"Caps Lock", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false},
        {"[", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false},
        {"]", SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, false},
        {";", SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, VK_OEM_1, false},
        {".", SDLK_PERIOD, SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, false},
        {"-", SDLK_MINUS, SDL_SCANCODE_MINUS, VK_OEM_MINUS, false},
        {"=", SDLK_EQUALS, SDL_SCANCODE_EQUALS, VK_OEM_PLUS, false},
        {"`", SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, VK_OEM_3, false},
        {"the key beside left Shift", SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, false},
        {"no virtual key", SDLK_MUTE, SDL_SCANCODE_MUTE, 0, false},
    };
    for (const TKeyCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(SdlKeyToVirtualKey(c.m_Key, c.m_Scancode), c.m_VirtualKey);
        // The flag depends on the scancode alone. It is what tells keypad Enter from Return, since
        // both map to VK_RETURN.
        EXPECT_EQ(IsSdlKeyExtended(c.m_Scancode), c.m_Extended);
    }
}

TEST(CSdlEventMapTest, ModifiersKeepTheirSideAndTheLocks)
{
    EXPECT_EQ(SdlModifiersToKeyModifiers(KMOD_NONE), 0u);
    EXPECT_EQ(SdlModifiersToKeyModifiers(KMOD_LSHIFT | KMOD_RCTRL), uint32_t(kmLShift | kmRCtrl));
    EXPECT_EQ(SdlModifiersToKeyModifiers(KMOD_RSHIFT | KMOD_LCTRL | KMOD_LALT | KMOD_RALT),
              uint32_t(kmRShift | kmLCtrl | kmLAlt | kmRAlt));
    // KMOD_GUI has no counterpart in the result and drops out, leaving the two locks.
    EXPECT_EQ(SdlModifiersToKeyModifiers(KMOD_CAPS | KMOD_NUM | KMOD_GUI), uint32_t(kmCapsLock | kmNumLock));
}

// Builds a key press or release. The window id defaults to 7; a row passes 8 to play a key from
// some other window.
SDL_Event KeyEvent(uint32_t type, SDL_Keycode key, SDL_Scancode scancode, uint16_t mod, uint8_t repeat,
                   uint32_t window = 7)
{
    SDL_Event event{};
    event.type = type;
    event.key.windowID = window;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat;
    return event;
}

// data1 and data2 mean different things by kind: width and height for a size change, position for
// a move.
SDL_Event WindowEvent(uint8_t kind, int32_t data1 = 0, int32_t data2 = 0, uint32_t window = 7)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window;
    event.window.event = kind;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

SDL_Event ButtonEvent(uint32_t type, uint8_t button, int32_t x, int32_t y)
{
    SDL_Event event{};
    event.type = type;
    event.button.windowID = 7;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// The pointer position is fixed at 33, 44 so that a row can check that the wheel event takes its
// point from mouseX and mouseY.
SDL_Event WheelEvent(int32_t y, uint32_t direction, int32_t x = 0)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = 7;
    event.wheel.x = x;
    event.wheel.y = y;
    event.wheel.direction = direction;
    event.wheel.mouseX = 33;
    event.wheel.mouseY = 44;
    return event;
}

// The size is passed separately because one row's bytes have no terminator to measure by. The copy
// is cut to the field, so exactly 32 bytes fill it and leave no room for a zero.
SDL_Event TextEvent(const char* bytes, size_t size, uint32_t window = 7)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window;
    std::memcpy(event.text.text, bytes, std::min(size, sizeof(event.text.text)));
    return event;
}

SDL_Event MotionEvent(int32_t x, int32_t y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = 7;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

// Sets the type and no window id, which SDL_QUIT does not carry; that event is still expected to
// be taken when listening to window 7.
SDL_Event Plain(uint32_t type)
{
    SDL_Event event{};
    event.type = type;
    return event;
}

// One event and what the translator should make of it. An empty m_Check means the kind says it
// all, or that the event is refused.
struct TEventCase
{
    const char* m_Name;
    SDL_Event m_Event;
    bool m_Taken;
    TInputEventKind m_Kind;
    std::function<void(const TInputEvent&)> m_Check;
};

TEST(CSdlEventMapTest, EventsTranslateIntoTheLayersOwnTable)
{
    // The array has the size of SDL2's text field, so the reader has to stop at the field's end
    // and not look for a zero.
    char fullField[32];
    std::memset(fullField, 'x', sizeof(fullField));  // no terminator inside the field
    // The wheel rows count 120 per notch: -2 gives -240, and a flipped wheel swaps the sign.
    // INT32_MIN flipped and multiplied goes far beyond 16 bits, so it is expected to be held at
    // INT16_MAX, 32767. In the text rows, é takes two bytes, so the first has 5 bytes plus the
    // terminator, and the invalid byte 0xFF becomes U+FFFD instead of losing the event.
    const TEventCase cases[] = {
        {"key down with its modifiers", KeyEvent(SDL_KEYDOWN, SDLK_f, SDL_SCANCODE_F, KMOD_LCTRL, 0), true, iekKeyDown,
         [](const TInputEvent& e) {
             EXPECT_EQ(e.m_Key, 'F');
             EXPECT_FALSE(e.m_Repeat);
             EXPECT_TRUE(e.m_HasModifiers);
             // The modifiers come from the key event's own mod field, not from earlier key events.
             EXPECT_EQ(e.m_Modifiers, uint32_t(kmLCtrl));
         }},
        {"a repeat", KeyEvent(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT, 0, 1), true, iekKeyDown,
         [](const TInputEvent& e) {
             EXPECT_TRUE(e.m_Repeat);
             // The arrow keys are extended, so this row also shows that flag reaching the
             // translated event.
             EXPECT_TRUE(e.m_Extended);
         }},
        {"key up", KeyEvent(SDL_KEYUP, SDLK_RALT, SDL_SCANCODE_RALT, 0, 0), true, iekKeyUp,
         [](const TInputEvent& e) { EXPECT_EQ(e.m_Key, VK_RMENU); }},
        {"a key without a virtual key", KeyEvent(SDL_KEYDOWN, SDLK_MUTE, SDL_SCANCODE_MUTE, 0, 0), false, iekNone, {}},
        {"a key of another window", KeyEvent(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, 0, 0, 8), false, iekNone, {}},
        {"text", TextEvent("\xC3\xA9t\xC3\xA9", 6), true, iekText,
         [](const TInputEvent& e) { EXPECT_EQ(e.m_Text, u"\u00E9t\u00E9"); }},
        {"text filling its whole field", TextEvent(fullField, sizeof(fullField)), true, iekText,
         [](const TInputEvent& e) { EXPECT_EQ(e.m_Text, std::u16string(32, u'x')); }},
        {"malformed text", TextEvent("\xFF", 1), true, iekText,
         [](const TInputEvent& e) { EXPECT_EQ(e.m_Text, u"\uFFFD"); }},
        {"empty text", TextEvent("", 0), false, iekNone, {}},
        {"motion", MotionEvent(-3, 900), true, iekMouseMove,
         [](const TInputEvent& e) {
             // A negative coordinate passes unchanged: the translation does not clamp the point to
             // the window.
             EXPECT_EQ(e.m_X, -3);
             EXPECT_EQ(e.m_Y, 900);
         }},
        {"left press", ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6), true, iekButtonDown,
         [](const TInputEvent& e) {
             EXPECT_EQ(e.m_Button, VK_LBUTTON);
             EXPECT_TRUE(e.m_HasPoint);
             EXPECT_EQ(e.m_X, 5);
         }},
        {"right release", ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 6), true, iekButtonUp,
         [](const TInputEvent& e) { EXPECT_EQ(e.m_Button, VK_RBUTTON); }},
        {"middle press", ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 6), true, iekButtonDown,
         [](const TInputEvent& e) { EXPECT_EQ(e.m_Button, VK_MBUTTON); }},
        {"a side button", ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 5, 6), false, iekNone, {}},
        {"wheel away from the user", WheelEvent(1, SDL_MOUSEWHEEL_NORMAL), true, iekWheel,
         [](const TInputEvent& e) {
             EXPECT_EQ(e.m_WheelDelta, 120);
             EXPECT_EQ(e.m_X, 33);
             EXPECT_EQ(e.m_Y, 44);
         }},
        {"wheel towards, two notches", WheelEvent(-2, SDL_MOUSEWHEEL_NORMAL), true, iekWheel,
         [](const TInputEvent& e) { EXPECT_EQ(e.m_WheelDelta, -240); }},
        {"flipped wheel", WheelEvent(1, SDL_MOUSEWHEEL_FLIPPED), true, iekWheel,
         [](const TInputEvent& e) { EXPECT_EQ(e.m_WheelDelta, -120); }},
        {"a wheel's wild count", WheelEvent(INT32_MIN, SDL_MOUSEWHEEL_FLIPPED), true, iekWheel,
         [](const TInputEvent& e) { EXPECT_EQ(e.m_WheelDelta, INT16_MAX); }},
        {"sideways wheel only", WheelEvent(0, SDL_MOUSEWHEEL_NORMAL, 3), false, iekNone, {}},
        {"close button", WindowEvent(SDL_WINDOWEVENT_CLOSE), true, iekCloseRequest, {}},
        {"the session's end", Plain(SDL_QUIT), true, iekCloseRequest, {}},
        {"focus gained", WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), true, iekFocusGained, {}},
        {"focus lost", WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), true, iekFocusLost, {}},
        {"size changed", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1280, 1024), true, iekResized,
         [](const TInputEvent& e) {
             EXPECT_EQ(e.m_Width, 1280u);
             EXPECT_EQ(e.m_Height, 1024u);
         }},
        {"size changed to nothing", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 1024), false, iekNone, {}},
        {"minimized", WindowEvent(SDL_WINDOWEVENT_MINIMIZED), true, iekMinimized, {}},
        {"restored", WindowEvent(SDL_WINDOWEVENT_RESTORED), true, iekRestored, {}},
        {"exposed", WindowEvent(SDL_WINDOWEVENT_EXPOSED), true, iekExposed, {}},
        {"shown", WindowEvent(SDL_WINDOWEVENT_SHOWN), true, iekShown, {}},
        {"hidden", WindowEvent(SDL_WINDOWEVENT_HIDDEN), true, iekHidden, {}},
        {"moved", WindowEvent(SDL_WINDOWEVENT_MOVED, 10, 10), false, iekNone, {}},
        {"another window closing", WindowEvent(SDL_WINDOWEVENT_CLOSE, 0, 0, 9), false, iekNone, {}},
        {"an event of no interest", Plain(SDL_JOYAXISMOTION), false, iekNone, {}},
    };
    for (const TEventCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TInputEvent out;
        // The refused rows expect iekNone, so this stale value has to be reset even when the event
        // is not taken.
        out.m_Kind = iekMouseMove;  // overwritten either way
        EXPECT_EQ(TranslateSdlEvent(c.m_Event, 7, out), c.m_Taken);
        EXPECT_EQ(out.m_Kind, c.m_Kind);
        // Calling an empty std::function throws, so rows without a check are skipped.
        if (c.m_Taken && c.m_Check)
            c.m_Check(out);
    }
    // Window id 0 takes every window's events.
    TInputEvent out;
    // The table shows a key event from window 8 being refused under id 7; here the same kind of
    // event is taken.
    EXPECT_TRUE(TranslateSdlEvent(KeyEvent(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, 0, 0, 8), 0, out));
}
}  // namespace
