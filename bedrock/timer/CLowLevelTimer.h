#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"
#include "bedrock/timer/CTickingElementList.h"
#include "platform/threads/CCriticalSection.h"
#include "platform/threads/CEvent.h"

class CClock;
class CLowLevelElement;
class CMsg;

// Called at the end of every tick with the registered parameter and the tick number.
using TTickCallback = void (*)(void* parameter, uint32_t tick);

// What the stage walk asks of the dummy element collection (messages held for elements not
// known yet, one queue per stage). Called on the distributor thread during a tick only.
class BEDROCK_API CTickPendingMessages
{
public:
    virtual ~CTickPendingMessages();
    // The message being handed on, else the head of the stage's queue, else null.
    virtual CMsg* PeekCurrentMsg(int32_t stage) = 0;
    // Makes that message the current one (out of its queue) and returns it.
    virtual CMsg* MakeCurrentMsg(int32_t stage) = 0;
    // Takes that message out of the collection; the caller owns it.
    virtual CMsg* TakeCurrentMsg(int32_t stage) = 0;
    // Hands the current message on (to its element, or its type's default element).
    virtual void HandleCurrentMsg(CMsg* msg) = 0;
};

inline constexpr int32_t c_TickStageCount = 13;
inline constexpr int32_t c_TickingStage = 7;  // the list of every ticking element
inline constexpr TUniqueID c_HighestElementID{0xFFFFFFFFu, 0xFFFFFFu};

// Lock-holder marks of the tick lock.
enum TTickLockHolder : uint32_t
{
    tlhNone = 0,
    tlhServerTick = 1,
    tlhCameraMove = 4,
    tlhViewTick = 5,
};

// The low-level timer: runs one tick per server tick message on the distributor thread,
// under the tick lock: the World root, the 13 stage walks (interleaved with the dummy
// collection's pending messages) and the end-of-tick callbacks. Created halted. The tick
// lists and the callback list change on the distributor thread or under the tick lock;
// other threads that read game state (the 3D view) take the tick lock with their mark.
class BEDROCK_API CLowLevelTimer : public CTickingElementList
{
public:
    // `clock` (not owned) measures the time between ticks; null takes the process clock.
    explicit CLowLevelTimer(CClock* clock = nullptr);
    ~CLowLevelTimer() override;
    CLowLevelTimer(const CLowLevelTimer&) = delete;
    CLowLevelTimer& operator=(const CLowLevelTimer&) = delete;

    virtual void Start();                                                        // 0
    virtual void Stop();                                                         // 1
    virtual void RegisterTickCallback(TTickCallback function, void* parameter);  // 2
    // Removes the first equal pair; false when there was none.
    virtual bool UnregisterTickCallback(TTickCallback function, void* parameter);  // 3
    virtual void ProcessTickStage(int32_t stage);                                  // 4
    virtual void EndTick();                                                        // 5
    virtual void TransferDummyMessages(CLowLevelElement& element);                 // 6

    // One whole tick (the caller holds the tick lock).
    void ProcessTick();
    void RegisterTickingElement(CLowLevelElement& element) override;
    void InsertIntoTickList(CLowLevelElement& element) override;
    void RemoveFromTickList(CLowLevelElement& element) override;

    // Distributor handler of the server's tick message (type 16): the core object's timer
    // runs one tick. Consumes the message.
    static bool OnServerTick(CMsg* msg);
    bool HandleServerTick();

    // The connection logic starts the clock: current and start tick, period, then running.
    void Resume(uint32_t tick, uint32_t periodMs);
    // A timer-halt message or shutdown: halted flag, running event reset, halted event set.
    void Halt();
    TWaitResult WaitUntilHalted(uint32_t timeoutMs) { return m_HaltedEvent.Wait(timeoutMs); }
    TWaitResult WaitUntilRunning(uint32_t timeoutMs) { return m_RunningEvent.Wait(timeoutMs); }

    void EnterTickLock(uint32_t holder);
    void LeaveTickLock();
    uint32_t GetLockHolder() const { return m_LockHolder.load(std::memory_order_relaxed); }
    // The caller holds the tick lock (a nested holder puts the outer mark back).
    void SetLockHolder(uint32_t holder) { m_LockHolder.store(holder, std::memory_order_relaxed); }
    CCriticalSection& GetTickLock() { return m_TickLock; }

