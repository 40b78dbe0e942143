#include "wirebus/CInboundQueue.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/Assert.h"
#include "wirebus/CMsg.h"

CInboundQueue::CInboundQueue() : m_Event(true, false)
{
}

CInboundQueue::~CInboundQueue()
{
    Clear();
}

void CInboundQueue::Push(CMsg* msg)
{
    QV_ASSERT(msg, lmComm);
    TChunkRecord* record = msg->GetRecord();
    QV_ASSERT(record && !record->m_Next, lmComm);
    CCriticalSectionLock lock(m_Lock);
    if (m_Head)
        m_Tail->m_Next = record;
    else
        m_Head = record;
    m_Tail = record;
    ++m_Count;
    m_Event.Set();
}

CMsg* CInboundQueue::Pop()
{
    CCriticalSectionLock lock(m_Lock);
    TChunkRecord* record = m_Head;
    if (!record)
    {
        m_Count = 0;
        m_Event.Reset();
        return nullptr;
    }
    m_Head = record->m_Next;
    record->m_Next = nullptr;
    --m_Count;
    if (!m_Head)
    {
        m_Tail = nullptr;
        m_Count = 0;
        m_Event.Reset();
    }
    return CMsg::FromRecord(record);
}

uint32_t CInboundQueue::GetCount() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_Count;
}

void CInboundQueue::Clear()
{
    while (CMsg* msg = Pop())
        CMsg_delete(msg);
}
