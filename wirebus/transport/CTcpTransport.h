#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "platform/net/CTcpSocket.h"
#include "platform/threads/CCriticalSection.h"
#include "platform/threads/CEvent.h"
#include "platform/threads/CThread.h"
#include "wirebus/WirebusExport.h"
#include "wirebus/transport/CTransport.h"

struct TChunkRecord;

// Messages over one TCP connection, framed by CFrameCodec. As a client it connects at Start
// to the address and port of SetServer, or else of ../DataFiles/Connection.ini [connection]
// ServerAddr/ServerPort (read at Start); after ListenOn it serves one peer instead (tests,
// the smoke program, the scripted server). "CommReceiveThread" reads frames and hands them
// to the sink, the frames of one read together, and reads nothing while the sink has no
// room; "CommSendThread" writes the outbound queue, which is linked through the messages'
// chunk records and guarded by m_OutLock, with the control frames in their places. A lost
// connection is reported to the sink once; the transport does not reconnect by itself, but
// a stopped one may be started again (a client connects anew, a listener takes its next peer).
class WIREBUS_API CTcpTransport final : public CTransport
{
public:
    static constexpr uint16_t c_DefaultPort = 7878;

    CTcpTransport();
    ~CTcpTransport() override;

    // Before Start: overrides the connection settings. False for an address that is not
    // numeric IPv4/IPv6 or "localhost".
    [[nodiscard]] bool SetServer(const char* address, uint16_t port);
    // Before Start: listen on `address`:`port` (0 = any free port) for one peer.
    [[nodiscard]] bool ListenOn(const char* address, uint16_t port);
    uint16_t GetListenPort() const;
    // While listening: ends the current peer's connection (after it ended its stream, at most
    // the linger time) like Stop, but keeps the port open; Start then takes the next peer.
    void EndPeer();
    void SetTimeouts(uint32_t connectMs, uint32_t ioMs);
    bool IsConnected() const { return m_Connected.load(); }

    const char* GetName() const override { return "TCP"; }
    [[nodiscard]] bool Start(CTransportSink* sink) override;
    void Stop() override;
    void Abort() override;
    bool Send(CMsg* msg, uint32_t word) override;
    bool SendControl(std::vector<uint8_t> frame) override;
    bool Flush(uint32_t timeoutMs) override;
    uint32_t GetBacklog() const override;
    bool Poll() override { return !m_Failed.load(); }
    std::string GetPeerName() const override;

private:
    bool ReadSettings();
    uint32_t ReceiveBody();
    uint32_t SendBody();
    void LoseConnection(const char* why);
    void FreeQueued();
    void EndConnection(bool linger, bool closeListener);
    // Appends the control frames due before message number `before` (0 based, counted over
    // every message queued) to `buffer`. Sender thread only.
    void TakeControlFrames(uint64_t before, std::vector<uint8_t>& buffer);

    std::string m_Address = "127.0.0.1";
    uint16_t m_Port = c_DefaultPort;
    bool m_ServerSet = false;
    bool m_Listening = false;
    uint32_t m_ConnectTimeoutMs = 5000;
    uint32_t m_IoTimeoutMs = 10000;
    CTransportSink* m_Sink = nullptr;  // not owned
    CTcpSocket m_Listener;
    CTcpSocket m_Socket;
    CThread m_ReceiveThread;
    CThread m_SendThread;

    mutable CCriticalSection m_OutLock;
    TChunkRecord* m_OutHead = nullptr;  // guarded by m_OutLock
    TChunkRecord* m_OutTail = nullptr;  // guarded by m_OutLock
    uint32_t m_OutCount = 0;            // guarded by m_OutLock
    uint32_t m_InFlight = 0;            // taken by the sender, not yet written; guarded by m_OutLock
    struct TControlOut
    {
        uint64_t m_Before = 0;  // written before this message number
        std::vector<uint8_t> m_Bytes;
    };
    std::vector<TControlOut> m_ControlOut;    // guarded by m_OutLock
    uint64_t m_Queued = 0;                    // messages ever queued; guarded by m_OutLock
    uint64_t m_Taken = 0;                     // messages ever taken by the sender or freed; guarded by m_OutLock
    std::vector<TControlOut> m_ControlTaken;  // the sender's own
    CEvent m_OutEvent;                        // auto-reset: wakes the sender
    CEvent m_Drained;                         // manual-reset: set while nothing waits to be written
    CEvent m_ReceiveEnded;                    // manual-reset: set when the reader has returned

    std::atomic<bool> m_Started{false};
    std::atomic<bool> m_Stopping{false};     // no more sending, no more reports to the sink
    std::atomic<bool> m_StopReading{false};  // the reader returns at its next look
    std::atomic<bool> m_Connected{false};
    std::atomic<bool> m_Failed{false};
    std::atomic<bool> m_LostReported{false};
};
