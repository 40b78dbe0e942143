/*
 * Exercises the tick arithmetic, both clocks and the replaceable process clock. Virtual time moves
 * only through Sleep and Advance, so those results are exact; the blocking wait needs a second
 * thread that waits while the test moves time. The system clock gets one short real wait.
 */
#include "platform/clock/CClock.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST(CClockTest, TickComparisonSurvivesTheWrap)
{
    struct TCase
    {
        uint32_t m_A, m_B;
        bool m_Before;
        uint32_t m_Elapsed;
    };
    // The sign of the 32-bit difference decides: 0xFFFFFFF0 - 0x10 is 0xFFFFFFE0, negative, so the
    // tick before the wrap counts as earlier.
    const TCase cases[] = {
        {10, 20, true, 10},
        {20, 10, false, 0xFFFFFFF6u},
        {0xFFFFFFF0u, 0x10, true, 0x20},  // across the wrap
        {0x10, 0xFFFFFFF0u, false, 0xFFFFFFE0u},
        {5, 5, false, 0},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.m_A << " vs " << test.m_B);
        EXPECT_EQ(TickIsBefore(test.m_A, test.m_B), test.m_Before);
        EXPECT_EQ(TickElapsed(test.m_A, test.m_B), test.m_Elapsed);
    }
}

TEST(CClockTest, VirtualSleepAdvancesAndCounts)
{
    CVirtualClock clock(0xFFFFFFF0u);
    // The wrap is 16 ms away, so 0x20 lands on 0x10 and the next 5 on 0x15.
    clock.Sleep(0x20);
    clock.Sleep(5);
    EXPECT_EQ(clock.GetTickCount(), 0x15u);
    EXPECT_EQ(clock.GetSleptTotal(), 0x25u);
    EXPECT_EQ(clock.GetSleepCount(), 2u);
    clock.Advance(10);
    EXPECT_EQ(clock.GetTickCount(), 0x1Fu);
    EXPECT_EQ(clock.GetSleptTotal(), 0x25u);  // advancing is not sleeping
}

TEST(CClockTest, ProcessClockCanBeReplacedAndRestored)
{
    CVirtualClock clock(1234);
    SetPlatformClock(&clock);
    EXPECT_EQ(PlatformGetTickCount(), 1234u);
    PlatformSleep(100);
    EXPECT_EQ(PlatformGetTickCount(), 1334u);
    // The installed pointer is not owned, so it must be cleared before the local clock is
    // destroyed.
    SetPlatformClock(nullptr);
    EXPECT_NE(&GetPlatformClock(), static_cast<CClock*>(&clock));
}

// A timed wait on the virtual clock ends only when another thread advances the clock
// to its deadline, and reports whether the condition held.
TEST(CClockTest, VirtualWaitEndsAtTheDeadline)
{
    CVirtualClock clock(0xFFFFFF00u);  // the deadline lies past the wrap
    std::mutex mutex;
    std::condition_variable cv;
    bool result = true;
    uint32_t endedAt = 0;
    std::thread waiter([&] {
        std::unique_lock lock(mutex);
        result = clock.WaitFor(lock, cv, 0x200, [] { return false; });
        endedAt = clock.GetTickCount();
    });
    // Without this loop Advance could run before the waiter computes its deadline; the deadline
    // would then lie beyond the time reached and join would hang.
    while (clock.GetWaiterCount() == 0)
        std::this_thread::yield();
    // One millisecond short: a waiter woken here finds the deadline not reached and waits on.
    clock.Advance(0x1FF);
    clock.Advance(1);
    waiter.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(endedAt, 0x100u);
    EXPECT_EQ(clock.GetWaiterCount(), 0u);

    std::unique_lock lock(mutex);
    // Neither call may block, as no other thread is left to advance the clock.
    EXPECT_FALSE(clock.WaitFor(lock, cv, 0, [] { return false; }));
    EXPECT_TRUE(clock.WaitFor(lock, cv, 50, [] { return true; }));
}

TEST(CClockTest, SystemClockWaitsBriefly)
{
    CSystemClock clock;
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    const uint32_t start = clock.GetTickCount();
    EXPECT_FALSE(clock.WaitFor(lock, cv, 5, [] { return false; }));
    // Just a lower bound, since the system may wake the thread late.
    EXPECT_GE(TickElapsed(start, clock.GetTickCount()), 4u);
}
}  // namespace
