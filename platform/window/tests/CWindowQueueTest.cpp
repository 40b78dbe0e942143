/*
 * Checks the message queue's contract from both ends: the order in which messages come out, and
 * what the posting and input calls accept. Tests put posts or synthetic input in, then either take
 * messages by hand or let the fixture dispatch them to a recording window procedure, and compare
 * the sequence. Time comes from the fixture's clock, which a test advances by hand. Posting works
 * from other threads, while taking messages and setting timers belong to the thread that owns the
 * queue.
 */
#include "platform/window/CWindowQueue.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/window/tests/WindowTestHelpers.h"

namespace
{
using TIds = std::vector<uint32_t>;

TEST(CWindowQueueTest, PostedAndInputMessagesShareOneFifoThenQuitPaintAndTimersFollow)
{
    CWindowFixture fixture;
    CWindowQueue& queue = fixture.Queue();
    CSyntheticInput& input = fixture.Input();
    // The timer and the paint request are set up first and still come out last, so the order below
    // cannot come from the order of calls.
    ASSERT_EQ(queue.SetTimer(fixture.m_Window, 7, 10), 7u);
    queue.InvalidateWindow(fixture.m_Window);
    ASSERT_TRUE(queue.PostMessage(fixture.m_Window, WM_USER + 1, 11, 0));
    input.Click(VK_LBUTTON, 10, 20);
    ASSERT_TRUE(queue.PostMessage(fixture.m_Window, WM_USER + 2, 12, 0));
    queue.PostQuitMessage(3);
    // More posts after the quit still come before it.
    ASSERT_TRUE(queue.PostMessage(fixture.m_Window, WM_USER + 3, 13, 0));
    // Makes the timer of 10 due; without it WM_TIMER would be missing from the list.
    fixture.m_Clock.Advance(10);

    TIds order;
    TWindowMsg msg;
    while (queue.PeekMessage(msg, pmRemove))
    {
        order.push_back(msg.m_Message);
        if (msg.m_Message == WM_QUIT)
        {
            EXPECT_EQ(msg.m_WParam, 3u);
        }
    }
    EXPECT_EQ(order, (TIds{WM_USER + 1, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_USER + 2, WM_USER + 3, WM_QUIT,
                           WM_PAINT, WM_TIMER}));
}

TEST(CWindowQueueTest, PeekWithoutRemovingLeavesTheMessageAndGetEndsOnQuit)
{
    CWindowFixture fixture;
    CWindowQueue& queue = fixture.Queue();
    ASSERT_TRUE(queue.PostMessage(fixture.m_Window, WM_USER + 9, 5, -7));
    TWindowMsg msg;
    ASSERT_TRUE(queue.PeekMessage(msg, pmNoRemove));
    ASSERT_TRUE(queue.PeekMessage(msg, pmNoRemove));
    EXPECT_EQ(queue.GetQueuedCount(), 1u);
    ASSERT_TRUE(queue.GetMessage(msg));
    EXPECT_EQ(msg.m_Message, WM_USER + 9);
    EXPECT_EQ(msg.m_LParam, -7);
    EXPECT_EQ(msg.m_Time, fixture.m_Clock.GetTickCount());

    queue.PostQuitMessage(42);
    ASSERT_TRUE(queue.PeekMessage(msg, pmNoRemove));
    EXPECT_EQ(msg.m_Message, WM_QUIT);
    // GetMessage returns false for WM_QUIT but still fills in the message, which carries the exit
    // code in wParam.
    EXPECT_FALSE(queue.GetMessage(msg));
    EXPECT_EQ(msg.m_WParam, 42u);
    EXPECT_FALSE(queue.PeekMessage(msg, pmNoRemove));  // taken once
}

// The loop of the interface thread: peek, take, translate and dispatch, else wait.
int RunLoop(CWindowQueue& queue)
{
    for (;;)
    {
        TWindowMsg msg;
        if (queue.PeekMessage(msg, pmNoRemove))
        {
            // The peek left a message waiting, so this returns without blocking. False means
            // WM_QUIT, whose wParam is the loop's result.
            if (!queue.GetMessage(msg))
                return int(intptr_t(msg.m_WParam));
            queue.TranslateMessage(msg);
            queue.DispatchMessage(msg);
        }
        else
        {
            queue.WaitMessage(20);
        }
    }
}

TEST(CWindowQueueTest, QuitFromTheWindowProcedureEndsTheLoopWithItsCode)
{
    CWindowFixture fixture;
    CWindowQueue& queue = fixture.Queue();
    fixture.m_Handler = [&](CWindow*, uint32_t message, TWParam wParam, TLParam) -> TLResult {
        if (message == WM_USER + 1)
            queue.PostQuitMessage(int(wParam));
        return 0;
    };
    ASSERT_TRUE(queue.PostMessage(fixture.m_Window, WM_USER + 2, 0, 0));
    ASSERT_TRUE(queue.PostMessage(fixture.m_Window, WM_USER + 1, 17, 0));
    EXPECT_EQ(RunLoop(queue), 17);
    EXPECT_EQ(CWindowFixture::Ids(fixture.Seen()), (TIds{WM_USER + 2, WM_USER + 1}));
}

TEST(CWindowQueueTest, PostsFromThreeThreadsKeepEachThreadsOrderTwoThreads)
{
    CWindowFixture fixture;
    CWindowQueue& queue = fixture.Queue();
    constexpr uint32_t c_PerThread = 3000;
    std::vector<uint32_t> next(3, 0);
    uint32_t received = 0;
    bool inOrder = true;
    fixture.m_Handler = [&](CWindow*, uint32_t message, TWParam wParam, TLParam) -> TLResult {
        // The message number names the posting thread and wParam is its running count, so one
        // thread's order can be checked while the three mix freely.
        const uint32_t poster = message - WM_USER;
        // The range test comes first to keep next[poster] inside its three entries. After a gap,
        // counting goes on from the received value.
        inOrder &= poster < 3 && wParam == next[poster];
        if (poster < 3)
            next[poster] = uint32_t(wParam) + 1;
        // Quits at 3 * 3000 = 9000 messages. Refused posts are retried with the same i, so the
        // total is exact.
        if (++received == 3 * c_PerThread)
            queue.PostQuitMessage(0);
        return 0;
    };
    std::vector<std::thread> posters;
    // t is captured by value because the loop changes it while the threads run; the rest is shared
    // by reference and outlives them, since they are joined below.
    for (uint32_t t = 0; t < 3; ++t)
        posters.emplace_back([&, t] {
            for (uint32_t i = 0; i < c_PerThread;)
                if (queue.PostMessage(fixture.m_Window, WM_USER + t, i, 0))
                    ++i;
                else
                    std::this_thread::yield();  // full: the window thread catches up
        });
    // An infinite wait: only the posts can end it.
    EXPECT_EQ(RunLoop(queue), 0);
    for (std::thread& poster : posters)
        poster.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(next, (std::vector<uint32_t>{c_PerThread, c_PerThread, c_PerThread}));
}

TEST(CWindowQueueTest, PostsAreRefusedWhenTheWindowIsGoneTheQueueIsFullOrClosed)
{
    CWindowFixture fixture;
    CWindowQueue& queue = fixture.Queue();
    // Fills the queue to its limit, so the next post is the first to be refused; the pump then
    // makes room again.
    for (size_t i = 0; i < CWindowQueue::c_MaxMessages; ++i)
        ASSERT_TRUE(queue.PostMessage(fixture.m_Window, WM_USER, i, 0));
    EXPECT_FALSE(queue.PostMessage(fixture.m_Window, WM_USER, 0, 0));
    fixture.Pump();
    EXPECT_TRUE(queue.PostMessage(nullptr, WM_USER, 0, 0));  // a thread message
    queue.Close();
    EXPECT_FALSE(queue.PostMessage(fixture.m_Window, WM_USER, 0, 0));
    TWindowMsg msg;
    EXPECT_TRUE(queue.PeekMessage(msg, pmRemove));  // what was queued still drains
    // This message has no window, so there is no procedure to call and the result is 0.
    EXPECT_EQ(queue.DispatchMessage(msg), 0);

    CWindowFixture other;
    ASSERT_TRUE(other.m_System->DestroyWindow(other.m_Window));
    EXPECT_FALSE(other.Queue().PostMessage(other.m_Window, WM_USER, 0, 0));
}

struct TCharCase
{
    const char* m_Name;
    uint8_t m_Key;
    uint32_t m_Modifiers;
    uint32_t m_Char;  // 0: no WM_CHAR
};

TEST(CWindowQueueTest, TranslateMakesControlCharactersOnlyRightAfterTheirKey)
{
    // Ctrl plus a letter gives the letter's place in the alphabet: V is the 22nd, so 22. Printable
    // keys make no WM_CHAR, because their text arrives as a composition; AltGr, seen as Ctrl plus
    // Alt, makes none either.
    const TCharCase cases[] = {
        {"Ctrl+A", 'A', kmCtrl, 1},
        {"Ctrl+V", 'V', kmCtrl, 22},
        {"right Ctrl+Z", 'Z', kmRCtrl, 26},
        {"Ctrl+Shift+C", 'C', kmCtrl | kmShift, 3},
        {"Enter", VK_RETURN, 0, 13},
        {"Tab", VK_TAB, 0, 9},
        {"Shift+Tab", VK_TAB, kmShift, 9},
        {"Escape", VK_ESCAPE, 0, 27},
        {"Backspace", VK_BACK, 0, 8},
        {"plain letter", 'A', 0, 0},
        {"Shift+letter", 'A', kmShift, 0},
        {"space", VK_SPACE, 0, 0},
        {"AltGr+Q", 'Q', kmCtrl | kmAlt, 0},
        {"Alt+Enter", VK_RETURN, kmAlt, 0},
        {"Delete", VK_DELETE, 0, 0},
        {"digit", '1', 0, 0},
        {"F4", VK_F4, 0, 0},
    };
    for (const TCharCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // A new fixture per row keeps held keys and recorded messages from leaking into the next.
        CWindowFixture fixture;
        fixture.Input().PressKey(c.m_Key, c.m_Modifiers);
        const std::vector<TSeenMsg> seen = fixture.Pump();
        // Starting at the size marks "not found". Modifier presses are also WM_KEYDOWN, hence the
        // match on the key itself.
        size_t keyDown = seen.size();
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i].m_Message == WM_KEYDOWN && seen[i].m_WParam == c.m_Key)
                keyDown = i;
        ASSERT_LT(keyDown, seen.size());
        const std::vector<TSeenMsg> chars = fixture.SeenOnly(WM_CHAR);
        if (c.m_Char == 0)
        {
            EXPECT_TRUE(chars.empty());
            continue;
        }
        ASSERT_EQ(chars.size(), 1u);
        EXPECT_EQ(chars[0].m_WParam, c.m_Char);
        // The character has to be the very next message, and it shares the lParam of its key.
        ASSERT_LT(keyDown + 1, seen.size());
        EXPECT_EQ(seen[keyDown + 1].m_Message, WM_CHAR);
        EXPECT_EQ(seen[keyDown + 1].m_LParam, seen[keyDown].m_LParam);
    }
}

