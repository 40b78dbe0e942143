/*
 * Checks CThread's name, exit code, affinity and restart rules by looking from inside the started
 * body. The bodies write to plain captured variables, which the tests read only after Join has
 * ordered those writes before the reads.
 */
#include "platform/threads/CThread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

namespace
{
// Returns 0 on failure, which matches no row of the affinity table since each expected mask has a
// bit set.
uint64_t CurrentAffinity()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (pthread_getaffinity_np(pthread_self(), sizeof(set), &set) != 0)
        return 0;
    uint64_t mask = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (CPU_ISSET(cpu, &set))
            mask |= uint64_t(1) << cpu;
    return mask;
}

uint64_t LowestBit(uint64_t mask)
{
    // Adding 1 to the complement gives the two's complement negative, which shares only the lowest
    // set bit: 0b1100 gives 0b0100.
    return mask & (~mask + 1);
}

TEST(CThreadTest, CarriesItsNameAndReturnsItsExitCode)
{
    CThread thread("DistributorWorkerThread");
    std::string seenName, systemName;
    ASSERT_TRUE(thread.Start([&] {
        seenName = CThread::GetCurrentName();
        char buffer[32] = {};
        // glibc needs room for 16 bytes here and fails with a smaller buffer.
        pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
        systemName = buffer;
        return 42u;
    }));
    EXPECT_EQ(thread.Join(), 42u);
    EXPECT_EQ(thread.Join(), 42u);  // a second join is harmless
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(seenName, "DistributorWorkerThread");
    // The first 15 of the name's 23 characters.
    EXPECT_EQ(systemName, "DistributorWork");
    EXPECT_EQ(CThread::GetCurrentName(), "");
    // A thread never started joins with exit code 0.
    EXPECT_FALSE(CThread("Never").Join());
}

// The mask is cut to the online processors; a mask that leaves none is reported and the
// thread runs anyway on what it had.
TEST(CThreadTest, AffinityIsIntersectedWithOnlineProcessors)
{
    const uint64_t online = CThread::GetOnlineProcessorMask();
    ASSERT_NE(online, 0u);
    struct TCase
    {
        const char* m_Name;
        uint64_t m_Mask;
        bool m_Error;
        uint64_t m_Expected;
        bool m_NeedsOffline = false;
    };
    const uint64_t offline = ~online;
    const TCase cases[] = {
        {"default runs everywhere", ~uint64_t(0), false, online},
        {"one processor", LowestBit(online), false, LowestBit(online)},
        {"offline bits are dropped", LowestBit(online) | offline, false, LowestBit(online), true},
        {"empty mask", 0, true, online},
        {"only offline processors", offline, true, online, true},
    };
    for (const TCase& test : cases)
    {
        if (test.m_NeedsOffline && offline == 0)
            continue;  // every one of 64 processors is online
        SCOPED_TRACE(test.m_Name);
        CThread thread("Affinity");
        uint64_t seen = 0;
        ASSERT_TRUE(thread.Start(
            [&] {
                seen = CurrentAffinity();
                return 0u;
            },
            test.m_Mask));
        thread.Join();
        EXPECT_EQ(thread.HadAffinityError(), test.m_Error);
        EXPECT_EQ(seen, test.m_Expected);
    }
}

TEST(CThreadTest, KnowsItsOwnThreadAndRefusesASecondStart)
{
    CThread thread("Self");
    bool inside = false;
    ASSERT_TRUE(thread.Start([&] {
        // Start opens its gate only after m_Thread has been assigned, so the body compares against
        // the finished handle.
        inside = thread.IsCurrentThread();
        return 7u;
    }));
    EXPECT_FALSE(thread.IsCurrentThread());
    // The refusal comes before any state is reset, so the first body's exit code 7 survives.
    EXPECT_FALSE(thread.Start([] { return 0u; }));
    EXPECT_EQ(thread.Join(), 7u);
    EXPECT_TRUE(inside);
    ASSERT_TRUE(thread.Start([] { return 8u; }));  // a joined thread may start again
    EXPECT_EQ(thread.Join(), 8u);
}
}  // namespace
