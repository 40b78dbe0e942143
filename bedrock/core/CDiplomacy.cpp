#include "bedrock/core/CDiplomacy.h"
#include "bedrock/timer/CHighLevelTimer.h"

CDiplomacy::CDiplomacy(CHighLevelTimer* timer) : m_Timer(timer)
{
    if (m_Timer)
        m_Timer->RegisterTickCallback(&CDiplomacy::TickCallback, this);
}

CDiplomacy::~CDiplomacy()
{
    if (m_Timer)
        (void)m_Timer->UnregisterTickCallback(&CDiplomacy::TickCallback, this);
}

void CDiplomacy::TickCallback(void* diplomacy, uint32_t tick)
{
    static_cast<CDiplomacy*>(diplomacy)->m_CurrentTick.store(tick, std::memory_order_relaxed);
}
