/*
 * Checks CEvent's reset modes, timeouts, closing and destruction on a virtual clock, so no test
 * depends on real delays. The blocking tests run Wait on a second thread through WaitIn, hold back
 * in WaitUntilBlocked until the clock has registered the timed waiter, and then advance the clock
 * or signal the event. The outcome comes back through the atomics of TWaiterResult and is checked
 * after the join.
 */
#include "platform/threads/CEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
TEST(CEventTest, ImmediateWaitsFollowTheResetMode)
{
    struct TCase
    {
        const char* m_Name;
        bool m_Manual, m_Initial;
        TWaitResult m_First, m_Second;
    };
    // The second wait shows whether the first consumed the event.
    const TCase cases[] = {
        {"manual set stays set", true, true, wrSignalled, wrSignalled},
        {"auto set releases one", false, true, wrSignalled, wrTimeout},
        {"manual unset", true, false, wrTimeout, wrTimeout},
        {"auto unset", false, false, wrTimeout, wrTimeout},
    };
    CVirtualClock clock;
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        CEvent event(test.m_Manual, test.m_Initial, &clock);
        // A timeout of 0 makes the wait a poll, so one thread can run the whole table.
        EXPECT_EQ(event.Wait(0), test.m_First);
        EXPECT_EQ(event.Wait(0), test.m_Second);
        event.Set();
        EXPECT_TRUE(event.IsSet());
        event.Reset();
        EXPECT_EQ(event.Wait(0), wrTimeout);
    }
    EXPECT_EQ(clock.GetTickCount(), 0u);  // nothing waited on real or virtual time
}

struct TWaiterResult
{
    // -1 is no TWaitResult, so it marks a waiter that has not returned yet.
    std::atomic<int> m_Result{-1};
    std::atomic<uint32_t> m_EndedAt{0};
};

// The event, clock and result are captured by reference and must outlive the wait; the timeout is
// copied because the parameter is gone once this returns.
void WaitIn(std::thread& thread, CEvent& event, CVirtualClock& clock, uint32_t timeout, TWaiterResult& out)
{
    thread = std::thread([&event, &clock, timeout, &out] {
        const TWaitResult result = event.Wait(timeout);
        // Stored before the result, so whoever sees a result also sees its end time.
        out.m_EndedAt = clock.GetTickCount();
        out.m_Result = result;
    });
}

// Advancing before the waiter has registered would start its timeout from the later time, and the
// join could then hang.
void WaitUntilBlocked(CVirtualClock& clock, uint32_t waiters)
{
    while (clock.GetWaiterCount() < waiters)
        std::this_thread::yield();
}

TEST(CEventTest, TimedWaitTimesOutOnVirtualTime)
{
    CVirtualClock clock(1000);
    CEvent event(false, false, &clock);
    TWaiterResult waiter;
    std::thread thread;
    WaitIn(thread, event, clock, 100, waiter);
    WaitUntilBlocked(clock, 1);
    // The first step reaches 1099 and must leave the waiter blocked; the second reaches the
    // deadline, 1000 + 100.
    clock.Advance(99);
    clock.Advance(1);
    thread.join();
    EXPECT_EQ(waiter.m_Result, wrTimeout);
    EXPECT_EQ(waiter.m_EndedAt, 1100u);  // not before the deadline
}

TEST(CEventTest, SetReleasesATimedWaiterBeforeItsDeadline)
{
    CVirtualClock clock;
    CEvent event(false, false, &clock);
    TWaiterResult waiter;
    std::thread thread;
    WaitIn(thread, event, clock, 5000, waiter);
    WaitUntilBlocked(clock, 1);
    clock.Advance(10);
    event.Set();
    thread.join();
    EXPECT_EQ(waiter.m_Result, wrSignalled);
    EXPECT_EQ(waiter.m_EndedAt, 10u);
    EXPECT_FALSE(event.IsSet());  // the auto-reset event was consumed
}

// One Set of an auto-reset event releases exactly one of two waiters; the other times out.
TEST(CEventTest, AutoResetReleasesOneWaiterPerSet)
{
    CVirtualClock clock;
    CEvent event(false, false, &clock);
    TWaiterResult first, second;
    std::thread a, b;
    WaitIn(a, event, clock, 1000, first);
    WaitIn(b, event, clock, 1000, second);
    WaitUntilBlocked(clock, 2);
    event.Set();
    // Either thread may win, so any result ends the loop; the clock then moves to the loser's
    // deadline.
    while (first.m_Result == -1 && second.m_Result == -1)
        std::this_thread::yield();
    clock.Advance(1000);
    a.join();
    b.join();
    EXPECT_EQ((first.m_Result == wrSignalled) + (second.m_Result == wrSignalled), 1);
    EXPECT_EQ((first.m_Result == wrTimeout) + (second.m_Result == wrTimeout), 1);
}

TEST(CEventTest, ManualResetReleasesEveryWaiter)
{
    CVirtualClock clock;
    CEvent event(true, false, &clock);
    TWaiterResult first, second;
    std::thread a, b;
    WaitIn(a, event, clock, c_InfiniteWait, first);
    WaitIn(b, event, clock, 1000, second);
    WaitUntilBlocked(clock, 1);  // only the timed waiter registers
    // The untimed waiter may not have entered Wait yet; a manual-reset event stays set, so it is
    // released all the same.
    event.Set();
    a.join();
    b.join();
    EXPECT_EQ(first.m_Result, wrSignalled);
    EXPECT_EQ(second.m_Result, wrSignalled);
    EXPECT_TRUE(event.IsSet());
}

TEST(CEventTest, CloseFailsWaitersNowAndLater)
{
    CVirtualClock clock;
    CEvent event(false, false, &clock);
    TWaiterResult waiter;
    std::thread thread;
    WaitIn(thread, event, clock, 1000, waiter);
    WaitUntilBlocked(clock, 1);
    event.Close();
    thread.join();
    EXPECT_EQ(waiter.m_Result, wrFailed);
    // Wait tests for closing before it looks at the set flag, so a late Set changes nothing.
    event.Set();
    EXPECT_EQ(event.Wait(0), wrFailed);
}

TEST(CEventTest, DestructionWaitsForAWaiterToLeave)
{
    CVirtualClock clock;
    TWaiterResult waiter;
    std::thread thread;
    {
        // The scope ends without a join, so the destructor runs while the thread is still
        // registered as a waiter.
        CEvent event(true, false, &clock);
        WaitIn(thread, event, clock, 1000, waiter);
        WaitUntilBlocked(clock, 1);
    }
    thread.join();
    EXPECT_EQ(waiter.m_Result, wrFailed);
}

TEST(CEventTest, UsesTheProcessClockByDefault)
{
    CVirtualClock clock(50);
    SetPlatformClock(&clock);
    {
        CEvent event(false, false);
        TWaiterResult waiter;
        std::thread thread;
        WaitIn(thread, event, clock, 20, waiter);
        WaitUntilBlocked(clock, 1);
        clock.Advance(20);
        thread.join();
        EXPECT_EQ(waiter.m_Result, wrTimeout);
    }
    // Withdraws the local clock before it goes out of scope.
    SetPlatformClock(nullptr);
}
}  // namespace
