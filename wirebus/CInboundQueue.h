#pragma once
#include <atomic>
#include <cstdint>
#include "platform/threads/CCriticalSection.h"
#include "platform/threads/CEvent.h"
#include "wirebus/WirebusExport.h"

class CMsg;
struct TChunkRecord;

// Messages linked through their chunk records' m_Next, oldest first: what one socket read
// produced, or what the distributor took off the queue in one go. One holder at a time.
struct WIREBUS_API TInboundChain
{
    TChunkRecord* m_Head = nullptr;
    TChunkRecord* m_Tail = nullptr;
    uint32_t m_Count = 0;
    uint64_t m_Bytes = 0;  // chunk bytes the messages take

    bool IsEmpty() const { return m_Head == nullptr; }
    void Append(CMsg* msg);
    // The oldest message, unlinked; null when empty.
    CMsg* PopFront();
    // Frees every message.
    void Clear();
    // Chunk bytes one message takes (what a bound in bytes counts).
    static uint32_t BytesOf(const CMsg& msg);
};

// Received messages waiting for the distributor, linked through their chunk records'
// m_Next (no allocation per message). Filled by the transports' threads, emptied by the
// distributor thread; every field is guarded by m_Lock. m_Event is a manual-reset event,
// set exactly while the queue holds messages; m_Room, set while the queue is below its
// bounds, is what a paused reader waits for. Nothing is ever refused: the bounds only tell
// the reader to stop reading. Owned by the communication object.
class WIREBUS_API CInboundQueue
{
public:
    CInboundQueue();
    ~CInboundQueue();  // frees what is still queued
    CInboundQueue(const CInboundQueue&) = delete;
    CInboundQueue& operator=(const CInboundQueue&) = delete;

    void Push(CMsg* msg);
    // Appends a whole chain with one lock and one wake-up; the chain is left empty.
    void PushChain(TInboundChain& chain);
    // Puts a chain back in front of what is queued (what a stopping distributor did not get
    // to); the chain is left empty.
    void PushFront(TInboundChain& chain);
    // The oldest message, or null when empty (the event is reset when the queue empties).
    CMsg* Pop();
    // Everything queued, in order, with one lock; the queue is empty after it. The taker
    // calls NoteDispatched after each message it has handed on.
    TInboundChain TakeAll();
    void NoteDispatched() { m_InHand.fetch_sub(1, std::memory_order_relaxed); }
    // Messages queued or taken and not yet handed on (what the load level and the session's
    // end look at).
    uint32_t GetCount() const;
    uint64_t GetBytes() const;
    CEvent& GetEvent() { return m_Event; }
    CCriticalSection& GetLock() { return m_Lock; }
    void Clear();

    // Bounds of what waits in the queue (a taker's chain in hand is not counted, so up to
    // twice the bounds can be held); 0 means no bound of that kind.
    void SetBounds(uint32_t maxMessages, uint64_t maxBytes);
    // True while the queue holds as many messages or bytes as a bound allows.
    bool IsFull() const;
    // Waits up to timeoutMs until the queue is below its bounds; true when it is.
    bool WaitForRoom(uint32_t timeoutMs);

    // Read by the distributor under m_Lock; changed only through the operations above.
    TChunkRecord* m_Head = nullptr;
    TChunkRecord* m_Tail = nullptr;
    uint32_t m_Count = 0;
    CEvent m_Event;
    mutable CCriticalSection m_Lock;

private:
    bool IsFullLocked() const;
    // Under m_Lock, after the contents changed: the two events follow them.
    void UpdateEvents();

    uint64_t m_Bytes = 0;
    std::atomic<uint32_t> m_InHand{0};  // taken by TakeAll, not yet dispatched
    uint32_t m_MaxMessages = 0;
    uint64_t m_MaxBytes = 0;
    CEvent m_Room;
    bool m_HasRoom = true;  // what m_Room shows
};
