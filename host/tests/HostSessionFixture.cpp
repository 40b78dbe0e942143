/*
 * Starts the host and the scripted server as child processes and gathers what they leave behind
 * into a TRun. Play needs a fixed order: the server starts first and prints the port it got, that
 * port goes into Connection.ini, and then the host starts and reads it. The outputs are drained
 * and both children reaped before the logs and the record are read, so the files are complete by
 * then. The runs of one test share m_Root, a temporary folder that SetUp fills and TearDown
 * removes.
 */
#include "host/tests/HostSessionFixture.h"
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A started child. Its owner must drain m_Output with ReadAll, which closes it, and reap m_Pid.
struct TChild
{
    // Stays -1 when the pipe could not be made, and is -1 as well when fork fails.
    pid_t m_Pid = -1;
    int m_Output = -1;  // read end of the child's stdout and stderr
};

// Starts the program named by the first argument, which must be a path because execv does not
// search PATH. The child inherits this process's environment, which is how CNoQuarantine reaches
// it.
TChild Spawn(const std::vector<std::string>& arguments)
{
    int pipes[2];
    TChild child;
    if (pipe(pipes) != 0)
        return child;
    child.m_Pid = fork();
    if (child.m_Pid == 0)
    {
        // Both streams go into one pipe, so messages on stderr are found in the same captured text
        // as those on stdout.
        dup2(pipes[1], 1);
        dup2(pipes[1], 2);
        close(pipes[0]);
        close(pipes[1]);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached when execv failed. _exit skips the exit handlers and buffered output copied from
        // the test program; 127 is what a shell reports for a command it cannot find.
        _exit(127);
    }
    // The parent must give up its write end, or reading would not end when the child does. Closing
    // it here also keeps a child started later from inheriting it.
    close(pipes[1]);
    child.m_Output = pipes[0];
    return child;
}

// One line of the child's output (without the newline); false at its end.
bool ReadLine(int fd, std::string& line)
{
    // Reads byte by byte, so nothing behind the newline is consumed: Play reads up to the port
    // line here and ReadAll continues right after it.
    line.clear();
    char c;
    while (read(fd, &c, 1) == 1)
    {
        if (c == '\n')
            return true;
        line += c;
    }
    // A last line without a newline still counts as a line.
    return !line.empty();
}

// Blocks until the write end is closed, normally by the child's exit, and then closes fd, which
// must not be used afterwards. The last line gets a newline even if the child wrote none.
std::string ReadAll(int fd)
{
    std::string text, line;
    while (ReadLine(fd, line))
        text += line + "\n";
    close(fd);
    return text;
}

// The exit code; 128 + N for a child stopped by signal N, as a shell reports it.
int ExitOf(int status)
{
    // A child stopped by signal 11 gives 139. The -2 is for a status that is neither an exit nor a
    // signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                                                         : -2;
}

// Exit code, or -1 when the child had to be killed after `seconds`.
int Wait(pid_t pid, int seconds)
{
    // The steady clock keeps the limit right when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > end)
        {
            kill(pid, SIGKILL);
            // Reaps the killed child so that it does not remain as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ExitOf(status);
}

// A file that cannot be opened gives an empty text, so a missing log shows up as a failed search
// in the test.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
// The last lines of a log, which tell where a stopped child was.
std::string Tail(const std::string& text, size_t lines = 40)
{
    // Steps back one newline per pass, and the first pass takes the one that ends the text. For
    // "a\nb\nc\n" with one line the positions are 5 and 3, and the result is "c\n".
    size_t at = text.size();
    for (size_t n = 0; n <= lines && at != std::string::npos && at > 0; ++n)
        at = text.rfind('\n', at - 1);
    return at == std::string::npos || at == 0 ? text : text.substr(at + 1);
}
}  // namespace

void HostSessionFixture::SetUp()
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/qv-handshake-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    fs::copy(fs::path(QV_SOURCE_DIR) / "DataFiles", m_Root / "DataFiles", fs::copy_options::recursive);
}

void HostSessionFixture::TearDown()
{
    // With an error code the removal does not throw; a folder that cannot be removed does not fail
    // the test.
    std::error_code error;
    fs::remove_all(m_Root, error);
}

