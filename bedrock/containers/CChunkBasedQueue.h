#pragma once
#include <cstdint>
#include "groundwork/allocator/CAllocator.h"

class CMsg;

// First-in first-out queue of allocator chunks linked through their own records' next
// field, so queuing allocates nothing. Holds an element's pending messages (or any chunks
// whose record is free to link). No lock: the owner's lock (the element's) guards it.
// Movable, so re-typing an element can carry its queue over.
class CChunkBasedQueue
{
public:
    CChunkBasedQueue() = default;
    CChunkBasedQueue(CChunkBasedQueue&& other) noexcept;
    CChunkBasedQueue& operator=(CChunkBasedQueue&& other) noexcept;
    CChunkBasedQueue(const CChunkBasedQueue&) = delete;
    CChunkBasedQueue& operator=(const CChunkBasedQueue&) = delete;

    void Push(CMsg* message);
    CMsg* Pop();         // null when empty
    CMsg* Peek() const;  // the head, still queued

    void PushRecord(TChunkRecord* record);
    TChunkRecord* PopRecord();
    TChunkRecord* PeekRecord() const { return m_Head; }

    uint32_t Size() const { return m_Size; }
    bool IsEmpty() const { return m_Head == nullptr; }
    // For owners that require an empty queue before destroying it.
    void CheckEmpty() const;

private:
    uint32_t m_Size = 0;
    TChunkRecord* m_Head = nullptr;
    TChunkRecord* m_Tail = nullptr;
};

// Pops every message of the queue and frees each with CMsg_delete; returns how many. The
// low-level element layer frees its pending messages through it (garbage collection).
uint32_t DeleteQueuedMessages(CChunkBasedQueue& queue);
