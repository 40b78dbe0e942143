#pragma once
#include <atomic>
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/containers/CChunkBasedList.h"
#include "bedrock/containers/CChunkBasedQueue.h"
#include "bedrock/elements/CLOSElement.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/timer/CTickingElementList.h"

class CLowLevelElement;
class CMsg;
struct TUpdateInstanceBase;

// The layer that receives the server's messages and runs the tick step: the message queue
// (first in, first out, changed only under the element's lock), the element's place in the
// timer's tick lists and the values Update Instance carries. The timer calls ProcessTick on
// the distributor thread with the element's lock held. Virtual operations 33 to 36 close
// the first 37 slots of every element.
class BEDROCK_API CLowLevelElement : public CLOSElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CLowLevelElement, CLOSElement, eclLowLevel)
    // `revPos` null takes the core object's main spatial hash.
    CLowLevelElement(TUniqueID id, CIDToPointerConverter* table, CRevPosHT* revPos);
    explicit CLowLevelElement(TElementSnapshot& kept);
    ~CLowLevelElement() override;

    bool InitInstance(CMsg& msg) override;                      // 3
    bool UpdateInstance(CMsg& msg) override;                    // 4
    bool InitPrototype(CMsg& msg) override;                     // 16
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    void RegisterForTicking() override;                         // 25
    // Hands the message to the default element of header byte 16's type; false when
    // nobody handles it. The message stays the caller's.
    virtual bool HandleMessage(CMsg* msg);  // 33
    // The standard tick step with no actions of its own.
    virtual bool ProcessTick();              // 34
    virtual void MakeDependentTickAction();  // 35
    virtual void EndTickAction();            // 36

    // This layer's parts of the element messages, after the line-of-sight layer's.
    [[nodiscard]] bool ApplyLowLevelPrototypePart(const TCreatePrototypeBase& part);
    void ApplyLowLevelInstancePart(const TCreateInstanceBase& part);
    // Update Instance's base part: id, LastRecv, wants-to-act.
    void WriteUpdateInstancePart(TUpdateInstanceBase& part) const;

    // Stores the state; from below 24 to 24 or more the element enters the ticking list,
    // back below 24 it leaves it (never for NullElementID).
    void SetStateAndTicking(TElementState state);

    // Appends under the element's lock; the queue owns the message from now on.
    void PushMessage(CMsg* msg);
    // Pops and frees every queued message; returns how many.
    uint32_t DeleteQueuedMessages();
    CChunkBasedQueue& GetMsgQueue() { return m_Ryc_MsgQueue; }
    const CChunkBasedQueue& GetMsgQueue() const { return m_Ryc_MsgQueue; }

    uint16_t GetLastRecv() const { return m_LastRecv; }
    void SetLastRecv(uint16_t type) { m_LastRecv = type; }
    uint8_t GetWantsToAct() const { return m_WantsToAct; }
    void SetWantsToAct(uint8_t wants) { m_WantsToAct = wants; }
    bool GetTickStartInMySoldierSquare() const { return m_TickStartInMySoldierSquare; }
    void ClearTickStartInMySoldierSquare() { m_TickStartInMySoldierSquare = false; }
    void SetTickStartInMySoldierSquare(bool inside) { m_TickStartInMySoldierSquare = inside; }
    int32_t GetTickStage() const { return m_TickStage; }
    void SetTickStage(int32_t stage) { m_TickStage = stage; }
    TTickElementList::iterator& GetTickElementListIter() { return m_TickElementListIter; }
    // The id key the ticking list filed the element under (its id may change in place later).
    uint64_t GetTickListKey() const { return m_TickListKey; }
    void SetTickListKey(uint64_t key) { m_TickListKey = key; }
    int32_t GetLastTickedTick() const { return m_LastTickedTick; }
    void SetLastTickedTick(int32_t tick) { m_LastTickedTick = tick; }

    // Out of whichever tick list holds the element. Deleting calls it before any layer is
    // destroyed, so no walk or list neighbour meets a half-destroyed element.
    void LeaveTickList();

    // Update Instance messages that changed an element's fields (LastRecv, wants-to-act),
    // counted as they are applied, since the process started.
    static uint64_t GetUpdatesApplied() { return s_UpdatesApplied.load(std::memory_order_relaxed); }

    static void SetTickingList(CTickingElementList* list) { s_TickingList = list; }
    static CTickingElementList* GetTickingList() { return s_TickingList; }

protected:
    // An element class's own actions for the standard tick step (null: none). Each class's
    // ProcessTick calls RunTickStep with its own, so they are called directly, not through
    // slot 35.
    using TTickAction = bool (*)(CLowLevelElement& element);
    bool RunTickStep(TTickAction independentAction, TTickAction dependentAction);

private:
    CChunkBasedQueue m_Ryc_MsgQueue;
    uint16_t m_LastRecv = 0;
    uint8_t m_WantsToAct = 0;
    bool m_TickStartInMySoldierSquare = false;
    int32_t m_TickStage = etsNotInList;
    TTickElementList::iterator m_TickElementListIter;
    uint64_t m_TickListKey = 0;
    int32_t m_LastTickedTick = 0;

    static CTickingElementList* s_TickingList;
    static std::atomic<uint64_t> s_UpdatesApplied;
};
