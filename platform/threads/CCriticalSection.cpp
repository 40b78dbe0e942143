#include "platform/threads/CCriticalSection.h"

#include <cstdio>

CCriticalSection::~CCriticalSection()
{
    // Elements are deleted with their own lock held: release that hold so the mutex
    // dies unlocked. Another thread holding it here is the caller's bug.
    if (IsLockedByThisThread())
    {
        m_Owner.store(std::thread::id{}, std::memory_order_relaxed);
        m_Recursion = 0;
        m_Mutex.unlock();
    }
    else if (IsLocked())
        std::fprintf(stderr, "Critical section destroyed while another thread holds it\n");
}

void CCriticalSection::Enter()
{
    const std::thread::id self = std::this_thread::get_id();
    if (m_Owner.load(std::memory_order_relaxed) == self)
    {
        ++m_Recursion;
        return;
    }
    m_Mutex.lock();
    m_Owner.store(self, std::memory_order_relaxed);
    m_Recursion = 1;
}

bool CCriticalSection::TryEnter()
{
    const std::thread::id self = std::this_thread::get_id();
    if (m_Owner.load(std::memory_order_relaxed) == self)
    {
        ++m_Recursion;
        return true;
    }
    if (!m_Mutex.try_lock())
        return false;
    m_Owner.store(self, std::memory_order_relaxed);
    m_Recursion = 1;
    return true;
}

void CCriticalSection::Leave()
{
    // Unlocking a mutex this thread does not hold is undefined; refuse it.
    if (!IsLockedByThisThread())
    {
        std::fprintf(stderr, "Critical section left by a thread that does not hold it\n");
        return;
    }
    if (--m_Recursion != 0)
        return;
    m_Owner.store(std::thread::id{}, std::memory_order_relaxed);
    m_Mutex.unlock();
}

bool CCriticalSection::IsLockedByThisThread() const
{
    return m_Owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

bool CCriticalSection::IsLocked() const
{
    return m_Owner.load(std::memory_order_relaxed) != std::thread::id{};
}

uint32_t CCriticalSection::GetRecursionCount() const
{
    return IsLockedByThisThread() ? m_Recursion : 0;
}