TEST(CWindowQueueTest, TypedTextArrivesOnceAsOneCompositionOfUtf16Units)
{
    CWindowFixture fixture;
    CSyntheticInput& input = fixture.Input();
    // A key press and the text it composes, as SDL2 reports them.
    input.KeyDown('E');
    input.TypeText("\xC3\xA9");  // é
    input.KeyUp('E');
    // The literal is split because \x7F followed by c would be read as one longer hex number. The
    // tab and the delete character are dropped and the rest stays one text.
    input.TypeText("a\tb\x7F"
                   "c\xF0\x9F\x98\x80");  // control characters never come as text
    input.TypeText("\t");                 // nothing printable: no message
    fixture.Pump();
    // E makes no character of its own, so the accented letter is not doubled.
    EXPECT_TRUE(fixture.SeenOnly(WM_CHAR).empty());
    const std::vector<TSeenMsg> texts = fixture.SeenOnly(WM_IME_COMPOSITION);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].m_LParam, TLParam(GCS_RESULTSTR));
    EXPECT_EQ(texts[0].m_Composition, u"\u00E9");
    EXPECT_EQ(texts[0].m_WParam, 0xE9u);
    EXPECT_EQ(texts[1].m_Composition, u"abc\U0001F600");

    // The result string read the bounded way, as the window procedure does.
    CWindowQueue& queue = fixture.Queue();
    // Without a buffer the call gives the size in bytes: a, b, c and a surrogate pair are 5 units,
    // so 10.
    EXPECT_EQ(queue.GetCompositionString(GCS_RESULTSTR, nullptr, 0), 10u);
    char16_t buffer[3] = {u'x', u'x', u'x'};
    // Four bytes hold two units. The third x stays, so no terminator is written past the given
    // size.
    EXPECT_EQ(queue.GetCompositionString(GCS_RESULTSTR, buffer, 4), 4u);
    EXPECT_EQ(std::u16string(buffer, 3), u"abx");
    EXPECT_EQ(queue.GetCompositionString(0x8, buffer, sizeof(buffer)), 0u);
}

