#include "platform/threads/CEvent.h"

CEvent::CEvent(bool manualReset, bool initiallySet, CClock* clock)
    : m_Clock(clock), m_ManualReset(manualReset), m_Set(initiallySet)
{
}

CEvent::~CEvent()
{
    // Waiters still inside Wait are released with wrFailed, and the event outlives them.
    std::unique_lock lock(m_Mutex);
    m_Closed = true;
    m_Condition.notify_all();
    m_Condition.wait(lock, [this] { return m_Waiters == 0; });
}

CClock& CEvent::Clock() const
{
    return m_Clock ? *m_Clock : GetPlatformClock();
}

void CEvent::Set()
{
    std::lock_guard lock(m_Mutex);
    m_Set = true;
    // Every waiter re-checks; an auto-reset event is taken by the first that sees it.
    m_Condition.notify_all();
}

void CEvent::Reset()
{
    std::lock_guard lock(m_Mutex);
    m_Set = false;
}

bool CEvent::IsSet() const
{
    std::lock_guard lock(m_Mutex);
    return m_Set;
}

TWaitResult CEvent::Wait(uint32_t timeoutMs)
{
    std::unique_lock lock(m_Mutex);
    if (m_Closed)
        return wrFailed;
    ++m_Waiters;
    const bool ready = Clock().WaitFor(lock, m_Condition, timeoutMs, [this] { return m_Set || m_Closed; });
    --m_Waiters;
    if (m_Closed)
    {
        m_Condition.notify_all();  // the destructor may wait for the last waiter
        return wrFailed;
    }
    if (!ready)
        return wrTimeout;
    if (!m_ManualReset)
        m_Set = false;
    return wrSignalled;
}

void CEvent::Close()
{
    std::lock_guard lock(m_Mutex);
    m_Closed = true;
    m_Condition.notify_all();
}
