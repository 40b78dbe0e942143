/*
 * Checks the player against a recording fake of the interface, with time under the test's control.
 * PlayScript parses a text, plays it on the calling thread with a clock that jumps over waits, and
 * returns the outcome, the recorded calls and the end tick, so tests can compare exact times. The
 * fake reads the same clock, which is why states and windows appear as the waits pass. The last
 * test runs a real player thread on a virtual clock instead, to have Stop interrupt a wait.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <condition_variable>
#include <vector>
#include "host/script/CInputScript.h"
#include "host/script/CInputScriptPlayer.h"
#include "host/script/CInputScriptTarget.h"
#include "platform/clock/CClock.h"
#include "platform/window/InputEvent.h"
#include "platform/window/WindowMessages.h"

namespace
{
// An interface in miniature: its state follows the clock, two windows "Ok btn", the first
// at (100, 200)-(140, 220), are shown from 300 ms, "Hidden" never is; input and
// screenshots are recorded and refused when told.
class CFakeTarget final : public CInputScriptTarget
{
public:
    explicit CFakeTarget(CClock& clock) : m_Clock(clock) {}

    int GetState() override { return m_Clock.GetTickCount() >= m_StateFourAt ? 4 : 1; }
    bool FindShownWindow(const std::string& name, int32_t index, TScreenRect& rect) override
    {
        if (name != "Ok btn" || index > 1 || m_Clock.GetTickCount() < 300)
            return false;
        // Index 1 lies 50 to the right, from 150 to 190, so a click on its middle is recorded at
        // 170,210 and cannot be taken for one on the first window.
        rect = {100 + 50 * index, 200, 140 + 50 * index, 220};
        return true;
    }
    bool IsWindowShown(const std::string& name) override
    {
        TScreenRect rect;
        return FindShownWindow(name, 0, rect);
    }
    bool MoveMouse(int32_t x, int32_t y) override
    {
        return Record("move " + std::to_string(x) + "," + std::to_string(y));
    }
    bool Click(uint8_t button, int32_t x, int32_t y) override
    {
        return Record(std::string(button == VK_LBUTTON ? "click " : "rclick ") + std::to_string(x) + "," +
                      std::to_string(y));
    }
    bool TypeText(const std::string& utf8) override { return Record("type " + utf8); }
    bool PressKey(uint8_t key, uint32_t modifiers) override
    {
        return Record("key " + std::to_string(key) + " " + std::to_string(modifiers));
    }
    bool WriteScreenshot(const std::string& path, uint32_t) override
    {
        // The screenshot has its own switch, so a test can fail it while input still works; the
        // call is recorded either way.
        std::lock_guard<std::mutex> hold(m_Mutex);
        m_Calls.push_back("screenshot " + path);
        return m_ScreenshotsWork;
    }
    void Quit() override { (void)Record("quit", true); }

    std::vector<std::string> Calls()
    {
        // The copy is made under the lock, since the player's thread may still be adding calls.
        std::lock_guard<std::mutex> hold(m_Mutex);
        return m_Calls;
    }

    // A multiple of the 20 ms poll, so a wait begun at 0 sees the change at exactly 500; with 510
    // it would be seen at 520.
    uint32_t m_StateFourAt = 500;
    bool m_InputWorks = true;
    bool m_ScreenshotsWork = true;

private:
    bool Record(const std::string& call, bool always = false)
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        m_Calls.push_back(call);
        return always || m_InputWorks;
    }

    CClock& m_Clock;
    std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
};

// Holds everything by value, because the player and the target end with PlayScript.
struct TPlayed
{
    CInputScriptPlayer::TPlayState m_State;
    int m_ExitCode;
    std::string m_Message;
    std::vector<std::string> m_Calls;
    uint32_t m_EndTick;
};

// Time for a player on one thread: a wait that is not over at once moves the clock to its
// end, so a play takes no real time and ends at a tick the test can tell.
class CSteppingClock final : public CClock
{
public:
    uint32_t GetTickCount() override { return m_Now; }
    void Sleep(uint32_t ms) override { m_Now += ms; }
    bool WaitFor(std::unique_lock<std::mutex>&, std::condition_variable&, uint32_t timeoutMs,
                 const std::function<bool()>& ready) override
    {
        // On one thread nothing can make ready true during the wait, so the whole timeout passes
        // in a single jump. When ready already holds, the clock stays where it is.
        if (!ready())
            m_Now += timeoutMs;
        return ready();
    }

private:
    uint32_t m_Now = 0;
};

// Plays `text` on this thread.
TPlayed PlayScript(const std::string& text, const std::function<void(CFakeTarget&)>& setUp = {})
{
    CInputScript script;
    std::string error;
    EXPECT_TRUE(script.Parse(text, "/srv/client", error)) << error;
    CSteppingClock clock;
    CFakeTarget target(clock);
    if (setUp)
        setUp(target);
    // The player keeps references to the script, the target and the clock, so they are declared
    // before it and outlive it.
    CInputScriptPlayer player(script, target, clock);
    // Play rather than Start, because the clock's counter is a plain integer and must stay on one
    // thread.
    const CInputScriptPlayer::TPlayState state = player.Play();
    EXPECT_EQ(state, player.GetPlayState());
    return {state, player.GetExitCode(), player.GetMessage(), target.Calls(), clock.GetTickCount()};
}
}  // namespace

TEST(CInputScriptPlayer, StepsPlayInOrderThroughTheTarget)
{
    // The windows show from 300, before state 4 is reached at 500, so wait-shown passes at its
    // first check and adds no time.
    const TPlayed played = PlayScript("wait-state 4\n"
                                      "wait-shown \"Ok btn\"\n"
                                      "click \"Ok btn\"\n"
                                      "rclick \"Ok btn\" 1\n"
                                      "move 3,4\n"
                                      "type \"Ann\"\n"
                                      "key VK_RETURN shift\n"
                                      "screenshot run/a.png\n"
                                      "wait 100\n"
                                      "quit\n");
    EXPECT_EQ(played.m_State, CInputScriptPlayer::psFinished);
    EXPECT_EQ(played.m_ExitCode, 0);
    // The three waits give the target no input, so ten steps leave seven records.
    const std::vector<std::string> expected = {
        "click 120,210", "rclick 170,210", "move 3,4", "type Ann", "key 13 1", "screenshot /srv/client/run/a.png",
        "quit"};
    EXPECT_EQ(played.m_Calls, expected);
    // State 4 from 500 ms (seen at the first poll from then), then 100 ms of waiting.
    EXPECT_EQ(played.m_EndTick, 600u);
}

TEST(CInputScriptPlayer, AStepThatCannotBePlayedEndsThePlayAndNamesIt)
{
    struct TCase
    {
        const char* m_Name;
        std::string m_Text;
        std::function<void(CFakeTarget&)> m_SetUp;
        int m_ExitCode;
        const char* m_Message;
        uint32_t m_EndTick;  // the clock when the play ended
    };
    // The end tick shows how long a play held on: the first case waits 40, then sleeps ten times
    // 20 to reach 240, while a click on a missing window fails at once. The case past the last
    // index waits to 300 first, so the windows are shown and only the index can be refused.
    const TCase cases[] = {
        {"state not reached", "wait 40\nwait-state 4 timeout=200\nclick \"Ok btn\"",
         [](CFakeTarget& t) { t.m_StateFourAt = 100000; }, 5,
         "input script line 2 \"wait-state 4 timeout=200\": timed out after 200 ms (the interface is in state 1)",
         240},
        {"window never shown", "wait-shown \"Hidden\" timeout=100", {}, 5, "input script line 1 \"wait-shown \"Hidden\" timeout=100\": timed out after 100 ms (\"Hidden\" is not shown)", 100},
        {"click on a missing window", "click \"Cancel\"", {}, 5, "no window \"Cancel\" 0 is shown", 0},
        {"click on a hidden window", "click \"Hidden\"", {}, 5, "no window \"Hidden\" 0 is shown", 0},
        {"click before the window shows", "wait 100\nclick \"Ok btn\"", {}, 5, "line 2", 100},
        {"click past the last index", "wait 300\nclick \"Ok btn\" 2", {}, 5, "line 2", 300},
        {"input refused", "move 1,1", [](CFakeTarget& t) { t.m_InputWorks = false; }, 5,
         "the interface takes no input", 0},
        {"screenshot not written", "screenshot x.png", [](CFakeTarget& t) { t.m_ScreenshotsWork = false; }, 4,
         "the screenshot /srv/client/x.png could not be written", 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const TPlayed played = PlayScript(c.m_Text, c.m_SetUp);
        EXPECT_EQ(played.m_State, CInputScriptPlayer::psFailed);
        EXPECT_EQ(played.m_ExitCode, c.m_ExitCode);
        EXPECT_NE(played.m_Message.find(c.m_Message), std::string::npos) << played.m_Message;
        ASSERT_FALSE(played.m_Calls.empty());
        EXPECT_EQ(played.m_Calls.back(), "quit") << "the interface is asked to end";
        EXPECT_EQ(std::count(played.m_Calls.begin(), played.m_Calls.end(), std::string("click 120,210")), 0)
            << "no step after the failed one";
        EXPECT_EQ(played.m_EndTick, c.m_EndTick);
    }
}

TEST(CInputScriptPlayer, StopEndsALongWaitAtOnceWithoutAFailureOnTwoThreads)
{
    CInputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("wait-state 4 timeout=600000\nquit\n", "/srv/client", error));
    CVirtualClock clock;
    CFakeTarget target(clock);
    // Beyond the script's 600000 ms timeout, so reaching the state cannot be what ends the wait.
    target.m_StateFourAt = 1000000;
    CInputScriptPlayer player(script, target, clock);
    ASSERT_TRUE(player.Start());
    // Until the clock counts a waiter, the thread may not have reached its first step. A Stop that
    // early would end the play without showing that a sleeping wait is woken.
    while (clock.GetWaiterCount() == 0)
        std::this_thread::yield();
    player.Stop();
    // Stop has joined the thread, so the exit code, a plain int, can be read from here on.
    EXPECT_EQ(player.GetPlayState(), CInputScriptPlayer::psStopped);
    EXPECT_EQ(player.GetExitCode(), 0);
    EXPECT_TRUE(target.Calls().empty()) << "no quit after a stop";
    EXPECT_FALSE(player.Start()) << "a player plays once";
}
