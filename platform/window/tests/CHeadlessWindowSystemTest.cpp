/*
 * Checks the window system's behaviour on its headless backend, where no screen is needed. The
 * tests cause messages by showing a window, by synthetic input or by moving a virtual clock, then
 * compare what reached the window procedure or the queue with an exact list. Single-threaded tests
 * create and pump the window themselves, six of them through CWindowFixture. One test runs the
 * message loop on a thread of its own and drives it from the test thread, which calls for a lock
 * and a fixed order of start and end.
 */
#include "platform/window/headless/CHeadlessWindowSystem.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/device/CGfxWindow.h"
#include "platform/device/GfxLog.h"
#include "platform/threads/CEvent.h"
#include "platform/window/CCursor.h"
#include "platform/window/tests/WindowTestHelpers.h"

namespace
{
using TIds = std::vector<uint32_t>;

TEST(CHeadlessWindowSystemTest, TheMainWindowIsHiddenUntilShownAndPaintsOnce)
{
    // The options hold just a pointer to the clock, so it is declared before the system and is
    // destroyed after it.
    CVirtualClock clock;
    TWindowSystemOptions options;
    options.m_Clock = &clock;
    std::unique_ptr<CWindowSystem> system = CWindowSystem::Create(options);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetBackend(), wbHeadless);
    TIds seen;
    TWindowCreateParams params{"Main Class", "Main", 1024, 768,
                               [&](CWindow* window, uint32_t message, TWParam wParam, TLParam lParam) {
                                   // Records what reaches the window procedure. The paint that
                                   // PeekMessage takes from the queue further down is not
                                   // dispatched and so does not appear in this list.
                                   seen.push_back(message);
                                   return window->GetQueue().DefWindowProc(window, message, wParam, lParam);
                               }};
    CWindow* window = system->CreateMainWindow(params);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetClassName(), "Main Class");
    EXPECT_FALSE(window->IsVisible());
    ASSERT_NE(window->GetGfxWindow(), nullptr);
    EXPECT_TRUE(window->GetGfxWindow()->IsHeadless());
    EXPECT_EQ(window->GetGfxWindow()->GetWidth(), 1024u);
    EXPECT_EQ(system->CreateMainWindow(params), nullptr);  // one main window

    // The first paint is handed over at once by UpdateWindow, and only once.
    EXPECT_TRUE(system->UpdateWindow(window));
    EXPECT_TRUE(system->UpdateWindow(window));
    EXPECT_EQ(seen, (TIds{WM_PAINT}));
    // The result tells whether the window was visible before the call: false on the first show,
    // true on the second, true again when it is hidden.
    EXPECT_FALSE(system->ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(window->IsVisible());
    EXPECT_TRUE(system->ShowWindow(window, SW_SHOW));
    TWindowMsg msg;
    ASSERT_TRUE(system->GetQueue().PeekMessage(msg, pmRemove));
    EXPECT_EQ(msg.m_Message, WM_PAINT);  // showing asks for a paint
    // The two calls with SW_SHOW left a single paint in the queue.
    EXPECT_FALSE(system->GetQueue().PeekMessage(msg, pmRemove));
    EXPECT_TRUE(system->ShowWindow(window, SW_HIDE));
    EXPECT_FALSE(window->IsVisible());
}

TEST(CHeadlessWindowSystemTest, FocusIsReportedOnceEachWay)
{
    CWindowFixture fixture;
    CWindowSystem& system = *fixture.m_System;
    EXPECT_FALSE(fixture.m_Window->HasFocus());
    EXPECT_TRUE(system.SetFocus(fixture.m_Window));
    // Setting the focus again, here and through the input below, adds no message: three requests
    // give one WM_SETFOCUS, and two losses give one WM_KILLFOCUS.
    EXPECT_TRUE(system.SetFocus(fixture.m_Window));
    fixture.Input().SetFocus(true);  // the window system agrees later
    EXPECT_TRUE(fixture.m_Window->HasFocus());
    fixture.Input().SetFocus(false);
    fixture.Input().SetFocus(false);
    EXPECT_FALSE(fixture.m_Window->HasFocus());
    fixture.Input().Resize(640, 480);
    fixture.Pump();
    const std::vector<TSeenMsg> seen = fixture.Seen();
    EXPECT_EQ(CWindowFixture::Ids(seen), (TIds{WM_SETFOCUS, WM_KILLFOCUS, WM_SIZE, WM_PAINT}));
    EXPECT_EQ(seen[2].m_WParam, SIZE_RESTORED);
    // The low word of lParam is the new width.
    EXPECT_EQ(GetXLParam(seen[2].m_LParam), 640);
}

