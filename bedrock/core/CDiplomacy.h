#pragma once
#include <atomic>
#include <cstdint>
#include "bedrock/BedrockExport.h"

class CHighLevelTimer;

// The diplomacy table between players (member 20). Its tick callback keeps the current tick
// that new relations are stamped with; the relations arrive with the diplomacy work. The
// callback is registered in the constructor and taken back by the destructor (host thread).
class BEDROCK_API CDiplomacy
{
public:
    explicit CDiplomacy(CHighLevelTimer* timer);
    virtual ~CDiplomacy();
    CDiplomacy(const CDiplomacy&) = delete;
    CDiplomacy& operator=(const CDiplomacy&) = delete;

    uint32_t GetCurrentTick() const { return m_CurrentTick.load(std::memory_order_relaxed); }

    static void TickCallback(void* diplomacy, uint32_t tick);

private:
    CHighLevelTimer* m_Timer;                // not owned
    std::atomic<uint32_t> m_CurrentTick{0};
};
