#pragma once
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "tools/scripted-server/CBodyEncoder.h"
#include "tools/scripted-server/TScenario.h"
#include "wirebus/CMsgRegistry.h"
#include "wirebus/transport/CControlFrame.h"
#include "wirebus/transport/CTransport.h"

class CClock;
class CMsg;
class CTcpTransport;

// One message as the client sent it.
struct TReceivedMsg
{
    uint16_t m_Id = 0;
    uint32_t m_Serial = 0;
    uint32_t m_Seq = 0;
    uint64_t m_Target = 0;
    uint64_t m_Source = 0;
    std::vector<uint8_t> m_Body;
};

struct TPlayResult
{
    bool m_Completed = false;  // the scenario ran to its end as written
    std::string m_Failure;     // "file:line: ..." when it did not
    uint32_t m_Sent = 0;       // messages sent, ticks included
    uint32_t m_Ticks = 0;
    std::map<uint16_t, uint32_t> m_ReceivedById;
    uint32_t m_LoginRequests = 0;
    uint32_t m_Connections = 0;  // the client's connections accepted
};

// Plays one scenario against one client over loopback TCP: listens, sends what the
// scenario says with serial 0 (unless it names one), waits for the client's messages and
// login requests, answers and ignores as declared, records every message the client sent
// (a login with its password masked). After a refused login it may take the client's next
// connection on the same port. Listen and Play come from one thread; the transport's
// receive thread only queues frames under m_Lock.
// Waiting and pacing use the clock handed in (not owned), so tests may drive it.
class CScenarioPlayer final : private CTransportSink
{
public:
    // `scenario` and `clock` are not owned and outlive the player.
    CScenarioPlayer(const TScenario& scenario, CClock& clock);
    ~CScenarioPlayer() override;
    CScenarioPlayer(const CScenarioPlayer&) = delete;
    CScenarioPlayer& operator=(const CScenarioPlayer&) = delete;

    // Registers the scenario's ids and listens on 127.0.0.1:`port` (0 = any free port).
    [[nodiscard]] bool Listen(uint16_t port);
    uint16_t GetPort() const;
    bool IsClientConnected() const;
    // One line per received message, written as it arrives (not owned; null for none).
    void SetRecordFile(FILE* file) { m_RecordFile = file; }
    // Timeout of an expect line that names none.
    void SetDefaultTimeout(uint32_t ms) { m_DefaultTimeoutMs = ms; }
    // Waits at most `connectTimeoutMs` for the client, plays the scenario and closes the
    // connection. Once.
    TPlayResult Play(uint32_t connectTimeoutMs);
    // Every message the client sent, in arrival order; read after Play.
    const std::vector<TReceivedMsg>& GetReceived() const { return m_Received; }

    // The record line of one message: "id=1 serial=2 target=0x1 source=0x0 seq=0 len=9 body=04...".
    static std::string DescribeMessage(const TReceivedMsg& msg);
    // The record line of a login request: "login name=guest3 password=*** compatibility=26
    // checksum=51966 host=127.0.0.1:8080". The password never shows; bytes outside printable
    // ASCII (and the backslash) are written as \xNN, so a name cannot start a line of its own.
    static std::string DescribeLogin(const TLoginRequest& request);

private:
    // A received frame: a message, a login request (m_Control), or one the registry or the
    // control frame's reader refused (m_Msg null, m_BadReason set).
    struct TInbound
    {
        CMsg* m_Msg = nullptr;
        bool m_Control = false;
        bool m_ControlOk = false;
        TLoginRequest m_Login;
        uint16_t m_BadId = 0xFFFF;
        uint32_t m_BadSize = 0;
        std::string m_BadReason;
    };

    bool OnFrame(const uint8_t* payload, size_t size) override;
    void OnConnectionLost() override;
    bool OnControlFrame(const uint8_t* payload, size_t size) override;

    bool Fail(int line, const std::string& message);
    bool RunBlock(const std::vector<TCommand>& commands);
    bool Send(const TSendSpec& spec, const TInboundBody& in, int line);
    bool SendBytes(uint16_t id, uint64_t target, uint64_t source, uint32_t serial, const uint32_t* seq,
                   const std::vector<uint8_t>& body, int line);
    // Waits for what an expect or login line takes, handling what comes before it.
    bool Expect(const TCommand& expect);
    bool Login(const TCommand& login);
    bool Accept(const TCommand& accept);
    bool WaitForClient(uint32_t timeoutMs, int line);
    // Handles what is queued now, up to the first message only an expect line may take;
    // false on a failure or (unless `atEnd`) a lost client. At the end every message is
    // handled, and one the scenario does not expect fails the run.
    bool Drain(int line, bool atEnd = false);
    bool IsAnsweredOrIgnored(uint16_t id) const;
    // Waits `ms` on the clock, handling what arrives in between.
    bool Pause(uint32_t ms, int line);
    // Records one frame and handles it; `expect` (may be null) is the expectation waiting;
    // `matched` tells that it took the frame.
    bool Handle(TInbound& inbound, const TCommand* expect, int line, bool& matched);
    bool Matches(const TCommand& expect, const TReceivedMsg& msg, std::string& why) const;
    void Record(const TReceivedMsg& msg);
    void RecordLine(const std::string& line);
    // What came but is no longer judged (at the end, or from a refused connection).
    void RecordLeftOver(TInbound& inbound);
    // Flushes and stops the transport; false when a client still connected did not take
    // what was queued in time.
    bool Finish();

    const TScenario& m_Scenario;
    CClock& m_Clock;
    CMsgRegistry m_Registry;  // before the transport: its messages come from here
    std::unique_ptr<CTcpTransport> m_Transport;
    FILE* m_RecordFile = nullptr;  // not owned
    uint32_t m_DefaultTimeoutMs = 10000;
    std::vector<int64_t> m_Vars;
    std::vector<TReceivedMsg> m_Received;
    TPlayResult m_Result;
    uint32_t m_NextSeq = 1;
    bool m_Started = false;
    uint32_t m_ConnectTimeoutMs = 0;
    TLoginRequest m_LastLogin;  // what the last matched login request carried

    std::mutex m_Lock;
    std::condition_variable m_Arrived;
    std::deque<TInbound> m_Queue;  // guarded by m_Lock
    bool m_Lost = false;           // guarded by m_Lock
};
