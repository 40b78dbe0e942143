#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include "wirebus/CInboundQueue.h"
#include "wirebus/CMsgFlowHistogram.h"
#include "wirebus/CMsgRegistry.h"
#include "wirebus/WirebusExport.h"
#include "wirebus/transport/CTransport.h"

class CLogger;
class CMsg;

// The communication object: the message registry with its allocators, the inbound queue
// that the distributor empties, the two flow histograms and one transport (TCP unless
// another is set before Start). Operations 0-10 keep their slot order:
//   0 Poll, 1 Start, 2 Stop, 3 Login, 4 SetTransport, 5 FlushOutbound, 6 GetLoadLevel,
//   7 GetPlayerId, 8 GetRegistry, 9 GetInboundHistogram, 10 GetOutboundHistogram.
// Start, Stop and SetTransport come from the owner's thread; Send, the queue and the
// histograms from any thread. Every message must be freed before the object is deleted.
class WIREBUS_API CComm : public CTransportSink
{
public:
    static constexpr uint16_t c_DisconnectionType = 3;
    static constexpr uint8_t c_DisconnectionLost = 3;   // body byte 0 of a lost connection

    // `logger` is not owned and may be null (lines then go to GLog's fallback).
    explicit CComm(CLogger* logger);

    // 1 while the transport works, 0 once it failed (connection refused or lost).
    virtual int Poll();                                                        // 0
    // Reads the histogram switches and the inbound queue's bounds ("MaxQueuedMessages",
    // "MaxQueuedBytes" of the connection settings) and starts the transport.
    [[nodiscard]] virtual bool Start();                                        // 1
    // Stops the transport; messages not yet written are freed.
    virtual void Stop();                                                       // 2
    // The account handshake; not provided by the transports here, answers 2 (no server).
    virtual int Login(const char* name, const char* password, uint32_t compatibility, uint32_t checksum,
                      const char* host);                                       // 3
    // Replaces the transport; refused once started.
    [[nodiscard]] virtual bool SetTransport(std::unique_ptr<CTransport> transport);   // 4
    // Writes every waiting message (waits at most the flush timeout). False on timeout.
    virtual bool FlushOutbound();                                              // 5
    // 0 to 3 from the larger of the outbound backlog and the inbound queue: below 64
    // messages 0, below 256 1, below 1024 2, else 3.
    virtual int GetLoadLevel();                                                // 6
    // The player's id once a login handshake told it; 0 until then.
    virtual uint64_t GetPlayerId();                                            // 7
    virtual CMsgRegistry& GetRegistry();                                       // 8
    virtual CMsgFlowHistogram* GetInboundHistogram();                          // 9
    virtual CMsgFlowHistogram* GetOutboundHistogram();                         // 10
    ~CComm() override;

    // Takes ownership: stamps a serial on a message that has none, counts it and hands it
    // to the transport.
    bool Send(CMsg* msg, uint32_t word);
    CInboundQueue& GetInboundQueue() { return m_Inbound; }
    CTransport* GetTransport() { return m_Transport.get(); }
    CLogger* GetLogger() const { return m_Logger; }
    bool IsStarted() const { return m_Started.load(); }
    void SetFlushTimeout(uint32_t ms) { m_FlushTimeoutMs = ms; }

    // CTransportSink, on the transports' threads. A read's messages are queued with one
    // operation; while the inbound queue is at its bounds the reader waits (logged when
    // reading pauses and resumes, at most once a second each).
    bool OnFrame(const uint8_t* payload, size_t size) override;
    bool OnFrameOfRead(const uint8_t* payload, size_t size, TInboundChain& read) override;
    void OnReadDone(TInboundChain& read) override;
    bool WaitForRoom(uint32_t timeoutMs) override;
    void OnConnectionLost() override;

    // The object CMsg_new and CMsg_Send use: the last one CommCreate made, until deleted.
    static CComm* GetCurrent();
    static void SetCurrent(CComm* comm);

private:
    CLogger* m_Logger;                       // not owned
    CMsgRegistry m_Registry;                 // first member: its allocators outlive every message holder below
    CMsgFlowHistogram m_InboundHistogram;
    CMsgFlowHistogram m_OutboundHistogram;
    CInboundQueue m_Inbound;
    std::unique_ptr<CTransport> m_Transport;
    std::atomic<bool> m_Started{false};
    std::atomic<uint32_t> m_NextSerial{1};
    uint32_t m_FlushTimeoutMs = 5000;
    void NoteReadingResumed();

    // The reader's pause bookkeeping; only the receiving thread touches it.
    bool m_ReadingPaused = false;
    bool m_PauseLogged = false;              // the current pause's line was written
    bool m_EverLogged = false;
    uint32_t m_PauseStartMs = 0;
    uint32_t m_LastPauseLineMs = 0;
    uint32_t m_UnloggedPauses = 0;
};

// Creates the communication object with a TCP transport (settings read at Start) and makes
// it the current one. False when `out` is null.
WIREBUS_API bool CommCreate(CLogger* logger, CComm** out);
