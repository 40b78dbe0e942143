#include "bedrock/timer/CHighLevelTimer.h"

CHighLevelTimer::CHighLevelTimer() = default;
CHighLevelTimer::~CHighLevelTimer() = default;

void CHighLevelTimer::Start()
{
    m_Running = true;
}

void CHighLevelTimer::Stop()
{
    m_Running = false;
}

void CHighLevelTimer::RegisterTickCallback(TTickCallback function, void* parameter)
{
    CCriticalSectionLock lock(m_Lock);
    m_TickCallbacks.push_back({function, parameter});
}

bool CHighLevelTimer::UnregisterTickCallback(TTickCallback function, void* parameter)
{
    CCriticalSectionLock lock(m_Lock);
    for (auto it = m_TickCallbacks.begin(); it != m_TickCallbacks.end(); ++it)
        if (it->m_Function == function && it->m_Parameter == parameter)
        {
            m_TickCallbacks.erase(it);
            return true;
        }
    return false;
}

void CHighLevelTimer::EndTick()
{
    std::vector<TTickCallbackEntry> callbacks;
    {
        CCriticalSectionLock lock(m_Lock);
        callbacks = m_TickCallbacks;
    }
    for (const TTickCallbackEntry& entry : callbacks)
        entry.m_Function(entry.m_Parameter, m_CurrentTick);
    ++m_CurrentTick;
}

void CHighLevelTimer::Halt()
{
    m_Halted = true;
    m_RunningEvent.Reset();
    m_HaltedEvent.Set();
}

bool CHighLevelTimer::OnServerTick(CMsg*)
{
    return true;
}

size_t CHighLevelTimer::GetTickCallbackCount() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_TickCallbacks.size();
}

bool CHighLevelTimer::HasTickCallback(TTickCallback function, void* parameter) const
{
    CCriticalSectionLock lock(m_Lock);
    for (const TTickCallbackEntry& entry : m_TickCallbacks)
        if (entry.m_Function == function && entry.m_Parameter == parameter)
            return true;
    return false;
}
