/*
 * Runs scenarios between a CScenarioPlayer and a CTestClient over loopback TCP, then compares what
 * both sides saw. A helper turns text or a shipped file into a TScenario; Play or PlayWithLogin
 * opens the player on a free port, connects the client, plays on a separate thread and returns a
 * TRun with the result, the received messages and the record text. Play uses a virtual clock,
 * PlayWithLogin the process clock. The client's counters are read after the helper has joined its
 * thread, which is what makes plain fields enough.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "platform/clock/CClock.h"
#include "platform/text/SNPrintf.h"
#include "tools/scripted-server/CScenarioParser.h"
#include "tools/scripted-server/CScenarioPlayer.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CTcpTransport.h"

namespace
{
constexpr auto c_RealLimit = std::chrono::seconds(60);  // only a broken run waits this long

enum TClientBehaviour
{
    cbFollows,           // plays the handshake as the engine does
    cbCountsWrong,       // answers stage 4 with the count it got
    cbSilent,            // never answers
    cbHangsUp,           // closes after its first stage-4 answer
    cbSendsFlowControl,  // sends a flow-control message before its stage-4 answer
    cbQueries,           // asks for an element before its stage-4 answer
};

// Spans more than 32 bits, so both halves of an 8-byte id are tested. Low byte first it is EF CD
// AB 00 03 00 00 00, as the query test lists it.
constexpr uint64_t c_QueriedId = 0x0000000300ABCDEFull;

// A client on the message library over loopback TCP: answers stage messages the way the
// engine's connection manager does (refusing stages out of order), counts ticks after the
// resume and sends a flow-control message every 60 of them. Its thread alone touches the
// state until Join.
class CTestClient
{
public:
    explicit CTestClient(TClientBehaviour behaviour) : m_Behaviour(behaviour) {}
    // Destroying a std::thread that is still joinable ends the process, so this Join covers a test
    // that is left before the client was joined.
    ~CTestClient() { Join(); }

    bool Connect(uint16_t port)
    {
        if (!Create(port) || !m_Comm->Start())
            return false;
        m_Thread = std::thread([this] { Run(); });
        return true;
    }

    // Logs in with each password in turn until one is taken (the login connects by itself),
    // then plays on as Connect does. The codes of the logins, in order.
    std::vector<int> ConnectAndLogin(uint16_t port, const std::vector<std::string>& passwords,
                                     const char* name = "guest3")
    {
        std::vector<int> codes;
        if (!Create(port))
            return codes;
        for (const std::string& password : passwords)
        {
            // Fresh and zeroed per attempt, so the text of a refused login cannot show up in the
            // next one. The sizes leave room for the parser's limits plus a terminator: 255 + 1
            // bytes and 24 + 1 units.
            uint16_t value = 0;
            char text[256] = {};
            char16_t suggested[25] = {};
            codes.push_back(m_Comm->Login(name, password.c_str(), 26, 51966, "127.0.0.1:8080", &value, text,
                                          sizeof(text), suggested, 25));
            m_LoginTexts.push_back(text);
            m_PlayerId = m_Comm->GetPlayerId();
            if (codes.back() == 0)
                break;
        }
        // Without a successful login no thread runs, so m_Ended is set here instead; WaitForEnd
        // would otherwise spin until c_RealLimit.
        if (!codes.empty() && codes.back() == 0)
            m_Thread = std::thread([this] { Run(); });
        else
            m_Ended.store(true);
        return codes;
    }

    uint64_t m_PlayerId = 0;  // what the last login answered

    // The thread ends by itself on the disconnection message (or after hanging up).
    void WaitForEnd()
    {
        const auto start = std::chrono::steady_clock::now();
        while (!m_Ended.load() && std::chrono::steady_clock::now() - start < c_RealLimit)
            std::this_thread::yield();
    }

    void Join()
    {
        // The order matters: the flag ends the loop in RunUntilDisconnected, the join waits for
        // the thread to leave it, and only then may m_Comm go, because the thread pops from its
        // queue. A second call, as from the destructor, finds nothing to join and an empty
        // pointer.
        m_Stop.store(true);
        if (m_Thread.joinable())
            m_Thread.join();
        m_Comm.reset();
    }

    // The last stage accepted, 0 before the first; OnStage moves it through 3, 4, 5 and 6 and
    // never back.
    int m_Stage = 0;
    int m_Refused = 0;
    int m_Ticks = 0;
    bool m_Resumed = false;
    uint32_t m_ResumeTick = 0xFFFFFFFF;
    uint32_t m_Period = 0;
    std::vector<int> m_CreatedTypes;
    std::vector<std::vector<uint8_t>> m_Created;
    int m_Echoes = 0;
    bool m_EchoKeptSerial = false;
    bool m_Disconnected = false;
    std::vector<std::string> m_LoginTexts;

private:
    bool Create(uint16_t port)
    {
        CComm* comm = nullptr;
        if (!CommCreate(nullptr, &comm))
            return false;
        m_Comm.reset(comm);
        CMsgRegistry& registry = m_Comm->GetRegistry();
        registry.RegisterMsg(1, 9, 1, 1, false, false, 0, 0, 0, "Connection Stage");
        registry.RegisterMsg(16, 4, 0, 1, false, false, 9, 0, 0, "CTickDoneMsg");
        registry.RegisterMsg(19, 141, 1, 10, false, true, 9, 3, 3, "Create Instance");
        registry.RegisterMsg(30, 24, 1, 1, false, false, 9, 0, 0, "CRequestMsg");
        registry.RegisterMsg(57, 12, 1, 1, false, false, 9, 0, 0, "CFlowControlMsg");
        registry.RegisterMsg(59, 28, 1, 1, false, false, 2, 0, 1, "CQueryServerMsg");
        auto transport = std::make_unique<CTcpTransport>();
        // The address is set while transport is still held here; the move empties the pointer, and
        // && skips that step when the address is refused.
        return transport->SetServer("127.0.0.1", port) && m_Comm->SetTransport(std::move(transport));
    }

    // Reads low byte first, whatever the byte order of the host: bytes 2C 01 00 00 give 300. The
    // caller has to know that the body holds at + 4 bytes.
    static uint32_t U32(const CMsg& msg, size_t at)
    {
        const uint8_t* p = msg.GetData() + at;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    void Send(uint16_t id, const std::vector<uint8_t>& body)
    {
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + static_cast<uint32_t>(body.size()), id, 1);
        ASSERT_NE(msg, nullptr);
        msg->SetElementID(1);
        std::copy(body.begin(), body.end(), msg->GetData());
        m_Comm->Send(msg, 1);
    }

    void SendStage(uint8_t stage, uint32_t count)
    {
        // Nine bytes: stage at 0, four zero bytes, count at 5 with the low byte first.
        // SendStage(4, 1) gives 04 00 00 00 00 01 00 00 00, which a scenario matches with u8@0=4
        // and u32@5=1.
        Send(1, {stage, 0, 0, 0, 0, uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)});
    }

    void SendFlowControl(uint32_t tick) { Send(57, {1, 0, 0, 0, uint8_t(tick), uint8_t(tick >> 8), 0, 0, 0, 0, 0, 0}); }

    // A state machine on m_Stage: 3 is taken once, 4 after 3 and then repeatedly, 5 after 4, 6
    // after 5. A following client sends (4,0) for stage 3, count + 1 for counts 0 to 4, then (5,0)
    // for count 5 and (6,0) for stage 6, which makes the eight stage messages the handshake test
    // lists.
    void OnStage(const CMsg& msg)
    {
        const int stage = msg.GetData()[0];
        const uint32_t count = U32(msg, 5);
        switch (stage)
        {
        case 3:
            if (m_Stage >= 3)
            {
                ++m_Refused;
                return;
            }
            m_Stage = 3;
            // Sent ahead of the stage answer, so the player meets the extra message while its
            // expect still waits for id 1.
            if (m_Behaviour == cbSendsFlowControl)
                SendFlowControl(0);
            if (m_Behaviour == cbQueries)
            {
                // Body of the query: the id in bytes 0 to 7, low byte first (i = 4 picks the 03),
                // then a 2 at byte 8, which the scenario reads back as $in[8].
                std::vector<uint8_t> query(28, 0);
                for (int i = 0; i < 8; ++i)
                    query[i] = static_cast<uint8_t>(c_QueriedId >> (8 * i));
                query[8] = 2;
                Send(59, query);
            }
            SendStage(4, 0);
            if (m_Behaviour == cbHangsUp)
            {
                // Flushing before the stop lets the stage-4 answer leave, as the lost-client test
                // expects one stage message in the player's list. m_HungUp then ends the thread's
                // loop without a disconnection message.
                m_Comm->FlushOutbound();
                m_Comm->Stop();
                m_HungUp = true;
            }
            return;
        case 4:
            // Stage 4 messages with a serial are dropped: they get no answer and do not count as
            // refused.
            if (msg.GetSerial() != 0)
                return;
            if (m_Stage < 3 || m_Stage > 4)
            {
                ++m_Refused;
                return;
            }
            m_Stage = 4;
            if (count < 5)
                SendStage(4, m_Behaviour == cbCountsWrong ? count : count + 1);
            else
                SendStage(5, 0);
            return;
        case 5:
            if (m_Stage != 4)
            {
                ++m_Refused;
                return;
            }
            m_Stage = 5;
            return;
        case 6:
            // A repeated stage 6 is ignored, neither answered again nor counted as refused.
            if (m_Stage == 5)
            {
                m_Stage = 6;
                SendStage(6, 0);
            }
            else if (m_Stage != 6)
                ++m_Refused;
            return;
        default: ++m_Refused;
        }
    }

    void Handle(const CMsg& msg)
    {
        // The message is dropped here and not earlier, so a silent client still notices the
        // disconnection in RunUntilDisconnected.
        if (m_Behaviour == cbSilent)
            return;
        switch (msg.GetType())
        {
        case 1: OnStage(msg); break;
        case 19:
            // Bodies of 48 bytes or fewer have no byte 48 and are noted as -1, so both lists keep
            // one entry per message.
            m_CreatedTypes.push_back(msg.GetDataLen() > 48 ? msg.GetData()[48] : -1);
            m_Created.emplace_back(msg.GetData(), msg.GetData() + msg.GetDataLen());
            break;
        case 30:
            // A first number of 2 marks the resume; other messages with this id are ignored.
            if (U32(msg, 0) == 2)
            {
                m_Resumed = true;
                m_ResumeTick = U32(msg, 8);
                m_Period = U32(msg, 12);
            }
            break;
        case 16:
            // The && keeps m_Ticks at 0 until the resume. Afterwards ticks 60, 120 and so on each
            // send a flow-control message.
            if (m_Resumed && ++m_Ticks % 60 == 0)
                SendFlowControl(m_ResumeTick + m_Ticks);
            break;
        case 57:
            ++m_Echoes;
            m_EchoKeptSerial = msg.GetSerial() != 0;
            break;
        default: break;
        }
    }

    void Run()
    {
        RunUntilDisconnected();
        // Set after the inner function returns, so that each of its exits counts: disconnection,
        // Join's flag or hanging up.
        m_Ended.store(true);
    }

    void RunUntilDisconnected()
    {
        CInboundQueue& queue = m_Comm->GetInboundQueue();
        while (!m_Stop.load() && !m_HungUp)
        {
            CMsg* msg = queue.Pop();
            if (!msg)
            {
                // The wait is limited, so m_Stop is looked at again even when nothing arrives.
                queue.GetEvent().Wait(20);
                continue;
            }
            if (msg->GetType() == CComm::c_DisconnectionType)
            {
                m_Disconnected = true;
                CMsg_delete(msg);
                return;
            }
            Handle(*msg);
            CMsg_delete(msg);
        }
    }

    TClientBehaviour m_Behaviour;
    std::unique_ptr<CComm> m_Comm;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Ended{false};
    bool m_HungUp = false;
};

TScenario LoadShipped(const char* name, uint64_t player = 0x6000)
{
    TScenario scenario;
    std::string error;
    TScenarioOptions options;
    options.m_PlayerId = player;
    EXPECT_TRUE(CScenarioParser::ParseFile(std::string(QV_SCENARIO_DIR) + "/" + name, options, scenario, error))
        << error;
    return scenario;
}

TScenario FromText(const std::string& text)
{
    TScenario scenario;
    std::string error;
    EXPECT_TRUE(CScenarioParser::ParseText("t.scn", text, TScenarioOptions(), scenario, error)) << error;
    return scenario;
}

// Counts lines from 1 like the parser and gives the first that contains needle, or -1. A test can
// so expect a line of a shipped file without a fixed number that an edit to the file would break.
int LineOf(const char* name, const std::string& needle)
{
    std::ifstream file(std::string(QV_SCENARIO_DIR) + "/" + name);
    std::string line;
    for (int number = 1; std::getline(file, line); ++number)
        if (line.find(needle) != std::string::npos)
            return number;
    return -1;
}

// Plays `scenario` against `client` on a virtual clock, so pauses and tick periods take no
// real time. `whileWaiting` runs on this thread until the play ends (it may advance the
// clock); a run that hangs is cut off after c_RealLimit by advancing the clock far.
struct TRun
{
    TPlayResult m_Result;
    std::vector<TReceivedMsg> m_Received;
    std::string m_Record;
};

TRun Play(const TScenario& scenario, CTestClient& client, CVirtualClock& clock,
          const std::function<void()>& whileWaiting = {})
{
    TRun run;
    CScenarioPlayer player(scenario, clock);
    FILE* record = std::tmpfile();
    player.SetRecordFile(record);
    player.SetDefaultTimeout(10000);
    // Port 0 lets the system pick a free port, which the client gets from GetPort, so Listen has
    // to come before Connect.
    EXPECT_TRUE(player.Listen(0));
    EXPECT_NE(player.GetPort(), 0);
    EXPECT_TRUE(client.Connect(player.GetPort()));
    // The accept happens on the transport's thread in real time.
    const auto start = std::chrono::steady_clock::now();
    while (!player.IsClientConnected() && std::chrono::steady_clock::now() - start < c_RealLimit)
        std::this_thread::yield();

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // Played on its own thread so that this one stays free to run whileWaiting and move the clock.
    // The mutex is taken after the play, just to hand over the result together with done.
    std::thread playing([&] {
        TPlayResult result = player.Play(0);
        std::lock_guard lock(mutex);
        run.m_Result = result;
        done = true;
        ended.notify_all();
    });
    if (whileWaiting)
        whileWaiting();
    {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, c_RealLimit, [&] { return done; }))
        {
            ADD_FAILURE() << "the play did not end";
            // The playing thread needs the mutex to hand over its result, so it is released before
            // the clock moves. 100000000 ms are more than 27 hours, far beyond the timeouts used
            // here, and let a hanging wait run out.
            lock.unlock();
            clock.Advance(100000000);
        }
    }
    playing.join();
    // WaitForEnd comes before Join: Join's flag could stop the client with messages still queued,
    // whereas the disconnection message lets it handle those ahead of it.
    client.WaitForEnd();
    client.Join();
    run.m_Received = player.GetReceived();
    // The player wrote through this same stream, so the position goes back to the start; C also
    // requires a reposition between writing and reading.
    std::rewind(record);
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), record)) > 0)
        run.m_Record.append(buffer, got);
    std::fclose(record);
    return run;
}

// Plays `scenario` on the process clock (the client reconnects in real time) against a
// client that logs in with `passwords` in turn; `codes` gets the logins' results.
TRun PlayWithLogin(const TScenario& scenario, CTestClient& client, const std::vector<std::string>& passwords,
                   std::vector<int>& codes, const char* name = "guest3")
{
    TRun run;
    CScenarioPlayer player(scenario, GetPlatformClock());
    FILE* record = std::tmpfile();
    player.SetRecordFile(record);
    player.SetDefaultTimeout(3000);
    EXPECT_TRUE(player.Listen(0));
    // The play has to run before the client logs in, because Login waits for the answer that the
    // player sends.
    std::thread playing([&] { run.m_Result = player.Play(10000); });
    // No passwords means a client that connects without a login; codes is then left as it was.
    if (!passwords.empty())
        codes = client.ConnectAndLogin(player.GetPort(), passwords, name);
    else
        EXPECT_TRUE(client.Connect(player.GetPort()));
    playing.join();
    client.WaitForEnd();
    client.Join();
    run.m_Received = player.GetReceived();
    std::rewind(record);
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), record)) > 0)
        run.m_Record.append(buffer, got);
    std::fclose(record);
    return run;
}

TScenario InScenarioDir(const std::string& text)
{
    TScenario scenario;
    std::string error;
    // The name places the text in the scenario directory, so its include lines find the shipped
    // parts. Failure texts then start with that directory, and tests search them with find instead
    // of comparing the start.
    EXPECT_TRUE(CScenarioParser::ParseText(std::string(QV_SCENARIO_DIR) + "/t.scn", text, TScenarioOptions(),
                                           scenario, error))
        << error;
    return scenario;
}

std::vector<TReceivedMsg> OfId(const std::vector<TReceivedMsg>& all, uint16_t id)
{
    std::vector<TReceivedMsg> some;
    for (const TReceivedMsg& msg : all)
        if (msg.m_Id == id)
            some.push_back(msg);
    return some;
}
}  // namespace

TEST(CScenarioPlayerTest, HandshakeBringsTheClientToPlayingAndTicks)
{
    // Low byte first this id is 01 60, the two bytes checked at offsets 40 and 41 of the second
    // created body.
    const TScenario scenario = LoadShipped("handshake.scn", 0x6001);
    CVirtualClock clock;
    CTestClient client(cbFollows);
    const TRun run = Play(scenario, client, clock);

    EXPECT_TRUE(run.m_Result.m_Completed) << run.m_Result.m_Failure;
    EXPECT_EQ(client.m_Stage, 6);
    EXPECT_EQ(client.m_Refused, 0);
    EXPECT_EQ(client.m_CreatedTypes, (std::vector<int>{8, 4}));
    ASSERT_EQ(client.m_Created.size(), 2u);
    EXPECT_EQ(client.m_Created[0].size(), 124u);
    EXPECT_EQ(client.m_Created[1].size(), 69u);
    EXPECT_EQ(client.m_Created[1][40], 0x01) << "the player's own id, from --player-id";
    EXPECT_EQ(client.m_Created[1][41], 0x60);
    EXPECT_TRUE(client.m_Resumed);
    EXPECT_EQ(client.m_Period, 100u);
    EXPECT_EQ(client.m_Ticks, 120);
    EXPECT_EQ(run.m_Result.m_Ticks, 120u);
    EXPECT_TRUE(client.m_Disconnected) << "the scenario ends by closing";

    // C1..C8 in order: stage 4 with counts 0 to 5, then 5, then 6.
    const std::vector<TReceivedMsg> stages = OfId(run.m_Received, 1);
    ASSERT_EQ(stages.size(), 8u);
    // Pairs of body bytes 0 and 5, the stage and the low byte of the count.
    const uint8_t expected[8][2] = {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {5, 0}, {6, 0}};
    for (size_t i = 0; i < stages.size(); ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(stages[i].m_Body.size(), 9u);
        EXPECT_EQ(stages[i].m_Body[0], expected[i][0]);
        EXPECT_EQ(stages[i].m_Body[5], expected[i][1]);
        EXPECT_EQ(stages[i].m_Target, 1u);
        EXPECT_NE(stages[i].m_Serial, 0u);
    }
    EXPECT_EQ(run.m_Result.m_ReceivedById.at(1), 8u);
    // One record line per received message, in order.
    std::string lines;
    for (const TReceivedMsg& msg : run.m_Received)
        lines += CScenarioPlayer::DescribeMessage(msg) + "\n";
    EXPECT_EQ(run.m_Record, lines);
    EXPECT_EQ(run.m_Record.rfind("id=1 serial=", 0), 0u) << run.m_Record;
    EXPECT_NE(run.m_Record.find(" target=0x1 source=0x0 seq=0 len=9 body=040000000000000000\n"), std::string::npos);
}

TEST(CScenarioPlayerTest, SmallScenariosPlayAsWritten)
{
    struct TCase
    {
        const char* m_File;
        int m_Stage;  // where the client ends
        int m_Refused;
        int m_Ticks;
        size_t m_StageMessages;
    };
    // In the first scenario the client refuses two messages and still sends the usual eight stage
    // messages, because refusals go unanswered. In the second the three are one answer to stage 3
    // and two to stage 4, and no tick is counted.
    const TCase cases[] = {
        {"stage-out-of-order.scn", 6, 2, 10, 8},
        {"close-in-stage4.scn", 4, 0, 0, 3},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_File);
        const TScenario scenario = LoadShipped(c.m_File);
        CVirtualClock clock;
        CTestClient client(cbFollows);
        const TRun run = Play(scenario, client, clock);
        EXPECT_TRUE(run.m_Result.m_Completed) << run.m_Result.m_Failure;
        EXPECT_EQ(client.m_Stage, c.m_Stage);
        EXPECT_EQ(client.m_Refused, c.m_Refused);
        EXPECT_EQ(client.m_Ticks, c.m_Ticks);
        EXPECT_TRUE(client.m_Disconnected);
        EXPECT_EQ(OfId(run.m_Received, 1).size(), c.m_StageMessages);
    }
}

TEST(CScenarioPlayerTest, ClientFaultsFailTheRunAtTheirLine)
{
    const std::string flowOnly = "register 1 9\nregister 57 12\nsend 1 body: u8 3 u32 0 u32 0\nexpect 1 u8@0=4\n";
    struct TCase
    {
        const char* m_Name;
        TScenario m_Scenario;
        TClientBehaviour m_Behaviour;
        std::string m_Failure;  // the start of the failure text
    };
    // In the first case round 0 of the loop wants $c+1 = 1 while the client returns the 0 it got.
    // The failure names the included file and its own line, which LineOf looks up.
    const TCase cases[] = {
        {"wrong count", LoadShipped("handshake.scn"), cbCountsWrong,
         StrPrintf("%s/parts/stages.scn:%d: expect 1: u32@5=$c+1: wanted 1 (0x1), got 0 (0x0)", QV_SCENARIO_DIR,
                   LineOf("parts/stages.scn", "u32@5=$c+1"))},
        {"unexpected id", FromText(flowOnly), cbSendsFlowControl, "t.scn:4: expect 1: the client sent id 57 instead"},
        // Line 5 when the loss is seen before or at the send, else line 6.
        {"lost client", FromText(flowOnly + "send 1 body: u8 4 u32 0 u32 0\nexpect 1\n"), cbHangsUp,
         "the client is gone"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CVirtualClock clock;
        CTestClient client(c.m_Behaviour);
        const TRun run = Play(c.m_Scenario, client, clock);
        EXPECT_FALSE(run.m_Result.m_Completed);
        // The hang-up races with the player's next send, so either line is accepted; the wording
        // and the one stage message received beforehand are fixed.
        if (c.m_Behaviour == cbHangsUp)
        {
            EXPECT_TRUE(run.m_Result.m_Failure.rfind("t.scn:5: ", 0) == 0 ||
                        run.m_Result.m_Failure.rfind("t.scn:6: expect 1: ", 0) == 0)
                << run.m_Result.m_Failure;
            EXPECT_NE(run.m_Result.m_Failure.find(c.m_Failure), std::string::npos) << run.m_Result.m_Failure;
            EXPECT_EQ(OfId(run.m_Received, 1).size(), 1u);
        }
        else
        {
            EXPECT_EQ(run.m_Result.m_Failure.rfind(c.m_Failure, 0), 0u) << run.m_Result.m_Failure;
        }
    }
}

TEST(CScenarioPlayerTest, ExpectTimesOutOnTheClock)
{
    const TScenario scenario = FromText("register 1 9\nsend 1 body: u8 3 u32 0 u32 0\nexpect 1 timeout=5000\n");
    CVirtualClock clock;
    CTestClient client(cbSilent);
    const TRun run = Play(scenario, client, clock, [&] {
        // Once the expect line waits, move time past its timeout in two steps.
        const auto start = std::chrono::steady_clock::now();
        // Time must not move before the player waits: an advance made earlier would not count
        // towards a timeout that starts later.
        while (clock.GetWaiterCount() == 0 && std::chrono::steady_clock::now() - start < c_RealLimit)
            std::this_thread::yield();
        clock.Advance(4999);
        clock.Advance(1);
    });
    EXPECT_FALSE(run.m_Result.m_Completed);
    EXPECT_EQ(run.m_Result.m_Failure, "t.scn:3: expect 1: nothing came within 5000 ms");
    EXPECT_EQ(run.m_Result.m_Sent, 1u);
    EXPECT_TRUE(run.m_Received.empty());
}

TEST(CScenarioPlayerTest, AnswersAndEchoesWhileWaiting)
{
    // Without the on 57 line this behaviour fails the run, as ClientFaultsFailTheRunAtTheirLine
    // shows; with it the message is echoed and the expect goes on waiting for id 1.
    const TScenario flow = FromText(
        "register 1 9\nregister 57 12\non 57 echo\nsend 1 body: u8 3 u32 0 u32 0\nexpect 1 u8@0=4\nclose\n");
    const TScenario query = FromText(
        "register 1 9\nregister 19 141 variable\nregister 59 28\n"
        "on 59 send 19 target=$player body: id 0x1 id $in[0] u8 5 u32 $in[8]\n"
        "send 1 body: u8 3 u32 0 u32 0\nexpect 1 u8@0=4\n");
    {
        CVirtualClock clock;
        CTestClient client(cbSendsFlowControl);
        const TRun run = Play(flow, client, clock);
        EXPECT_TRUE(run.m_Result.m_Completed) << run.m_Result.m_Failure;
        EXPECT_EQ(client.m_Echoes, 1);
        EXPECT_TRUE(client.m_EchoKeptSerial) << "an echo carries the client's serial";
    }
    {
        CVirtualClock clock;
        CTestClient client(cbQueries);
        const TRun run = Play(query, client, clock);
        EXPECT_TRUE(run.m_Result.m_Completed) << run.m_Result.m_Failure;
        ASSERT_EQ(client.m_Created.size(), 1u);
        // 8 + 8 + 1 + 4 = 21 bytes: the constant 1, the queried id from $in[0], the 5, and the 2
        // from byte 8 of the query.
        const std::vector<uint8_t> wanted = {1, 0, 0, 0, 0, 0, 0, 0, 0xEF, 0xCD, 0xAB, 0, 3, 0, 0, 0, 5, 2, 0, 0, 0};
        EXPECT_EQ(client.m_Created[0], wanted);
        EXPECT_EQ(OfId(run.m_Received, 59).size(), 1u);
    }
}

TEST(CScenarioPlayerTest, ALoopSendsTensOfThousandsInOrderAndAllArriveBeforeTheClose)
{
    // More than the player lets queue before it waits for the transport.
    constexpr uint32_t c_Count = 60000;
    // Each body has 8 + 1 + 2 = 11 bytes. In the last round $e is 59999, so $e+2 is 60001 and fits
    // u16; a count above 65534 would fail the parser's range check.
    const TScenario scenario = FromText(StrPrintf(
        "register 19 141 variable\nloop %u e\n  send 19 body: id $e+1 u8 7 u16 $e+2\nend\nclose\n", c_Count));
    CVirtualClock clock;
    CTestClient client(cbFollows);
    const TRun run = Play(scenario, client, clock);
    EXPECT_TRUE(run.m_Result.m_Completed) << run.m_Result.m_Failure;
    EXPECT_EQ(run.m_Result.m_Sent, c_Count);
    ASSERT_EQ(client.m_Created.size(), c_Count);
    for (uint32_t i : {0u, 1u, 16383u, 16384u, c_Count - 1})
    {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& body = client.m_Created[i];
        ASSERT_EQ(body.size(), 11u);
        const uint32_t id = uint32_t(body[0]) | uint32_t(body[1]) << 8 | uint32_t(body[2]) << 16;
        EXPECT_EQ(id, i + 1);
        EXPECT_EQ(body[8], 7);
        EXPECT_EQ(uint32_t(body[9]) | uint32_t(body[10]) << 8, (i + 2) & 0xFFFF);
    }
    EXPECT_TRUE(client.m_Disconnected);
}

// As the shipped login-handshake.scn with fewer ticks: the client's login request is answered
// with the player id and recorded with its password masked; the handshake follows on the
// same connection.
TEST(CScenarioPlayerTest, LoginHandshakeLogsInThenPlays)
{
    TScenario scenario;
    std::string error;
    TScenarioOptions options;
    options.m_PlayerId = 0x500026000ull;
    // period=1 keeps the 120 ticks to a fraction of a second, which matters because this run uses
    // the process clock.
    ASSERT_TRUE(CScenarioParser::ParseText(std::string(QV_SCENARIO_DIR) + "/t.scn",
                                           "login code=0 player=$player\ninclude \"parts/handshake.scn\"\n"
                                           "tick count=120 period=1 first=1\nsleep 300\nclose\n",
                                           options, scenario, error))
        << error;
    CTestClient client(cbFollows);
    std::vector<int> codes;
    const TRun run = PlayWithLogin(scenario, client, {"s3cret pass"}, codes);
    EXPECT_TRUE(run.m_Result.m_Completed) << run.m_Result.m_Failure;
    EXPECT_EQ(codes, std::vector<int>{0});
    EXPECT_EQ(client.m_PlayerId, 0x500026000ull);
    EXPECT_EQ(client.m_Stage, 6);
    EXPECT_EQ(client.m_Ticks, 120);
    EXPECT_EQ(run.m_Result.m_LoginRequests, 1u);
    EXPECT_EQ(run.m_Record.rfind("login name=guest3 password=*** compatibility=26 checksum=51966 "
                                 "host=127.0.0.1:8080\n",
                                 0),
              0u)
        << run.m_Record;
    EXPECT_EQ(run.m_Record.find("s3cret"), std::string::npos) << "the password never reaches the record";
}

// A refused login, the client's next connection and its second login.
TEST(CScenarioPlayerTest, ARefusedLoginIsFollowedByTheNextConnection)
{
    // accept waits for the next connection, which the client's second Login opens by itself. The
    // first answer is code 3, so ConnectAndLogin goes on to the second password, gets 0 and stops.
    const TScenario scenario = InScenarioDir("login code=3 text=\"Wrong password\"\naccept\n"
                                             "login code=0 player=$player expect-name=\"guest3\"\n"
                                             "include \"parts/handshake.scn\"\ntick count=5 period=10\nclose\n");
    CTestClient client(cbFollows);
    std::vector<int> codes;
    const TRun run = PlayWithLogin(scenario, client, {"wrong", "right"}, codes);
    EXPECT_TRUE(run.m_Result.m_Completed) << run.m_Result.m_Failure;
    EXPECT_EQ(codes, (std::vector<int>{3, 0}));
    EXPECT_EQ(client.m_LoginTexts.at(0), "Wrong password");
    EXPECT_EQ(client.m_Stage, 6);
    EXPECT_EQ(run.m_Result.m_Connections, 2u);
    EXPECT_EQ(run.m_Result.m_LoginRequests, 2u);
    // 26 and 51966 are the numbers ConnectAndLogin passes to Login. The record has to start with
    // both logins and the marker for the second connection between them.
    const std::string login = "login name=guest3 password=*** compatibility=26 checksum=51966 host=127.0.0.1:8080\n";
    EXPECT_EQ(run.m_Record.rfind(login + "# connection 2\n" + login, 0), 0u) << run.m_Record;
}

TEST(CScenarioPlayerTest, LoginFaultsFailTheRun)
{
    const std::string handshake = "include \"parts/handshake.scn\"\nclose\n";
    struct TCase
    {
        const char* m_Name;
        std::string m_Text;
        std::vector<std::string> m_Passwords;  // empty: the client does not log in
        const char* m_AccountName;
        std::string m_Failure;   // in the failure text
        std::string m_Recorded;  // in the record
    };
    // In the second case the name holds a line break followed by what looks like a record line; it
    // must come out as \x0A so that the record keeps it on one line. In the fourth the client
    // answers stage 3 at once, so id 1 arrives where the login command wants a request.
    const std::vector<TCase> cases = {
        {"another name", "login code=0 player=$player expect-name=\"guest3\"\n" + handshake, {"pw"}, "guest4", "t.scn:1: login: the client logged in as \"guest4\", not \"guest3\"", "login name=guest4 password=***"},
        {"a name that would start a line", "login code=0 player=$player expect-name=\"x\"\n" + handshake, {"pw"}, "a\nid=1 serial=1", "logged in as \"a\\x0Aid=1 serial=1\"", "login name=a\\x0Aid=1 serial=1 password"},
        {"no login comes", "login code=0 player=$player timeout=500\n" + handshake, {}, "guest3", "t.scn:1: login: nothing came within 500 ms", ""},
        {"a game message first",
         "include \"parts/registrations.scn\"\nsend 1 body: u8 3 u32 0 u32 0\nlogin code=0 player=$player\n",
         {},
         "guest3",
         "login: the client sent id 1 before its login request",
         "id=1 serial="},
        {"a login nobody asked for", "register 1 9\nexpect 1\n", {"pw"}, "guest3", "t.scn:2: expect 1: the client sent a login request instead", "login name=guest3 password=***"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CTestClient client(cbFollows);
        std::vector<int> codes;
        const TRun run = PlayWithLogin(InScenarioDir(c.m_Text), client, c.m_Passwords, codes, c.m_AccountName);
        EXPECT_FALSE(run.m_Result.m_Completed);
        EXPECT_NE(run.m_Result.m_Failure.find(c.m_Failure), std::string::npos) << run.m_Result.m_Failure;
        EXPECT_NE(run.m_Record.find(c.m_Recorded), std::string::npos) << run.m_Record;
        if (!c.m_Passwords.empty())
        {
            // One code, since these cases have a single password: the run ends without an answer,
            // and Login reports that as c_LoginNoServer.
            EXPECT_EQ(codes, std::vector<int>{CComm::c_LoginNoServer}) << "the server hung up unanswered";
        }
    }
}