TEST(CHeadlessWindowSystemTest, TheClipboardKeepsUtf16Text)
{
    CWindowFixture fixture;
    CWindowSystem& system = *fixture.m_System;
    std::u16string text = u"kept";
    // Nothing has been stored yet, so the call fails and must leave the caller's text as it was.
    EXPECT_FALSE(system.GetClipboardText(text));
    EXPECT_EQ(text, u"kept");
    // U+1F600 takes two UTF-16 units, the other characters one, so a surrogate pair has to survive
    // the round trip.
    const std::u16string stored = u"Gr\u00FC\u00DFe \U0001F600 \u6F22";
    ASSERT_TRUE(system.SetClipboardText(stored));
    ASSERT_TRUE(system.GetClipboardText(text));
    EXPECT_EQ(text, stored);
}

TEST(CHeadlessWindowSystemTest, AnotherDisplayModeIsFullScreenOnTheDesktopAndItsOwnLeavesIt)
{
    TWindowSystemOptions options;
    options.m_HeadlessDesktop = TDisplayMode{1280, 1024, 32, false};
    CWindowFixture fixture(options);
    CWindowSystem& system = *fixture.m_System;
    const TDisplayMode saved = system.GetDisplayMode();
    EXPECT_EQ(saved.m_Width, 1280u);
    EXPECT_FALSE(saved.m_FullScreen);
    ASSERT_TRUE(system.ChangeDisplayMode(TDisplayMode{1024, 768, 32, false}));
    TDisplayMode now = system.GetDisplayMode();
    EXPECT_EQ(now.m_Width, 1024u);
    EXPECT_EQ(now.m_Height, 768u);
    EXPECT_TRUE(now.m_FullScreen);
    // The window keeps the interface's size; the device stretches it.
    EXPECT_EQ(fixture.m_Window->GetWidth(), 320u);
    // The saved mode is the desktop's own 1280 x 1024, and going back to it ends full screen.
    ASSERT_TRUE(system.ChangeDisplayMode(saved));
    EXPECT_FALSE(system.GetDisplayMode().m_FullScreen);
    EXPECT_FALSE(system.ChangeDisplayMode(TDisplayMode{0, 768, 32, false}));
}

std::vector<std::string> s_Lines;

TEST(CHeadlessWindowSystemTest, ARefusedWindowIsNullWithOneLogLine)
{
    TWindowSystemOptions options;
    options.m_HeadlessRefusesWindows = true;
    s_Lines.clear();
    SetGfxLogSink([](TGfxLogLevel, const char* line) { s_Lines.push_back(line); });
    // The fixture asks for its window in its constructor, so the sink must be set before this line
    // and can go right after it.
    CWindowFixture fixture(options);
    SetGfxLogSink(nullptr);
    EXPECT_EQ(fixture.m_Window, nullptr);
    EXPECT_EQ(fixture.m_System->GetMainWindow(), nullptr);
    ASSERT_EQ(s_Lines.size(), 1u);
    EXPECT_NE(s_Lines[0].find("Test Window"), std::string::npos);
}

TEST(CHeadlessWindowSystemTest, TheCursorShownIsRecorded)
{
    CWindowFixture fixture;
    TCursorImage image;
    image.m_Width = 2;
    image.m_Height = 2;
    image.m_Pixels.assign(4, 0xFFFFFFFF);
    std::unique_ptr<CCursor> cursor = CCursor::FromImage(image, "white");
    ASSERT_NE(cursor, nullptr);
    fixture.m_System->SetCursor(cursor.get());
    EXPECT_EQ(fixture.m_System->GetCursor(), cursor.get());
    // With a width of 2 the hot spot may be 0 or 1. FromImage refuses one outside, whereas the
    // file reader moves it onto the picture.
    image.m_HotX = 2;
    EXPECT_EQ(CCursor::FromImage(image, "hot spot outside"), nullptr);
}

