#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"

class CHighLevelTimer;
class CDistributor;
class CMsg;

// Recycles dead elements (held by the engine globals object). Start registers its tick step
// with the timer and its handler of message type 33 with the distributor; the destructor
// takes the tick step back. Start-up and tear-down run on the host thread; the tick step
// runs on the distributor thread. The collecting walk arrives with the element work.
class BEDROCK_API CGarbageCollection
{
public:
    static constexpr uint32_t c_GarbageCollectMsgType = 33;

    CGarbageCollection(CHighLevelTimer* timer, CDistributor* distributor);
    ~CGarbageCollection();
    CGarbageCollection(const CGarbageCollection&) = delete;
    CGarbageCollection& operator=(const CGarbageCollection&) = delete;

    void Start();

    static void TickCallback(void* collector, uint32_t tick);
    static bool OnGarbageCollectMsg(CMsg* msg);

private:
    CHighLevelTimer* m_Timer;                // not owned
    CDistributor* m_Distributor;             // not owned
    bool m_Started = false;
};
