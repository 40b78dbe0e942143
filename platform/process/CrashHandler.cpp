/*
 * On a fatal signal, runs the registered flushes once per process, puts back the action found at
 * installation and raises the signal again. Registration fills a fixed table of atomic slots: a
 * crash may interrupt code that holds s_TableLock, so the handler reads the slots without the
 * lock.
 */
#include "platform/process/CrashHandler.h"
#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace
{
// A signal's index here is also its index in s_Previous.
constexpr int c_Signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t c_SignalCount = sizeof(c_Signals) / sizeof(c_Signals[0]);

struct TFlushSlot
{
    std::atomic<TCrashFlush> m_Flush{nullptr};
    std::atomic<void*> m_Context{nullptr};
};

// Slots are filled and emptied under s_TableLock; the handler only reads the atomics.
TFlushSlot s_Flushes[c_MaxCrashFlushes];
std::mutex s_TableLock;
struct sigaction s_Previous[c_SignalCount];
bool s_Installed = false;
// Never reset, so the flushes run for the first crash only.
std::atomic<int> s_Crashing{0};

int SlotOf(int signal)
{
    for (size_t i = 0; i < c_SignalCount; ++i)
        if (c_Signals[i] == signal)
            return static_cast<int>(i);
    return -1;
}

void OnCrash(int signal)
{
    // A second crash while flushing (or on another thread) goes straight on to dying.
    if (s_Crashing.exchange(1) == 0)
        for (TFlushSlot& slot : s_Flushes)
            if (TCrashFlush flush = slot.m_Flush.load())
                flush(slot.m_Context.load(), signal);
    const int at = SlotOf(signal);
    if (at >= 0)
        sigaction(signal, &s_Previous[at], nullptr);
    else
        ::signal(signal, SIG_DFL);
    // Blocked while the handler runs: delivered, with the previous action, as it returns.
    // A fault that raised no signal of its own repeats on return anyway.
    raise(signal);
}
}  // namespace

bool InstallCrashHandler()
{
    std::lock_guard<std::mutex> guard(s_TableLock);
    // A second pass would save OnCrash itself as the previous action, and restoring that would run
    // the handler again and again.
    if (s_Installed)
        return true;
    struct sigaction action
    {};
    action.sa_handler = &OnCrash;
    // With an empty mask only the signal being handled is blocked, so a different fault inside a
    // flush enters OnCrash again, which then skips the flushes.
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    bool ok = true;
    for (size_t i = 0; i < c_SignalCount; ++i)
        ok = sigaction(c_Signals[i], &action, &s_Previous[i]) == 0 && ok;
    s_Installed = true;
    return ok;
}

bool RegisterCrashFlush(TCrashFlush flush, void* context)
{
    std::lock_guard<std::mutex> guard(s_TableLock);
    // Takes the first free slot, and the handler runs flushes in slot order.
    for (TFlushSlot& slot : s_Flushes)
        if (!slot.m_Flush.load())
        {
            // The context goes in first: the handler may run between the two stores and takes a
            // non-null flush as a filled slot.
            slot.m_Context.store(context);
            slot.m_Flush.store(flush);
            return true;
        }
    return false;
}

void UnregisterCrashFlush(TCrashFlush flush, void* context)
{
    std::lock_guard<std::mutex> guard(s_TableLock);
    for (TFlushSlot& slot : s_Flushes)
        if (slot.m_Flush.load() == flush && slot.m_Context.load() == context)
        {
            slot.m_Flush.store(nullptr);
            slot.m_Context.store(nullptr);
        }
}

const char* GetCrashSignalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

bool CrashWriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}
