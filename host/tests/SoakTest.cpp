#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include "host/tests/HostSessionFixture.h"

// The soak: 10,000 ticks with an Update Instance of each of 1,000 elements before every
// tick, through the real TCP transport, while the client's resident memory is watched.
namespace
{
// About half a minute in an optimised build, two under the sanitizers.
class SoakTest : public HostSessionFixture
{
protected:
    SoakTest() { m_MaxSeconds = 600; }
};

// Resident memory may grow by this much from the warm-up to the end: the message pools
// grow in blocks of about 50 KiB when a burst outruns the distributor (the flow-control
// window bounds that), and glibc keeps what it once took. One element record leaked per
// tick would add megabytes; one message per tick shows exactly in "messages held".
// A leak of the 10,000,000 updates would be far larger; on a loaded machine the inbound queue
// holds a few more messages late in the run than early.
constexpr long c_SoakGrowthKiB = 4096;

// The largest sample of [from, to) of the run's samples, given as fractions of the run.
long MaxBetween(const std::vector<long>& samples, double from, double to)
{
    const size_t first = static_cast<size_t>(samples.size() * from);
    const size_t last = std::min(samples.size(), static_cast<size_t>(samples.size() * to));
    long most = 0;
    for (size_t i = first; i < last; ++i)
        most = std::max(most, samples[i]);
    return most;
}
}  // namespace

TEST_F(SoakTest, ThousandElementUpdatesPerTickKeepTheClientsMemoryFlat)
{
    std::vector<long> samples;
    TRun run;
    {
        const CNoQuarantine noQuarantine;
        // Only while the session runs: the shutdown takes memory of its own.
        run = Play("soak.scn", "", [&samples](pid_t pid) {
            if (HasThread(pid, "IncommingMsgProcessorThread"))
                samples.push_back(ResidentKiB(pid));
        });
    }
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    EXPECT_NE(run.m_HostOutput.find("stages reached 6 (client player 6), ticks run 10000, timer running"),
              std::string::npos);
    // Every update changed its element, and the host saw each change at the end of its tick.
    // Once the session ends the received messages are given back (a few may still be on
    // their way), and only the World tree holds element chunks.
    EXPECT_NE(run.m_HostOutput.find("elements in the World tree 1005, element updates seen 10000000, messages held "),
              std::string::npos);
    const size_t held = run.m_HostOutput.find("messages held ");
    const size_t chunks = run.m_HostOutput.find("element chunks in use ");
    ASSERT_NE(held, std::string::npos);
    ASSERT_NE(chunks, std::string::npos);
    EXPECT_LT(std::strtoul(run.m_HostOutput.c_str() + held + 14, nullptr, 10), 1000u);
    // Every update, tick and creation the server sent is counted once.
    const size_t in = run.m_HostOutput.find("messages in ");
    ASSERT_NE(in, std::string::npos);
    EXPECT_GE(std::strtoull(run.m_HostOutput.c_str() + in + 12, nullptr, 10), 10011002u);
    EXPECT_LT(std::strtoul(run.m_HostOutput.c_str() + chunks + 22, nullptr, 10), 1100u);
    EXPECT_EQ(Count(run.m_Log, "Recoverable error."), 0u);
    EXPECT_EQ(Count(run.m_Record, "id=57 "), 166u);

    while (!samples.empty() && samples.back() == 0)
        samples.pop_back();
    ASSERT_GE(samples.size(), 20u);
    // After the warm-up (the first fifth: elements built, queues and pools near their
    // size) the last fifth may hold little more than the second.
    const long early = MaxBetween(samples, 0.2, 0.4);
    const long late = MaxBetween(samples, 0.8, 1.0);
    EXPECT_LE(late, early + c_SoakGrowthKiB) << "KiB early " << early << ", late " << late;
}
