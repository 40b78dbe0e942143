#pragma once
#include <cstdint>
#include "platform/threads/CCriticalSection.h"
#include "platform/threads/CEvent.h"
#include "wirebus/WirebusExport.h"

class CMsg;
struct TChunkRecord;

// Received messages waiting for the distributor, linked through their chunk records'
// m_Next (no allocation per message). Filled by the transports' threads, emptied by the
// distributor thread; every field is guarded by m_Lock. m_Event is a manual-reset event,
// set exactly while the queue holds messages. Owned by the communication object.
class WIREBUS_API CInboundQueue
{
public:
    CInboundQueue();
    ~CInboundQueue();                        // frees what is still queued
    CInboundQueue(const CInboundQueue&) = delete;
    CInboundQueue& operator=(const CInboundQueue&) = delete;

    void Push(CMsg* msg);
    // The oldest message, or null when empty (the event is reset when the queue empties).
    CMsg* Pop();
    uint32_t GetCount() const;
    CEvent& GetEvent() { return m_Event; }
    CCriticalSection& GetLock() { return m_Lock; }
    void Clear();

    // Read by the distributor under m_Lock; changed only through Push, Pop and Clear.
    TChunkRecord* m_Head = nullptr;
    TChunkRecord* m_Tail = nullptr;
    uint32_t m_Count = 0;
    CEvent m_Event;
    mutable CCriticalSection m_Lock;
};
