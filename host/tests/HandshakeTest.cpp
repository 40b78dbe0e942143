#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The client's handshake end to end: the scripted server plays a scenario on loopback TCP
// and the host runs in the client role against it, both as the programs a user starts.
namespace
{
namespace fs = std::filesystem;

struct TChild
{
    pid_t m_Pid = -1;
    int m_Output = -1;       // read end of the child's stdout and stderr
};

TChild Spawn(const std::vector<std::string>& arguments)
{
    int pipes[2];
    TChild child;
    if (pipe(pipes) != 0)
        return child;
    child.m_Pid = fork();
    if (child.m_Pid == 0)
    {
        dup2(pipes[1], 1);
        dup2(pipes[1], 2);
        close(pipes[0]);
        close(pipes[1]);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipes[1]);
    child.m_Output = pipes[0];
    return child;
}

// One line of the child's output (without the newline); false at its end.
bool ReadLine(int fd, std::string& line)
{
    line.clear();
    char c;
    while (read(fd, &c, 1) == 1)
    {
        if (c == '\n')
            return true;
        line += c;
    }
    return !line.empty();
}

std::string ReadAll(int fd)
{
    std::string text, line;
    while (ReadLine(fd, line))
        text += line + "\n";
    close(fd);
    return text;
}

// Exit code, or -1 when the child had to be killed after `seconds`.
int Wait(pid_t pid, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > end)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TRun
{
    int m_ServerExit = -3;
    int m_HostExit = -3;
    std::string m_ServerOutput;
    std::string m_HostOutput;
    std::string m_Log;
    std::string m_Record;
};

// A copy of the sample DataFiles per test, with the connection settings of the server's port.
class HandshakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qv-handshake-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        fs::copy(fs::path(QV_SOURCE_DIR) / "DataFiles", m_Root / "DataFiles", fs::copy_options::recursive);
    }

    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_Root, error);
    }

    // Resident memory of a process in KiB (0 when it is gone).
    static long ResidentKiB(pid_t pid)
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
        long pages = 0, resident = 0;
        if (!(in >> pages >> resident))
            return 0;
        return resident * (sysconf(_SC_PAGESIZE) / 1024);
    }

    // `sample` runs every 100 ms while the host lives, with the host's process id.
    template <class TSample>
    TRun Play(const std::string& scenario, const std::string& debugIni, TSample sample)
    {
        TRun run;
        if (!debugIni.empty())
            std::ofstream(m_Root / "DataFiles" / "Debug.ini", std::ios::trunc) << debugIni;
        const fs::path record = m_Root / "record.txt";
        const std::string path = scenario.find('/') == std::string::npos
                                     ? std::string(QV_SCENARIO_DIR) + "/" + scenario
                                     : scenario;
        TChild server = Spawn({QV_SCRIPTED_SERVER, "--port", "0", "--scenario", path, "--record", record.string(),
                               "--player-id", "0x6000", "--connect-timeout", "20000"});
        EXPECT_GT(server.m_Pid, 0);
        std::string line, port;
        while (port.empty() && ReadLine(server.m_Output, line))
            if (line.rfind("listening on port ", 0) == 0)
                port = line.substr(18);
        EXPECT_FALSE(port.empty());
        std::ofstream(m_Root / "DataFiles" / "Connection.ini", std::ios::trunc)
            << "[connection]\nServerAddr=127.0.0.1\nServerPort=" << port << "\n";

        TChild host = Spawn({QV_HOST, "--role", "client", "--root", m_Root.string(), "--player-id", "0x6000",
                             "--max-seconds", "120"});
        // The host writes three lines at most, so its pipe never fills while it is sampled.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = waitpid(host.m_Pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        {
            sample(host.m_Pid);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (reaped == host.m_Pid)
            run.m_HostExit = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        else
            run.m_HostExit = Wait(host.m_Pid, 1);
        run.m_HostOutput = ReadAll(host.m_Output);
        run.m_ServerOutput = line + "\n" + ReadAll(server.m_Output);
        run.m_ServerExit = Wait(server.m_Pid, 30);
        run.m_Log = ReadFile(m_Root / "run" / "Client-6000.BLG");
        run.m_Record = ReadFile(record);
        return run;
    }

    TRun Play(const std::string& scenario, const std::string& debugIni = "")
    {
        return Play(scenario, debugIni, [](pid_t) {});
    }

    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++count;
        return count;
    }

    fs::path m_Root;
};
}  // namespace

