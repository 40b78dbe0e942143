#include "platform/threads/CCriticalSection.h"

#include <cstdio>

CCriticalSection::~CCriticalSection()
{
    // Elements are deleted with their own lock held: release that hold so the mutex
    // dies unlocked. Another thread holding it here is the caller's bug.
    if (IsLockedByThisThread())
    {
        m_Owner.store(std::thread::id{});
        const uint32_t depth = m_Recursion;
        m_Recursion = 0;
        for (uint32_t i = 0; i < depth; ++i)
            m_Mutex.unlock();
    }
    else if (IsLocked())
        std::fprintf(stderr, "Critical section destroyed while another thread holds it\n");
}

void CCriticalSection::Enter()
{
    m_Mutex.lock();
    if (m_Recursion++ == 0)
        m_Owner.store(std::this_thread::get_id());
}

bool CCriticalSection::TryEnter()
{
    if (!m_Mutex.try_lock())
        return false;
    if (m_Recursion++ == 0)
        m_Owner.store(std::this_thread::get_id());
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
    if (--m_Recursion == 0)
        m_Owner.store(std::thread::id{});
    m_Mutex.unlock();
}

bool CCriticalSection::IsLockedByThisThread() const
{
    return m_Owner.load() == std::this_thread::get_id();
}

bool CCriticalSection::IsLocked() const
{
    return m_Owner.load() != std::thread::id{};
}

uint32_t CCriticalSection::GetRecursionCount() const
{
    return IsLockedByThisThread() ? m_Recursion : 0;
}
