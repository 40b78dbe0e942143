#pragma once
#include <cstdint>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "platform/threads/CCriticalSection.h"
#include "platform/threads/CEvent.h"

class CMsg;

// Called at the end of every tick with the registered parameter and the tick number.
using TTickCallback = void (*)(void* parameter, uint32_t tick);

// The engine's timer (core object member 6), low and high level in one object. It is created
// halted (halted event set, running event clear) and keeps the ordered tick callback list;
// the ticking lists and the AI loops arrive with their own work. Callbacks may be
// (un)registered from any thread; m_Lock guards the list. Owned by the engine globals object.
class BEDROCK_API CHighLevelTimer
{
public:
    CHighLevelTimer();
    virtual ~CHighLevelTimer();
    CHighLevelTimer(const CHighLevelTimer&) = delete;
    CHighLevelTimer& operator=(const CHighLevelTimer&) = delete;

    virtual void Start();                                                          // 0
    virtual void Stop();                                                           // 1
    virtual void RegisterTickCallback(TTickCallback function, void* parameter);    // 2
    // Removes the first equal pair; false when there was none.
    virtual bool UnregisterTickCallback(TTickCallback function, void* parameter);  // 3

    // Calls every tick callback in list order, then counts the tick.
    void EndTick();
    // Shutdown's halt: halted flag set, running event reset, halted event set.
    void Halt();
    TWaitResult WaitUntilHalted(uint32_t timeoutMs) { return m_HaltedEvent.Wait(timeoutMs); }

    // Distributor handler of the server's tick message; consumes it.
    static bool OnServerTick(CMsg* msg);

    bool IsTimerHalted() const { return m_Halted; }
    bool IsRunning() const { return m_Running; }
    uint32_t GetCurrentTimeTick() const { return m_CurrentTick; }
    uint32_t GetTickPeriod() const { return m_TickPeriod; }
    size_t GetTickCallbackCount() const;
    bool HasTickCallback(TTickCallback function, void* parameter) const;

private:
    struct TTickCallbackEntry
    {
        TTickCallback m_Function;
        void* m_Parameter;
    };

    uint32_t m_CurrentTick = 0;
    uint32_t m_TickPeriod = 100;
    bool m_Running = false;
    bool m_Halted = true;
    CEvent m_HaltedEvent{true, true};
    CEvent m_RunningEvent{true, false};
    mutable CCriticalSection m_Lock;
    std::vector<TTickCallbackEntry> m_TickCallbacks;
};
