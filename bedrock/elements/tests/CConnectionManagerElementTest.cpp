/*
 * Feeds hand-built server messages to the World root of a client and checks what it answers and
 * which state it ends in. Deliver passes a message to the root's handler on the test's own thread;
 * answers go through the recording transport into m_Sent, and handshake relays to the core land in
 * m_Relays. TakeStages decodes and empties m_Sent, so a test can compare one step at a time. SetUp
 * must finish before a message is delivered, because it starts the engine, fetches the root and
 * attaches the client player.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/core/tests/TEngineDataFixture.h"
#include "bedrock/elements/CConnectionManagerElement.h"
#include "bedrock/elements/CGraphicElement.h"
#include "bedrock/elements/CIDToPointerConverter.h"
#include "bedrock/elements/CPlayerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/elements/EngineElementTypeMngr.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CTransport.h"

namespace
{
struct TSent
{
    uint16_t m_Type;
    uint64_t m_Target;
    std::vector<uint8_t> m_Body;
};

// Keeps every message the client sends.
class TRecordingTransport : public CTransport
{
public:
    explicit TRecordingTransport(std::vector<TSent>& sent) : m_Sent(sent) {}
    const char* GetName() const override { return "recording"; }
    bool Start(CTransportSink*) override { return true; }
    void Stop() override {}
    bool Send(CMsg* msg, uint32_t) override
    {
        // Type, target and body are copied out first, because the message is freed by the next
        // statement: Send owns what it is given.
        m_Sent.push_back({msg->GetType(), msg->GetElementID(),
                          std::vector<uint8_t>(msg->GetBody(), msg->GetBody() + msg->GetDataLen())});
        CMsg_delete(msg);
        return true;
    }
    bool Flush(uint32_t) override { return true; }
    uint32_t GetBacklog() const override { return 0; }
    bool Poll() override { return true; }

private:
    std::vector<TSent>& m_Sent;
};

// Counts the host relays of the handshake.
class TRelayCoreGlobals : public CCoreGlobals
{
public:
    void OnConnectionStage3(CPlayerElement*) override { m_Relays.push_back(3); }
    // Adds the count to 40 so that one list keeps both the order and the counter: count 0 is
    // stored as 40 and count 5 as 45, apart from the plain 3, 5 and 6.
    void OnConnectionStage4(CPlayerElement*, int count) override { m_Relays.push_back(40 + count); }
    void OnConnectionStage5(CPlayerElement*) override { m_Relays.push_back(5); }
    void OnConnectionStage6(CPlayerElement*) override { m_Relays.push_back(6); }
    std::vector<int> m_Relays;
};

class CConnectionManagerElementTest : public TEngineDataFixture
{
protected:
    // The ini file is written before the engine is created, the transport is installed before
    // Start so that whatever is sent from then on is recorded, and the root is fetched after
    // Start.
    void SetUp() override
    {
        TEngineDataFixture::SetUp();
        // No AI loop threads: these tests drive the distributor's work on their own thread.
        WriteDataFile("Quelvaris.ini", "[AI]\nActive=0\n[Lang]\nLang=English\n");
        m_Core.m_ProcessRole = prNoCommClient;
        m_Engine = CoreGlobalsCreate(&m_Core, nullptr);
        ASSERT_NE(m_Engine, nullptr);
        m_Core.m_EngineGlobals = m_Engine;
        ASSERT_TRUE(m_Core.GetComm()->SetTransport(std::make_unique<TRecordingTransport>(m_Sent)));
        m_Engine->Start();
        m_World = m_Core.GetGlobalRoot();
        // The login: the client player under the World root, controller of the main hash.
        m_Player = CreateElement<CPlayerElement>(TUniqueID{0x6000, 0}, false);
        ASSERT_NE(m_Player, nullptr);
        m_World->InsertChild(*m_Player, false);
        m_Core.GetRevPosHT()->m_HTController = m_Player;
        m_Core.m_ClientPlayerElement = m_Player;
        m_Engine->OnClientPlayerSet(m_Player);
    }

    // m_Core is a member and outlives this call, along with m_Relays and m_Sent. A test that calls
    // TearDown and SetUp itself gets a new engine but keeps the old records.
    void TearDown() override
    {
        m_Engine->Shutdown();
        delete m_Engine;
        TEngineDataFixture::TearDown();
    }

    // A server message to the World root, handled as the distributor does while halted.
    void Deliver(uint16_t type, const std::vector<uint8_t>& body, uint32_t serial = 0)
    {
        CMsg* msg = CMsg_new(static_cast<uint32_t>(CMsg::c_HeaderSize + body.size()), type, 1);
        ASSERT_NE(msg, nullptr);
        std::copy(body.begin(), body.end(), msg->GetBody());
        msg->SetSerial(serial);
        msg->SetElementID(WorldElementID.Get64());
        m_World->Lock();
        (void)m_World->HandleMessage(msg);
        m_World->Unlock();
        // Deliver keeps ownership of the message, so it is freed here, after the handler has
        // returned.
        CMsg_delete(msg);
    }

    // Builds the 9-byte stage body: one byte of stage, four zero bytes and a four-byte count. The
    // serial goes into the header and stays 0 unless a test wants the message to look like an
    // echo.
    void Stage(uint8_t stage, uint32_t count = 0, uint32_t serial = 0)
    {
        std::vector<uint8_t> body(9, 0);
        CByteWriter writer(body.data(), body.size());
        (void)writer.WriteU8(stage);
        (void)writer.WriteU32(0);
        (void)writer.WriteU32(count);
        Deliver(1, body, serial);
    }

    // Stage and count of every stage message sent so far; then forgets them.
    std::vector<std::pair<int, uint32_t>> TakeStages()
    {
        std::vector<std::pair<int, uint32_t>> stages;
        for (const TSent& sent : m_Sent)
        {
            EXPECT_EQ(sent.m_Type, 1);
            EXPECT_EQ(sent.m_Target, WorldElementID.Get64());
            CByteReader reader(sent.m_Body.data(), sent.m_Body.size());
            uint8_t stage = 0;
            uint32_t unused = 0, count = 0;
            // Reads in the order Stage writes; the middle word is read just to reach the count.
            EXPECT_TRUE(reader.ReadU8(stage) && reader.ReadU32(unused) && reader.ReadU32(count));
            stages.emplace_back(stage, count);
        }
        m_Sent.clear();
        return stages;
    }

    TRelayCoreGlobals m_Core;
    CEngineCoreGlobals* m_Engine = nullptr;
    CConnectionManagerElement* m_World = nullptr;
    CPlayerElement* m_Player = nullptr;
    std::vector<TSent> m_Sent;
};

using TStages = std::vector<std::pair<int, uint32_t>>;
}  // namespace

// Stage 3 is answered with stage 4 and count 0, and stage 4 with a count n below 5 by stage 4 with
// n + 1. Count 5 ends the loop, and the answer moves on to stage 5. Stage 5 gets no reply, and the
// first stage 6 is answered with stage 6.
TEST_F(CConnectionManagerElementTest, HandshakeAnswersEachStage)
{
    Stage(3);
    EXPECT_EQ(TakeStages(), (TStages{{4, 0}}));
    for (uint32_t count = 0; count < 5; ++count)
    {
        SCOPED_TRACE(count);
        const uint32_t tick = m_Core.GetTimer()->GetCurrentTimeTick();
        Stage(4, count);
        EXPECT_EQ(TakeStages(), (TStages{{4, count + 1}}));
        // Each stage-4 round ran one tick pass.
        EXPECT_EQ(m_Core.GetTimer()->GetCurrentTimeTick(), tick + 1);
    }
    Stage(4, 5);
    EXPECT_EQ(TakeStages(), (TStages{{5, 0}}));
    Stage(5);
    EXPECT_TRUE(TakeStages().empty());
    Stage(6);
    EXPECT_EQ(TakeStages(), (TStages{{6, 0}}));
    Stage(6);   // the acknowledgement of start playing: logged only
    EXPECT_TRUE(TakeStages().empty());
    EXPECT_EQ(m_World->GetClientConnectionStage(), ecsPlaying);
    EXPECT_EQ(m_Core.m_Relays, (std::vector<int>{3, 40, 41, 42, 43, 44, 45, 5, 6}));
}

// The nonzero serial sets this message apart: it is 17 here and 0 in the handshake test, where a
// stage 4 after stage 3 is answered.
TEST_F(CConnectionManagerElementTest, EchoedStageFourChangesNothing)
{
    Stage(3);
    (void)TakeStages();
    Stage(4, 2, 17);
    EXPECT_TRUE(TakeStages().empty());
    EXPECT_EQ(m_World->GetClientConnectionStage(), ecsNetwork);
}

TEST_F(CConnectionManagerElementTest, OutOfOrderAndRepeatedStagesAreRefused)
{
    const struct
    {
        const char* m_Name;
        // Stages replayed to reach the starting point. They are sent with count 5, the last of the
        // stage-4 rounds, so a single stage 4 is enough: {3, 4} already ends at ecsBeforeCore.
        std::vector<uint8_t> m_Before;
        uint8_t m_Stage;
        uint8_t m_Expected;
    } cases[] = {
        {"stage 4 before stage 3", {}, 4, ecsNone},
        {"stage 6 at stage 3", {3}, 6, ecsNetwork},
        {"stage 5 at stage 3", {3}, 5, ecsNetwork},
        {"stage 3 repeated", {3}, 3, ecsNetwork},
        {"stage 3 at stage 4", {3, 4}, 3, ecsBeforeCore},
        {"stage 4 at stage 5", {3, 4, 5}, 4, ecsCore},
        {"stage 3 while playing", {3, 4, 5, 6}, 3, ecsPlaying},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        // gtest has already run SetUp and will run TearDown after the test, so tearing down first
        // keeps the calls paired and gives the case a fresh handshake.
        TearDown();
        SetUp();
        for (uint8_t stage : test.m_Before)
            Stage(stage, 5);
        (void)TakeStages();
        // m_Relays still holds entries from earlier cases, so the check compares its size before
        // and after.
        const size_t relays = m_Core.m_Relays.size();
        Stage(test.m_Stage, 5);
        EXPECT_TRUE(TakeStages().empty());
        EXPECT_EQ(m_World->GetClientConnectionStage(), test.m_Expected);
        EXPECT_EQ(m_Core.m_Relays.size(), relays);
    }
}

// One sequence on a single timer: kind 3, and kind 2 with period 0, leave it halted. Kind 2 with a
// period sets tick, start tick and period and resumes it.
TEST_F(CConnectionManagerElementTest, RequestKindsResumeTheTimer)
{
    CHighLevelTimer* timer = m_Core.GetTimer();
    auto request = [this](uint32_t kind, uint32_t tick, uint32_t period) {
        std::vector<uint8_t> body(24, 0);
        CByteWriter writer(body.data(), body.size());
        (void)writer.WriteU32(kind);
        (void)writer.WriteU32(0);
        (void)writer.WriteU32(tick);
        (void)writer.WriteU32(period);
        Deliver(30, body);
    };
    ASSERT_TRUE(timer->IsTimerHalted());
    request(3, 500, 50);
    EXPECT_TRUE(timer->IsTimerHalted());
    request(2, 500, 0);   // no period: refused
    EXPECT_TRUE(timer->IsTimerHalted());
    request(2, 500, 50);
    EXPECT_FALSE(timer->IsTimerHalted());
    EXPECT_EQ(timer->GetCurrentTimeTick(), 500u);
    EXPECT_EQ(timer->GetStartTick(), 500u);
    EXPECT_EQ(timer->GetTickPeriod(), 50u);
    // Halted again so that a resume can be seen. The 900 and 10 sent next differ from the 500 and
    // 50 in force, so the checks below show that they are ignored.
    timer->Halt();
    request(1, 900, 10);  // kind 1 only resumes
    EXPECT_FALSE(timer->IsTimerHalted());
    EXPECT_EQ(timer->GetCurrentTimeTick(), 500u);
    EXPECT_EQ(timer->GetTickPeriod(), 50u);
}

TEST_F(CConnectionManagerElementTest, FlowControlGoesOutEverySixtyTicksAndRoundTripsAreCounted)
{
    for (int tick = 0; tick < 2 * CConnectionManagerElement::c_FlowControlPeriod; ++tick)
        (void)CConnectionManagerElement::FlowControlTick(*m_World);
    // Fatal on a mismatch, because m_Sent[0] is used further down.
    ASSERT_EQ(m_Sent.size(), 2u);
    for (const TSent& sent : m_Sent)
    {
        EXPECT_EQ(sent.m_Type, 57);
        EXPECT_EQ(sent.m_Target, WorldElementID.Get64());
        ASSERT_EQ(sent.m_Body.size(), 12u);
        EXPECT_EQ(sent.m_Body[0], 1);
    }
    // The echo comes back: one communication and one full round trip; message 2 only full.
    Deliver(57, m_Sent[0].m_Body);
    // The echo of type 57 raised both counters to 1; this message raises just the full count,
    // which gives 1 and 2.
    Deliver(2, std::vector<uint8_t>(12, 0));
    EXPECT_EQ(m_World->GetCommRoundTripCount(), 1);
    EXPECT_EQ(m_World->GetFullRoundTripCount(), 2);
    Deliver(57, std::vector<uint8_t>(4, 0));   // too short: dropped
    EXPECT_EQ(m_World->GetFullRoundTripCount(), 2);
}

TEST_F(CConnectionManagerElementTest, GraphicElementNeverTicks)
{
    CGraphicElement* graphic = CreateElement<CGraphicElement>(TUniqueID{0x6001, 0}, false);
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->GetType(), CGraphicElement::c_ElementType);
    EXPECT_EQ(graphic->GetElementState(), esGraphicInitial);
    EXPECT_EQ(m_Core.GetIDToPointerConverter()->FindElement(TUniqueID{0x6001, 0}), graphic);
    EXPECT_EQ(graphic->GetTickStage(), etsNotInList);
    // The element was given no parent here, so the test frees it itself.
    delete static_cast<CEngineElement*>(graphic);
}

// Two elements fail in the same pass, but one is reported. Bit 6 of the tick picks it: tick 0 has
// the bit clear and gives 0x200, tick 64 is exactly that bit and gives 0x100.
TEST_F(CConnectionManagerElementTest, FailedSignaturePassReportsOneElementByTickParity)
{
    const struct
    {
        const char* m_Name;
        uint8_t m_CoreStage;
        uint32_t m_Tick;
        uint64_t m_Reported;   // 0: nothing is reported
    } cases[] = {
        {"before playing: not checked", ecsCore, 0, 0},
        {"bit 6 clear: the larger id", ecsPlaying, 0, 0x200},
        {"bit 6 set: the smaller id", ecsPlaying, 64, 0x100},
    };
    auto signatures = [this](uint64_t id) {
        std::vector<uint8_t> body(16, 0);
        CByteWriter writer(body.data(), body.size());
        (void)writer.WriteU64(id);
        Deliver(37, body);
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        m_Sent.clear();
        m_Core.SetConnectionStage(test.m_CoreStage);
        m_Core.GetTimer()->SetCurrentTimeTick(test.m_Tick);
        // Neither element is known here: both checks fail.
        signatures(0x100);
        signatures(0x200);
        signatures(0);
        if (!test.m_Reported)
        {
            EXPECT_TRUE(m_Sent.empty());
            // The fixture is not rebuilt between cases, so this one comes first, before a failing
            // pass has set the flag.
            EXPECT_FALSE(m_World->HasConsistencyFailed());
            continue;
        }
        ASSERT_EQ(m_Sent.size(), 1u);
        EXPECT_EQ(m_Sent[0].m_Type, 56);
        EXPECT_EQ(m_Sent[0].m_Target, m_Player->GetUniqueID().Get64());
        CByteReader reader(m_Sent[0].m_Body.data(), m_Sent[0].m_Body.size());
        uint64_t reported = 0;
        ASSERT_TRUE(reader.ReadU64(reported));
        EXPECT_EQ(reported, test.m_Reported);
        EXPECT_TRUE(m_World->HasConsistencyFailed());
        // The next tick starts a new pass.
        (void)CConnectionManagerElement::FlowControlTick(*m_World);
        EXPECT_EQ(m_World->GetFailedChecks(), 0);
    }
}

// m_Sent is left to pile up until the end: stage 3 gives one answer, the six rounds of stage 4
// give six, stage 5 gives none and stage 6 gives one, eight in all.
TEST_F(CConnectionManagerElementTest, ClientPlayerElementCarriesTheStage)
{
    Stage(3);
    EXPECT_EQ(m_Player->GetCurrentConnectionStage(), ecsNetwork);
    for (uint32_t count = 0; count <= 5; ++count)
        Stage(4, count);
    EXPECT_EQ(m_Player->GetCurrentConnectionStage(), ecsBeforeCore);
    Stage(5);
    Stage(6);
    EXPECT_EQ(m_Player->GetCurrentConnectionStage(), ecsPlaying);
    EXPECT_EQ(TakeStages(), (TStages{{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {5, 0}, {6, 0}}));
}

// The pair check gets the player as both elements, after its state has been set to esPresent.
TEST_F(CConnectionManagerElementTest, ClientPlayerIsOfThePlayerType)
{
    const EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
    EXPECT_TRUE(classes.IsElementOfType(m_Player->GetType(), CPlayerElement::c_ElementType));
    m_Player->SetElementState(esPresent);
    EXPECT_TRUE(CEngineCoreGlobals::CheckElementPairOf(CPlayerElement::c_ElementType, m_Player, m_Player));
}