long HostSessionFixture::ResidentKiB(pid_t pid)
{
    // The first two fields are the total and the resident size, both in pages. With 4096-byte
    // pages, 500 resident pages give 2000 KiB.
    std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
    long pages = 0, resident = 0;
    if (!(in >> pages >> resident))
        return 0;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool HostSessionFixture::HasThread(pid_t pid, const std::string& name)
{
    std::error_code error;
    // For a process that is gone the error code turns the listing into an empty one, and the
    // answer is false.
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
    {
        std::ifstream in(task.path() / "comm");
        std::string comm;
        // The system cuts thread names to 15 characters, so a longer name is compared by its first
        // 15.
        if (std::getline(in, comm) && comm == name.substr(0, 15))
            return true;
    }
    return false;
}

// Counts without overlap: "aa" occurs twice in "aaaa". The searched text must not be empty, as the
// search could not advance.
size_t HostSessionFixture::Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

TRun HostSessionFixture::Play(const std::string& scenario, const std::string& debugIni,
                              const std::function<void(pid_t)>& sample)
{
    TRun run;
    // An empty text leaves Debug.ini as it is in the test's folder.
    if (!debugIni.empty())
        std::ofstream(m_Root / "DataFiles" / "Debug.ini", std::ios::trunc) << debugIni;
    const fs::path record = m_Root / "record.txt";
    const std::string path = scenario.find('/') == std::string::npos
                                 ? std::string(QV_SCENARIO_DIR) + "/" + scenario
                                 : scenario;
    // Port 0 lets the system pick a free port, so test runs side by side do not collide.
    TChild server = Spawn({QV_SCRIPTED_SERVER, "--port", "0", "--scenario", path, "--record", record.string(),
                           "--player-id", "0x6000", "--connect-timeout", "20000"});
    // gtest's ASSERT macros need a function returning void, so the checks in this one let it go on
    // after a failure.
    EXPECT_GT(server.m_Pid, 0);
    std::string line, port;
    // Stops at the port line or when the server's output ends. The prefix has 18 characters, so
    // "listening on port 40123" gives "40123".
    while (port.empty() && ReadLine(server.m_Output, line))
        if (line.rfind("listening on port ", 0) == 0)
            port = line.substr(18);
    EXPECT_FALSE(port.empty());
    // Written before the host starts. The extra lines come last and so belong to the [connection]
    // section.
    std::ofstream(m_Root / "DataFiles" / "Connection.ini", std::ios::trunc)
        << "[connection]\nServerAddr=127.0.0.1\nServerPort=" << port << "\n"
        << m_ConnectionExtra;

    std::vector<std::string> arguments{QV_HOST, "--role", "client", "--root", m_Root.string(), "--max-seconds",
                                       std::to_string(m_MaxSeconds)};
    if (m_WithPlayerId)
        arguments.insert(arguments.end(), {"--player-id", "0x6000"});
    arguments.insert(arguments.end(), m_HostArguments.begin(), m_HostArguments.end());
    TChild host = Spawn(arguments);
    // The host writes a few lines (one more every 10 s of a silent server), so its pipe never
    // fills while it is sampled.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(m_MaxSeconds + 30);
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = waitpid(host.m_Pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
    {
        sample(host.m_Pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // When the deadline passed with the host still running, Wait gives it about one more second,
    // then kills it and returns -1.
    if (reaped == host.m_Pid)
        run.m_HostExit = ExitOf(status);
    else
        run.m_HostExit = Wait(host.m_Pid, 1);
    run.m_HostOutput = ReadAll(host.m_Output);
    // The port line was already taken from the pipe, so it is put back in front of the rest.
    run.m_ServerOutput = line + "\n" + ReadAll(server.m_Output);
    run.m_ServerExit = Wait(server.m_Pid, 30);
    run.m_Log = ReadFile(m_Root / "run" / "Client-6000.BLG");
    // The run folder must exist, because this form of directory_iterator throws when it does not.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_Root / "run"))
        if (entry.path().extension() == ".BLG" && entry.path().filename() != "Client-6000.BLG")
            run.m_StartUpLog += ReadFile(entry.path());
    run.m_Record = ReadFile(record);
    // Codes above 128 stand for a signal, 134 for signal 6. The log tails then go into the output,
    // which the tests show on a failure.
    if (run.m_HostExit > 128)
        run.m_HostOutput += "(the host was stopped by signal " + std::to_string(run.m_HostExit - 128) +
                            "; the end of its logs follows)\n" + Tail(run.m_StartUpLog) + Tail(run.m_Log);
    return run;
}

// Like Play without a server, except that --player-id is passed whatever m_WithPlayerId says and
// m_Log joins the logs found in the run folder.
TRun HostSessionFixture::RunHostAlone(const std::string& connectionIni)
{
    TRun run;
    std::ofstream(m_Root / "DataFiles" / "Connection.ini", std::ios::trunc) << connectionIni;
    std::vector<std::string> arguments{QV_HOST, "--role", "client", "--root", m_Root.string(), "--player-id",
                                       "0x6000", "--max-seconds", std::to_string(m_MaxSeconds)};
    arguments.insert(arguments.end(), m_HostArguments.begin(), m_HostArguments.end());
    TChild host = Spawn(arguments);
    // Drained before waiting, so the host cannot block on a full pipe; --max-seconds is what
    // limits this read.
    run.m_HostOutput = ReadAll(host.m_Output);
    run.m_HostExit = Wait(host.m_Pid, static_cast<int>(m_MaxSeconds) + 30);
    // Without a login the log keeps its start-up name.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_Root / "run"))
        if (entry.path().extension() == ".BLG")
            run.m_Log += ReadFile(entry.path());
    return run;
}

TRun HostSessionFixture::Play(const std::string& scenario, const std::string& debugIni)
{
    return Play(scenario, debugIni, [](pid_t) {});
}

CNoQuarantine::CNoQuarantine()
{
    const char* previous = getenv("ASAN_OPTIONS");
    m_HadOptions = previous != nullptr;
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    m_Kept = previous ? previous : "";
    // Options are separated by colons, so "a=1" becomes "a=1:quarantine_size_mb=0" and so on,
    // while an empty value gets no leading colon.
    const std::string options =
        m_Kept + (m_Kept.empty() ? "" : ":") + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
}

// A variable that was unset is removed again, not left behind as an empty one.
CNoQuarantine::~CNoQuarantine()
{
    if (m_HadOptions)
        setenv("ASAN_OPTIONS", m_Kept.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
}

// Reads the test's own copy, so it needs SetUp to have run. It changes no file: the text takes
// effect when it is passed to Play.
std::string HostSessionFixture::ContentDebugIni() const
{
    std::ifstream in(m_Root / "DataFiles" / "Debug.ini");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The leading newline keeps the section header on its own line even if the file ends without
    // one.
    text += "\n[LogThresholds]\n";
    for (int module = 60; module <= 76; ++module)
        text += std::to_string(module) + "=0\n";
    return text;
}
