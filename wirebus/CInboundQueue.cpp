/*
 * Strings messages into singly linked chains through their chunk records and moves whole chains in
 * and out of a locked queue without walking them. PushChain splices a chain onto the tail, TakeAll
 * detaches the full list for its caller, and PushFront returns what that caller did not finish.
 * Operations that change the contents or the bounds end in UpdateEvents while still holding
 * m_Lock, so both events agree with the list. Messages taken by TakeAll move from m_Count to
 * m_InHand and still show in GetCount.
 */
#include "wirebus/CInboundQueue.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/Assert.h"
#include "wirebus/CMsg.h"

void TInboundChain::Append(CMsg* msg)
{
    QV_ASSERT(msg, lmComm);
    TChunkRecord* record = msg->GetRecord();
    // A record that still had a successor would drag those messages in uncounted and leave m_Tail
    // short of the real end.
    QV_ASSERT(record && !record->m_Next, lmComm);
    if (m_Head)
        m_Tail->m_Next = record;
    else
        m_Head = record;
    m_Tail = record;
    ++m_Count;
    m_Bytes += BytesOf(*msg);
}

CMsg* TInboundChain::PopFront()
{
    TChunkRecord* record = m_Head;
    if (!record)
        return nullptr;
    m_Head = record->m_Next;
    // Append requires an unlinked record, so the message can be queued again.
    record->m_Next = nullptr;
    if (!m_Head)
        m_Tail = nullptr;
    CMsg* msg = CMsg::FromRecord(record);
    --m_Count;
    m_Bytes -= BytesOf(*msg);
    return msg;
}

void TInboundChain::Clear()
{
    while (CMsg* msg = PopFront())
        CMsg_delete(msg);
}

// Counts the whole chunk, not the data length in use, so the figure is the same when the message
// leaves as when it came, even after SetDataLen. In a 128-byte chunk the capacity is 55, and 32 +
// 41 + 55 gives 128 again.
uint32_t TInboundChain::BytesOf(const CMsg& msg)
{
    return MsgChunkBytes(CMsg::c_HeaderSize + msg.GetCapacity());
}

// m_Room starts set to match m_HasRoom; UpdateEvents touches it only when that flag changes.
CInboundQueue::CInboundQueue() : m_Event(true, false), m_Room(true, true)
{
}

CInboundQueue::~CInboundQueue()
{
    Clear();
}

void CInboundQueue::Push(CMsg* msg)
{
    TInboundChain chain;
    chain.Append(msg);
    PushChain(chain);
}

void CInboundQueue::PushChain(TInboundChain& chain)
{
    if (chain.IsEmpty())
        return;
    CCriticalSectionLock lock(m_Lock);
    if (m_Head)
        m_Tail->m_Next = chain.m_Head;
    else
        m_Head = chain.m_Head;
    m_Tail = chain.m_Tail;
    m_Count += chain.m_Count;
    m_Bytes += chain.m_Bytes;
    // The queue holds the records now; a chain that kept its pointers could free them a second
    // time through Clear.
    chain = TInboundChain();
    UpdateEvents();
}

void CInboundQueue::PushFront(TInboundChain& chain)
{
    if (chain.IsEmpty())
        return;
    CCriticalSectionLock lock(m_Lock);
    // On an empty queue this stores null, which ends the list properly, and the chain's tail
    // becomes the queue's.
    chain.m_Tail->m_Next = m_Head;
    if (!m_Head)
        m_Tail = chain.m_Tail;
    m_Head = chain.m_Head;
    m_Count += chain.m_Count;
    m_Bytes += chain.m_Bytes;
    // Expects the rest of a TakeAll chain. With 5 taken and 2 noted as dispatched, 3 are in hand;
    // returning them moves 3 back to m_Count, and GetCount stays the same.
    m_InHand.fetch_sub(chain.m_Count, std::memory_order_relaxed);
    chain = TInboundChain();
    UpdateEvents();
}

CMsg* CInboundQueue::Pop()
{
    CCriticalSectionLock lock(m_Lock);
    TChunkRecord* record = m_Head;
    if (!record)
    {
        m_Count = 0;
        m_Bytes = 0;
        // Also resets m_Event when it was set from outside while the queue was empty.
        UpdateEvents();
        return nullptr;
    }
    m_Head = record->m_Next;
    record->m_Next = nullptr;
    CMsg* msg = CMsg::FromRecord(record);
    --m_Count;
    m_Bytes -= TInboundChain::BytesOf(*msg);
    if (!m_Head)
    {
        m_Tail = nullptr;
        m_Count = 0;
        m_Bytes = 0;
    }
    UpdateEvents();
    return msg;
}

TInboundChain CInboundQueue::TakeAll()
{
    CCriticalSectionLock lock(m_Lock);
    TInboundChain chain;
    chain.m_Head = m_Head;
    chain.m_Tail = m_Tail;
    chain.m_Count = m_Count;
    chain.m_Bytes = m_Bytes;
    m_Head = m_Tail = nullptr;
    m_Count = 0;
    m_Bytes = 0;
    // Done under the lock, so GetCount can't run between the two counters' changes and miss these
    // messages.
    m_InHand.fetch_add(chain.m_Count, std::memory_order_relaxed);
    UpdateEvents();
    return chain;
}

uint32_t CInboundQueue::GetCount() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_Count + m_InHand.load(std::memory_order_relaxed);
}

uint64_t CInboundQueue::GetBytes() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_Bytes;
}

void CInboundQueue::Clear()
{
    TInboundChain chain = TakeAll();
    // These messages are freed rather than dispatched, so the count TakeAll added is taken back
    // here. The freeing itself runs outside m_Lock.
    m_InHand.fetch_sub(chain.m_Count, std::memory_order_relaxed);
    chain.Clear();
}

void CInboundQueue::SetBounds(uint32_t maxMessages, uint64_t maxBytes)
{
    CCriticalSectionLock lock(m_Lock);
    m_MaxMessages = maxMessages;
    m_MaxBytes = maxBytes;
    UpdateEvents();
}

bool CInboundQueue::IsFull() const
{
    CCriticalSectionLock lock(m_Lock);
    return IsFullLocked();
}

bool CInboundQueue::WaitForRoom(uint32_t timeoutMs)
{
    return m_Room.Wait(timeoutMs) == wrSignalled;
}

bool CInboundQueue::IsFullLocked() const
{
    // With a bound of 100 messages the queue is full at 100 and has room again at 99. A chain is
    // added whole, so the count can go past the bound.
    return (m_MaxMessages && m_Count >= m_MaxMessages) || (m_MaxBytes && m_Bytes >= m_MaxBytes);
}

void CInboundQueue::UpdateEvents()
{
    // Set on every arrival (Stop sets it from outside too), reset once empty.
    if (m_Head)
        m_Event.Set();
    else
        m_Event.Reset();
    const bool room = !IsFullLocked();
    // m_Room is signalled only when the answer flips, not on every push and pop.
    if (room == m_HasRoom)
        return;
    m_HasRoom = room;
    if (room)
        m_Room.Set();
    else
        m_Room.Reset();
}
