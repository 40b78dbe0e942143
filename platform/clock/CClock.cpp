#include "platform/clock/CClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

uint32_t CSystemClock::GetTickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void CSystemClock::Sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool CSystemClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           uint32_t timeoutMs, const std::function<bool()>& ready)
{
    if (timeoutMs == c_InfiniteWait)
    {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

// Time is kept as a 64-bit count since construction so deadlines never wrap; the
// 32-bit tick is its low part plus the start value.
struct CVirtualClock::TState
{
    struct TWaiter
    {
        std::mutex* m_Mutex;
        std::condition_variable* m_Condition;
    };

    uint32_t m_Start;
    std::atomic<uint64_t> m_Elapsed{0};
    std::atomic<uint32_t> m_SleptTotal{0};
    std::atomic<uint32_t> m_SleepCount{0};
    // Guards m_Waiters. Advance holds it while it takes each waiter's mutex, so a waiter
    // never takes it with its own mutex held (see WaitFor).
    mutable std::mutex m_RegistryMutex;
    std::vector<TWaiter*> m_Waiters;
};

CVirtualClock::CVirtualClock(uint32_t start) : m_State(new TState)
{
    m_State->m_Start = start;
}

CVirtualClock::~CVirtualClock()
{
    delete m_State;
}

uint32_t CVirtualClock::GetTickCount()
{
    return m_State->m_Start + static_cast<uint32_t>(m_State->m_Elapsed.load());
}

void CVirtualClock::Sleep(uint32_t ms)
{
    m_State->m_SleptTotal.fetch_add(ms);
    m_State->m_SleepCount.fetch_add(1);
    Advance(ms);
}

void CVirtualClock::Advance(uint32_t ms)
{
    std::lock_guard registry(m_State->m_RegistryMutex);
    m_State->m_Elapsed.fetch_add(ms);
    // Taking each waiter's mutex before notifying closes the gap between its deadline
    // check and its wait: it either saw the new time or is already waiting.
    for (TState::TWaiter* waiter : m_State->m_Waiters)
    {
        std::lock_guard held(*waiter->m_Mutex);
        waiter->m_Condition->notify_all();
    }
}

uint32_t CVirtualClock::GetSleptTotal() const
{
    return m_State->m_SleptTotal.load();
}

uint32_t CVirtualClock::GetSleepCount() const
{
    return m_State->m_SleepCount.load();
}

uint32_t CVirtualClock::GetWaiterCount() const
{
    std::lock_guard registry(m_State->m_RegistryMutex);
    return static_cast<uint32_t>(m_State->m_Waiters.size());
}

bool CVirtualClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            uint32_t timeoutMs, const std::function<bool()>& ready)
{
    if (ready())
        return true;
    if (timeoutMs == 0)
        return false;
    if (timeoutMs == c_InfiniteWait)
    {
        cv.wait(lock, ready);
        return true;
    }
    const uint64_t deadline = m_State->m_Elapsed.load() + timeoutMs;
    TState::TWaiter waiter{lock.mutex(), &cv};
    for (;;)
    {
        // Advance takes the registry and then our mutex, so we register and unregister
        // with our mutex released; the caller's state is re-checked after each relock.
        lock.unlock();
        {
            std::lock_guard registry(m_State->m_RegistryMutex);
            m_State->m_Waiters.push_back(&waiter);
        }
        lock.lock();
        while (!ready() && m_State->m_Elapsed.load() < deadline)
            cv.wait(lock);
        lock.unlock();
        {
            std::lock_guard registry(m_State->m_RegistryMutex);
            auto& list = m_State->m_Waiters;
            list.erase(std::find(list.begin(), list.end(), &waiter));
        }
        lock.lock();
        if (ready())
            return true;
        if (m_State->m_Elapsed.load() >= deadline)
            return false;
        // Someone else took what woke us (an auto-reset event): wait on.
    }
}

namespace
{
std::atomic<CClock*> s_InstalledClock{nullptr};
}

CClock& GetPlatformClock()
{
    static CSystemClock s_SystemClock;
    CClock* installed = s_InstalledClock.load(std::memory_order_acquire);
    return installed ? *installed : s_SystemClock;
}

void SetPlatformClock(CClock* clock)
{
    s_InstalledClock.store(clock, std::memory_order_release);
}