TEST(CHeadlessWindowSystemTest, TheDriverWaitsForTheWindowThreadsLoopToGoIdleTwoThreads)
{
    CVirtualClock clock(5000);
    std::unique_ptr<CWindowSystem> system;
    CWindow* window = nullptr;
    // Guards seen, which the window procedure fills on the window thread while ids() empties it on
    // the test thread.
    std::mutex seenMutex;
    std::vector<TSeenMsg> seen;
    CEvent ready(true, false);
    int exitCode = -1;
    // The window thread: makes the system and runs the interface's loop shape.
    std::thread windowThread([&] {
        TWindowSystemOptions options;
        options.m_Clock = &clock;
        system = CWindowSystem::Create(options);
        CWindowQueue& queue = system->GetQueue();
        window = system->CreateMainWindow(
            {"Loop", "Loop", 320, 240, [&](CWindow* w, uint32_t message, TWParam wParam, TLParam lParam) -> TLResult {
                 TSeenMsg msg;
                 msg.m_Message = message;
                 msg.m_WParam = wParam;
                 // Read while the message is being handled, since the key state may have changed
                 // by the time the test looks. A negative state means the key is down.
                 msg.m_Alt = queue.GetKeyState(VK_MENU) < 0;
                 {
                     // The lock ends before DefWindowProc is called, so it is not held during
                     // whatever that sets off.
                     std::lock_guard lock(seenMutex);
                     seen.push_back(msg);
                 }
                 // Closing ends the loop through a quit message with code 7 and does not go on to
                 // DefWindowProc.
                 if (message == WM_CLOSE)
                 {
                     queue.PostQuitMessage(7);
                     return 0;
                 }
                 return queue.DefWindowProc(w, message, wParam, lParam);
             }});
        // Drops the first paint, so the first list the test compares begins with the mouse
        // messages.
        queue.ValidateWindow(window);
        (void)queue.SetTimer(window, 2334, 250);
        ready.Set();
        for (;;)
        {
            TWindowMsg msg;
            // A look without removing tells whether there is work; GetMessage then takes the
            // message. It returns false for the quit message, whose wParam carries the exit code.
            if (queue.PeekMessage(msg, pmNoRemove))
            {
                if (!queue.GetMessage(msg))
                {
                    exitCode = int(intptr_t(msg.m_WParam));
                    break;
                }
                queue.TranslateMessage(msg);
                queue.DispatchMessage(msg);
            }
            else
            {
                // With an empty queue the loop rests here, which is the idle state that
                // PumpUntilIdle waits for on the test thread.
                queue.WaitMessage(20);
            }
        }
    });
    // system and window are written by the window thread, so the test thread must not touch them
    // before this event is set.
    ASSERT_EQ(ready.Wait(5000), wrSignalled);
    CSyntheticInput& input = *system->GetSyntheticInput();
    // Copies the ids and empties the list, so each comparison covers what came since the one
    // before.
    auto ids = [&] {
        std::lock_guard lock(seenMutex);
        TIds result;
        for (const TSeenMsg& msg : seen)
            result.push_back(msg.m_Message);
        seen.clear();
        return result;
    };

    input.DoubleClick(10, 10);
    ASSERT_TRUE(input.PumpUntilIdle());
    EXPECT_EQ(ids(), (TIds{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
    // Exactly one period of the timer. The virtual clock moves only when told to, so no timer
    // message turned up among the mouse messages above.
    ASSERT_TRUE(input.AdvanceClock(250));
    ASSERT_TRUE(input.PumpUntilIdle());
    EXPECT_EQ(ids(), (TIds{WM_TIMER}));
    ASSERT_TRUE(input.AdvanceClock(1000));  // coalesced: one, not four
    ASSERT_TRUE(input.PumpUntilIdle());
    EXPECT_EQ(ids(), (TIds{WM_TIMER}));
    input.PressKey(VK_RETURN);
    ASSERT_TRUE(input.PumpUntilIdle());
    // WM_CHAR comes from TranslateMessage in the loop, which is why it stands between the key's
    // down and up.
    EXPECT_EQ(ids(), (TIds{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));

    input.RequestClose();
    // Once the thread has ended, exitCode and seen can be read without the lock.
    windowThread.join();
    EXPECT_EQ(exitCode, 7);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].m_Message, WM_CLOSE);
    // RequestClose makes Alt read as down while WM_CLOSE is handled, yet no separate key message
    // reached the window procedure: WM_CLOSE is the one entry.
    EXPECT_TRUE(seen[0].m_Alt);
    // system is declared before seen and its mutex and would outlive them. Destroying it here ends
    // the window while everything its procedure refers to still exists.
    system.reset();
}

TEST(CHeadlessWindowSystemTest, AdvancingRealTimeIsRefused)
{
    TWindowSystemOptions options;
    // This clock runs by itself and cannot be moved, so AdvanceClock has to report failure.
    CSystemClock realTime;
    options.m_Clock = &realTime;
    CWindowFixture fixture(options);
    EXPECT_FALSE(fixture.Input().AdvanceClock(10));
}
}  // namespace
