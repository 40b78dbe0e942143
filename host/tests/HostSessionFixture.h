#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What one session of the host against the scripted server left behind.
struct TRun
{
    int m_ServerExit = -3;
    int m_HostExit = -3;
    std::string m_ServerOutput;
    std::string m_HostOutput;
    std::string m_Log;
    std::string m_Record;
    // The start-up's log, kept under its process-id name from before the login.
    std::string m_StartUpLog;
};

// The host in the client role against the scripted server on loopback TCP, both as the
// programs a user starts, with a copy of the sample DataFiles per test (the connection
// settings point at the server's port). One test thread.
class HostSessionFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Resident memory of a process in KiB (0 when it is gone).
    static long ResidentKiB(pid_t pid);
    // Whether a thread of the process has this name (as the system shows it: at most 15
    // characters).
    static bool HasThread(pid_t pid, const std::string& name);
    static size_t Count(const std::string& text, const std::string& what);

    // `scenario` is a file of the shipped scenarios or a path. `sample` runs every 100 ms
    // while the host lives, with the host's process id.
    TRun Play(const std::string& scenario, const std::string& debugIni, const std::function<void(pid_t)>& sample);
    TRun Play(const std::string& scenario, const std::string& debugIni = "");

    // The sample's Debug.ini with every line of the content modules (60 to 76).
    std::string ContentDebugIni() const;

    // The host alone, against the connection settings `connectionIni`.
    TRun RunHostAlone(const std::string& connectionIni);

    std::filesystem::path m_Root;
    // More lines for the [connection] section Play writes.
    std::string m_ConnectionExtra;
    // True: the scripted server's web responder serves the sample web root and the client's
    // web host ([connection] Server) is it.
    bool m_WithWeb = false;
    // More options for the host that Play and RunHostAlone start.
    std::vector<std::string> m_HostArguments;
    // False: Play starts the host without --player-id, so the login window logs in.
    bool m_WithPlayerId = true;
    // The host's --max-seconds; the test waits 30 s longer for it to end.
    uint32_t m_MaxSeconds = 120;
};

// Sets ASAN_OPTIONS for the children while it lives: under AddressSanitizer freed memory
// waits in a quarantine that grows the process, so memory tests run them without it (the
// setting means nothing to other builds).
class CNoQuarantine
{
public:
    CNoQuarantine();
    ~CNoQuarantine();

private:
    bool m_HadOptions = false;
    std::string m_Kept;
};
