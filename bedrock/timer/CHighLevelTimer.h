#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"
#include "bedrock/timer/CAILoadBalance.h"
#include "bedrock/timer/CDecideList.h"
#include "bedrock/timer/CLowLevelTimer.h"
#include "platform/threads/CCriticalSection.h"
#include "platform/threads/CThread.h"

class CClock;
class CHighLevelElement;

// Called after every decide batch with the registered parameter and the current tick.
using TAICallback = void (*)(void* parameter, uint32_t tick);

// The engine's timer (core object member 6): the low-level timer plus the two AI loops. The
// decide thread lets the thinking elements of the decide list think, one quota-bounded batch
// per tick period; the translate thread recalculates desires over the World tree and turns
// decisions into low-level commands. Each loop takes an element's lock only for that element.
// Started and stopped from the host thread; the load object and the decide list have their
// own locks; the AI callback list has m_AICallbackLock. Every wait and measure uses m_Clock.
class BEDROCK_API CHighLevelTimer : public CLowLevelTimer
{
public:
    // Reads the loop settings from Client.ini ("ClientTimer" with interface and AI on, else
    // "OfflineTimer"). `clock` (not owned) null takes the process clock.
    explicit CHighLevelTimer(CClock* clock = nullptr);
    CHighLevelTimer(CClock* clock, const TAILoadSettings& settings);
    ~CHighLevelTimer() override;

    // Low-level start, then the AI threads when the core object's AI flag is set.
    void Start() override;  // 0
    // Low-level stop; waits for the AI threads.
    void Stop() override;  // 1
    // Adds a thinking element (controlled by the client player) after its nearest thinking
    // ancestor's entry, else at the end, and files the entry as the element's registration.
    virtual void InsertIntoDecideList(CHighLevelElement& element);  // 7
    // Marks the element's entry removed (erased later by the translate loop).
    virtual void RemoveFromDecideList(CHighLevelElement& element);             // 8
    virtual void RegisterAICallback(TAICallback function, void* parameter);    // 9
    virtual bool UnregisterAICallback(TAICallback function, void* parameter);  // 10
    virtual void StartClock();                                                 // 11
    virtual int32_t StopClock();                                               // 12
    virtual void ResetClock();                                                 // 13
    virtual int32_t GetAverageClock();                                         // 14

    // The element goes away: its entry forgets it at once (no loop touches it afterwards).
    void DetachFromDecideList(CHighLevelElement& element);

    // One batch of each loop (the threads call these; tests call them directly).
    int64_t RunDecideBatch(CDecideList::TPosition& cursor);
    int64_t RunTranslateBatch(CDecideList::TPosition& cursor);
    int64_t RunRecalculateBatch();

    CAILoadBalance& GetLoad() { return m_Load; }
    CDecideList& GetDecideList() { return m_DecideList; }
    bool AreAIThreadsRunning() const { return m_AIThreadsStarted; }
    int32_t GetRunningThreadCount() const { return m_RunningThreads.load(); }
    uint32_t GetDecidePasses() const { return m_DecidePasses.load(); }
    uint32_t GetTranslatePasses() const { return m_TranslatePasses.load(); }
    // The number the interface's web query carries ("Key=%d"); 0 until the login sets it.
    int32_t GetKeyNumber() const { return m_KeyNumber.load(std::memory_order_relaxed); }
    void SetKeyNumber(int32_t key) { m_KeyNumber.store(key, std::memory_order_relaxed); }

private:
    struct TAICallbackEntry
    {
        TAICallback m_Function;
        void* m_Parameter;
    };

    static TAILoadSettings ReadSettings();
    uint32_t DecideLoop();
    uint32_t TranslateLoop();
    void WaitMs(uint32_t ms);
    int32_t GetCommLoad() const;
    uint32_t GetInboundFreeChunks() const;

    CClock* m_Clock;  // not owned
    CAILoadBalance m_Load;
    CThread m_DecideThread{"HighLevelAILoopThread"};
    CThread m_TranslateThread{"LowLevelAILoopThread"};
    bool m_AIThreadsStarted = false;
    std::atomic<bool> m_AIRunning{false};
    std::atomic<int32_t> m_RunningThreads{0};
    mutable CCriticalSection m_AICallbackLock;
    std::vector<TAICallbackEntry> m_AICallbacks;
    CDecideList m_DecideList;
    TUniqueID m_RecalculateCursor = NullElementID;  // translate thread only
    std::atomic<uint32_t> m_DecidePasses{0};
    std::atomic<uint32_t> m_TranslatePasses{0};
    std::atomic<int32_t> m_KeyNumber{0};
    std::mutex m_WakeLock;
    std::condition_variable m_Wake;
    CCriticalSection m_ClockLock;
    uint32_t m_ClockStart = 0;
    uint32_t m_ClockTotal = 0;
    uint32_t m_ClockCount = 0;
};
