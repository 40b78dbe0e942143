#pragma once
#include <cstdint>
#include "bedrock/timer/CLowLevelTimer.h"

// Holds the timer's tick lock with a lock-holder mark for one scope; on leaving it puts back
// the mark that was there when this thread already held the lock (a camera move inside a
// view tick), else clears it. For threads that read game state outside the tick.
class CTickLockScope
{
public:
    CTickLockScope(CLowLevelTimer& timer, uint32_t mark) : m_Timer(timer)
    {
        // Only an outer holder on this thread is ours to put back.
        m_Previous = m_Timer.GetTickLock().IsLockedByThisThread() ? m_Timer.GetLockHolder() : tlhNone;
        m_Timer.EnterTickLock(mark);
    }
    ~CTickLockScope()
    {
        m_Timer.SetLockHolder(m_Previous);
        m_Timer.GetTickLock().Leave();
    }
    CTickLockScope(const CTickLockScope&) = delete;
    CTickLockScope& operator=(const CTickLockScope&) = delete;

private:
    CLowLevelTimer& m_Timer;
    uint32_t m_Previous = tlhNone;
};