TEST(CWindowQueueTest, MouseMessagesCarryTheirPointKeyFlagsAndWheelDelta)
{
    CWindowFixture fixture;
    CSyntheticInput& input = fixture.Input();
    input.KeyDown(VK_SHIFT);
    input.Click(VK_LBUTTON, 30, 40);
    input.KeyUp(VK_SHIFT);
    input.KeyDown(VK_CONTROL);
    input.MoveMouse(-5, 700);
    input.PressButton(VK_RBUTTON);
    input.Wheel(1);
    input.ReleaseButton(VK_RBUTTON);
    input.KeyUp(VK_CONTROL);
    input.Wheel(-2);
    fixture.Pump();

    struct TExpected
    {
        uint32_t m_Message;
        uint32_t m_Keys;
        int32_t m_X, m_Y, m_Delta;
    };
    // The flags tell the state after the event: a press includes its own button and a release
    // leaves it out. Messages after the move to -5, 700 reuse that point, and the negative x shows
    // that coordinates are read back as signed.
    const TExpected expected[] = {
        {WM_MOUSEMOVE, MK_SHIFT, 30, 40, 0},
        {WM_LBUTTONDOWN, MK_SHIFT | MK_LBUTTON, 30, 40, 0},
        {WM_LBUTTONUP, MK_SHIFT, 30, 40, 0},
        {WM_MOUSEMOVE, MK_CONTROL, -5, 700, 0},
        {WM_RBUTTONDOWN, MK_CONTROL | MK_RBUTTON, -5, 700, 0},
        {WM_MOUSEWHEEL, MK_CONTROL | MK_RBUTTON, -5, 700, 120},
        {WM_RBUTTONUP, MK_CONTROL, -5, 700, 0},
        {WM_MOUSEWHEEL, 0, -5, 700, -240},
    };
    std::vector<TSeenMsg> mouse;
    for (const TSeenMsg& seen : fixture.Seen())
        if (seen.m_Message >= WM_MOUSEMOVE && seen.m_Message <= WM_MOUSEWHEEL)
            mouse.push_back(seen);
    ASSERT_EQ(mouse.size(), std::size(expected));
    for (size_t i = 0; i < mouse.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(mouse[i].m_Message, expected[i].m_Message);
        EXPECT_EQ(GetKeyStateWParam(mouse[i].m_WParam), expected[i].m_Keys);
        EXPECT_EQ(GetXLParam(mouse[i].m_LParam), expected[i].m_X);
        EXPECT_EQ(GetYLParam(mouse[i].m_LParam), expected[i].m_Y);
        if (expected[i].m_Message == WM_MOUSEWHEEL)
        {
            EXPECT_EQ(GetWheelDeltaWParam(mouse[i].m_WParam), expected[i].m_Delta);
        }
    }
}

