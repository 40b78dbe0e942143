#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

// A named thread. The name is the thread's affinity key in the settings and its name in
// the log; the operating system sees it cut to what it allows (15 characters on Linux).
class CThread
{
public:
    using TBody = std::function<uint32_t()>;

    explicit CThread(std::string name);
    ~CThread();  // joins a thread still running
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the body on a new thread with the given affinity mask (bit n = processor n),
    // intersected with the online processors. A mask that leaves nothing, or that the
    // system refuses, is reported through `affinityError` and the thread runs anywhere.
    [[nodiscard]] bool Start(TBody body, uint64_t affinityMask = ~uint64_t(0));
    // Waits for the end; returns the body's exit code (0 when never started).
    uint32_t Join();
    bool IsRunning() const;
    bool IsCurrentThread() const;
    const std::string& GetName() const { return m_Name; }
    // True when the last Start could not apply its mask (the thread still runs).
    bool HadAffinityError() const { return m_AffinityError; }

    // Mask of the processors online now (bit n = processor n, at most 64).
    static uint64_t GetOnlineProcessorMask();
    // The name given to the calling thread by CThread, or "" for others (main thread).
    static const std::string& GetCurrentName();

private:
    std::string m_Name;
    std::thread m_Thread;
    uint32_t m_ExitCode = 0;
    bool m_AffinityError = false;
    std::atomic<bool> m_Running{false};
};
