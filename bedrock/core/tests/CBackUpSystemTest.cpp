/*
 * Tests the back-up system through the files it leaves on disk. A test registers subsystems whose
 * callbacks are lambdas, drives BackupStep or CacheStep by hand, and then reads the numbered set
 * files to check mark, state, timestamp and data; restore tests go the other way and write the set
 * files first. Timed subsystems are dumped by a thread, so those tests wait until no back-up is in
 * progress before they look at the disk. A second fixture builds the engine globals and checks
 * which subsystems a role registers and what a known player sets off.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "bedrock/core/CBackUpSystem.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/core/tests/TEngineDataFixture.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "bedrock/timer/CLowLevelTimer.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/clock/CClock.h"
#include "wirebus/CMsg.h"

namespace
{
namespace fs = std::filesystem;

constexpr TUniqueID c_Player{0x6000, 0};

// One set file as found on disk. A missing file leaves all defaults, and its state 0 looks like
// that of a complete set, so m_Exists or the data must be checked as well.
struct TSetFile
{
    bool m_Exists = false;
    uint32_t m_Mark = 0;
    // 0 for a set that may be read back, 1 for one still being written.
    uint32_t m_State = 0;
    int32_t m_Timestamp = 0;
    std::vector<uint8_t> m_Data;  // from byte 12
};

// The 12 header bytes in file order: mark at 0, state at 4, timestamp at 8. Tests shorten the
// result to imitate a header cut off on disk.
std::vector<uint8_t> Header(uint32_t mark, uint32_t state, int32_t timestamp)
{
    std::vector<uint8_t> bytes(12);
    CByteWriter writer(bytes.data(), bytes.size());
    EXPECT_TRUE(writer.WriteU32(mark) && writer.WriteU32(state) && writer.WriteI32(timestamp));
    return bytes;
}

// A back-up system over a throw-away data folder, a virtual clock and a timer that never
// runs: the tests call the steps themselves.
class CBackUpSystemTest : public TEngineDataFixture
{
protected:
    void TearDown() override
    {
        // The system is destroyed before the base teardown, so it does not outlive what the base
        // fixture provides.
        m_System.reset();
        TEngineDataFixture::TearDown();
    }

    // Builds the new system before the assignment destroys the old one, and references from an
    // earlier call dangle afterwards. A test that needs the old system gone first, as for a
    // restart, resets m_System itself.
    CBackUpSystem& Make(uint32_t backups, uint32_t caches, uint32_t sets = 4)
    {
        TBackupSettings settings;
        settings.m_NumberOfSets = sets;
        settings.m_MaxBackedupSubSysCount = backups;
        settings.m_MaxCacheSubSysCount = caches;
        m_System = std::make_unique<CBackUpSystem>(&m_Timer, settings, &m_Clock);
        return *m_System;
    }

    // Mirrors the naming of the set files: a global set 1 of "Squares" is
    // DataFiles/Global/Squares_1_0.dat, while a per-user set lies directly in DataFiles with the
    // player's id in hexadecimal at the end.
    fs::path SetPath(const std::string& name, uint32_t set, bool perUser) const
    {
        const uint64_t id = perUser ? m_System->GetPlayerID().Get64() : 0;
        return m_Root / "DataFiles" / (perUser ? "" : "Global") /
               (name + "_" + std::to_string(set) + "_" + StrPrintf("%I64X", id) + ".dat");
    }

    TSetFile ReadSet(const std::string& name, uint32_t set, bool perUser = true) const
    {
        TSetFile file;
        std::ifstream in(SetPath(name, set, perUser), std::ios::binary);
        if (!in)
            return file;
        file.m_Exists = true;
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CByteReader reader(bytes.data(), bytes.size());
        // A file with fewer than 12 bytes fails the test here. The minimum in the next statement
        // only keeps the iterator inside the buffer in that case.
        EXPECT_TRUE(reader.ReadU32(file.m_Mark) && reader.ReadU32(file.m_State) && reader.ReadI32(file.m_Timestamp));
        file.m_Data.assign(bytes.begin() + std::min<size_t>(12, bytes.size()), bytes.end());
        return file;
    }

    // Takes the header as raw bytes so that foreign, unfinished or shortened ones can be planted.
    // The folder is created because no system may have written there yet. The stream closes on
    // return, so the bytes are in the file before the system looks.
    void WriteSet(const std::string& name, uint32_t set, bool perUser, const std::vector<uint8_t>& header,
                  const std::vector<uint8_t>& data = {})
    {
        const fs::path path = SetPath(name, set, perUser);
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }

    // Reads on from where the system left the file when it called Read, so the result is the data
    // without the header.
    static std::vector<uint8_t> ReadRest(TBackupSubSystem& record)
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(record.File.ReadToEnd(bytes));
        return bytes;
    }

    CVirtualClock m_Clock;
    // The clock is declared before the timer that points to it, and both before the system, so
    // that destruction runs in the opposite order.
    CLowLevelTimer m_Timer{&m_Clock};
    std::unique_ptr<CBackUpSystem> m_System;
};
}  // namespace

// A second request must change nothing, whether the first is still waiting or already being
// carried out.
TEST_F(CBackUpSystemTest, RequestBackupIsRefusedWhileRequestedOrInProgress)
{
    CBackUpSystem& system = Make(1, 1);
    bool refusedInProgress = false;
    uint32_t stepsSeen = 0;
    // This Dump runs inside BackupStep, which makes it the place to probe a request during a
    // back-up in progress.
    ASSERT_TRUE(system.RegisterImmediate(7, 0, "State", nullptr, [&](TBackupSubSystem&, bool&, uint32_t&) {
        refusedInProgress = !system.RequestBackup(500);
        stepsSeen = system.GetDumpSteps();
        return true;
    }));
    system.StartDumpThread();
    EXPECT_FALSE(system.HasDumpThread());  // no timed subsystem

    // The steps are a tenth of the period with the fraction dropped: 25 gives 2, 5 gives 0 and
    // 1000 gives 100.
    const struct
    {
        uint32_t m_Period;
        uint32_t m_Steps;
    } cases[] = {{25, 2}, {5, 0}, {0, 0}, {1000, 100}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Period);
        ASSERT_TRUE(system.RequestBackup(c.m_Period));
        EXPECT_EQ(system.GetDumpSteps(), c.m_Steps);
        EXPECT_FALSE(system.RequestBackup(70));
        EXPECT_EQ(system.GetDumpSteps(), c.m_Steps);
        system.BackupStep();
        EXPECT_TRUE(refusedInProgress);
        EXPECT_EQ(stepsSeen, c.m_Steps);
        // With only an immediate subsystem the back-up is finished when BackupStep returns; no
        // thread has to close it.
        EXPECT_FALSE(system.IsBackupInProgress());
        EXPECT_FALSE(system.IsBackupRequested());
    }
}

TEST_F(CBackUpSystemTest, SlicesAreAQuotientRoundedUpButAtLeast4096)
{
    // 10000 bytes in 3 steps would be 3334 each, raised to 4096, which leaves 1808 for the last.
    // 100000 in 3 is 33334 after rounding up, with 33332 left. 5000 in 2 would be 2500, raised to
    // 4096. Zero steps means the whole buffer at once.
    const struct
    {
        uint32_t m_Data;
        uint32_t m_Steps;
        std::vector<uint32_t> m_Slices;
    } cases[] = {
        {10000, 3, {4096, 4096, 1808}},
        {100000, 3, {33334, 33334, 33332}},
        {100000, 0, {100000}},
        {5000, 2, {4096, 904}},
        {0, 2, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_Data) + "/" + std::to_string(c.m_Steps));
        const uint32_t slice = CBackUpSystem::GetSliceSize(c.m_Data, c.m_Steps);
        std::vector<uint32_t> slices;
        // The number of passes is limited as well, so a slice size that is too small leaves data
        // over and fails the comparison.
        for (uint32_t done = 0, pass = 0; done < c.m_Data && pass < std::max(c.m_Steps, 1u); ++pass)
        {
            slices.push_back(std::min(slice, c.m_Data - done));
            done += slices.back();
        }
        EXPECT_EQ(slices, c.m_Slices);
    }
}

// Follows one timed and one immediate subsystem through a complete back-up, then builds a second
// system on the same files to restore them.
TEST_F(CBackUpSystemTest, DumpThreadWritesTheTimedBufferInPassesAndClosesTheSet)
{
    CBackUpSystem& system = Make(2, 1);
    constexpr uint32_t c_ChunkSize = 1000;
    uint32_t chunks = 100;
    std::vector<uint8_t> restored;
    // Registered with room for 10 chunks while the count callback reports 100, so the buffer has
    // to grow before Dump fills 100000 bytes of it.
    ASSERT_TRUE(system.RegisterTimed(
        1, 0, "History", c_ChunkSize, 10,
        [&](TBackupSubSystem& record) {
            // Data starts behind the 12 header bytes in the buffer. The pattern repeats every 256
            // bytes, so a slice written at an offset wrong by anything but a multiple of 256 shows
            // up.
            for (uint32_t i = 0; i < chunks * c_ChunkSize; ++i)
                record.Buffer[12 + i] = static_cast<uint8_t>(i * 7);
            return chunks;
        },
        [&](TBackupSubSystem& record) {
            restored = ReadRest(record);
            return true;
        },
        [&] { return chunks; }));
    // An immediate subsystem writes straight to its file and reports its record count through
    // `count`, without a buffer.
    ASSERT_TRUE(system.RegisterImmediate(0, 1, "State", nullptr, [](TBackupSubSystem& record, bool&, uint32_t& count) {
        count = 1;
        const uint8_t bytes[3] = {1, 2, 3};
        return record.File.Write(bytes, sizeof(bytes));
    }));
    system.SetPlayer(c_Player);
    int32_t tick = 0;
    EXPECT_FALSE(system.Restore(&tick));  // nothing on disk: fresh sets 0
    system.StartDumpThread();
    ASSERT_TRUE(system.HasDumpThread());

    // Tick 321 must turn up as the timestamp of both files. The period 7 is what the thread sleeps
    // after each pass; a request of 30 gives 3 passes, hence 21 below.
    m_Timer.SetCurrentTimeTick(321);
    m_Timer.SetTickPeriod(7);
    ASSERT_TRUE(system.RequestBackup(30));
    const uint32_t sleptBefore = m_Clock.GetSleptTotal();
    system.BackupStep();
    // BackupStep leaves the timed part to the thread. Reading the files earlier would race with
    // its writes.
    while (system.IsBackupInProgress())
        std::this_thread::yield();
    // Three passes, each followed by the tick period; the buffer grew to 100 chunks.
    EXPECT_EQ(m_Clock.GetSleptTotal() - sleptBefore, 21u);
    EXPECT_EQ(system.GetBackupSubSys(0).BufMaxChunkCount, 100u);
    EXPECT_EQ(system.GetLastCompleteTimestamp(), 321);

    // The finished set is found as set 1, because completing set 0 moves it up and opens a new set
    // 0.
    const TSetFile history = ReadSet("History", 1);
    ASSERT_TRUE(history.m_Exists);
    EXPECT_EQ(history.m_Mark, CBackUpSystem::c_FormatMark);
    EXPECT_EQ(history.m_State, 0u);
    EXPECT_EQ(history.m_Timestamp, 321);
    ASSERT_EQ(history.m_Data.size(), 100000u);
    bool same = true;
    for (uint32_t i = 0; i < history.m_Data.size(); ++i)
        same = same && history.m_Data[i] == static_cast<uint8_t>(i * 7);
    EXPECT_TRUE(same);
    const TSetFile state = ReadSet("State", 1);
    EXPECT_EQ(state.m_State, 0u);
    EXPECT_EQ(state.m_Timestamp, 321);
    EXPECT_EQ(state.m_Data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(ReadSet("History", 0).m_State, 1u);  // the next set is open

    // A restarted client finds the set and restores its tick.
    m_System.reset();
    CBackUpSystem& again = Make(2, 1);
    // Dump and count are null: a subsystem needs only Read to be restored.
    ASSERT_TRUE(again.RegisterTimed(
        1, 0, "History", c_ChunkSize, 10, nullptr,
        [&](TBackupSubSystem& record) {
            restored = ReadRest(record);
            return true;
        },
        nullptr));
    ASSERT_TRUE(again.RegisterImmediate(
        0, 1, "State", [](TBackupSubSystem&) { return true; }, nullptr));
    again.SetPlayer(c_Player);
    tick = 0;
    EXPECT_TRUE(again.Restore(&tick));
    EXPECT_EQ(tick, 321);
    // Restore sets both the current tick and the start tick of the timer, not just the caller's
    // variable.
    EXPECT_EQ(m_Timer.GetCurrentTimeTick(), 321u);
    EXPECT_EQ(m_Timer.GetStartTick(), 321u);
    EXPECT_EQ(restored.size(), 100000u);
}

// After one failed write the thread stays alive and ends each back-up, but writes no further data,
// so no later set may pass for complete.
TEST_F(CBackUpSystemTest, FailedDumpWriteAbandonsTheBackupForTheThreadsLife)
{
    CBackUpSystem& system = Make(1, 1);
    // The Dump only reports 100 chunks; the bytes do not matter, only that 100000 of them exceed
    // the file limit set below.
    ASSERT_TRUE(system.RegisterTimed(
        1, 0, "Big", 1000, 100, [](TBackupSubSystem&) { return 100u; }, nullptr, nullptr));
    system.SetPlayer(c_Player);
    int32_t tick = 0;
    EXPECT_FALSE(system.Restore(&tick));
    system.StartDumpThread();
    auto backup = [&](uint32_t period) {
        ASSERT_TRUE(system.RequestBackup(period));
        system.BackupStep();
        while (system.IsBackupInProgress())
            std::this_thread::yield();
    };
    // Files may not grow beyond 20000 bytes: the second slice cannot be written.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error the system can handle.
    auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 20000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    backup(30);
    // Limit and signal handler belong to the whole process, so they go back before anything else
    // writes a file.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, oldHandler);

    // The failed set is closed but keeps state 1 and is not moved to set 1, so a restore would
    // pass it over.
    EXPECT_FALSE(system.GetBackupSubSys(0).File.IsOpen());
    EXPECT_EQ(system.GetLastCompleteTimestamp(), -1);
    EXPECT_EQ(ReadSet("Big", 0).m_State, 1u);
    EXPECT_FALSE(ReadSet("Big", 1).m_Exists);
    // The next back-up gets a fresh set 0 but the thread dumps nothing any more.
    m_Timer.SetCurrentTimeTick(77);
    // The request is still accepted and set 0 gets a new header with tick 77. The wait in the
    // helper ends too, so the thread still finishes the back-up without writing.
    backup(0);
    EXPECT_TRUE(system.GetBackupSubSys(0).File.IsOpen());
    EXPECT_EQ(system.GetLastCompleteTimestamp(), -1);
    EXPECT_EQ(ReadSet("Big", 0).m_Timestamp, 77);
    EXPECT_TRUE(ReadSet("Big", 0).m_Data.empty());
    EXPECT_FALSE(ReadSet("Big", 1).m_Exists);
}

TEST_F(CBackUpSystemTest, BackupNowWaitsForTheDumpThread)
{
    CBackUpSystem& system = Make(1, 1);
    ASSERT_TRUE(system.RegisterTimed(
        1, 0, "Timed", 16, 4,
        [](TBackupSubSystem& record) {
            record.Buffer[12] = 0x5A;
            return 4u;
        },
        nullptr, nullptr));
    system.StartDumpThread();
    // No set open yet: nothing happens.
    system.BackupNow(false);
    EXPECT_FALSE(system.IsBackupRequested());
    EXPECT_EQ(system.GetLastCompleteTimestamp(), -1);

    m_Timer.SetCurrentTimeTick(40);
    // With true the back-up is made although no set was open before. No waiting loop follows, so
    // the checks below hold only if the call returns after the thread has closed the set.
    system.BackupNow(true);
    EXPECT_FALSE(system.IsBackupInProgress());
    EXPECT_EQ(system.GetLastCompleteTimestamp(), 40);
    const TSetFile set = ReadSet("Timed", 1);
    EXPECT_EQ(set.m_State, 0u);
    // 4 chunks of 16 bytes.
    ASSERT_EQ(set.m_Data.size(), 64u);
    EXPECT_EQ(set.m_Data[0], 0x5A);
}

// The Dump leaves `complete` false throughout, so set 0 keeps growing and is not moved on.
TEST_F(CBackUpSystemTest, CacheThatNeverCompletesKeepsOneGrowingValidSet)
{
    CBackUpSystem& system = Make(0, 1);
    uint32_t records = 0;
    ASSERT_TRUE(system.RegisterCache(
        1, "Squares", 4, 8, nullptr,
        [&](TBackupSubSystem& record, bool& complete, uint32_t& count) {
            // The flag arrives as false on every call; a Dump touches it only when its pass is
            // finished.
            EXPECT_FALSE(complete);
            for (uint32_t i = 0; i < records; ++i)
            {
                const uint8_t bytes[4] = {uint8_t(i), 0, 0, 0};
                EXPECT_TRUE(record.File.Write(bytes, 4));
            }
            count = records;
            return true;
        },
        false));
    system.CacheStep();
    EXPECT_FALSE(ReadSet("Squares", 0, false).m_Exists);  // steps wait for StartDumpThread
    system.StartDumpThread();

    system.CacheStep();
    // The header alone leaves the state at 1. The first records turn it to 0, so a cache that is
    // cut off in mid-pass can still be read.
    EXPECT_EQ(ReadSet("Squares", 0, false).m_State, 1u);  // no data yet: not readable
    // Three steps of 2 records with 4 bytes each make 6 records and 24 bytes.
    for (uint32_t tick = 0; tick < 3; ++tick)
    {
        records = 2;
        system.CacheStep();
    }
    const TSetFile set = ReadSet("Squares", 0, false);
    EXPECT_EQ(set.m_State, 0u);
    EXPECT_EQ(set.m_Data.size(), 24u);
    EXPECT_EQ(system.GetCacheSubSys(0).ChunkCount, 6u);
    EXPECT_FALSE(ReadSet("Squares", 1, false).m_Exists);
}

// Each step completes a set and moves the earlier ones up by one; the oldest drops out once four
// are in use.
TEST_F(CBackUpSystemTest, CompletedCacheSetsRotateThroughFourSets)
{
    CBackUpSystem& system = Make(0, 1, 4);
    uint8_t marker = 0;
    bool fail = false;
    ASSERT_TRUE(system.RegisterCache(
        1, "Squares", 1, 8, nullptr,
        [&](TBackupSubSystem& record, bool& complete, uint32_t& count) {
            if (fail)
                return false;
            complete = true;
            count = 1;
            return record.File.Write(&marker, 1);
        },
        false));
    system.StartDumpThread();
    // The marker differs on every pass because a set equal to the one before would not rotate.
    for (marker = 1; marker <= 5; ++marker)
        system.CacheStep();
    EXPECT_EQ(ReadSet("Squares", 0, false).m_State, 1u);
    EXPECT_TRUE(ReadSet("Squares", 0, false).m_Data.empty());
    for (uint32_t set = 1; set <= 3; ++set)
    {
        SCOPED_TRACE(set);
        const TSetFile file = ReadSet("Squares", set, false);
        EXPECT_EQ(file.m_State, 0u);
        // After markers 1 to 5, set 1 holds 5, set 2 holds 4 and set 3 holds 3; 1 and 2 have been
        // pushed out.
        EXPECT_EQ(file.m_Data, std::vector<uint8_t>{static_cast<uint8_t>(6 - set)});
    }
    EXPECT_FALSE(ReadSet("Squares", 4, false).m_Exists);

    // A failing Dump starts set 0 afresh and rotates nothing.
    marker = 9;
    fail = true;
    system.CacheStep();
    EXPECT_EQ(ReadSet("Squares", 0, false).m_State, 1u);
    EXPECT_EQ(ReadSet("Squares", 1, false).m_Data, std::vector<uint8_t>{5});
    EXPECT_EQ(system.GetCacheSubSys(0).ChunkCount, 0u);
}

// A pass that completes with no records must not use up a set, or idle ticks would push the good
// ones out.
TEST_F(CBackUpSystemTest, CompletedPassWithoutRecordsKeepsTheReadableSets)
{
    CBackUpSystem& system = Make(0, 1, 4);
    uint8_t marker = 0;
    uint32_t records = 1;
    ASSERT_TRUE(system.RegisterCache(
        1, "Squares", 1, 8, nullptr,
        [&](TBackupSubSystem& record, bool& complete, uint32_t& count) {
            complete = true;
            count = records;
            return records == 0 || record.File.Write(&marker, 1);
        },
        false));
    system.StartDumpThread();
    for (marker = 1; marker <= 2; ++marker)
        system.CacheStep();
    // Empty passes, as an empty pool or a zero slice gives on every tick.
    records = 0;
    // Six passes are more than the three readable places, so if empty sets rotated, both markers
    // would be gone.
    for (int tick = 0; tick < 6; ++tick)
        system.CacheStep();
    EXPECT_EQ(ReadSet("Squares", 0, false).m_State, 1u);
    EXPECT_TRUE(ReadSet("Squares", 0, false).m_Data.empty());
    EXPECT_EQ(ReadSet("Squares", 1, false).m_Data, std::vector<uint8_t>{2});
    EXPECT_EQ(ReadSet("Squares", 2, false).m_Data, std::vector<uint8_t>{1});
    EXPECT_FALSE(ReadSet("Squares", 3, false).m_Exists);

    // The next pass with records closes the set that was kept open.
    records = 1;
    marker = 7;
    system.CacheStep();
    EXPECT_EQ(ReadSet("Squares", 1, false).m_Data, std::vector<uint8_t>{7});
    EXPECT_EQ(ReadSet("Squares", 1, false).m_State, 0u);
    // Only the pass with records rotates: 7 goes to set 1, 2 to set 2 and 1 to set 3.
    EXPECT_EQ(ReadSet("Squares", 3, false).m_Data, std::vector<uint8_t>{1});
}

// Three bad sets with one flaw each stand before the valid one. ReadCache has to try them in turn,
// remove them and stop at set 3.
TEST_F(CBackUpSystemTest, ReadCacheSkipsAndRemovesBadSetsAndReadsTheFirstValidOne)
{
    CBackUpSystem& system = Make(0, 2);
    std::vector<uint8_t> read;
    bool globalRead = false;
    // This per-user cache has a Dump, so a new set 0 is opened for it after reading. The second
    // cache is global and serves to show that a call with the player known leaves that scope
    // alone.
    ASSERT_TRUE(system.RegisterCache(
        1, "Squares", 4, 4,
        [&](TBackupSubSystem& record) {
            read = ReadRest(record);
            return true;
        },
        [](TBackupSubSystem&, bool&, uint32_t&) { return true; }, true));
    ASSERT_TRUE(system.RegisterCache(
        1, "Global", 4, 4,
        [&](TBackupSubSystem&) {
            globalRead = true;
            return true;
        },
        nullptr, false));
    system.SetPlayer(c_Player);
    const uint32_t mark = CBackUpSystem::c_FormatMark;
    WriteSet("Squares", 0, true, Header(mark, 1, 5), {1});        // incomplete
    WriteSet("Squares", 1, true, Header(0x02000000, 0, 5), {2});  // foreign mark
    std::vector<uint8_t> truncated = Header(mark, 0, 5);
    // Seven bytes hold the whole mark but only three of the four state bytes.
    truncated.resize(7);
    WriteSet("Squares", 2, true, truncated);  // header cut short
    WriteSet("Squares", 3, true, Header(mark, 0, 77), {4, 4});
    WriteSet("Global", 0, false, Header(mark, 0, 1), {9});
    system.ReadCache();
    EXPECT_EQ(read, (std::vector<uint8_t>{4, 4}));
    EXPECT_FALSE(globalRead);  // another scope
    // What was read became set 1; a fresh set 0 is being written; the bad ones are gone.
    const TSetFile set1 = ReadSet("Squares", 1);
    // Timestamp 77 shows that the file was moved to set 1 with its own header and not written
    // anew.
    EXPECT_EQ(set1.m_Timestamp, 77);
    EXPECT_EQ(set1.m_Data, (std::vector<uint8_t>{4, 4}));
    EXPECT_EQ(ReadSet("Squares", 0).m_State, 1u);
    EXPECT_FALSE(ReadSet("Squares", 2).m_Exists);
    EXPECT_FALSE(ReadSet("Squares", 3).m_Exists);
    EXPECT_TRUE(ReadSet("Global", 0, false).m_Exists);
}

TEST_F(CBackUpSystemTest, TheFirstEightHeaderBytesDecideWhetherASetIsValid)
{
    const uint32_t mark = CBackUpSystem::c_FormatMark;
    struct TCase
    {
        const char* m_Name;
        std::vector<uint8_t> m_Header;
        bool m_Read;
    };
    // The mark takes bytes 0 to 3 and the state bytes 4 to 7, so 8 bytes are enough to judge a set
    // and 7 are not. The fourth case has both fields but state 1.
    std::vector<uint8_t> eight = Header(mark, 0, 0), ten = Header(mark, 0, 0), seven = Header(mark, 0, 0),
                         writing = Header(mark, 1, 0);
    eight.resize(8);
    ten.resize(10);
    seven.resize(7);
    writing.resize(8);
    const TCase cases[] = {{"mark and state only", eight, true},
                           {"timestamp cut short", ten, true},
                           {"state cut short", seven, false},
                           {"being written", writing, false}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CBackUpSystem& system = Make(0, 1);
        bool read = false;
        ASSERT_TRUE(system.RegisterCache(
            1, "Squares", 4, 4,
            [&](TBackupSubSystem& record) {
                // Also checks that the two leftover timestamp bytes of the 10-byte case are not
                // handed over as data.
                read = ReadRest(record).empty();
                return true;
            },
            nullptr, false));
        WriteSet("Squares", 0, false, c.m_Header);
        system.ReadCache();
        EXPECT_EQ(read, c.m_Read);
        // A rejected set is deleted. An accepted one stays in place, since this cache has no Dump
        // to open a new set 0 over it.
        EXPECT_EQ(fs::exists(SetPath("Squares", 0, false)), c.m_Read);
    }
}

// A cache that goes round the same content again must leave set 1 alone; any difference in a slice
// or in the number of slices must rotate it. Each case runs on its own system and an emptied
// folder.
TEST_F(CBackUpSystemTest, UnchangedCacheWritesNoNewSetAndDoesNotRotate)
{
    using TSlices = std::vector<std::vector<uint8_t>>;
    struct TCase
    {
        const char* m_Name;
        TSlices m_Before;
        TSlices m_After;
        bool m_Changed;
    };
    // The comparison goes slice by slice: {1,2},{3} and {1},{2,3} hold the same bytes but count as
    // changed.
    const TCase cases[] = {
        {"empty cache", {{}}, {{}}, false},
        {"same slices", {{1, 2}, {3}, {4, 5}}, {{1, 2}, {3}, {4, 5}}, false},
        {"middle slice differs", {{1, 2}, {3}, {4, 5}}, {{1, 2}, {9}, {4, 5}}, true},
        {"last slice differs", {{1, 2}, {3}, {4, 5}}, {{1, 2}, {3}, {4, 6}}, true},
        {"one slice fewer", {{1, 2}, {3}, {4, 5}}, {{1, 2}, {3}}, true},
        {"one slice more", {{1, 2}, {3}, {4, 5}}, {{1, 2}, {3}, {4, 5}, {6}}, true},
        {"same bytes, other slices", {{1, 2}, {3}}, {{1}, {2, 3}}, true},
        {"first set empty", {{}}, {{7}}, true},
    };
    const auto joined = [](const TSlices& slices) {
        std::vector<uint8_t> bytes;
        for (const auto& slice : slices)
            bytes.insert(bytes.end(), slice.begin(), slice.end());
        return bytes;
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        fs::remove_all(m_Root / "DataFiles" / "Global");
        CBackUpSystem& system = Make(0, 1, 4);
        const TSlices* content = &c.m_Before;
        size_t cursor = 0;
        ASSERT_TRUE(system.RegisterCache(
            1, "Squares", 1, 8, nullptr,
            [&](TBackupSubSystem& record, bool& complete, uint32_t& count) {
                const std::vector<uint8_t>& slice = (*content)[cursor];
                count = static_cast<uint32_t>(slice.size());
                complete = ++cursor == content->size();
                if (complete)
                    cursor = 0;
                return record.File.Write(slice.data(), slice.size());
            },
            false));
        system.StartDumpThread();
        // Content without records makes no set 1 to compare with, so this case needs checks of its
        // own.
        if (joined(c.m_Before).empty())
        {
            // A pass without records keeps its set open: nothing rotates, nothing is pushed out.
            for (size_t i = 0; i < 4; ++i)
                system.CacheStep();
            EXPECT_FALSE(ReadSet("Squares", 1, false).m_Exists);
            content = &c.m_After;
            for (size_t i = 0; i < c.m_After.size(); ++i)
                system.CacheStep();
            EXPECT_EQ(ReadSet("Squares", 1, false).m_Exists, c.m_Changed);
            EXPECT_EQ(ReadSet("Squares", 1, false).m_Data, joined(c.m_After));
            EXPECT_FALSE(ReadSet("Squares", 2, false).m_Exists);
            m_System.reset();
            continue;
        }
        // The first complete set is written and rotated: nothing is known of set 1 yet.
        for (size_t i = 0; i < c.m_Before.size(); ++i)
            system.CacheStep();
        ASSERT_EQ(ReadSet("Squares", 1, false).m_Data, joined(c.m_Before));
        const auto set1Written = fs::last_write_time(SetPath("Squares", 1, false));
        // Three more full passes over the same content, 9 steps for a case with three slices.
        for (size_t i = 0; i < 3 * c.m_Before.size(); ++i)
            system.CacheStep();
        EXPECT_FALSE(ReadSet("Squares", 2, false).m_Exists);
        // Equal data would not reveal that set 1 had been replaced by an identical file; the write
        // time does.
        EXPECT_EQ(fs::last_write_time(SetPath("Squares", 1, false)), set1Written);
        // Set 0 stays at its bare header: matching slices are not kept in it and not counted.
        EXPECT_EQ(fs::file_size(SetPath("Squares", 0, false)), 12u);
        EXPECT_EQ(system.GetCacheSubSys(0).ChunkCount, 0u);

        // The content may be exchanged here because whole passes have just ended and the cursor is
        // back at 0; in mid-pass the new set would mix both versions.
        content = &c.m_After;
        // With one slice fewer, both slices match and only the early completion tells that the set
        // has changed.
        for (size_t i = 0; i < c.m_After.size(); ++i)
            system.CacheStep();
        const TSetFile set1 = ReadSet("Squares", 1, false);
        // A set without records never becomes readable.
        EXPECT_EQ(set1.m_State, set1.m_Data.empty() ? 1u : 0u);
        // Without a change set 1 still holds the first content. With one it holds the new content,
        // and set 2 the first.
        EXPECT_EQ(set1.m_Data, joined(c.m_Changed ? c.m_After : c.m_Before));
        EXPECT_EQ(ReadSet("Squares", 2, false).m_Exists, c.m_Changed);
        if (c.m_Changed)
        {
            EXPECT_EQ(ReadSet("Squares", 2, false).m_Data, joined(c.m_Before));
        }
        EXPECT_EQ(ReadSet("Squares", 0, false).m_State, 1u);
        m_System.reset();
    }
}

TEST_F(CBackUpSystemTest, ASetThatTurnsOutChangedIsReadableWhileItGrows)
{
    // The matching part comes from set 1 as soon as a slice differs, so set 0 is readable
    // with every record of the set so far.
    CBackUpSystem& system = Make(0, 1, 4);
    // Six one-byte records in four slices, so four steps complete a set.
    std::vector<std::vector<uint8_t>> content = {{1, 2}, {3}, {4, 5}, {6}};
    size_t cursor = 0;
    ASSERT_TRUE(system.RegisterCache(
        1, "Squares", 1, 8, nullptr,
        [&](TBackupSubSystem& record, bool& complete, uint32_t& count) {
            const std::vector<uint8_t>& slice = content[cursor];
            count = static_cast<uint32_t>(slice.size());
            complete = ++cursor == content.size();
            if (complete)
                cursor = 0;
            return record.File.Write(slice.data(), slice.size());
        },
        false));
    system.StartDumpThread();
    for (int i = 0; i < 4; ++i)
        system.CacheStep();
    // The first two slices equal those of set 1, so nothing of them is in set 0 yet.
    system.CacheStep();
    system.CacheStep();
    EXPECT_EQ(fs::file_size(SetPath("Squares", 0, false)), 12u);
    // The third slice now differs. Records 1, 2 and 3, which were held back, are put in front of
    // the 8, which makes 4 records.
    content[2] = {8};
    system.CacheStep();
    const TSetFile set0 = ReadSet("Squares", 0, false);
    EXPECT_EQ(set0.m_State, 0u);
    EXPECT_EQ(set0.m_Data, (std::vector<uint8_t>{1, 2, 3, 8}));
    EXPECT_EQ(system.GetCacheSubSys(0).ChunkCount, 4u);
    // The last slice completes the set, so the changed content becomes set 1 and the first one
    // moves to set 2.
    system.CacheStep();
    EXPECT_EQ(ReadSet("Squares", 1, false).m_Data, (std::vector<uint8_t>{1, 2, 3, 8, 6}));
    EXPECT_EQ(ReadSet("Squares", 2, false).m_Data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(CBackUpSystemTest, ASetOfTooManySlicesIsNotComparedWithTheNext)
{
    CBackUpSystem& system = Make(0, 1, 4);
    // One slice more than is remembered for a comparison, the smallest set that is too long.
    const size_t slices = CBackUpSystem::c_MaxTrackedSlices + 1;
    size_t cursor = 0;
    ASSERT_TRUE(system.RegisterCache(
        1, "Squares", 1, 8, nullptr,
        [&](TBackupSubSystem& record, bool& complete, uint32_t& count) {
            const uint8_t byte = static_cast<uint8_t>(cursor);
            count = 1;
            complete = ++cursor == slices;
            if (complete)
                cursor = 0;
            return record.File.Write(&byte, 1);
        },
        false));
    system.StartDumpThread();
    // Both rounds write the same bytes. A set that could be compared would leave set 2 missing;
    // here it has to exist.
    for (int set = 0; set < 2; ++set)
        for (size_t i = 0; i < slices; ++i)
            system.CacheStep();
    // Both sets were written in full, the second one the same as the first.
    EXPECT_EQ(ReadSet("Squares", 1, false).m_Data.size(), slices);
    EXPECT_EQ(ReadSet("Squares", 2, false).m_Data, ReadSet("Squares", 1, false).m_Data);
}

// SetPlayer is not called, so ReadCache serves the global caches, whose files carry id 0. The only
// set on disk is number 1, to show that set 0 need not exist.
TEST_F(CBackUpSystemTest, GlobalCacheWithoutDumpIsReadBeforeThePlayerIsKnown)
{
    CBackUpSystem& system = Make(0, 1);
    std::vector<uint8_t> read;
    ASSERT_TRUE(system.RegisterCache(
        1, "Prototype", 4, 4,
        [&](TBackupSubSystem& record) {
            read = ReadRest(record);
            return true;
        },
        nullptr, false));
    WriteSet("Prototype", 1, false, Header(CBackUpSystem::c_FormatMark, 0, 3), {7, 8});
    system.ReadCache();
    EXPECT_EQ(read, (std::vector<uint8_t>{7, 8}));
    // Renamed to set 0 and left there: nothing writes this cache.
    EXPECT_EQ(ReadSet("Prototype", 0, false).m_Data, (std::vector<uint8_t>{7, 8}));
    EXPECT_FALSE(ReadSet("Prototype", 1, false).m_Exists);
}

// Only set 1 is complete in both subsystems, but the timestamps disagree. One subsystem is read,
// the other starts afresh, and the call as a whole reports failure.
TEST_F(CBackUpSystemTest, RestoreWithOneWrongTimestampReadsTheOthersAndFails)
{
    CBackUpSystem& system = Make(2, 1);
    std::vector<std::string> reads;
    auto reader = [&reads](TBackupSubSystem& record) {
        reads.push_back(record.Name);
        return true;
    };
    // Registered in the opposite order to their order numbers, 2 before 1, so the index in
    // GetBackupSubSys and the order number cannot be confused.
    ASSERT_TRUE(system.RegisterImmediate(0, 2, "Late", reader, nullptr));
    ASSERT_TRUE(system.RegisterImmediate(0, 1, "Early", reader, nullptr));
    system.SetPlayer(c_Player);
    const uint32_t mark = CBackUpSystem::c_FormatMark;
    WriteSet("Late", 0, true, Header(mark, 1, 600));  // incomplete: set 0 does not qualify
    WriteSet("Early", 0, true, Header(mark, 0, 600));
    WriteSet("Late", 1, true, Header(mark, 0, 500));
    WriteSet("Early", 1, true, Header(mark, 0, 499));
    int32_t tick = 0;
    EXPECT_FALSE(system.Restore(&tick));
    // Tick 500 comes from set 1 of "Late". The 499 of "Early" does not match it, so its Read is
    // not called.
    EXPECT_EQ(tick, 500);
    EXPECT_EQ(system.GetRestoredTimestamp(), 500);
    EXPECT_EQ(m_Timer.GetCurrentTimeTick(), 500u);
    EXPECT_EQ(reads, std::vector<std::string>{"Late"});
    for (const char* name : {"Late", "Early"})
    {
        SCOPED_TRACE(name);
        // Both go on with a new open set 0, whether they were read or not.
        EXPECT_EQ(ReadSet(name, 0).m_State, 1u);
        EXPECT_TRUE(system.GetBackupSubSys(name[0] == 'L' ? 0 : 1).File.IsOpen());
    }
}

TEST_F(CBackUpSystemTest, RestoreFromSetZeroKeepsItAsSetOne)
{
    CBackUpSystem& system = Make(1, 1);
    ASSERT_TRUE(system.RegisterImmediate(
        0, 0, "A", [](TBackupSubSystem&) { return true; }, nullptr));
    system.SetPlayer(c_Player);
    WriteSet("A", 0, true, Header(CBackUpSystem::c_FormatMark, 0, 88), {1, 2});
    int32_t tick = 0;
    EXPECT_TRUE(system.Restore(&tick));
    EXPECT_EQ(tick, 88);
    // The restored set is kept as set 1 because set 0 is needed for the next back-up and would
    // otherwise overwrite it.
    EXPECT_EQ(ReadSet("A", 1).m_Data, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(ReadSet("A", 0).m_State, 1u);
}

TEST_F(CBackUpSystemTest, RestoreWithoutFilesStartsFreshSets)
{
    CBackUpSystem& system = Make(2, 1);
    ASSERT_TRUE(system.RegisterImmediate(
        0, 0, "A", [](TBackupSubSystem&) { return true; }, nullptr));
    ASSERT_TRUE(system.RegisterTimed(
        0, 0, "B", 8, 2, nullptr, [](TBackupSubSystem&) { return true; }, nullptr));
    system.SetPlayer(c_Player);
    // Starts at a value other than 0 so that the reset by a failed Restore is visible.
    int32_t tick = 1234;
    EXPECT_FALSE(system.Restore(&tick));
    EXPECT_EQ(tick, 0);
    for (uint32_t i = 0; i < 2; ++i)
    {
        TBackupSubSystem& record = system.GetBackupSubSys(i);
        SCOPED_TRACE(record.Name);
        EXPECT_TRUE(record.File.IsOpen());
        const TSetFile set = ReadSet(record.Name, 0);
        EXPECT_EQ(set.m_Mark, CBackUpSystem::c_FormatMark);
        EXPECT_EQ(set.m_State, 1u);
        // A set opened without a back-up carries timestamp -1, which no real tick of these tests
        // uses.
        EXPECT_EQ(set.m_Timestamp, -1);
    }
}

// A numbered set is of use only if every subsystem has it with the same timestamp; SetPlayer
// deletes the rest.
TEST_F(CBackUpSystemTest, SetPlayerRemovesSetsThatDoNotAgree)
{
    CBackUpSystem& system = Make(2, 1, 3);
    ASSERT_TRUE(system.RegisterImmediate(0, 0, "A", nullptr, nullptr));
    ASSERT_TRUE(system.RegisterImmediate(0, 0, "B", nullptr, nullptr));
    // The first call only supplies the id for the paths WriteSet builds. The second, after the
    // files are written, does the check under test.
    system.SetPlayer(c_Player);  // the id is in the paths
    const uint32_t mark = CBackUpSystem::c_FormatMark;
    WriteSet("A", 1, true, Header(mark, 0, 10));
    WriteSet("B", 1, true, Header(mark, 0, 10));
    WriteSet("A", 2, true, Header(mark, 0, 20));
    WriteSet("B", 2, true, Header(mark, 0, 21));
    WriteSet("A", 0, true, Header(mark, 0, 30));  // B's set 0 is missing
    system.SetPlayer(c_Player);
    // Set 1 agrees on 10 and stays. Set 2 has 20 against 21 and goes in both subsystems; set 0
    // exists for "A" alone and goes as well.
    EXPECT_TRUE(ReadSet("A", 1).m_Exists);
    EXPECT_TRUE(ReadSet("B", 1).m_Exists);
    EXPECT_FALSE(ReadSet("A", 2).m_Exists);
    EXPECT_FALSE(ReadSet("B", 2).m_Exists);
    EXPECT_FALSE(ReadSet("A", 0).m_Exists);
}

TEST_F(CBackUpSystemTest, RegistrationCutsTheNameAndRefusesWhatDoesNotFit)
{
    CBackUpSystem& system = Make(1, 1);
    ASSERT_TRUE(system.RegisterCache(1, "AVeryLongSubsystemNameIndeed", 2, 3, nullptr, nullptr, false));
    // 19 characters of the name are kept, and the shortened name is also the one in the file path.
    EXPECT_STREQ(system.GetCacheSubSys(0).Name, "AVeryLongSubsystemN");
    EXPECT_NE(system.GetCacheSubSys(0).Buffer, nullptr);
    EXPECT_NE(system.GetSetPath(system.GetCacheSubSys(0), 2).find("Global/AVeryLongSubsystemN_2_0.dat"),
              std::string::npos);
    EXPECT_FALSE(system.RegisterCache(1, "Second", 2, 3, nullptr, nullptr, false));
    EXPECT_EQ(system.GetCacheSubSysCount(), 1u);
    ASSERT_TRUE(system.RegisterImmediate(0, 9, "One", nullptr, nullptr));
    // Timed and immediate subsystems share the one place that was configured, so this is refused.
    // Its order 12 must not raise the maximum, which stays 9.
    EXPECT_FALSE(system.RegisterTimed(0, 12, "Two", 1, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(system.GetMaxOrder(), 9);
}

TEST_F(CBackUpSystemTest, SaveDirMustStayInsideTheDataFolder)
{
    // Forward and back slashes both count as separators. A ".." part is refused even where the
    // path would end up inside again, as with a\..\b; absolute paths, drive letters and the empty
    // string are refused too.
    const struct
    {
        const char* m_Dir;
        bool m_Safe;
    } cases[] = {{".", true}, {"Saves", true}, {"Saves/Mine", true}, {"..", false}, {"../Elsewhere", false}, {"a/../../b", false}, {"a\\..\\b", false}, {"/tmp", false}, {"\\tmp", false}, {"C:x", false}, {"", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Dir);
        EXPECT_EQ(IsSafeSaveDir(c.m_Dir), c.m_Safe);
    }
    TBackupSettings settings;
    // A refused folder from the settings does not stop construction; the data folder itself is
    // used instead.
    settings.m_SaveDir = "../../etc";
    CBackUpSystem system(nullptr, settings, &m_Clock);
    EXPECT_EQ(system.GetSaveDir(), ".");
}

// The engine's registration, by role.
class CBackUpSystemEngineTest : public TEngineDataFixture
{
protected:
    void TearDown() override
    {
        delete m_Engine;
        // Cleared after deletion; tests that delete the engine themselves do the same, so it is
        // not deleted twice.
        m_Engine = nullptr;
        TEngineDataFixture::TearDown();
    }

    // Writes both ini files and sets the role before the engine globals are created.
    // `backupSection` is added to the fixture's default Client.ini. The engine belongs to
    // m_Engine, so a test that builds again must delete the earlier one first.
    CBackUpSystem& Build(int32_t role, const std::string& backupSection)
    {
        WriteDataFile("Quelvaris.ini", "[AI]\nActive=0\n[Lang]\nLang=English\n");
        WriteDataFile("Client.ini", DefaultFiles()["Client.ini"] + backupSection);
        m_Core.m_ProcessRole = role;
        m_Engine = CoreGlobalsCreate(&m_Core, nullptr);
        EXPECT_NE(m_Engine, nullptr);
        m_Core.m_EngineGlobals = m_Engine;
        return *m_Core.GetBackUpSystem();
    }

    CCoreGlobals m_Core;
    CEngineCoreGlobals* m_Engine = nullptr;
};

TEST_F(CBackUpSystemEngineTest, RegisterBackupFollowsTheRole)
{
    // A count of 1 in the ini leaves room for two caches, as the row without a section already has
    // room for "Prototype". Roles 0 and 1 read separate keys; role 3 registers no map cache even
    // with the client key present.
    const struct
    {
        int32_t m_Role;
        const char* m_Section;
        std::vector<std::string> m_Names;
    } cases[] = {
        {0, "[Backup System]\nClientCacheSubSysCount=1\nNumOfSquaresEachTickClient=7\n", {"Prototype", "MapCache"}},
        {1, "[Backup System]\nOfflineCacheSubSysCount=1\nNumOfSquaresEachTickOffline=9\n", {"Prototype", "MapCache"}},
        // The default capacity leaves room for one: the second is refused, not fatal.
        {0, "", {"Prototype"}},
        {3, "[Backup System]\nClientCacheSubSysCount=1\n", {"Prototype"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_Role) + " " + c.m_Section);
        CBackUpSystem& system = Build(c.m_Role, c.m_Section);
        m_Engine->RegisterBackup();
        m_Engine->RegisterBackup();  // once only
        std::vector<std::string> names;
        for (uint32_t i = 0; i < system.GetCacheSubSysCount(); ++i)
            names.push_back(system.GetCacheSubSys(i).Name);
        EXPECT_EQ(names, c.m_Names);
        const TBackupSubSystem& prototype = system.GetCacheSubSys(0);
        // 63 data bytes and 24 header bytes, the record size of the prototype reader.
        EXPECT_EQ(prototype.ChunkSize, 63u + 24u);
        EXPECT_EQ(prototype.BufMaxChunkCount, 10000u);
        EXPECT_FALSE(prototype.PerUser);
        // The prototype cache is read at start-up but not written by the engine, hence a Read
        // without a Dump.
        EXPECT_TRUE(prototype.Read && !prototype.Dump);
        if (names.size() == 2)
        {
            const TBackupSubSystem& map = system.GetCacheSubSys(1);
            EXPECT_EQ(map.ChunkSize, 1084u);
            // The map cache's buffer holds as many records as squares are visited per tick, 7 or 9
            // from the role's own key.
            EXPECT_EQ(map.BufMaxChunkCount, c.m_Role == 0 ? 7u : 9u);
            EXPECT_TRUE(map.PerUser);
            EXPECT_TRUE(map.Read && map.Dump);
        }
        delete m_Engine;
        m_Engine = nullptr;
    }
}

TEST_F(CBackUpSystemEngineTest, ClientPlayerSetGivesThePlayerAndRestores)
{
    CBackUpSystem& system = Build(0, "[Backup System]\nClientCacheSubSysCount=1\n");
    m_Engine->RegisterBackup();
    system.StartDumpThread();
    // The third part, 5, is the recycle counter; it is set so that the check on the player id
    // below can show it being dropped.
    CPlayerElement* player = CreateElementInChunk<CPlayerElement>(*m_Core.GetElementsAllocator(),
                                                                  TUniqueID::FromParts(0x6000, 1, 5), false);
    ASSERT_NE(player, nullptr);
    // The player is made its own subtree controller, put into the tree and set as the table's
    // controller before ClientPlayerSet is called with it.
    player->SetSubTreeController(player);
    m_Core.GetGlobalRoot()->InsertChild(*player, true);
    m_Core.GetRevPosHT()->m_HTController = player;
    m_Engine->ClientPlayerSet(*player);
    // The recycle counter is not part of the id the sets are named with.
    EXPECT_EQ(system.GetPlayerID(), TUniqueID::FromParts(0x6000, 1));
    // No back-up sets exist for this player, so the restore falls back to tick 0.
    EXPECT_EQ(system.GetRestoredTimestamp(), 0);
    // The per-user map cache has its set 0 open for the ticks.
    EXPECT_TRUE(fs::exists(m_Root / "DataFiles" / "MapCache_0_100006000.dat"));
    system.CacheStep();
    // Stops the timer before the teardown deletes the engine it works for.
    m_Core.GetTimer()->Stop();
}
