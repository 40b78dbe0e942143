/*
 * Asks the controller for shown windows and plays synthetic input into it, as scripts on other
 * threads do. A query finds windows of the current desktop only, and a play returns once the
 * controller's loop has handled the input. Both must answer false, not hang or crash, when the
 * interface thread has ended, and the last test keeps both going right through that end.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "platform/window/headless/CSyntheticInput.h"

// What input scripts ask of the controller from a thread of their own.
namespace
{
class DMMIHandlerQueryTest : public TMMIFixture
{
protected:
    // Whether the window is shown, and where, as a script asks.
    bool Shown(const char* name, int32_t index, TGfxRect* rect = nullptr)
    {
        // Starts with values no shown window should have, so a rectangle that was not filled in
        // stands out.
        TGfxRect found{-1, -1, -1, -1};
        const bool shown = m_Controller->FindShownWindow(name, index, found);
        if (rect)
            *rect = found;
        return shown;
    }
};
}  // namespace

TEST_F(DMMIHandlerQueryTest, OnlyTheCurrentDesktopsWindowsAreShown)
{
    ASSERT_TRUE(Start());
    TGfxRect rect;
    EXPECT_TRUE(Shown("Init Desktop", 0, &rect));
    EXPECT_EQ(rect.m_Left, 0);
    EXPECT_EQ(rect.m_Top, 0);
    EXPECT_EQ(rect.m_Right, 640);
    EXPECT_EQ(rect.m_Bottom, 480);
    // Names are matched exactly, case included, and index 0 is the first match, so 1 and -1 find
    // nothing. The other desktops are not current at this point.
    const struct
    {
        const char* m_Name;
        int32_t m_Index;
    } notShown[] = {
        {"Init Desktop", 1},
        {"Init Desktop", -1},
        {"Game Desktop", 0},
        {"Options Desktop", 0},
        {"init desktop", 0},
        {"", 0},
        {"Connect Ok btn", 0},
    };
    for (const auto& c : notShown)
    {
        SCOPED_TRACE(std::string(c.m_Name) + " " + std::to_string(c.m_Index));
        EXPECT_FALSE(Shown(c.m_Name, c.m_Index));
    }
    EXPECT_TRUE(m_Controller->IsWindowShown("Init Desktop"));
    EXPECT_FALSE(m_Controller->IsWindowShown("Game Desktop"));

    // Stage 6 switches to the game desktop, which turns the two answers around.
    m_Controller->PostLoadStage(6, 0);
    Pump();
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msGame);
    EXPECT_TRUE(m_Controller->IsWindowShown("Game Desktop"));
    EXPECT_FALSE(m_Controller->IsWindowShown("Init Desktop"));
}

TEST_F(DMMIHandlerQueryTest, SyntheticInputFromAnotherThreadIsHandledBeforeThePlayReturns)
{
    ASSERT_TRUE(Start());
    // Alt+F4 asks to quit: the controller's loop has taken the key once the play returns.
    std::atomic<bool> played{false};
    std::thread script([&] {
        played = m_Controller->PlaySyntheticInput([](CSyntheticInput& input) { input.PressKey(VK_F4, kmAlt); });
    });
    script.join();
    EXPECT_TRUE(played.load());
    // No pump is needed before this check, because the play has waited for the key to be handled.
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msQuitting);
    ASSERT_TRUE(WaitForThreadEnd());
    // Once the interface thread has ended there is no window system to play into or tree to ask.
    EXPECT_FALSE(m_Controller->PlaySyntheticInput([](CSyntheticInput& input) { input.MoveMouse(1, 1); }));
    EXPECT_FALSE(Shown("Init Desktop", 0));
}

TEST_F(DMMIHandlerQueryTest, ScriptQueriesRaceTheTeardownSafelyOnTwoThreads)
{
    ASSERT_TRUE(Start());
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread script([&] {
        while (!stop.load())
        {
            (void)m_Controller->IsWindowShown("Init Desktop");
            (void)m_Controller->PlaySyntheticInput([](CSyntheticInput& input) { input.MoveMouse(20, 30); });
            rounds.fetch_add(1);
        }
    });
    // Waiting for 20 rounds makes sure that the script is well into its loop when the quit is
    // requested.
    while (rounds.load() < 20)
        std::this_thread::yield();
    ASSERT_TRUE(m_Controller->RequestQuit());
    EXPECT_TRUE(WaitForThreadEnd());
    // Set only after the interface thread has ended, so the script's calls cover the time before,
    // during and after the teardown.
    stop = true;
    // The script refers to locals of this test and must be finished before they go.
    script.join();
    EXPECT_FALSE(m_Controller->IsWindowShown("Init Desktop"));
}
