/*
 * Tests the logger mainly by reading back the files it wrote. The fixture supplies a fresh folder
 * and a virtual clock, a CFileLogger writes a ".BLG" file, and ReadBlg parses that into TBlgEntry
 * values to compare. Lines wait in the logger's buffer, so a test calls Poll or Flush before it
 * reads. The assertion and crash tests fail in a child process, and the parent then checks how the
 * child ended, what it printed or what its log holds.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CFileLogger.h"
#include "platform/clock/CClock.h"
#include "platform/files/Profile.h"
#include "platform/process/CrashHandler.h"

namespace
{
// One entry of a ".BLG" file as CFileLogger writes it.
struct TBlgEntry
{
    uint32_t m_Tick = 0;
    std::string m_Thread, m_Module, m_Severity;
    // Tells which fields are filled: m_Text for a line, m_RecordId and m_Arguments for a record.
    bool m_IsRecord = false;
    std::string m_Text;  // unescaped text of a line
    uint32_t m_RecordId = 0;
    std::vector<uint64_t> m_Arguments;
};

// Reverses the writer's escapes. After a backslash, 'n' becomes a line break and another character
// stands for itself, so "\\" gives one backslash and "\#" gives '#'. A single backslash at the
// very end is kept as it is.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 1 < text.size())
        {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        }
        else
            out += text[i];
    }
    return out;
}

// A file that cannot be opened gives an empty vector, so tests assert the size before they index
// an entry.
std::vector<TBlgEntry> ReadBlg(const std::filesystem::path& path)
{
    std::vector<TBlgEntry> entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        TBlgEntry entry;
        std::istringstream fields(line);
        // Splitting at blanks works because the writer replaces blanks in thread names with '_'.
        fields >> entry.m_Tick >> entry.m_Thread >> entry.m_Module >> entry.m_Severity;
        std::string rest;
        std::getline(fields, rest);
        // Removes just the separator after the severity, so blanks that begin the text itself
        // survive.
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        // A text that starts with '#' is written as "\#", so an unescaped "#REC " marks a record.
        if (rest.rfind("#REC ", 0) == 0)
        {
            entry.m_IsRecord = true;
            // Skips the five characters of "#REC ". The id is read as decimal and the rest as
            // hexadecimal: "#REC 17 ABC" gives id 17 and argument 0xABC.
            std::istringstream record(rest.substr(5));
            record >> entry.m_RecordId;
            std::string hex;
            while (record >> hex)
                entry.m_Arguments.push_back(std::stoull(hex, nullptr, 16));
        }
        else
            entry.m_Text = Unescape(rest);
        entries.push_back(entry);
    }
    return entries;
}

class CLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/gw_logger_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
        SetPlatformClock(&m_Clock);
    }
    void TearDown() override
    {
        // The clock was handed over by address, so it is withdrawn before the fixture and its
        // m_Clock are destroyed.
        SetPlatformClock(nullptr);
        std::filesystem::remove_all(m_Dir);
    }
    std::string WriteIni(const std::string& text)
    {
        const std::string path = (m_Dir / "Debug.ini").string();
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before a logger reads it.
        std::ofstream(path) << text;
        // A test may write the same path twice, as DefaultShowsSevereAndHidesDebug does; without
        // this the second logger could see the first content.
        FlushPrivateProfileCache();
        return path;
    }
    std::string LogPath(const char* name) const { return (m_Dir / name).string(); }

    std::filesystem::path m_Dir;
    CVirtualClock m_Clock{1000};
};

TEST_F(CLoggerTest, ThresholdsComeFromTheIniByNameOrNumber)
{
    // 41 is lmMap given by number. 99 and -4 lie outside the severities and must end at lsCrash
    // and lsDebug.
    const std::string ini = WriteIni("[LogThresholds]\nlmCore=3\n41=0\nlmMMI=12\nlmSound=99\nlmAI=-4\n");
    CFileLogger logger(ini.c_str());
    struct TCase
    {
        int m_Module;
        int m_Threshold;
    };
    // The last two modules lie just below and just above the table; they must get the default
    // instead of reading outside the array. lmCore1 shows that a sub-module does not inherit the
    // threshold of lmCore.
    const TCase cases[] = {
        {lmCore, 3},
        {lmMap, 0},
        {lmMMI, lsCrash},
        {lmSound, lsCrash},  // capped: crash lines always pass
        {lmAI, lsDebug},
        {lmGroundwork, CFileLogger::c_DefaultThreshold},
        {lmCore1, CFileLogger::c_DefaultThreshold},
        {-1, CFileLogger::c_DefaultThreshold},
        {lmMaxModule, CFileLogger::c_DefaultThreshold},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Module);
        EXPECT_EQ(logger.GetThreshold(c.m_Module), c.m_Threshold);
    }
    // The threshold itself is admitted: with lmCore at 3, lsDebug3 passes and lsDebug2 does not.
    EXPECT_TRUE(logger.Admits(lmCore, lsDebug3));
    EXPECT_FALSE(logger.Admits(lmCore, lsDebug2));
    EXPECT_TRUE(logger.Admits(lmMMI, lsCrash));
}

TEST_F(CLoggerTest, DefaultShowsSevereAndHidesDebug)
{
    // An ini without the section leaves the built-in default in force.
    const std::string ini = WriteIni("[Other]\nx=1\n");
    CFileLogger logger(ini.c_str());
    EXPECT_TRUE(logger.Admits(lmCore, lsSevere));
    EXPECT_TRUE(logger.Admits(lmCore, lsMinor));
    EXPECT_FALSE(logger.Admits(lmCore, lsDebug9));
    // "Default" covers modules without a key of their own, here lmMap; the key of lmCore takes
    // precedence over it.
    const std::string lowered = WriteIni("[LogThresholds]\nDefault=2\nlmCore=11\n");
    CFileLogger other(lowered.c_str());
    EXPECT_EQ(other.GetThreshold(lmMap), 2);
    EXPECT_EQ(other.GetThreshold(lmCore), lsSevere);
}

TEST_F(CLoggerTest, LinesAndRecordsAreWrittenOnlyWhenAdmitted)
{
    // With null no ini is read, so the thresholds do not depend on a file that happens to be on
    // the machine.
    CFileLogger logger(nullptr);
    logger.SetThreshold(lmAI, lsDebug5);
    logger.SetLogFileName(LogPath("Client-1.BLG").c_str());
    ASSERT_TRUE(logger.Start());
    logger.Log(lmAI, lsDebug5, "value %d of %s", 7, "x");
    logger.Log(lmAI, lsDebug4, "hidden %d", 1);
    // Moves the tick from 1000 to 1025, which shows that each entry is stamped when it is logged
    // and not when Poll writes it.
    m_Clock.Advance(25);
    // Record casts each argument to uint64_t, so the int -1 is sign-extended and comes back as 64
    // set bits.
    logger.Record(lmAI, lsDebug6, 17u, 0xABCu, uint64_t(0x1122334455667788ull), -1);
    logger.Record(lmAI, lsDebug1, 18u, 1u);
    // Covers three rules at once: a text that looks like a record stays a text, the inner line
    // break is escaped, and the one at the end is dropped.
    logger.WriteLine(lmCore, lsSevere, "#REC 99 looks like a record\nsecond line\n");
    ASSERT_TRUE(logger.Poll());

    const auto entries = ReadBlg(LogPath("Client-1.BLG"));
    // Five calls, three entries: lsDebug4 and lsDebug1 are below the lsDebug5 set for lmAI.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].m_Tick, 1000u);
    EXPECT_EQ(entries[0].m_Module, "lmAI");
    EXPECT_EQ(entries[0].m_Severity, "lsDebug5");
    EXPECT_EQ(entries[0].m_Text, "value 7 of x");
    EXPECT_FALSE(entries[0].m_Thread.empty());
    EXPECT_TRUE(entries[1].m_IsRecord);
    EXPECT_EQ(entries[1].m_Tick, 1025u);
    EXPECT_EQ(entries[1].m_RecordId, 17u);
    EXPECT_EQ(entries[1].m_Arguments, (std::vector<uint64_t>{0xABC, 0x1122334455667788ull, ~uint64_t(0)}));
    EXPECT_FALSE(entries[2].m_IsRecord);
    EXPECT_EQ(entries[2].m_Text, "#REC 99 looks like a record\nsecond line");
}

TEST_F(CLoggerTest, LinesBeforeStartAreKeptAndRenamingContinuesInTheNewFile)
{
    CFileLogger logger(nullptr);
    logger.Log(lmCore, lsSevere, "before start");
    logger.SetLogFileName(LogPath("Client-42.BLG").c_str());
    // Not having started yet does not count as a failure.
    EXPECT_TRUE(logger.Poll());
    ASSERT_TRUE(logger.Start());
    logger.Log(lmCore, lsSevere, "after start");
    // Renaming a running logger must leave the two earlier lines in the old file and send later
    // ones to the new file, without a second Start.
    logger.SetLogFileName(LogPath("Client-ABC.BLG").c_str());
    logger.Log(lmCore, lsSevere, "after rename");
    logger.Flush(1, 0);

    const auto first = ReadBlg(LogPath("Client-42.BLG"));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].m_Text, "before start");
    EXPECT_EQ(first[1].m_Text, "after start");
    const auto second = ReadBlg(LogPath("Client-ABC.BLG"));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].m_Text, "after rename");
}

TEST_F(CLoggerTest, PollReportsAFileThatCannotBeOpened)
{
    CFileLogger logger(nullptr);
    // The parent folder does not exist, so opening the file fails.
    logger.SetLogFileName((m_Dir / "missing-folder" / "x.BLG").c_str());
    EXPECT_FALSE(logger.Start());
    EXPECT_FALSE(logger.Poll());
    // A new name ends the failed state: the next Poll succeeds although Start is not called again.
    logger.SetLogFileName(LogPath("recovered.BLG").c_str());
    EXPECT_TRUE(logger.Poll());
}

TEST_F(CLoggerTest, ThreadsWriteWholeLines)
{
    CFileLogger logger(nullptr);
    logger.SetLogFileName(LogPath("threads.BLG").c_str());
    ASSERT_TRUE(logger.Start());
    constexpr int c_Threads = 4, c_Lines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < c_Threads; ++t)
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < c_Lines; ++i)
                logger.Log(lmCore, lsSevere, "thread %d line %d end", t, i);
        });
    for (auto& thread : threads)
        thread.join();
    logger.Flush(0, 0);
    const auto entries = ReadBlg(LogPath("threads.BLG"));
    ASSERT_EQ(entries.size(), size_t(c_Threads * c_Lines));
    // The next line number expected from each thread. Lines of different threads may interleave
    // freely, so order is checked per thread; together with the total of 800 this shows that no
    // line is lost or doubled.
    std::vector<int> next(c_Threads, 0);
    for (const TBlgEntry& entry : entries)
    {
        int t = -1, i = -1;
        ASSERT_EQ(sscanf(entry.m_Text.c_str(), "thread %d line %d end", &t, &i), 2) << entry.m_Text;
        ASSERT_TRUE(t >= 0 && t < c_Threads);
        EXPECT_EQ(i, next[t]++);  // each thread's lines stay in order
    }
}

// Server text in a log line: every byte outside printable ASCII as \xNN, so the log stays
// text that grep and an editor read; wide text by its UTF-8 bytes.
TEST(LogSafeTextTest, EscapesEverythingOutsidePrintableAscii)
{
    const struct
    {
        const char* m_Name;
        // A std::string because the "controls" case contains a zero byte; its explicit length of 7
        // keeps the text from ending there.
        std::string m_Text;
        std::string m_Logged;
    } cases[] = {
        {"plain", "Knight of Ash", "Knight of Ash"},
        {"controls", std::string("a\nb\tc\0d", 7), "a\\x0Ab\\x09c\\x00d"},
        {"high bytes", "\xFF\x80~", "\\xFF\\x80~"},
        {"delete", "\x7F", "\\x7F"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(LogSafeText(c.m_Text), c.m_Logged);
    }
    // U+00E9 is the two bytes C3 A9 in UTF-8, and each is escaped by itself.
    EXPECT_EQ(LogSafeText(std::u16string(u"R\u00E9a")), "R\\xC3\\xA9a");
}

TEST_F(CLoggerTest, CreateSetsGLoggerAndDeleteClearsIt)
{
    CLogger* logger = nullptr;
    ASSERT_TRUE(LoggerCreate(&logger));
    EXPECT_EQ(GLogger, logger);
    EXPECT_TRUE(IsProcessMismatchHandlerInstalled());
    // Deleting through the base pointer runs ~CLogger, which clears both GLogger and the mismatch
    // handler.
    delete logger;
    EXPECT_EQ(GLogger, nullptr);
    EXPECT_FALSE(IsProcessMismatchHandlerInstalled());
    // A null out pointer is refused before a logger is built, so GLogger stays null for the tests
    // that follow.
    EXPECT_FALSE(LoggerCreate(nullptr));
}

TEST_F(CLoggerTest, FormatMismatchLogsARecoverableError)
{
    CFileLogger logger(nullptr);
    InstallProcessLogger(&logger);
    logger.SetLogFileName(LogPath("mismatch.BLG").c_str());
    ASSERT_TRUE(logger.Start());
    // A string passed for %d is the mismatch. The formatter reports it through the handler that
    // InstallProcessLogger set, which is how it reaches this log.
    const std::string text = StrPrintf("%d apples", "not a number");
    logger.Flush(0, 0);
    InstallProcessLogger(nullptr);
    EXPECT_EQ(text.find("not a number"), std::string::npos);
    const auto entries = ReadBlg(LogPath("mismatch.BLG"));
    ASSERT_FALSE(entries.empty());
    // rfind with position 0 tests for a prefix without searching the rest of the text.
    EXPECT_EQ(entries[0].m_Text.rfind("Recoverable error.", 0), 0u) << entries[0].m_Text;
    EXPECT_NE(entries[0].m_Text.find("%d apples"), std::string::npos);
    EXPECT_EQ(entries[0].m_Severity, "lsSevere");
}

TEST_F(CLoggerTest, LogRecoverableBeginsWithItsMarker)
{
    CFileLogger logger(nullptr);
    InstallProcessLogger(&logger);
    logger.SetLogFileName(LogPath("recoverable.BLG").c_str());
    ASSERT_TRUE(logger.Start());
    // The value 12 is above no threshold itself; what admits the line is the severity
    // LogRecoverable uses, since this logger runs at the default.
    LogRecoverable(lmComm, "message %u too short", 12u);
    logger.Flush(0, 0);
    InstallProcessLogger(nullptr);
    const auto entries = ReadBlg(LogPath("recoverable.BLG"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].m_Text, "Recoverable error. message 12 too short");
    EXPECT_EQ(entries[0].m_Module, "lmComm");
}

using CLoggerDeathTest = CLoggerTest;

// The threadsafe style re-runs the test body in the child, so the path must not be random.
std::string FixedLogPath(const char* name)
{
    return ::testing::TempDir() + name;
}

// Runs in the child of a death test. It does not call Flush or Poll after "last words", so that
// line reaches the file only if the failing assertion writes the buffer out. A null message
// selects the assertion form without one.
void LogAndFail(const std::string& path, const char* message)
{
    CFileLogger* logger = new CFileLogger(nullptr);
    InstallProcessLogger(logger);
    logger->SetLogFileName(path.c_str());
    (void)logger->Start();
    logger->Log(lmCore, lsSevere, "last words");
    int count = 3;
    if (message)
        QV_ASSERT_MSG(count == 4, lmCoreAI, message);
    else
        QV_ASSERT(count == 4, lmCoreAI);
}

TEST_F(CLoggerDeathTest, AssertionLogsFlushesAndStops)
{
    // The pattern is matched against the child's standard error, while the log file is read by the
    // parent once the child has ended.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = FixedLogPath("groundwork_assert_plain.BLG");
    EXPECT_DEATH(LogAndFail(path, nullptr),
                 "Assertion on Condition count == 4 module lmCore3 file .*CLoggerTest.cpp line [0-9]+");
    const auto entries = ReadBlg(path);
    // Removed before the checks, because a failed ASSERT returns at once and would leave the file
    // at its fixed path for the next run.
    std::filesystem::remove(path);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].m_Text, "last words");
    EXPECT_EQ(entries[1].m_Severity, "lsCrash");
    EXPECT_EQ(entries[1].m_Text.rfind("Assertion on Condition count == 4 module lmCore3 file ", 0), 0u);
    EXPECT_EQ(entries[1].m_Text.find("With message"), std::string::npos);
}

// Exit code 70 tells a script an internal fault from a game end; the line that says so and
// where the log is comes last, after the log holds the assertion.
TEST_F(CLoggerDeathTest, AssertionExitsWithItsOwnCodeAndNamesTheLog)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = FixedLogPath("groundwork_assert_exit.BLG");
    // EXPECT_DEATH would accept another nonzero exit code or a signal; EXPECT_EXIT pins the code.
    EXPECT_EXIT(LogAndFail(path, nullptr), ::testing::ExitedWithCode(70),
                ": stopped on an assertion: count == 4 \\(.*CLoggerTest\\.cpp:[0-9]+\\); log .*groundwork_assert_exit\\.BLG");
    const auto entries = ReadBlg(path);
    std::filesystem::remove(path);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].m_Severity, "lsCrash");
}

TEST_F(CLoggerDeathTest, AssertionWithMessageAddsIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = FixedLogPath("groundwork_assert_message.BLG");
    EXPECT_DEATH(LogAndFail(path, "bad count"), "Assertion on Condition count == 4 .* With message :bad count");
    const auto entries = ReadBlg(path);
    std::filesystem::remove(path);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[1].m_Text.find(" line "), std::string::npos);
    EXPECT_NE(entries[1].m_Text.find(" With message :bad count"), std::string::npos);
}

// Poll writes the first line out and the second stays buffered, so the test can tell that the
// crash appends what is missing and does not repeat what is already in the file.
void LogAndCrash(const std::string& path, int signal)
{
    (void)InstallCrashHandler();
    CFileLogger* logger = new CFileLogger(nullptr);
    InstallProcessLogger(logger);
    logger->SetLogFileName(path.c_str());
    (void)logger->Start();
    logger->Log(lmCore, lsSevere, "first of the last words");
    (void)logger->Poll();
    // Still in the logger's buffer when the signal comes.
    logger->Log(lmCore, lsSevere, "last words");
    raise(signal);
}

TEST_F(CLoggerDeathTest, CrashWritesTheBufferedLinesThenDiesOfItsSignal)
{
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    {
        const std::string name = GetCrashSignalName(signal);
        SCOPED_TRACE(name);
        const std::string path = LogPath(("crash_" + name + ".BLG").c_str());
        // A plain fork lets the parent examine the wait status itself and accept either way of
        // dying. The child continues from here without re-running the test body, so the random
        // folder of the fixture can be used.
        const pid_t child = fork();
        if (child == 0)
        {
            LogAndCrash(path, signal);
            // Reached only if the signal did not end the child; exit code 0 then fails the status
            // check below. _exit also keeps the child from running the parent's exit handlers.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The previous action runs: the default one dies of the signal; a sanitizer's own
        // handler reports and exits with its exit code instead.
        if (WIFSIGNALED(status))
            EXPECT_EQ(WTERMSIG(status), signal);
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
        const auto entries = ReadBlg(path);
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].m_Text, "first of the last words");
        EXPECT_EQ(entries[1].m_Text, "last words");
        EXPECT_EQ(entries[2].m_Severity, "lsCrash");
        // The crash line repeats the tick of the last logged line.
        EXPECT_EQ(entries[2].m_Tick, entries[1].m_Tick);
        EXPECT_EQ(entries[2].m_Text, "Crash: " + name + "; the process stops");
    }
}

TEST_F(CLoggerDeathTest, AssertionWithoutLoggerGoesToStandardError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A logger left over from another test would take the line, and nothing would be proved about
    // the fallback.
    ASSERT_EQ(GLogger, nullptr);
    // The logged condition is the text passed in, not the expression: the output names
    // "Info->Chunk" although the condition is a plain false.
    EXPECT_DEATH(QV_ASSERT_TEXT(false, "Info->Chunk", lmGroundwork),
                 "lsCrash Assertion on Condition Info->Chunk module lmGroundwork file");
}
}  // namespace