    // The elements the walk uses; by default the core object's World root and the engine's
    // dummy collection. Set before Start (tests build their own).
    void SetWorldRoot(CLowLevelElement* root) { m_WorldRoot = root; }
    void SetPendingMessages(CTickPendingMessages* pending) { m_Pending = pending; }
    CLowLevelElement* GetWorldRoot() const;
    CTickPendingMessages* GetPendingMessages() const { return m_Pending; }

    bool IsTimerHalted() const { return m_Halted.load(std::memory_order_relaxed); }
    bool IsRunning() const { return m_Running; }
    uint32_t GetCurrentTimeTick() const { return m_CurrentTick.load(std::memory_order_relaxed); }
    void SetCurrentTimeTick(uint32_t tick);
    uint32_t GetStartTick() const { return m_StartTick; }
    uint32_t GetTickPeriod() const { return m_TickPeriod; }
    void SetTickPeriod(uint32_t periodMs) { m_TickPeriod = periodMs; }
    int32_t GetCurrentStage() const { return m_CurrentStage; }
    CLowLevelElement* GetCurrentElement() const { return m_CurrentElement; }
    const TUniqueID& GetCurrentID() const { return m_CurrentID; }
    TTickElementList& GetTickList(int32_t stage) { return m_TickReceivingElementList[stage]; }
    size_t GetTickCallbackCount() const;
    bool HasTickCallback(TTickCallback function, void* parameter) const;
    // Forward in ticks whose bit 6 is clear, backward otherwise.
    static bool IsForwardTick(uint32_t tick) { return ((tick / 64) % 2) == 0; }

    static void LineOfSightPass(void* timer, uint32_t tick);

private:
    struct TTickCallbackEntry
    {
        TTickCallback m_Function;
        void* m_Parameter;
    };

    void TickElement(CLowLevelElement& element);
    // The live node after (forward) or before (backward) `at`, or `at` at the walk's end.
    TTickElementList::iterator Neighbour(TTickElementList& list, const TTickElementList::iterator& at,
                                         bool forward);
    bool AtWalkEnd(TTickElementList& list, const TTickElementList::iterator& at, bool forward);
    void LogAllocatorFreeChunks(const char* when);
    // Where an element of this id goes in the ticking list: before the first node of a higher
    // or equal id; in a backward tick after the first node of an equal id.
    TTickElementList::iterator TickingListPlace(const TUniqueID& id);
    void ForgetTickingIndexEntry(CLowLevelElement& element);

    CLowLevelElement* m_CurrentElement = nullptr;  // not owned
    TUniqueID m_CurrentID;
    bool m_WalkChanged = false;
    TTickElementList::iterator m_WalkCursor;
    std::atomic<uint32_t> m_CurrentTick{0};
    uint32_t m_StartTick = 0;
    uint32_t m_TickPeriod = 100;
    int32_t m_CurrentStage = 0;
    bool m_Running = false;
    std::atomic<bool> m_Halted{true};
    CEvent m_HaltedEvent{true, true};
    CEvent m_RunningEvent{true, false};
    bool m_ListDataReferenced = false;
    TTickElementList* m_TickReceivingElementList = nullptr;  // 13 lists, owned
    // The ticking list's order by id key: the element on the first node of each key, so a
    // place is found without walking the list.
    std::map<uint64_t, CLowLevelElement*> m_TickingIndex;
    mutable CCriticalSection m_CallbackLock;
    std::vector<TTickCallbackEntry> m_TickCallbacks;
    CCriticalSection m_TickLock;
    std::atomic<uint32_t> m_LockHolder{tlhNone};
    CClock* m_Clock;  // not owned
    bool m_HavePreviousTickTime = false;
    uint32_t m_PreviousTickTime = 0;
    bool m_LineOfSightRegistered = false;
    CLowLevelElement* m_WorldRoot = nullptr;    // not owned
    CTickPendingMessages* m_Pending = nullptr;  // not owned
};
