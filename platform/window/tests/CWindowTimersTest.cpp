#include "platform/window/CWindowQueue.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/window/tests/WindowTestHelpers.h"

namespace
{
using TIds = std::vector<uint32_t>;

size_t CountTimers(const std::vector<TSeenMsg>& seen, uintptr_t id)
{
    size_t count = 0;
    for (const TSeenMsg& msg : seen)
        if (msg.m_Message == WM_TIMER && msg.m_WParam == id)
            ++count;
    return count;
}

TEST(CWindowTimersTest, TimersFireOnTheVirtualClockEachAtItsOwnPeriod)
{
    CWindowFixture fixture;
    CWindowQueue& queue = fixture.Queue();
    ASSERT_EQ(queue.SetTimer(fixture.m_Window, 2334, 250), 2334u);
    ASSERT_EQ(queue.SetTimer(fixture.m_Window, 2333, 1000), 2333u);
    fixture.m_Clock.Advance(249);
    EXPECT_TRUE(fixture.Pump().empty());
    fixture.m_Clock.Advance(1);
    const std::vector<TSeenMsg> first = fixture.Pump();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].m_Message, WM_TIMER);
    EXPECT_EQ(first[0].m_WParam, 2334u);
    for (int i = 0; i < 7; ++i)
    {
        fixture.m_Clock.Advance(250);
        fixture.Pump();
    }
    const std::vector<TSeenMsg> all = fixture.Seen();
    EXPECT_EQ(CountTimers(all, 2334), 8u);  // 2 s of 250 ms
    EXPECT_EQ(CountTimers(all, 2333), 2u);

    // Killing one leaves the other; setting it again starts a new period from now.
    EXPECT_TRUE(queue.KillTimer(fixture.m_Window, 2334));
    EXPECT_FALSE(queue.KillTimer(fixture.m_Window, 2334));
    fixture.m_Clock.Advance(1000);
    EXPECT_EQ(CWindowFixture::Ids(fixture.Pump()), (TIds{WM_TIMER}));
    fixture.m_Clock.Advance(500);
    ASSERT_EQ(queue.SetTimer(fixture.m_Window, 2333, 1000), 2333u);
    fixture.m_Clock.Advance(999);
    EXPECT_TRUE(fixture.Pump().empty());
    fixture.m_Clock.Advance(1);
    EXPECT_EQ(CWindowFixture::Ids(fixture.Pump()), (TIds{WM_TIMER}));
}

TEST(CWindowTimersTest, AnOverdueTimerComesOnceAndOnlyWhenNothingElseIsQueued)
{
    CWindowFixture fixture;
    CWindowQueue& queue = fixture.Queue();
    ASSERT_NE(queue.SetTimer(fixture.m_Window, 2334, 250), 0u);
    fixture.m_Clock.Advance(1000);  // four periods missed by a busy loop
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(queue.PostMessage(fixture.m_Window, WM_USER + i, 0, 0));
    fixture.Input().Click(VK_LBUTTON, 5, 5);
    EXPECT_EQ(CWindowFixture::Ids(fixture.Pump()),
              (TIds{WM_USER, WM_USER + 1, WM_USER + 2, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_TIMER}));
    // The next one is a period after this one: the missed ones do not follow in a burst.
    fixture.m_Clock.Advance(249);
    EXPECT_TRUE(fixture.Pump().empty());
    fixture.m_Clock.Advance(1);
    EXPECT_EQ(CWindowFixture::Ids(fixture.Pump()), (TIds{WM_TIMER}));
}

TEST(CWindowTimersTest, TimersAreRefusedWithoutAWindowAndRoundedUpToTheMinimum)
{
    CWindowFixture fixture;
    CWindowQueue& queue = fixture.Queue();
    EXPECT_EQ(queue.SetTimer(nullptr, 1, 100), 0u);
    EXPECT_EQ(queue.SetTimer(fixture.m_Window, 0, 100), 0u);
    ASSERT_EQ(queue.SetTimer(fixture.m_Window, 5, 0), 5u);
    fixture.m_Clock.Advance(CWindowQueue::c_MinTimerMs - 1);
    EXPECT_TRUE(fixture.Pump().empty());
    fixture.m_Clock.Advance(1);
    EXPECT_EQ(CountTimers(fixture.Pump(), 5), 1u);
    // A destroyed window's timers go with it.
    ASSERT_TRUE(fixture.m_System->DestroyWindow(fixture.m_Window));
    fixture.m_Clock.Advance(1000);
    TWindowMsg msg;
    EXPECT_FALSE(queue.PeekMessage(msg, pmRemove));
}

// The window thread waits; the other thread moves the clock once the wait has begun.
void AdvanceOnceWaiting(CVirtualClock& clock, uint32_t ms)
{
    while (clock.GetWaiterCount() == 0)
        std::this_thread::yield();
    clock.Advance(ms);
}

TEST(CWindowTimersTest, TheWaitEndsAtTheNextTimerOrItsTimeoutTwoThreads)
{
    CWindowFixture fixture;
    CWindowQueue& queue = fixture.Queue();
    CVirtualClock& clock = fixture.m_Clock;

    // No timer: the 20 ms bound ends the wait, with nothing to take.
    uint32_t start = clock.GetTickCount();
    std::thread mover([&] { AdvanceOnceWaiting(clock, 20); });
    EXPECT_FALSE(queue.WaitMessage(20));
    mover.join();
    EXPECT_EQ(clock.GetTickCount() - start, 20u);

    // A timer due before the timeout ends it at its due time.
    ASSERT_NE(queue.SetTimer(fixture.m_Window, 9, 12), 0u);
    start = clock.GetTickCount();
    mover = std::thread([&] { AdvanceOnceWaiting(clock, 12); });
    EXPECT_TRUE(queue.WaitMessage(20));
    mover.join();
    TWindowMsg msg;
    ASSERT_TRUE(queue.PeekMessage(msg, pmRemove));
    EXPECT_EQ(msg.m_Message, WM_TIMER);
    EXPECT_EQ(clock.GetTickCount() - start, 12u);
    ASSERT_TRUE(queue.KillTimer(fixture.m_Window, 9));

    // A post from another thread ends a long wait at once, with no time passing.
    start = clock.GetTickCount();
    mover = std::thread([&] {
        while (clock.GetWaiterCount() == 0)
            std::this_thread::yield();
        EXPECT_TRUE(queue.PostMessage(fixture.m_Window, WM_USER + 4, 0, 0));
    });
    EXPECT_TRUE(queue.WaitMessage(60000));
    mover.join();
    EXPECT_EQ(clock.GetTickCount(), start);
    ASSERT_TRUE(queue.PeekMessage(msg, pmRemove));
    EXPECT_EQ(msg.m_Message, WM_USER + 4);
}
}  // namespace