TEST_F(HandshakeTest, FullPathReachesPlayingAndRunsTheTicks)
{
    const TRun run = Play("handshake.scn");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    EXPECT_NE(run.m_HostOutput.find("Summary: stages reached 6 (client player 6), ticks run 120, timer running"),
              std::string::npos);
    for (const char* line : {"CONNECTION STAGE 3(current 0) (ack=FALSE)", "Sending before core 0 to server",
                             "Sending ok to start core to server", "Sending ok to start playing", "Timer Resume",
                             "Communication Round Trip ticks-", "Host: disconnected from the server",
                             "Comm subsystem done"})
    {
        SCOPED_TRACE(line);
        EXPECT_NE(run.m_Log.find(line), std::string::npos);
    }
    EXPECT_EQ(Count(run.m_Log, "Host: connection stage 4"), 6u);
    EXPECT_EQ(Count(run.m_Log, "Recoverable error."), 0u);
    EXPECT_EQ(Count(run.m_Record, "id=1 "), 8u);
}

TEST_F(HandshakeTest, StagesOutOfOrderAreRefusedWithoutAnAnswer)
{
    const TRun run = Play("stage-out-of-order.scn");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    // Both arrive after the client answered stage 3.
    EXPECT_NE(run.m_Log.find("Recoverable error. Connection stage 6 refused at stage 3"), std::string::npos);
    EXPECT_NE(run.m_Log.find("Recoverable error. Connection stage 3 refused at stage 3"), std::string::npos);
    EXPECT_NE(run.m_HostOutput.find("stages reached 6"), std::string::npos);
    EXPECT_EQ(Count(run.m_Log, "Host: connection stage 3"), 1u);
}

TEST_F(HandshakeTest, ServerClosingInStageFourShutsTheClientDownCleanly)
{
    const TRun run = Play("close-in-stage4.scn");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    // The two stage-4 rounds ran one tick pass each; the timer was never resumed.
    EXPECT_NE(run.m_HostOutput.find("Summary: stages reached 4 (client player 4), ticks run 2, timer halted"),
              std::string::npos);
    for (const char* line : {"Host: disconnected from the server", "Host: the server ended the session",
                             "Timer Halted", "Comm subsystem done", "Deleted distributor"})
    {
        SCOPED_TRACE(line);
        EXPECT_NE(run.m_Log.find(line), std::string::npos);
    }
}

TEST_F(HandshakeTest, ConsistencyMismatchIsReportedAndEndsTheSession)
{
    const TRun run = Play("consistency-mismatch.scn", "[Debug]\nReadDatFile=1\n[Consistency]\n"
                                                      "ServerToClientConsistencyCheck=1\n");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 3);
    for (const char* line : {"CI Signature failed", "Faild Consistancy checks num 1 first 6000 tick",
                             "Consistency failed: the client ends its session", "Comm subsystem done"})
    {
        SCOPED_TRACE(line);
        EXPECT_NE(run.m_Log.find(line), std::string::npos);
    }
    EXPECT_EQ(Count(run.m_Record, "id=56 "), 1u);
}

TEST_F(HandshakeTest, LongSessionKeepsTheClientsMemoryFlat)
{
    std::vector<long> samples;
    // Under AddressSanitizer freed memory waits in a quarantine that grows the process; the
    // children run without it (the setting means nothing to other builds).
    const char* previous = getenv("ASAN_OPTIONS");
    const std::string kept = previous ? previous : "";
    const std::string options =
        kept + (kept.empty() ? "" : ":") + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    const TRun run = Play(std::string(QV_TEST_DATA_DIR) + "/soak.scn", "",
                          [&samples](pid_t pid) { samples.push_back(ResidentKiB(pid)); });
    if (previous)
        setenv("ASAN_OPTIONS", kept.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    EXPECT_NE(run.m_HostOutput.find("stages reached 6 (client player 6), ticks run 10000, timer running"),
              std::string::npos);
    // Once the session runs, the second half of the run may not hold more than the first.
    while (!samples.empty() && samples.back() == 0)
        samples.pop_back();
    ASSERT_GE(samples.size(), 8u);
    const size_t quarter = samples.size() / 4;
    long early = 0, late = 0;
    for (size_t i = quarter; i < 2 * quarter; ++i)
        early = std::max(early, samples[i]);
    for (size_t i = 3 * quarter; i < samples.size(); ++i)
        late = std::max(late, samples[i]);
    EXPECT_LE(late, early + 1024) << "KiB early " << early << ", late " << late;
}
