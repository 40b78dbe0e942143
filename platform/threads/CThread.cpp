/*
 * Runs a body on a named std::thread whose processor affinity is settled before the body gets
 * control. Start creates the thread, which records its name and then blocks on a gate; the starter
 * applies the mask and opens the gate. The exit code comes back through a plain member that Join
 * reads once the thread has ended, after which the object may be started again.
 */
#include "platform/threads/CThread.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "platform/PlatformExport.h"

// One slot per thread for the whole process: every library that links the platform
// reaches the same thread_local through this exported function.
PLATFORM_PROCESS_WIDE std::string& PlatformCurrentThreadNameSlot();

std::string& PlatformCurrentThreadNameSlot()
{
    // Each thread has its own string, empty until CThread fills it, so access needs no lock.
    thread_local std::string s_Name;
    return s_Name;
}

namespace
{
constexpr size_t c_SystemNameLength = 15;  // Linux limit without the terminator

// The body waits until the starter has applied the affinity, so it never runs a
// moment on the wrong processors and m_AffinityError is written by one thread only.
struct TStartGate
{
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    // Guarded by m_Mutex. As the wait's predicate it also covers a gate opened before the new
    // thread begins to wait.
    bool m_Open = false;
};

cpu_set_t MaskToSet(uint64_t mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (mask & (uint64_t(1) << cpu))
            CPU_SET(cpu, &set);
    return set;
}
}  // namespace

CThread::CThread(std::string name) : m_Name(std::move(name))
{
}

CThread::~CThread()
{
    Join();
}

bool CThread::Start(TBody body, uint64_t affinityMask)
{
    // A body that has ended stays joinable until Join, so a finished thread refuses a new start
    // until then.
    if (m_Thread.joinable())
    {
        std::fprintf(stderr, "Thread %s started twice\n", m_Name.c_str());
        return false;
    }
    if (!body)
        return false;
    // Shared, because Start may return while the new thread is still leaving the wait.
    auto gate = std::make_shared<TStartGate>();
    m_ExitCode = 0;
    m_AffinityError = false;
    m_Running.store(true);
    m_Thread = std::thread([this, gate, body = std::move(body)] {
        PlatformCurrentThreadNameSlot() = m_Name;
        // pthread_setname_np refuses a longer name instead of cutting it.
        const std::string systemName = m_Name.substr(0, c_SystemNameLength);
        pthread_setname_np(pthread_self(), systemName.c_str());
        {
            std::unique_lock lock(gate->m_Mutex);
            gate->m_Condition.wait(lock, [&] { return gate->m_Open; });
        }
        const uint32_t exitCode = body();
        m_ExitCode = exitCode;  // read by Join after the thread ended
        m_Running.store(false);
    });

    // Mask 0b1100 with processors 0 to 2 online leaves 0b0100.
    const uint64_t usable = affinityMask & GetOnlineProcessorMask();
    if (usable == 0)
    {
        m_AffinityError = true;
        std::fprintf(stderr, "Thread %s: affinity mask 0x%llx leaves no online processor; it runs anywhere\n",
                     m_Name.c_str(), static_cast<unsigned long long>(affinityMask));
    }
    else
    {
        const cpu_set_t set = MaskToSet(usable);
        // The pthread call returns its error number and does not set errno.
        const int error = pthread_setaffinity_np(m_Thread.native_handle(), sizeof(set), &set);
        if (error != 0)
        {
            m_AffinityError = true;
            std::fprintf(stderr, "Thread %s: affinity mask 0x%llx refused (%s); it runs anywhere\n",
                         m_Name.c_str(), static_cast<unsigned long long>(usable), std::strerror(error));
        }
    }
    {
        std::lock_guard lock(gate->m_Mutex);
        gate->m_Open = true;
    }
    gate->m_Condition.notify_one();
    return true;
}

uint32_t CThread::Join()
{
    if (!m_Thread.joinable())
        return m_ExitCode;
    // Joining itself would make std::thread throw.
    if (IsCurrentThread())
    {
        std::fprintf(stderr, "Thread %s cannot join itself\n", m_Name.c_str());
        return 0;
    }
    m_Thread.join();
    return m_ExitCode;
}

bool CThread::IsRunning() const
{
    return m_Running.load();
}

bool CThread::IsCurrentThread() const
{
    return m_Thread.joinable() && m_Thread.get_id() == std::this_thread::get_id();
}

uint64_t CThread::GetOnlineProcessorMask()
{
    uint64_t mask = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    // On Linux the process id names the main thread, so a pinned worker calling this does not get
    // its own narrower mask.
    if (sched_getaffinity(getpid(), sizeof(set), &set) == 0)
    {
        for (int cpu = 0; cpu < 64; ++cpu)
            if (CPU_ISSET(cpu, &set))
                mask |= uint64_t(1) << cpu;
        return mask;
    }
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count < 1)
        count = 1;
    // Shifting by 64 is undefined, so 64 or more gives all ones; 4 processors give 15.
    return count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
}

const std::string& CThread::GetCurrentName()
{
    return PlatformCurrentThreadNameSlot();
}
