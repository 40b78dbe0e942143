#include "bedrock/core/CGarbageCollection.h"
#include "bedrock/distributor/CDistributor.h"
#include "bedrock/timer/CHighLevelTimer.h"

CGarbageCollection::CGarbageCollection(CHighLevelTimer* timer, CDistributor* distributor)
    : m_Timer(timer), m_Distributor(distributor)
{
}

CGarbageCollection::~CGarbageCollection()
{
    if (m_Started && m_Timer)
        (void)m_Timer->UnregisterTickCallback(&CGarbageCollection::TickCallback, this);
}

void CGarbageCollection::Start()
{
    if (m_Timer)
        m_Timer->RegisterTickCallback(&CGarbageCollection::TickCallback, this);
    if (m_Distributor)
        m_Distributor->RegisterHandler(c_GarbageCollectMsgType, &CGarbageCollection::OnGarbageCollectMsg);
    m_Started = true;
}

void CGarbageCollection::TickCallback(void*, uint32_t) {}

bool CGarbageCollection::OnGarbageCollectMsg(CMsg*)
{
    // Not consumed: the distributor queues it for its target like any other message.
    return false;
}