struct TClickCase
{
    const char* m_Name;
    uint32_t m_DelayMs;
    int32_t m_Dx, m_Dy;
    bool m_RightClickBetween;
    bool m_Double;
};

TEST(CWindowQueueTest, ASecondPressInTimeAndPlaceBecomesADoubleClick)
{
    // Both limits are inclusive: 500 ms still pairs and 501 does not, 2 pixels pair and 3 do not.
    // A click of the other button breaks the pair.
    const TClickCase cases[] = {
        {"same place at once", 0, 0, 0, false, true},
        {"at the time limit", 500, 0, 0, false, true},
        {"past the time limit", 501, 0, 0, false, false},
        {"two pixels right", 0, 2, 0, false, true},
        {"three pixels right", 0, 3, 0, false, false},
        {"two pixels up", 0, 0, -2, false, true},
        {"three pixels down", 0, 0, 3, false, false},
        {"right click between", 0, 0, 0, true, false},
    };
    for (const TClickCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CWindowFixture fixture;
        CSyntheticInput& input = fixture.Input();
        input.Click(VK_LBUTTON, 100, 100);
        if (c.m_RightClickBetween)
            input.Click(VK_RBUTTON, 100, 100);
        fixture.m_Clock.Advance(c.m_DelayMs);
        input.Click(VK_LBUTTON, 100 + c.m_Dx, 100 + c.m_Dy);
        fixture.Pump();
        TIds buttons;
        // The range covers left down, up and double click, so moves and the right button's
        // messages are left out.
        for (const TSeenMsg& seen : fixture.Seen())
            if (seen.m_Message >= WM_LBUTTONDOWN && seen.m_Message <= WM_LBUTTONDBLCLK)
                buttons.push_back(seen.m_Message);
        // The double click takes the place of the second press; it is not an extra message.
        const uint32_t second = c.m_Double ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        EXPECT_EQ(buttons, (TIds{WM_LBUTTONDOWN, WM_LBUTTONUP, second, WM_LBUTTONUP}));
    }

    // After a double click the next press starts a new pair.
    CWindowFixture fixture;
    // The clock stands still, so the third press is in time and place for the second; it must
    // still come as a plain press.
    fixture.Input().DoubleClick(50, 50);
    fixture.Input().DoubleClick(50, 50);
    fixture.Pump();
    TIds buttons;
    for (const TSeenMsg& seen : fixture.Seen())
        if (seen.m_Message != WM_MOUSEMOVE)
            buttons.push_back(seen.m_Message);
    EXPECT_EQ(buttons, (TIds{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_LBUTTONDOWN,
                             WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
}

TEST(CWindowQueueTest, ACloseRequestIsOneWmCloseWithAltDownForItsDispatchOnly)
{
    CWindowFixture fixture;
    CSyntheticInput& input = fixture.Input();
    input.RequestClose();
    // The first is still waiting in the queue, so the second adds nothing.
    input.RequestClose();  // the close button and the session's end together
    ASSERT_TRUE(fixture.Queue().PostMessage(fixture.m_Window, WM_USER + 1, 0, 0));
    fixture.Pump();
    const std::vector<TSeenMsg> seen = fixture.Seen();
    ASSERT_EQ(CWindowFixture::Ids(seen), (TIds{WM_CLOSE, WM_USER + 1}));
    EXPECT_TRUE(seen[0].m_Alt);
    EXPECT_FALSE(seen[1].m_Alt);
    EXPECT_GE(fixture.Queue().GetKeyState(VK_MENU), 0);

    // A second request once the first was handled comes again; the default closes.
    fixture.m_DefaultClose = true;
    input.RequestClose();
    fixture.Pump();
    // The record keeps the earlier messages, so the first two are from the previous pump.
    EXPECT_EQ(CWindowFixture::Ids(fixture.Seen()), (TIds{WM_CLOSE, WM_USER + 1, WM_CLOSE, WM_DESTROY}));
    EXPECT_TRUE(fixture.m_Window->IsDestroyed());
    EXPECT_EQ(fixture.m_System->GetMainWindow(), nullptr);
    // Input has nowhere to go now.
    input.Click(VK_LBUTTON, 1, 1);
    // Input without a target window is dropped instead of queued.
    EXPECT_EQ(fixture.Queue().GetQueuedCount(), 0u);
}

TEST(CWindowQueueTest, MouseMovesCoalesceAtTheTailOnly)
{
    CWindowFixture fixture;
    CSyntheticInput& input = fixture.Input();
    // A move replaces another move at the queue's tail, so these three leave only the last, at 3,
    // 3.
    input.MoveMouse(1, 1);
    input.MoveMouse(2, 2);
    input.MoveMouse(3, 3);
    // The press ends the run: merging a later move across it would put the press at the wrong
    // place in the pointer's path.
    input.PressButton(VK_LBUTTON);
    input.MoveMouse(4, 4);
    input.MoveMouse(5, 5);
    input.ReleaseButton(VK_LBUTTON);
    input.MoveMouse(6, 6);
    fixture.Pump();
    const std::vector<TSeenMsg> seen = fixture.Seen();
    ASSERT_EQ(CWindowFixture::Ids(seen),
              (TIds{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_MOUSEMOVE}));
    EXPECT_EQ(GetXLParam(seen[0].m_LParam), 3);
    EXPECT_EQ(GetXLParam(seen[2].m_LParam), 5);
    EXPECT_EQ(GetKeyStateWParam(seen[2].m_WParam), MK_LBUTTON);
    EXPECT_EQ(GetXLParam(seen[4].m_LParam), 6);
}

TEST(CWindowQueueTest, TheLoopsOperationsRefuseOffTheWindowThread)
{
    CWindowFixture fixture;
    CWindowQueue& queue = fixture.Queue();
    ASSERT_TRUE(queue.PostMessage(fixture.m_Window, WM_USER, 0, 0));
    // Both start as true so that only the refusals can make them false.
    bool peeked = true, timer = true;
    std::thread other([&] {
        TWindowMsg msg;
        peeked = queue.PeekMessage(msg, pmRemove);
        timer = queue.SetTimer(fixture.m_Window, 1, 100) != 0;
        EXPECT_EQ(CWindowQueue::ForThisThread(), nullptr);
    });
    other.join();
    EXPECT_FALSE(peeked);
    EXPECT_FALSE(timer);
    // A refused peek takes nothing, even with pmRemove.
    EXPECT_EQ(queue.GetQueuedCount(), 1u);
    EXPECT_EQ(CWindowQueue::ForThisThread(), &queue);
}
}  // namespace
