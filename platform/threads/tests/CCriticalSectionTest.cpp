#include "platform/threads/CCriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/threads/Interlocked.h"

namespace
{
TEST(CCriticalSectionTest, ReentersAndKnowsItsOwner)
{
    CCriticalSection section;
    EXPECT_FALSE(section.IsLocked());
    section.Enter();
    ASSERT_TRUE(section.TryEnter());
    section.Enter();
    EXPECT_EQ(section.GetRecursionCount(), 3u);
    EXPECT_TRUE(section.IsLockedByThisThread());

    bool otherOwns = true, otherSeesLocked = false, otherGotIt = true;
    uint32_t otherCount = 99;
    std::thread other([&] {
        otherOwns = section.IsLockedByThisThread();
        otherSeesLocked = section.IsLocked();
        otherGotIt = section.TryEnter();
        otherCount = section.GetRecursionCount();
    });
    other.join();
    EXPECT_FALSE(otherOwns);
    EXPECT_TRUE(otherSeesLocked);
    EXPECT_FALSE(otherGotIt);
    EXPECT_EQ(otherCount, 0u);

    section.Leave();
    section.Leave();
    EXPECT_TRUE(section.IsLockedByThisThread());
    section.Leave();
    EXPECT_FALSE(section.IsLocked());
    section.Leave();  // refused: not held
    EXPECT_FALSE(section.IsLocked());
}

TEST(CCriticalSectionTest, DestroyedByTheHoldingThread)
{
    auto* section = new CCriticalSection;
    section->Enter();
    section->Enter();
    delete section;  // must leave the mutex unlocked, not abort
    SUCCEED();
}

TEST(CCriticalSectionTest, ExcludesOtherThreads)
{
    CCriticalSection section;
    int64_t counter = 0;  // guarded by section
    std::atomic<int32_t> entries{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
            {
                CCriticalSectionLock outer(section);
                CCriticalSectionLock inner(section);
                ++counter;
                InterlockedIncrement(entries);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 8000);
    EXPECT_EQ(entries.load(), 8000);
}

// A waiter that ran out of spins sleeps in the kernel: the holder's Leave must wake it, and
// what the holder wrote must be visible to it.
TEST(CCriticalSectionTest, WakesAWaiterThatWentToSleepTwoThreads)
{
    CCriticalSection section;
    int32_t guarded = 0;  // guarded by section
    std::atomic<bool> waiting{false};
    int32_t seen = -1;
    section.Enter();
    std::thread waiter([&] {
        waiting.store(true);
        CCriticalSectionLock lock(section);
        seen = guarded;
    });
    while (!waiting.load())
        std::this_thread::yield();
    // Long enough for the waiter to pass its spins and sleep.
    for (int i = 0; i < 20000; ++i)
        std::this_thread::yield();
    guarded = 42;
    section.Leave();
    waiter.join();
    EXPECT_EQ(seen, 42);
    EXPECT_FALSE(section.IsLocked());
}

// Many threads fighting over one lock with holds long enough to sleep: no entry is lost, no
// thread is left asleep (a lost wake hangs here), and nested holds release only at the end.
TEST(CCriticalSectionTest, EightThreadsContendingNeverLoseAWakeTwoThreads)
{
    CCriticalSection section;
    int64_t counter = 0;  // guarded by section
    bool inside = false;  // guarded by section
    std::atomic<int32_t> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i)
            {
                CCriticalSectionLock outer(section);
                if (inside)
                    ++overlaps;
                inside = true;
                {
                    CCriticalSectionLock inner(section);
                    ++counter;
                    if ((i + t) % 97 == 0)
                        std::this_thread::yield();
                }
                EXPECT_TRUE(section.IsLockedByThisThread());
                inside = false;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 8 * 3000);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_FALSE(section.IsLocked());
}

TEST(CCriticalSectionTest, InterlockedReturnsWhatWindowsReturns)
{
    std::atomic<int32_t> value{5};
    EXPECT_EQ(InterlockedIncrement(value), 6);
    EXPECT_EQ(InterlockedDecrement(value), 5);
    EXPECT_EQ(InterlockedExchange(value, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(value, 3), 9);
    EXPECT_EQ(InterlockedCompareExchange(value, 1, 7), 12);  // no match: unchanged
    EXPECT_EQ(value.load(), 12);
    EXPECT_EQ(InterlockedCompareExchange(value, 1, 12), 12);
    EXPECT_EQ(value.load(), 1);
}
}  // namespace
