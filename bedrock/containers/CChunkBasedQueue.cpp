/*
 * Keeps a singly linked chain of records from m_Head to m_Tail. Push and Pop convert between a
 * message and its record and leave the linking to PushRecord and PopRecord, which hold to one
 * rule: m_Head and m_Tail are null exactly when m_Size is 0. A popped record leaves with m_Next
 * null, which PushRecord demands of a record that is to be queued again.
 */
#include "bedrock/containers/CChunkBasedQueue.h"
#include "groundwork/logger/Assert.h"
#include "wirebus/CMsg.h"

CChunkBasedQueue::CChunkBasedQueue(CChunkBasedQueue&& other) noexcept
    : m_Size(other.m_Size), m_Head(other.m_Head), m_Tail(other.m_Tail)
{
    other.m_Size = 0;
    other.m_Head = other.m_Tail = nullptr;
}

CChunkBasedQueue& CChunkBasedQueue::operator=(CChunkBasedQueue&& other) noexcept
{
    if (this != &other)
    {
        // Dropping queued chunks here would lose them: the target must be empty.
        CheckEmpty();
        m_Size = other.m_Size;
        m_Head = other.m_Head;
        m_Tail = other.m_Tail;
        other.m_Size = 0;
        other.m_Head = other.m_Tail = nullptr;
    }
    return *this;
}

void CChunkBasedQueue::PushRecord(TChunkRecord* record)
{
    // The tail's m_Next is null although it is queued, so the second check also compares the
    // record with m_Tail.
    QV_ASSERT_TEXT(record, "Data", lmCore);
    // A record already linked somewhere would tie two queues together.
    QV_ASSERT_TEXT(record->m_Next == nullptr && record != m_Tail, "Data->NextChunkInfo == (PChunkID)NULL", lmCore);
    if (m_Head)
        m_Tail->m_Next = record;
    else
        m_Head = record;
    m_Tail = record;
    ++m_Size;
}

TChunkRecord* CChunkBasedQueue::PopRecord()
{
    TChunkRecord* record = m_Head;
    if (!record)
        return nullptr;
    m_Head = record->m_Next;
    record->m_Next = nullptr;
    // A stale m_Tail would make PushRecord refuse the record just popped if it were pushed
    // straight back.
    if (!m_Head)
        m_Tail = nullptr;
    --m_Size;
    return record;
}

void CChunkBasedQueue::Push(CMsg* message)
{
    QV_ASSERT_TEXT(message, "Data", lmCore);
    PushRecord(message->GetRecord());
}

CMsg* CChunkBasedQueue::Pop()
{
    TChunkRecord* record = PopRecord();
    return record ? CMsg::FromRecord(record) : nullptr;
}

CMsg* CChunkBasedQueue::Peek() const { return m_Head ? CMsg::FromRecord(m_Head) : nullptr; }

void CChunkBasedQueue::CheckEmpty() const
{
    QV_ASSERT_TEXT(m_Head == nullptr, "m_Head == (PChunkID)NULL", lmCore);
    QV_ASSERT_TEXT(m_Size == 0, "m_Size == 0", lmCore);
}

uint32_t DeleteQueuedMessages(CChunkBasedQueue& queue)
{
    uint32_t count = 0;
    while (CMsg* message = queue.Pop())
    {
        CMsg_delete(message);
        ++count;
    }
    return count;
}
