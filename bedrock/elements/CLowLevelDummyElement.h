#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/containers/CChunkBasedQueue.h"
#include "bedrock/elements/CLowLevelElement.h"

class CHighLevelTimer;
class CMsg;
class CRevPosHT;

// Stage counter of one server of the cluster: 0 to 3, 0 (stsRight) between ticks.
enum TServerStage : int32_t
{
    stsRight = 0,
};

// The dummy element collection: holds messages for elements the client does not know yet, one
// queue per tick stage, filed by the sending server and that server's stage counter, until
// the timer's stage walk hands them on. One per process, built with NullElementID in an
// element allocator chunk by start-up; it registers its end-of-tick check with the timer and
// takes it back on destruction. PushMessage runs on the distributor thread while no tick
// runs and the timer reads the queues on the same thread during the tick: no lock.
class BEDROCK_API CLowLevelDummyElement : public CLowLevelElement
{
public:
    static constexpr uint32_t c_QueueCount = 13;
    static constexpr int c_UnknownServerQueue = 12;
    static constexpr uint16_t c_TickStageMsgType = 17;
    static constexpr int c_ServerCount = 3;

    // `revPos` (the hash with the cluster's server ids) null takes the core object's main one.
    CLowLevelDummyElement(TUniqueID id, CHighLevelTimer* timer, CRevPosHT* revPos = nullptr);
    ~CLowLevelDummyElement() override;

    void TreeChangeNotify() override;
    // Hands the current message to its target, or to the default element of its type; frees
    // it or queues it at the target. Called by the timer with the current message.
    bool HandleMessage(CMsg* msg) override;
    // Files (or frees) a message from the server; the dummy owns it from now on.
    void PushMessage(CMsg* msg);
    // The current message, else the head of the stage's queue, else null.
    CMsg* PeekCurrentMsg(int stage) const;
    // Makes the stage's pending message the current one (taking it out of its queue).
    CMsg* MakeCurrentMsg(int stage);
    // Takes the stage's pending message out for good (the caller owns it).
    CMsg* TakeCurrentMsg(int stage);

    // The queue of a message from server index 0 to 2 (-1 none) at stage counter 0 to 3.
    static int GetQueueIndex(int serverIndex, int stage);
    int GetStage(int serverIndex) const { return m_Stages[serverIndex]; }
    const CChunkBasedQueue& GetQueue(int index) const { return m_MsgQueues[index]; }

    static bool IsDummyCreated() { return s_DummyCreated; }
    // The end-of-tick check: every server sent its four stage messages and every held
    // message was handed on. What the server left over is logged, reset and freed.
    void TickCheck();
    static void TickCheckCallback(void* dummy, uint32_t tick);

private:
    CRevPosHT* ClusterRevPos() const;
    uint32_t CurrentTick() const;

    CChunkBasedQueue m_MsgQueues[c_QueueCount];
    int32_t m_Stages[c_ServerCount] = {stsRight, stsRight, stsRight};
    CMsg* m_CurrentMessage = nullptr;  // owned while set
    CHighLevelTimer* m_Timer;          // not owned
    CRevPosHT* m_ClusterRevPos;        // not owned

    static bool s_DummyCreated;
};
