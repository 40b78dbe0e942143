// End to end over TCP: the host in the client role against the scripted server, both as the
// programs a user starts. Element updates applied per second at 1,000 elements x 10,000
// ticks, 10,000 x 1,000 and 100,000 x 100 (each with its peak resident memory), beside the
// frame rate of a bare socket pair measured in the same run (54-byte frames, the size of
// those updates on the wire); and the time and peak resident memory of creating 100,000
// elements. A session's fixed cost (start-up, handshake, shutdown) is taken out by a
// session of the same elements without updates.
// Run by hand: bin/host_session_bench (results on stdout).
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include "bench/wirebus/BareSocketPair.h"
#include "host/tests/HostSessionFixture.h"

namespace
{
constexpr uint32_t c_FirstElement = 0x100001;
constexpr uint32_t c_TicksPerFlowControl = 60;

// The soak's scenario with `elements` elements and `ticks` ticks of one update per element.
std::string Scenario(uint32_t elements, uint32_t ticks)
{
    std::ostringstream s;
    s << "register 1 9 \"Connection Stage\"\nregister 16 4 \"CTickDoneMsg\"\n"
         "register 19 141 variable \"Create Instance\"\nregister 20 29 variable \"Update Instance\"\n"
         "register 30 24 \"CRequestMsg\"\nregister 57 12 \"CFlowControlMsg\"\n"
         "set world 0x1\nset server 0x7000\n"
         "send 19 target=$world source=0 serial=0 body: id $world id $server id 0 id $world id $server id $server "
         "u8 8 u8 0 u32 32 u16 0x01E1 u8 0 u8 0 id 0 u16 0 zeros 8 id 0 i32 0 i32 0 id 0 i32 0x7FFFFFF i32 0 "
         "id 0 id 0\n"
         "send 19 body: id $world id $player id 0 id $world id $player id $player u8 4 u8 0 u32 24 u16 0x01E1 "
         "u8 0 u8 0 id 0 u16 0 u8 0\n"
         "send 1 body: u8 3 u32 0 u32 0\nexpect 1 target=$world u8@0=4 u32@5=0\n"
         "loop 5 c\n  send 1 body: u8 4 u32 0 u32 $c\n  expect 1 target=$world u8@0=4 u32@5=$c+1\nend\n"
         "send 1 body: u8 4 u32 0 u32 5\nexpect 1 target=$world u8@0=5\n"
         "send 1 body: u8 5 u32 0 u32 0\nsend 1 body: u8 6 u32 0 u32 0\nexpect 1 target=$world u8@0=6\n";
    if (elements > 0)
        s << "loop " << elements << " e\n  send 19 body: id $world id $player id 0 id $player id $player id $e+"
          << c_FirstElement << " u8 11 u8 0 u32 24 u16 0x01E1 u8 0 u8 0\nend\n";
    s << "send 30 body: u32 2 u32 0 u32 0 u32 100 zeros 8\n";
    const uint32_t blocks = ticks / c_TicksPerFlowControl;
    const uint32_t rest = ticks % c_TicksPerFlowControl;
    const auto block = [&](uint32_t count) {
        s << "  loop " << count << " k\n    loop " << elements << " e\n      send 20 body: id $e+" << c_FirstElement
          << " u16 $k+1 u8 1 zeros 2\n    end\n    send 16 body: zeros 4\n  end\n";
    };
    if (blocks > 0)
    {
        s << "loop " << blocks << " b\n";
        block(c_TicksPerFlowControl);
        s << "  expect 57 timeout=120000 target=$world u32@0=1\nend\n";
    }
    if (rest > 0 && elements > 0)
    {
        s << "loop 1 b\n";
        block(rest);
        s << "end\n";
    }
    s << "sleep 300\nclose\n";
    return s.str();
}

class ClientSessionBench : public HostSessionFixture
{
protected:
    ClientSessionBench() { m_MaxSeconds = 900; }

    struct TResult
    {
        double m_Seconds = 0;
        long m_PeakKiB = 0;
        TRun m_Run;
    };

    TResult PlayTimed(uint32_t elements, uint32_t ticks)
    {
        const std::string path = (m_Root / ("bench-" + std::to_string(elements) + "-" + std::to_string(ticks) + ".scn")).string();
        std::ofstream(path) << Scenario(elements, ticks);
        TResult result;
        const CNoQuarantine noQuarantine;
        const auto start = std::chrono::steady_clock::now();
        result.m_Run = Play(path, "", [&result](pid_t pid) { result.m_PeakKiB = std::max(result.m_PeakKiB, ResidentKiB(pid)); });
        result.m_Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(result.m_Run.m_ServerExit, 0) << result.m_Run.m_ServerOutput;
        EXPECT_EQ(result.m_Run.m_HostExit, 0) << result.m_Run.m_HostOutput;
        const std::string tree = "elements in the World tree " + std::to_string(elements + 6) + ",";
        EXPECT_NE(result.m_Run.m_HostOutput.find(tree), std::string::npos) << result.m_Run.m_HostOutput;
        return result;
    }

    static double BareRate()
    {
        double best = 0;
        for (int i = 0; i < 3; ++i)
            best = std::max(best, qvbench::BareSocketPairRate(54, 1024));
        return best;
    }
};

TEST_F(ClientSessionBench, UpdatesAppliedPerSecondBesideABareSocketPair)
{
    const double bare = BareRate();
    ASSERT_GT(bare, 0);
    std::printf("bare socket pair, 54-byte frames: %.0f frames/s\n", bare);
    const uint32_t shapes[][2] = {{1000, 10000}, {10000, 1000}, {100000, 100}};
    for (const auto& shape : shapes)
    {
        const TResult base = PlayTimed(shape[0], 0);
        const TResult run = PlayTimed(shape[0], shape[1]);
        const double updates = double(shape[0]) * shape[1];
        EXPECT_NE(run.m_Run.m_HostOutput.find("element updates seen " + std::to_string(uint64_t(updates))),
                  std::string::npos)
            << run.m_Run.m_HostOutput;
        const double seconds = std::max(1e-3, run.m_Seconds - base.m_Seconds);
        std::printf("%u elements x %u ticks: %.2f s (fixed part %.2f s), %.0f updates/s, ratio to the bare pair "
                    "%.3f, peak resident %ld MiB\n",
                    shape[0], shape[1], run.m_Seconds, base.m_Seconds, updates / seconds, updates / seconds / bare,
                    run.m_PeakKiB / 1024);
    }
    std::fflush(stdout);
}

TEST_F(ClientSessionBench, CreatingAHundredThousandElements)
{
    const TResult base = PlayTimed(0, 0);
    const TResult run = PlayTimed(100000, 0);
    std::printf("creating 100000 elements: %.2f s (session %.2f s, fixed part %.2f s), peak resident %ld MiB "
                "(without elements %ld MiB)\n",
                run.m_Seconds - base.m_Seconds, run.m_Seconds, base.m_Seconds, run.m_PeakKiB / 1024,
                base.m_PeakKiB / 1024);
    std::fflush(stdout);
}
}  // namespace
