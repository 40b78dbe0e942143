#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include "wirebus/CInboundQueue.h"
#include "wirebus/CMsgFlowHistogram.h"
#include "wirebus/CMsgRegistry.h"
#include "wirebus/WirebusExport.h"
#include "wirebus/transport/CControlFrame.h"
#include "wirebus/transport/CTransport.h"

class CClock;
class CLogger;
class CMsg;

// The communication object: the message registry with its allocators, the inbound queue
// that the distributor empties, the two flow histograms and one transport (TCP unless
// another is set before Start). Operations 0-10 keep their slot order:
//   0 Poll, 1 Start, 2 Stop, 3 Login, 4 SetTransport, 5 FlushOutbound, 6 GetLoadLevel,
//   7 GetPlayerId, 8 GetRegistry, 9 GetInboundHistogram, 10 GetOutboundHistogram.
// Start, Stop, Login and SetTransport come from the owner's thread (Login from the
// interface's); Send, the queue and the histograms from any thread. Every message must be
// freed before the object is deleted.
class WIREBUS_API CComm : public CTransportSink
{
public:
    static constexpr uint16_t c_DisconnectionType = 3;
    static constexpr uint8_t c_DisconnectionLost = 3;  // body byte 0 of a lost connection
    // Login results made here; the server's own codes (0 to 10, or others) pass unchanged.
    static constexpr int c_LoginAlreadyConnected = 1;
    static constexpr int c_LoginNoServer = 2;
    static constexpr int c_LoginBadAnswer = -1;  // an answer that could not be used
    static constexpr uint32_t c_DefaultLoginTimeoutMs = 10000;

    // `logger` is not owned and may be null (lines then go to GLog's fallback).
    explicit CComm(CLogger* logger);

    // 0 once a started connection failed (lost), else 1. Nothing started (a refused Start, or
    // a failed login, which closes the connection itself) and a login in progress answer 1:
    // the next login connects again.
    virtual int Poll();  // 0
    // Reads the histogram switches and the inbound queue's bounds ("MaxQueuedMessages",
    // "MaxQueuedBytes" of the connection settings) and starts the transport.
    [[nodiscard]] virtual bool Start();  // 1
    // Stops the transport; messages not yet written are freed.
    virtual void Stop();  // 2
    // One login request and its answer, before any game message: connects first when not
    // connected, waits at most the connection settings' "IoTimeout" (default 10000 ms) on the
    // login clock. Name and password are cut to 49 characters, the host to 256. Outputs (each
    // may be null) are cleared first, then filled from the answer: the 16-bit value, the text
    // (cut to textSize - 1, terminated) and the suggested name (cut to nameSize - 1,
    // terminated). Returns the server's code as it came; 1 when this connection is logged in
    // already, 2 when no server answered, c_LoginBadAnswer for a malformed answer or a code 0
    // without a usable player id. Any result but 0 leaves the connection closed.
    virtual int Login(const char* name, const char* password, uint32_t compatibility, uint32_t checksum,
                      const char* host, uint16_t* value, char* text, size_t textSize, char16_t* suggestedName,
                      size_t nameSize);  // 3
    // Replaces the transport; refused once started.
    [[nodiscard]] virtual bool SetTransport(std::unique_ptr<CTransport> transport);  // 4
    // Writes every waiting message (waits at most the flush timeout). False on timeout.
    virtual bool FlushOutbound();  // 5
    // 0 to 3 from the larger of the outbound backlog and the inbound queue: below 64
    // messages 0, below 256 1, below 1024 2, else 3.
    virtual int GetLoadLevel();  // 6
    // The player's id the last successful login answered; 0 until then.
    virtual uint64_t GetPlayerId();                     // 7
    virtual CMsgRegistry& GetRegistry();                // 8
    virtual CMsgFlowHistogram* GetInboundHistogram();   // 9
    virtual CMsgFlowHistogram* GetOutboundHistogram();  // 10
    ~CComm() override;

    // Takes ownership: stamps a serial on a message that has none, counts it and hands it
    // to the transport.
    bool Send(CMsg* msg, uint32_t word);
    CInboundQueue& GetInboundQueue() { return m_Inbound; }
    CTransport* GetTransport() { return m_Transport.get(); }
    CLogger* GetLogger() const { return m_Logger; }
    bool IsStarted() const { return m_Started.load(); }
    void SetFlushTimeout(uint32_t ms) { m_FlushTimeoutMs = ms; }
    // The clock the login waits on (not owned; null: the process clock).
    void SetLoginClock(CClock* clock) { m_LoginClock = clock; }
    bool IsLoggedIn() const { return m_LoggedIn.load(); }

    // CTransportSink, on the transports' threads. A read's messages are queued with one
    // operation; while the inbound queue is at its bounds the reader waits (logged when
    // reading pauses and resumes, at most once a second each).
    bool OnFrame(const uint8_t* payload, size_t size) override;
    bool OnFrameOfRead(const uint8_t* payload, size_t size, TInboundChain& read) override;
    void OnReadDone(TInboundChain& read) override;
    bool WaitForRoom(uint32_t timeoutMs) override;
    void OnConnectionLost() override;
    bool OnControlFrame(const uint8_t* payload, size_t size) override;

    // The object CMsg_new and CMsg_Send use: the last one CommCreate made, until deleted.
    static CComm* GetCurrent();
    static void SetCurrent(CComm* comm);

private:
    CLogger* m_Logger;        // not owned
    CMsgRegistry m_Registry;  // first member: its allocators outlive every message holder below
    CMsgFlowHistogram m_InboundHistogram;
    CMsgFlowHistogram m_OutboundHistogram;
    CInboundQueue m_Inbound;
    std::unique_ptr<CTransport> m_Transport;
    std::atomic<bool> m_Started{false};
    std::atomic<uint32_t> m_NextSerial{1};
    uint32_t m_FlushTimeoutMs = 5000;
    void NoteReadingResumed();
    void QueueDisconnection();
    // A live connection for the login: started, or started again after a loss. False: no server.
    bool ConnectForLogin();
    // After a failed login: the connection closes without waiting and what came on it goes.
    void CloseAfterFailedLogin();
    void DropInbound(const char* why);

    // The login in progress; m_LoginLock guards the fields below it. It is taken alone.
    CClock* m_LoginClock = nullptr;  // not owned
    std::atomic<uint64_t> m_PlayerId{0};
    std::atomic<bool> m_LoggedIn{false};  // this connection answered a login with code 0
    std::atomic<bool> m_LoginInProgress{false};
    std::mutex m_LoginLock;
    std::condition_variable m_LoginChanged;
    bool m_LoginWaiting = false;
    bool m_LoginAnswered = false;
    bool m_LoginAnswerBad = false;
    bool m_LoginLost = false;
    TLoginAnswer m_LoginAnswer;

    // The reader's pause bookkeeping; only the receiving thread touches it.
    bool m_ReadingPaused = false;
    bool m_PauseLogged = false;  // the current pause's line was written
    bool m_EverLogged = false;
    uint32_t m_PauseStartMs = 0;
    uint32_t m_LastPauseLineMs = 0;
    uint32_t m_UnloggedPauses = 0;
};

// Creates the communication object with a TCP transport (settings read at Start) and makes
// it the current one. False when `out` is null.
WIREBUS_API bool CommCreate(CLogger* logger, CComm** out);
