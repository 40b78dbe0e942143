/*
 * Checks how key state is kept and how it shows up in window messages. The first test drives a
 * bare CKeyState; the others send input through a queue, pump it, and read what the window
 * procedure saw at each dispatch. The input is queued before the pump, so a check on a recorded
 * message tells the state at that point in the sequence, while a later GetKeyState call tells the
 * state after all of it.
 */
#include "platform/window/CKeyState.h"

#include <gtest/gtest.h>

#include "platform/window/CInputFeed.h"
#include "platform/window/tests/WindowTestHelpers.h"

namespace
{
TEST(CKeyStateTest, SidedModifiersDriveTheirNeutralKeyAndTheMouseFlags)
{
    CKeyState keys;
    EXPECT_EQ(keys.Get(VK_SHIFT), 0);
    keys.SetDown(VK_RSHIFT, true);
    // The result is a signed 16-bit value whose top bit means down, so a held key is tested as
    // less than zero.
    EXPECT_LT(keys.Get(VK_SHIFT), 0);
    EXPECT_FALSE(keys.IsDown(VK_LSHIFT));
    keys.SetDown(VK_LSHIFT, true);
    keys.Release(VK_RSHIFT);
    EXPECT_TRUE(keys.IsDown(VK_SHIFT));  // the left one still holds it
    keys.Release(VK_SHIFT);              // the neutral name releases the left key
    EXPECT_FALSE(keys.IsDown(VK_SHIFT));

    keys.SetDown(VK_RCONTROL, true);
    keys.SetDown(VK_LBUTTON, true);
    keys.SetDown(VK_MBUTTON, true);
    EXPECT_EQ(keys.GetMouseKeyFlags(), MK_CONTROL | MK_LBUTTON | MK_MBUTTON);
    keys.SetDown(VK_MENU, true);
    EXPECT_TRUE(keys.IsDown(VK_LMENU));
    EXPECT_EQ(keys.GetMouseKeyFlags(), MK_CONTROL | MK_LBUTTON | MK_MBUTTON);  // Alt has no flag

    // Each press toggles; the low bit shows it, the high bit the key being down.
    keys.Press(VK_CAPITAL);
    // 0x8001 is down (0x8000) plus toggled (1); the cast keeps the sign from spoiling the
    // comparison.
    EXPECT_EQ(uint16_t(keys.Get(VK_CAPITAL)), 0x8001u);
    keys.Release(VK_CAPITAL);
    EXPECT_EQ(keys.Get(VK_CAPITAL), 1);
    keys.Press(VK_CAPITAL);
    keys.Release(VK_CAPITAL);
    EXPECT_EQ(keys.Get(VK_CAPITAL), 0);
}

TEST(CKeyStateTest, GetKeyStateAnswersForTheMessageBeingDispatchedNotTheKeyboardNow)
{
    CWindowFixture fixture;
    CSyntheticInput& input = fixture.Input();
    // All of it happens before the window thread looks at the first message.
    input.KeyDown(VK_SHIFT);
    input.Click(VK_LBUTTON, 10, 10);
    input.KeyUp(VK_SHIFT);
    input.KeyDown('A', kmCtrl);
    input.Click(VK_LBUTTON, 20, 20);
    input.KeyUp('A', kmCtrl);
    fixture.Pump();

    std::vector<TSeenMsg> downs = fixture.SeenOnly(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_TRUE(downs[0].m_Shift);
    EXPECT_FALSE(downs[0].m_Ctrl);
    EXPECT_TRUE(downs[0].m_LButton);
    EXPECT_FALSE(downs[1].m_Shift);
    EXPECT_TRUE(downs[1].m_Ctrl);
    std::vector<TSeenMsg> ups = fixture.SeenOnly(WM_LBUTTONUP);
    ASSERT_EQ(ups.size(), 2u);
    // The release is applied before its own message is dispatched, so the button already reads as
    // up.
    EXPECT_FALSE(ups[0].m_LButton);
    // Once everything is handled the state is the keyboard's again.
    EXPECT_GE(fixture.Queue().GetKeyState(VK_CONTROL), 0);
    EXPECT_GE(fixture.Queue().GetKeyState('A'), 0);
}

TEST(CKeyStateTest, KeyDataCarriesTheExtendedAltPreviousAndTransitionBits)
{
    CWindowFixture fixture;
    CSyntheticInput& input = fixture.Input();
    input.PressKey(VK_LEFT);
    input.PressKey('X', kmAlt);
    fixture.Pump();
    // Gives the lParam of the first match, or 0 when there is none, which no expected value below
    // equals.
    auto data = [&](uint32_t message, uint8_t key) {
        for (const TSeenMsg& seen : fixture.Seen())
            if (seen.m_Message == message && seen.m_WParam == key)
                return uint32_t(seen.m_LParam);
        return 0u;
    };
    // Bit 24 is extended, 29 Alt, 30 previously down, 31 release, and the low word counts 1:
    // 0xC1000001 is bits 31, 30 and 24 plus 1. The Alt release itself lacks bit 29 because Alt is
    // already up by then.
    EXPECT_EQ(data(WM_KEYDOWN, VK_LEFT), 0x01000001u);
    EXPECT_EQ(data(WM_KEYUP, VK_LEFT), 0xC1000001u);
    EXPECT_EQ(data(WM_KEYDOWN, VK_MENU), 0x20000001u);
    EXPECT_EQ(data(WM_KEYDOWN, 'X'), 0x20000001u);
    EXPECT_EQ(data(WM_KEYUP, 'X'), 0xE0000001u);
    EXPECT_EQ(data(WM_KEYUP, VK_MENU), 0xC0000001u);
}

TEST(CKeyStateTest, RepeatsDoNotToggleAndReportedModifiersMendAStaleState)
{
    CWindowFixture fixture;
    CInputFeed feed(fixture.Queue(), fixture.m_Clock, TDoubleClickRules{});
    feed.SetTarget(fixture.m_Window);
    TInputEvent down;
    down.m_Kind = iekKeyDown;
    down.m_Key = VK_CAPITAL;
    down.m_HasModifiers = true;
    down.m_Modifiers = kmCapsLock;
    feed.Feed(down);
    down.m_Repeat = true;
    feed.Feed(down);
    feed.Feed(down);
    TInputEvent up = down;
    up.m_Kind = iekKeyUp;
    up.m_Repeat = false;
    feed.Feed(up);
    // Ctrl went down while another window had the focus: the next key reports it.
    TInputEvent letter;
    letter.m_Kind = iekKeyDown;
    letter.m_Key = 'S';
    letter.m_HasModifiers = true;
    letter.m_Modifiers = kmRCtrl | kmCapsLock;
    feed.Feed(letter);
    fixture.Pump();

    const std::vector<TSeenMsg> downs = fixture.SeenOnly(WM_KEYDOWN);
    // Three Caps Lock presses and the S; the mended Ctrl adds no key message of its own.
    ASSERT_EQ(downs.size(), 4u);
    EXPECT_EQ(uint32_t(downs[0].m_LParam) & (1u << 30), 0u);
    EXPECT_NE(uint32_t(downs[1].m_LParam) & (1u << 30), 0u);
    EXPECT_TRUE(downs[3].m_Ctrl);
    const std::vector<TSeenMsg> chars = fixture.SeenOnly(WM_CHAR);
    ASSERT_EQ(chars.size(), 1u);
    // S is the 19th letter, so Ctrl turns it into character 19.
    EXPECT_EQ(chars[0].m_WParam, 19u);  // Ctrl+S
    CWindowQueue& queue = fixture.Queue();
    EXPECT_EQ(queue.GetKeyState(VK_CAPITAL), 1);  // toggled once, not three times
    EXPECT_LT(queue.GetKeyState(VK_RCONTROL), 0);
    EXPECT_GE(queue.GetKeyState(VK_LCONTROL), 0);
}
}  // namespace
