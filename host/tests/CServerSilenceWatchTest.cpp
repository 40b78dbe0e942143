#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "host/CServerSilenceWatch.h"
#include "platform/clock/CClock.h"
#include "platform/files/Profile.h"

namespace
{
using TVerdict = CServerSilenceWatch::TVerdict;

// Polls the watch every 20 ms of virtual time for `ms`, collecting the verdicts that say
// something, with the waited seconds.
struct TSaid
{
    TVerdict m_Verdict;
    uint32_t m_Seconds;
    bool m_ForTicks;
};

std::vector<TSaid> PollFor(CServerSilenceWatch& watch, CVirtualClock& clock, uint32_t ms, uint64_t messages,
                           uint32_t tick, bool playing)
{
    std::vector<TSaid> said;
    for (uint32_t at = 0; at < ms; at += 20)
    {
        clock.Advance(20);
        const TVerdict verdict = watch.Check(clock.GetTickCount(), messages, tick, playing);
        if (verdict != CServerSilenceWatch::svQuiet)
            said.push_back({verdict, watch.GetWaitedMs() / 1000, watch.IsWaitingForTicks()});
        if (verdict == CServerSilenceWatch::svSilent)
            break;
    }
    return said;
}
}  // namespace

TEST(CServerSilenceWatchTest, HandshakeReportsEveryTenSecondsAndGivesUpAtItsTimeout)
{
    // Near the wrap of the millisecond counter, which the session crosses.
    CVirtualClock clock(0xFFFF0000u);
    CServerSilenceWatch watch(TSilenceSettings{}, clock.GetTickCount());
    const std::vector<TSaid> said = PollFor(watch, clock, 70000, 0, 0, false);
    ASSERT_EQ(said.size(), 6u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(said[i].m_Verdict, CServerSilenceWatch::svWaiting);
        EXPECT_EQ(said[i].m_Seconds, 10u * (i + 1));
        EXPECT_FALSE(said[i].m_ForTicks);
    }
    EXPECT_EQ(said[5].m_Verdict, CServerSilenceWatch::svSilent);
    EXPECT_EQ(said[5].m_Seconds, 60u);
}

TEST(CServerSilenceWatchTest, AMessageRestartsTheHandshakeWait)
{
    CVirtualClock clock;
    CServerSilenceWatch watch(TSilenceSettings{}, clock.GetTickCount());
    EXPECT_EQ(PollFor(watch, clock, 55000, 0, 0, false).size(), 5u);
    // One message, seen at the first poll after 55 s: the next report comes 10 s after it,
    // the timeout 60 s after it.
    const std::vector<TSaid> said = PollFor(watch, clock, 70000, 1, 0, false);
    ASSERT_EQ(said.size(), 6u);
    EXPECT_EQ(said[0].m_Seconds, 10u);
    EXPECT_EQ(said[5].m_Verdict, CServerSilenceWatch::svSilent);
    EXPECT_EQ(clock.GetTickCount(), 55020u + 60000u);
}

TEST(CServerSilenceWatchTest, PlayingReportsMissingTicksAndGivesUpAfterTheServerSilence)
{
    CVirtualClock clock;
    CServerSilenceWatch watch(TSilenceSettings{}, clock.GetTickCount());
    // Ticks every 100 ms for 30 s: nothing to say.
    for (uint32_t tick = 1; tick <= 300; ++tick)
        EXPECT_TRUE(PollFor(watch, clock, 100, tick, tick, true).empty());
    // Messages keep coming without ticks: reports about ticks, no end.
    uint64_t messages = 300;
    std::vector<TSaid> said;
    for (int i = 0; i < 250; ++i)
        for (const TSaid& s : PollFor(watch, clock, 1000, ++messages, 300, true))
            said.push_back(s);
    ASSERT_EQ(said.size(), 25u);
    for (const TSaid& s : said)
    {
        EXPECT_EQ(s.m_Verdict, CServerSilenceWatch::svWaiting);
        EXPECT_TRUE(s.m_ForTicks);
    }
    EXPECT_EQ(said.back().m_Seconds, 250u);
    // Then nothing at all: the end comes 120 s after the last message.
    // The last message was seen at the first poll of the last second.
    const uint32_t lastMessage = clock.GetTickCount() - 1000 + 20;
    said = PollFor(watch, clock, 200000, messages, 300, true);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back().m_Verdict, CServerSilenceWatch::svSilent);
    EXPECT_EQ(clock.GetTickCount() - lastMessage, 120000u);
}

TEST(CServerSilenceWatchTest, SettingsComeFromTheConnectionFile)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qv-silence-Connection.ini";
    struct TCase
    {
        const char* m_Text;
        uint32_t m_HandshakeMs;
        uint32_t m_SilenceMs;
    };
    const TCase cases[] = {
        {"[connection]\nServerAddr=127.0.0.1\n", 60000, 120000},
        {"[Connection]\nHandshakeTimeoutSec=3\nServerSilenceSec=7\n", 3000, 7000},
        {"[connection]\nHandshakeTimeoutSec=0\nServerSilenceSec=-5\n", 60000, 120000},
        {"[connection]\nHandshakeTimeoutSec=99999999\n", 60000, 120000},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Text);
        std::ofstream(file, std::ios::trunc) << c.m_Text;
        FlushPrivateProfileCache();
        const TSilenceSettings settings = TSilenceSettings::Read(file.c_str());
        EXPECT_EQ(settings.m_HandshakeTimeoutMs, c.m_HandshakeMs);
        EXPECT_EQ(settings.m_ServerSilenceMs, c.m_SilenceMs);
    }
    std::filesystem::remove(file);
    FlushPrivateProfileCache();
    EXPECT_EQ(TSilenceSettings::Read(file.c_str()).m_HandshakeTimeoutMs, 60000u);
}
