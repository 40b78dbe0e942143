/*
 * These tests drive the World root of a client engine with hand-built server messages and check
 * what it sends back, what state it keeps and what it logs. The base fixture starts an engine on a
 * recording transport, and its helpers turn a stage or a byte vector into a message that is
 * handled on the test's own thread. Whatever the engine sends lands in m_Sent, which is shared by
 * the helpers and must be emptied before a test can count new messages. A second fixture adds a
 * map, two placed units and another player for the consistency checks. Free functions between the
 * tests lay out creation and prototype bodies byte by byte.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/core/tests/TEngineDataFixture.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/CGraphicElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/players/CServerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/checksum/Checksum.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/tests/TRecordingTransport.h"

namespace
{
// Counts the host relays of the handshake.
class TRelayCoreGlobals : public CCoreGlobals
{
public:
    void OnConnectionStage3(CPlayerElement*) override { m_Relays.push_back(3); }
    // The round count is folded into the entry, so stage 4 with count 5 is recorded as 45 and
    // cannot be confused with the plain 5 of stage 5.
    void OnConnectionStage4(CPlayerElement*, int count) override { m_Relays.push_back(40 + count); }
    void OnConnectionStage5(CPlayerElement*) override { m_Relays.push_back(5); }
    void OnConnectionStage6(CPlayerElement*) override { m_Relays.push_back(6); }
    std::vector<int> m_Relays;
};

// Holds one engine and its client player for a test. SetUp and TearDown also serve as a restart:
// table tests call them by hand between cases. Neither clears m_Sent or the relays in m_Core here,
// so entries from an earlier case stay until the test drops them or measures against a baseline.
class CConnectionManagerElementTest : public TEngineDataFixture
{
protected:
    void SetUp() override
    {
        TEngineDataFixture::SetUp();
        // No AI loop threads: these tests drive the distributor's work on their own thread.
        WriteDataFile("Quelvaris.ini", "[AI]\nActive=0\n[Lang]\nLang=English\n");
        // The role is set before the engine is created from this core. The prototype test later
        // compares the prototype checksum with this same role.
        m_Core.m_ProcessRole = prNoCommClient;
        m_Engine = CoreGlobalsCreate(&m_Core, nullptr);
        ASSERT_NE(m_Engine, nullptr);
        m_Core.m_EngineGlobals = m_Engine;
        // The transport is given m_Sent itself, so messages show up there as soon as the engine
        // sends them. It is installed before Start so that start-up traffic is recorded too.
        ASSERT_TRUE(m_Core.GetComm()->SetTransport(std::make_unique<TRecordingTransport>(m_Sent)));
        m_Engine->Start();
        m_World = m_Core.GetGlobalRoot();
        // The login: the client player under the World root, controller of the main hash.
        m_Player = CreateElement<CPlayerElement>(TUniqueID{0x6000, 0}, false);
        ASSERT_NE(m_Player, nullptr);
        m_World->InsertChild(*m_Player, false);
        // The login has to be made known in three places: the hash's controller, the core's client
        // player and the engine's own notification. The player is already in the World's tree by
        // then.
        m_Core.GetRevPosHT()->m_HTController = m_Player;
        m_Core.m_ClientPlayerElement = m_Player;
        m_Engine->OnClientPlayerSet(m_Player);
    }

    void TearDown() override
    {
        // The engine is shut down before it is deleted, and both happen before the base fixture is
        // torn down. m_Core is a member, so it outlives the engine that was built on it.
        m_Engine->Shutdown();
        delete m_Engine;
        TEngineDataFixture::TearDown();
    }

    // A server message to the World root, handled as the distributor does while halted.
    void Deliver(uint16_t type, const std::vector<uint8_t>& body, uint32_t serial = 0)
    {
        // The allocation covers header and body together, so a 9-byte stage body asks for
        // c_HeaderSize + 9. The third argument is 1 for the messages built in these tests.
        CMsg* msg = CMsg_new(static_cast<uint32_t>(CMsg::c_HeaderSize + body.size()), type, 1);
        ASSERT_NE(msg, nullptr);
        std::copy(body.begin(), body.end(), msg->GetBody());
        msg->SetSerial(serial);
        // The target is the World root even when the message is about another element; the ids
        // inside the body select the subject.
        msg->SetElementID(WorldElementID.Get64());
        m_World->Lock();
        (void)m_World->HandleMessage(msg);
        m_World->Unlock();
        // Ownership stays with this helper: the message is freed once the handler has returned, so
        // the result of handling must not depend on its memory afterwards.
        CMsg_delete(msg);
    }

    // Builds the 9-byte stage body: the stage in byte 0, a zero 32-bit value in bytes 1 to 4 and
    // the count in bytes 5 to 8. TakeStages reads replies in the same layout. Only the echo test
    // passes a serial other than 0.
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
        for (const TSentMsg& sent : m_Sent)
        {
            EXPECT_EQ(sent.m_Type, 1);
            EXPECT_EQ(sent.m_Target, WorldElementID.Get64());
            // EXPECT is used because a function that returns a value cannot hold a fatal gtest
            // assertion. If a body is too short, the remaining values stay 0 and the entry is
            // still added, so the caller's comparison shows the problem as well.
            CByteReader reader(sent.m_Body.data(), sent.m_Body.size());
            uint8_t stage = 0;
            uint32_t unused = 0, count = 0;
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
    std::vector<TSentMsg> m_Sent;
};

using TStages = std::vector<std::pair<int, uint32_t>>;
}  // namespace

// Walks the whole handshake in order. Stage 3 is answered with {4, 0}, stage 4 with count n below
// 5 is answered with {4, n + 1}, and count 5 is answered with {5, 0}. Stage 5 gets no reply, and
// stage 6 is answered once with its own number.
TEST_F(CConnectionManagerElementTest, HandshakeAnswersEachStage)
{
    Stage(3);
    EXPECT_EQ(TakeStages(), (TStages{{4, 0}}));
    for (uint32_t count = 0; count < 5; ++count)
    {
        SCOPED_TRACE(count);
        // The tick is read again in every round, since each round moves it on by one and the check
        // is relative to the round's start.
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
    Stage(6);  // the acknowledgement of start playing: logged only
    EXPECT_TRUE(TakeStages().empty());
    EXPECT_EQ(m_World->GetClientConnectionStage(), ecsPlaying);
    // Nine relays for ten messages: stage 3, six rounds of stage 4, stage 5 and the first stage 6.
    // The repeated stage 6 adds no entry.
    EXPECT_EQ(m_Core.m_Relays, (std::vector<int>{3, 40, 41, 42, 43, 44, 45, 5, 6}));
}

// The serial 17 marks the message as an echo. In the handshake test count 2 with serial 0 is
// answered with {4, 3}; here nothing is sent and the stage stays where stage 3 left it.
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
        // These stages are sent first, with count 5. That is the last round of stage 4, so {3, 4}
        // reaches ecsBeforeCore with two messages instead of seven.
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
        // A new engine per case, because the connection stage only moves forward through the
        // handshake. The first TearDown ends the engine that gtest set up, and the last SetUp is
        // matched by gtest's own TearDown.
        TearDown();
        SetUp();
        for (uint8_t stage : test.m_Before)
            Stage(stage, 5);
        (void)TakeStages();
        // The relay list lives in m_Core and carries over between cases, so the check is that it
        // does not grow past this size, not that it is empty.
        const size_t relays = m_Core.m_Relays.size();
        Stage(test.m_Stage, 5);
        EXPECT_TRUE(TakeStages().empty());
        EXPECT_EQ(m_World->GetClientConnectionStage(), test.m_Expected);
        EXPECT_EQ(m_Core.m_Relays.size(), relays);
    }
}

// Kind 3 leaves the timer halted, kind 2 sets tick, start tick and period and resumes, and kind 1
// resumes with the values already there. The refused requests come first, while the timer is still
// halted, so that a wrong resume would show.
TEST_F(CConnectionManagerElementTest, RequestKindsResumeTheTimer)
{
    CHighLevelTimer* timer = m_Core.GetTimer();
    auto request = [this](uint32_t kind, uint32_t tick, uint32_t period) {
        // Four 32-bit values fill the first 16 of the 24 bytes: kind, zero, tick and period. The
        // last 8 stay zero.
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
    request(2, 500, 0);  // no period: refused
    EXPECT_TRUE(timer->IsTimerHalted());
    request(2, 500, 50);
    EXPECT_FALSE(timer->IsTimerHalted());
    EXPECT_EQ(timer->GetCurrentTimeTick(), 500u);
    EXPECT_EQ(timer->GetStartTick(), 500u);
    EXPECT_EQ(timer->GetTickPeriod(), 50u);
    // Halted again so that the resume by kind 1 can be seen. The 900 and 10 sent with it must not
    // replace 500 and 50.
    timer->Halt();
    request(1, 900, 10);  // kind 1 only resumes
    EXPECT_FALSE(timer->IsTimerHalted());
    EXPECT_EQ(timer->GetCurrentTimeTick(), 500u);
    EXPECT_EQ(timer->GetTickPeriod(), 50u);
}

TEST_F(CConnectionManagerElementTest, FlowControlGoesOutEverySixtyTicksAndRoundTripsAreCounted)
{
    // The tick function is called directly, so the number of messages depends on these calls alone
    // and not on the timer, which is halted: two periods of calls give two messages.
    for (int tick = 0; tick < 2 * CConnectionManagerElement::c_FlowControlPeriod; ++tick)
        (void)CConnectionManagerElement::FlowControlTick(*m_World);
    ASSERT_EQ(m_Sent.size(), 2u);
    for (const TSentMsg& sent : m_Sent)
    {
        EXPECT_EQ(sent.m_Type, 57);
        EXPECT_EQ(sent.m_Target, WorldElementID.Get64());
        ASSERT_EQ(sent.m_Body.size(), 12u);
        EXPECT_EQ(sent.m_Body[0], 1);
    }
    // The echo comes back: one communication and one full round trip; message 2 only full.
    Deliver(57, m_Sent[0].m_Body);
    Deliver(2, std::vector<uint8_t>(12, 0));
    // Message 57 raises both counters and message 2 only the full one, which gives 1 and 2. The
    // 4-byte body that follows is short of the 12 bytes sent out and must leave the full count at
    // 2.
    EXPECT_EQ(m_World->GetCommRoundTripCount(), 1);
    EXPECT_EQ(m_World->GetFullRoundTripCount(), 2);
    Deliver(57, std::vector<uint8_t>(4, 0));  // too short: dropped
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
    // The element was not inserted under a parent, so the test has to delete it itself.
    delete static_cast<CEngineElement*>(graphic);
}

// Two failing ids are sent in one pass, and an entry with id 0 closes it. Only one of the two is
// reported, chosen by bit 6 of the current tick: tick 0 has it clear and gives 0x200, tick 64 is 1
// << 6 and gives 0x100.
TEST_F(CConnectionManagerElementTest, FailedSignaturePassReportsOneElementByTickParity)
{
    const struct
    {
        const char* m_Name;
        uint8_t m_CoreStage;
        uint32_t m_Tick;
        uint64_t m_Reported;  // 0: nothing is reported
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
    // The cases share one engine, so the row that expects no failure runs before the rows that set
    // the failed state. The recorded messages are cleared at the top for the same reason.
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
            EXPECT_FALSE(m_World->HasConsistencyFailed());
            continue;
        }
        ASSERT_EQ(m_Sent.size(), 1u);
        EXPECT_EQ(m_Sent[0].m_Type, 56);
        // The report is addressed to the client player's id, unlike stage and flow control
        // messages, which go to the World root.
        EXPECT_EQ(m_Sent[0].m_Target, m_Player->GetUniqueID().Get64());
        CByteReader reader(m_Sent[0].m_Body.data(), m_Sent[0].m_Body.size());
        uint64_t reported = 0;
        ASSERT_TRUE(reader.ReadU64(reported));
        EXPECT_EQ(reported, test.m_Reported);
        EXPECT_TRUE(m_World->HasConsistencyFailed());
        // The next tick starts a new pass.
        (void)CConnectionManagerElement::FlowControlTick(*m_World);
        // The failure count of the finished pass must be back at 0 here, otherwise the ids of this
        // case would mix with those of the next one.
        EXPECT_EQ(m_World->GetFailedChecks(), 0);
    }
}

// The player element has to follow the stage held by the World root. Nine messages produce eight
// replies, as stage 5 is not answered.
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

TEST_F(CConnectionManagerElementTest, ClientPlayerIsOfThePlayerType)
{
    const EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
    EXPECT_TRUE(classes.IsElementOfType(m_Player->GetType(), CPlayerElement::c_ElementType));
    m_Player->SetElementState(esPresent);
    EXPECT_TRUE(CEngineCoreGlobals::CheckElementPairOf(CPlayerElement::c_ElementType, m_Player, m_Player));
}

namespace
{
// Create Instance of a player kind without name or position: ids, type, state, the player
// layer, then `tail` zero bytes of the class's own part.
std::vector<uint8_t> PlayerCreation(TUniqueID id, uint8_t type, uint32_t state, TUniqueID controller, size_t tail,
                                    uint16_t flags = 0x01E1)
{
    // The fixed part is 68 bytes: six ids (48), type and a zero byte (2), state (4) and flags (2)
    // make 56, and the last 12 stay zero. It is also the sum of the layers checked for the World
    // root without its name: 57 + 1 + 10.
    std::vector<uint8_t> body(68 + tail, 0);
    CByteWriter writer(body.data(), body.size());
    // The element's own id comes last, in bytes 40 to 47. The controller appears twice, in the
    // second and fifth places. Bit 0 of the flags is the id flag: 0x01E1 has it set, and the
    // refusal case passes 0x01E0.
    for (TUniqueID field : {WorldElementID, controller, NullElementID, WorldElementID, controller, id})
        (void)writer.WriteU64(field.Get64());
    (void)writer.WriteU8(type);
    (void)writer.WriteU8(0);
    (void)writer.WriteU32(state);
    (void)writer.WriteU16(flags);
    return body;
}

// The server element's part: reserved, left border (map, x, y), right border, neighbours.
std::vector<uint8_t> ServerCreation(TUniqueID id, int32_t left, int32_t right, TUniqueID first, TUniqueID second)
{
    // The server is its own controller here. Its tail of 56 bytes is 8 reserved, two borders of 16
    // (map, x, y) and two neighbour ids of 8, so the body is 124 bytes and the writer starts at
    // byte 76. Only the x values of the borders are set.
    std::vector<uint8_t> body = PlayerCreation(id, CServerElement::c_ElementType, 32, id, 56);
    CByteWriter writer(body.data() + 68 + 8, 48);
    (void)writer.WriteU64(0);
    (void)writer.WriteI32(left);
    (void)writer.WriteI32(0);
    (void)writer.WriteU64(0);
    (void)writer.WriteI32(right);
    (void)writer.WriteI32(0);
    (void)writer.WriteU64(first.Get64());
    (void)writer.WriteU64(second.Get64());
    return body;
}

// Create Prototype of an id player (type 3): base part, attribute byte, three values, class byte.
std::vector<uint8_t> IDPlayerPrototype(TUniqueID id, uint8_t subtype, bool hasId = true)
{
    // Byte 0 is the id flag, bytes 1 to 8 the id, byte 9 the type and byte 10 the subtype. The
    // name follows at byte 11 as 6 bytes, its terminating zero included. The id is written even
    // when the flag says there is none.
    std::vector<uint8_t> body(61, 0);
    CByteWriter writer(body.data(), body.size());
    (void)writer.WriteU8(hasId ? 1 : 0);
    (void)writer.WriteU64(id.Get64());
    (void)writer.WriteU8(3);
    (void)writer.WriteU8(subtype);
    const char name[] = "Guest";
    std::copy(name, name + sizeof(name), body.begin() + 11);
    return body;
}
}  // namespace

TEST_F(CConnectionManagerElementTest, WorldRootIsAPlayerOfItsOwnSubtree)
{
    EXPECT_TRUE(m_World->IsElementOfType(CPlayerElement::c_ElementType));
    EXPECT_EQ(m_World->GetController(), m_World);
    EXPECT_EQ(m_World->GetOwnerPtr(), m_World);
    ASSERT_NE(m_World->GetDeathObject(), nullptr);
    EXPECT_EQ(m_World->GetDeathObject()->GetParent(), m_World);
    // The connection manager's layers: one byte over the player's, 8 reserved in Create Instance.
    CMsg* update = m_World->BuildUpdateInstanceMsg();
    CMsg* create = m_World->BuildCreateInstanceMsg();
    ASSERT_TRUE(update && create);
    EXPECT_EQ(update->GetDataLen(), 15);
    // Base part, the name "World" (6 UTF-16 units and its length byte), attribute, player, reserved.
    EXPECT_EQ(create->GetDataLen(), 57 + 13 + 1 + 10 + 8);
    CMsg_delete(update);
    CMsg_delete(create);
}

TEST_F(CConnectionManagerElementTest, PlayerCreationsRetypeBuildOrRefuse)
{
    // The client player re-typed in place as an offline player.
    Deliver(19, PlayerCreation(m_Player->GetUniqueID(), 4, 24, m_Player->GetUniqueID(), 1));
    CIDToPointerConverter& table = *m_Core.GetIDToPointerConverter();
    // Re-typing must keep the object: the same pointer is still found under the id and still hangs
    // below the World, so pointers such as m_Core.m_ClientPlayerElement stay valid.
    EXPECT_EQ(table.FindElement(m_Player->GetUniqueID()), m_Player);
    EXPECT_EQ(m_Player->GetType(), 4);
    EXPECT_EQ(m_Player->GetParent(), m_World);

    EXPECT_EQ(m_Core.GetServerElementID(), NullElementID);
    // The server element: built as a player first, then re-typed; its borders reach the hash.
    const TUniqueID server{0x7000, 0};
    Deliver(19, ServerCreation(server, 3, 40, TUniqueID{0x7100, 0}, TUniqueID{0x7200, 0}));
    auto* node = dynamic_cast<CServerElement*>(table.FindElement(server));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetType(), CServerElement::c_ElementType);
    EXPECT_EQ(node->GetParent(), m_World);
    EXPECT_EQ(node->GetRightBorder().x, 40);
    EXPECT_EQ(node->GetDeathObject() != nullptr, true);
    // The server itself takes index 1 and its second neighbour index 2, which shows that the
    // neighbour ids in the creation body reached the hash.
    EXPECT_EQ(m_Core.GetRevPosHT()->GetServerIndex(server), 1);
    EXPECT_EQ(m_Core.GetRevPosHT()->GetServerIndex(TUniqueID{0x7200, 0}), 2);
    // The admin messages' target.
    EXPECT_EQ(m_Core.GetServerElementID(), server);
    // Killing it is refused: it stays.
    node->KillSelf();
    EXPECT_GT(node->GetElementState(), esDead);

    // Refused creations leave nothing behind: a server part cut short, a missing id flag.
    struct TCase
    {
        const char* name;
        std::vector<uint8_t> body;
    };
    const TUniqueID fresh{0x8000, 0};
    std::vector<uint8_t> cut = ServerCreation(fresh, 0, 1, NullElementID, NullElementID);
    // 124 bytes become 104, which ends the body right after the x of the right border. The shared
    // 68 bytes are intact, so only the server's own part can cause the refusal.
    cut.resize(cut.size() - 20);
    const std::vector<TCase> cases = {
        {"server part cut short", cut},
        {"no id flag", PlayerCreation(fresh, 4, 24, fresh, 1, 0x01E0)},
        {"controller null", PlayerCreation(fresh, 4, 24, NullElementID, 1)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Deliver(19, c.body);
        // The cases use one id in turn, so a later case may meet a dummy left by an earlier one.
        // The check accepts that, but not a live element.
        CEngineElement* left = table.FindElement(fresh);
        const auto* located = dynamic_cast<CMapLocatedElement*>(left);
        // Either no element, or a dummy kept in the tree for a later message.
        EXPECT_TRUE(!left || (located && located->GetParent() && located->GetElementState() == esDummy));
    }
}

TEST_F(CConnectionManagerElementTest, PrototypesRegisterAndReplaceTheirOldOnes)
{
    EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
    CIDToPointerConverter& table = *m_Core.GetIDToPointerConverter();
    const TUniqueID first{0x9000, 0}, second{0x9100, 0};

    Deliver(18, IDPlayerPrototype(first, 0, false));
    EXPECT_EQ(table.FindElement(first), nullptr);

    // The same id is sent again, now with the flag set, to show that the refused message did not
    // block it.
    Deliver(18, IDPlayerPrototype(first, 0));
    CEngineElement* prototype = table.FindElement(first);
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(classes.GetPrototype(3, 0), prototype);
    EXPECT_EQ(prototype->GetType(), 3);
    // A prototype stands outside the tree: it has no parent, yet the World root is its controller.
    EXPECT_EQ(dynamic_cast<CMapLocatedElement*>(prototype)->GetParent(), nullptr);
    EXPECT_EQ(dynamic_cast<CMapLocatedElement*>(prototype)->GetController(), m_World);
    EXPECT_EQ(m_Core.GetPrototypeChecksum(), static_cast<uint32_t>(m_Core.GetProcessRole()));

    // A second one for the same slot: the old player prototype leaves it, destroyed, and
    // the registry keeps it to the tear-down (elements made from it may still name it).
    Deliver(18, IDPlayerPrototype(second, 0));
    EXPECT_EQ(classes.GetPrototype(3, 0), table.FindElement(second));
    // Fatal, because the next lines use the old pointer. It may only be read while the table still
    // leads to that same object.
    ASSERT_EQ(table.FindElement(first), prototype);
    EXPECT_EQ(prototype->GetElementState(), esDestroyed);
    EXPECT_TRUE(classes.HoldsElement(prototype));

    // Beyond the type's prototype slots, and the World root itself: refused, nothing changes.
    Deliver(18, IDPlayerPrototype(TUniqueID{0x9200, 0}, 1));
    EXPECT_EQ(table.FindElement(TUniqueID{0x9200, 0}), nullptr);
    Deliver(18, IDPlayerPrototype(WorldElementID, 0));
    EXPECT_EQ(m_World->GetType(), CConnectionManagerElement::c_ElementType);
    // Subtype 1 is past the single slot of type 3, and the World's id belongs to a live element.
    // After both refusals the slot must still hold the second prototype.
    EXPECT_EQ(classes.GetPrototype(3, 0), table.FindElement(second));
}

TEST_F(CConnectionManagerElementTest, AIControlTransferSetsTheNewControllersThinking)
{
    const TUniqueID other{0x6100, 0};
    CPlayerElement* otherPlayer = CreateElement<CPlayerElement>(other, false);
    ASSERT_NE(otherPlayer, nullptr);
    m_World->InsertChild(*otherPlayer, true);
    // As the server's Create Instance leaves it: the client player controls its own subtree.
    m_Player->SetSubTreeController(m_Player);
    const auto transfer = [&](TUniqueID to, uint8_t stage) {
        // Three ids and a stage byte make 25 bytes. The first id names the other player in all the
        // transfers; the second and third carry the new controller. Dropping the stage byte gives
        // the short body of 24.
        std::vector<uint8_t> body(25, 0);
        CByteWriter writer(body.data(), body.size());
        (void)writer.WriteU64(other.Get64());
        (void)writer.WriteU64(to.Get64());
        (void)writer.WriteU64(to.Get64());
        (void)writer.WriteU8(stage);
        Deliver(32, body);
    };
    // Stages other than 5 leave the thinking states alone.
    transfer(m_Player->GetUniqueID(), 4);
    EXPECT_EQ(m_Player->GetThinkingState(), eaitsNotThinking);
    transfer(m_Player->GetUniqueID(), 5);
    EXPECT_EQ(m_Player->GetThinkingState(), eaitsGuidedByUser);
    transfer(other, 5);
    EXPECT_EQ(otherPlayer->GetThinkingState(), eaitsNotThinking);
    // A short body and an unknown controller are dropped.
    Deliver(32, std::vector<uint8_t>(24, 0));
    transfer(TUniqueID{0x6200, 0}, 5);
}

namespace
{
// A map with two of the client's units in square (1, 1) (one on the ground at (20, 21), one
// flying at (17, 30)), another player with one special relation, and the log of the run.
class CConnectionManagerConsistencyTest : public CConnectionManagerElementTest
{
protected:
    static constexpr TUniqueID c_MapID{0x7100, 0};
    static constexpr TUniqueID c_OtherPlayerID{0x8000, 0};

    void SetUp() override
    {
        CConnectionManagerElementTest::SetUp();
        EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
        if (!classes.IsRegistered(eetMap))
            classes.RegisterElementClass(eetMap, CAttributeElement::c_ElementType, nullptr, sizeof(CAttributeElement),
                                         0, "BaseMap", "", 0.f, nullptr, 0, false);
        // The map is a plain CAttributeElement that takes the type eetMap, registered just above
        // if needed. It is made first because the units' positions refer to it.
        m_Map = Make(c_MapID, eetMap);
        // Squares are 16 cells wide, so 20 / 16, 21 / 16, 17 / 16 and 30 / 16 all give 1 and both
        // units share square (1, 1).
        m_Ground = Unit(TUniqueID{0x6010, 0}, 20, 21, _SMALL_CORPOREAL_);
        m_Flying = Unit(TUniqueID{0x6020, 0}, 17, 30, _FLYING_CORPOREAL_);
        m_Other = CreateElement<CPlayerElement>(c_OtherPlayerID, false);
        ASSERT_NE(m_Other, nullptr);
        m_World->InsertChild(*m_Other, false);
        // Sets the stage directly instead of running the handshake, since the checks compare
        // nothing before ecsPlaying. Clearing m_Sent afterwards lets ExpectReport demand exactly
        // one message.
        m_Core.SetConnectionStage(ecsPlaying);
        m_Sent.clear();
    }

    void TearDown() override
    {
        // Out of the tick lists and the hash first, as the garbage collection would take them.
        for (auto it = m_Loose.rbegin(); it != m_Loose.rend(); ++it)
        {
            (*it)->SetStateAndTicking(esDead);
            // The loop runs backwards, so the units go before the map they stand on. The other
            // player is not in this list, as it hangs below the World.
            delete *it;
        }
        m_Loose.clear();
        // The squares the units left go back to the non-active list, as after a tick.
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        // The base call comes last because it deletes the engine, which the loose elements and the
        // hash still need above.
        CConnectionManagerElementTest::TearDown();
    }

    CAttributeElement* Make(TUniqueID id, uint8_t type)
    {
        CAttributeElement* element = CreateElement<CAttributeElement>(id, false);
        EXPECT_NE(element, nullptr);
        element->SetType(type);
        element->SetStateAndTicking(esPresent);
        m_Loose.push_back(element);
        return element;
    }

    CAttributeElement* Unit(TUniqueID id, int32_t x, int32_t y, uint8_t corporeal)
    {
        CAttributeElement* unit = Make(id, CAttributeElement::c_ElementType);
        unit->SetCorporealState(corporeal);
        unit->ChangeController(*m_Player, false, false);
        // The position is set last, so the unit enters its square with its corporeal state and
        // controller already in place.
        unit->SetPosition(CMapLocation(m_Map, x, y));
        return unit;
    }

    // The signature of a ground field with only these rows set.
    static uint32_t GroundSignature(const std::vector<std::pair<int, uint32_t>>& rows)
    {
        // The image is 16 rows of 4 bytes, one bit per cell. For cell (20, 21) of the square
        // starting at (16, 16) the row is 5 and the bit is 4, so 0x10 goes to byte 20.
        std::vector<uint8_t> image(64, 0);
        for (const auto& [row, bits] : rows)
        {
            CByteWriter writer(image.data() + 4 * row, 4);
            (void)writer.WriteU32(bits);
        }
        return DSCalc(image.data(), image.size());
    }

    static std::vector<uint8_t> RevPosBody(TUniqueID map, int32_t x, int32_t y, uint32_t signature,
                                           const std::vector<uint32_t>& counts)
    {
        // Map id (8), x, y and signature (12) and six list counts (24) make 44 bytes, which leaves
        // no room for a seventh count.
        std::vector<uint8_t> body(44, 0);
        CByteWriter writer(body.data(), body.size());
        (void)writer.WriteU64(map.Get64());
        (void)writer.WriteI32(x);
        (void)writer.WriteI32(y);
        (void)writer.WriteU32(signature);
        for (uint32_t count : counts)
            (void)writer.WriteU32(count);
        return body;
    }

    static std::vector<uint8_t> DiplomacyBody(TUniqueID player, uint32_t count, uint32_t signature)
    {
        // Two ids (16) and five 32-bit values (20) make 36 bytes. The time, state and proposal
        // written here are the numbers the diplomacy test looks for in the log.
        std::vector<uint8_t> body(36, 0);
        CByteWriter writer(body.data(), body.size());
        (void)writer.WriteU64(player.Get64());
        (void)writer.WriteU64(c_OtherPlayerID.Get64());
        (void)writer.WriteU32(12);  // time
        (void)writer.WriteI32(40);  // state
        (void)writer.WriteI32(50);  // proposal
        (void)writer.WriteU32(count);
        (void)writer.WriteU32(signature);
        return body;
    }

    // The server's relation of the client player towards the other one: special, hostility 40.
    void AddSpecialRelation()
    {
        std::vector<uint8_t> body(19, 0);
        CByteWriter writer(body.data(), body.size());
        (void)writer.WriteU64(m_Player->GetUniqueID().Get64());
        (void)writer.WriteU64(c_OtherPlayerID.Get64());
        (void)writer.WriteU8(50);
        (void)writer.WriteU8(3);
        (void)writer.WriteU8(40);
        CMsg* msg = CMsg_new(static_cast<uint32_t>(CMsg::c_HeaderSize + body.size()), 34, 1);
        ASSERT_NE(msg, nullptr);
        std::copy(body.begin(), body.end(), msg->GetBody());
        // The relation goes straight into the diplomacy table and not through the World's handler,
        // so the test only needs the table's contents to be right.
        EXPECT_TRUE(m_Core.GetDiplomacy()->ApplyTransferredData(*m_Player, *msg));
        CMsg_delete(msg);
    }

    // Every line the engine logged so far.
    std::string RunLog()
    {
        // Flushed first, so that lines still held by the logger are in the files before they are
        // read.
        m_Core.GetLogger()->Flush(0, 0);
        // Directory entries come in no set order, so positions in this text can be compared only
        // for lines of the same file.
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(m_Root / "run"))
            if (entry.path().extension() == ".BLG")
                for (const std::string& line : ReadRunFile(entry.path().filename().string()))
                    text += line + "\n";
        return text;
    }

    // The one "Consistency Failed" sent: id, map id, x, y.
    void ExpectReport(TUniqueID id, TUniqueID map, int32_t x, int32_t y, uint32_t waitMs)
    {
        // Fatal, since the following lines index the first message. It ends only this helper, and
        // the calling test goes on.
        ASSERT_EQ(m_Sent.size(), 1u);
        EXPECT_EQ(m_Sent[0].m_Type, 56);
        EXPECT_EQ(m_Sent[0].m_Target, m_Player->GetUniqueID().Get64());
        CByteReader reader(m_Sent[0].m_Body.data(), m_Sent[0].m_Body.size());
        uint64_t reported = 0, reportedMap = 0;
        int32_t reportedX = 0, reportedY = 0;
        ASSERT_TRUE(reader.ReadU64(reported) && reader.ReadU64(reportedMap) && reader.ReadI32(reportedX) &&
                    reader.ReadI32(reportedY));
        EXPECT_EQ(reported, id.Get64());
        EXPECT_EQ(reportedMap, map.Get64());
        EXPECT_EQ(reportedX, x);
        EXPECT_EQ(reportedY, y);
        EXPECT_TRUE(m_World->HasConsistencyFailed());
        // The wait time differs by kind of check: square failures use c_RevPosReportWaitMs and
        // diplomacy failures c_ConsistencyReportWaitMs.
        EXPECT_EQ(m_World->GetConsistencyReportWaitMs(), waitMs);
    }

    CAttributeElement* m_Map = nullptr;
    CAttributeElement* m_Ground = nullptr;
    CAttributeElement* m_Flying = nullptr;
    CPlayerElement* m_Other = nullptr;
    std::vector<CAttributeElement*> m_Loose;  // outside the tree, deleted before the engine
};
}  // namespace

TEST_F(CConnectionManagerConsistencyTest, SquareCheckComparesGroundBitsAndListCounts)
{
    // Ground unit at (20, 21): bit 4 of row 5. The flying unit counts in list 4 only.
    const uint32_t ground = GroundSignature({{5, 0x10}});
    // Entry 1 counts small corporeal units, here the ground unit, and entry 4 the flying ones. The
    // next test shows that entry 5 holds the 2x2 units.
    const std::vector<uint32_t> counts = {0, 1, 0, 0, 1, 0};
    const struct
    {
        const char* m_Name;
        TUniqueID m_Map;
        int32_t m_X, m_Y;
        uint32_t m_Signature;
        std::vector<uint32_t> m_Counts;
        bool m_Fails;
        int32_t m_ReportX, m_ReportY;  // the square's first cell, or the message's cell
        // The log names the cell from the message, for example x:20 y:21, even where the report
        // carries the square's first cell (16, 16).
        std::vector<std::string> m_Lines;
    } cases[] = {
        {"matching", c_MapID, 20, 21, ground, counts, false, 0, 0, {}},
        {"another cell of the same square", c_MapID, 31, 16, ground, counts, false, 0, 0, {}},
        {"occupied bits differ",
         c_MapID,
         20,
         21,
         GroundSignature({}),
         counts,
         true,
         16,
         16,
         {"Occupied bit failed on square x:20 y:21 map:7100", "Occupied 15: 0x0", "Occupied 5: 0x10",
          "Occupied 0: 0x0", "ElementCount on square x:20 y:21 map:7100", "corp SmallCorporeal Msg:1 revpos 1",
          "Element ID6010 type AttributeElement(11)", "Element ID6020 type AttributeElement(11)"}},
        {"a list count differs",
         c_MapID,
         20,
         21,
         ground,
         {0, 2, 0, 0, 1, 0},
         true,
         16,
         16,
         {"ElementCount failed on square x:20 y:21 map:7100", "corp SmallCorporeal Msg:2 revpos 1 my soldiers 2 ,0",
          "corp 2x2Corporeal Msg:0 revpos 0", "Element ID6010 type AttributeElement(11) subtype AttributeElement(0)"}},
        {"square never placed", c_MapID, 200, 200, ground, counts, true, 200, 200, {"Square not found x:200 y:200 map:7100"}},
        {"unknown map", TUniqueID{0x7300, 0}, 20, 21, ground, counts, true, 20, 21, {"Square not found x:20 y:21 map:7300"}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        TearDown();
        SetUp();
        Deliver(36, RevPosBody(test.m_Map, test.m_X, test.m_Y, test.m_Signature, test.m_Counts));
        const std::string log = RunLog();
        if (!test.m_Fails)
        {
            EXPECT_TRUE(m_Sent.empty());
            EXPECT_FALSE(m_World->HasConsistencyFailed());
            EXPECT_EQ(log.find("failed on square"), std::string::npos);
            continue;
        }
        ExpectReport(NullElementID, test.m_Map, test.m_ReportX, test.m_ReportY,
                     CConnectionManagerElement::c_RevPosReportWaitMs);
        for (const std::string& line : test.m_Lines)
        {
            SCOPED_TRACE(line);
            EXPECT_NE(log.find(line), std::string::npos);
        }
        // The bits fail alone: the counts match and log no failure of their own.
        if (std::string(test.m_Name) == "occupied bits differ")
        {
            // The longer text is needed: a failure of the bits also dumps the lists under
            // "ElementCount on square", so a search for "ElementCount" alone would find that.
            EXPECT_EQ(log.find("ElementCount failed"), std::string::npos);
        }
    }
}

TEST_F(CConnectionManagerConsistencyTest, SquareCheckFollowsTheUnitsAndStopsOnlyWhilePlaying)
{
    // The ground unit steps within its square and turns 2x2 (cells x - 1 and x of two rows).
    m_Ground->SetPosition(CMapLocation(m_Map, 22, 24));
    m_Ground->ChangeCorporealFlag(_2X2_CORPOREAL_);
    // At (22, 24) the unit covers columns 5 and 6 of rows 8 and 9: 0x20 + 0x40 = 0x60 in both
    // rows. It has also moved from list 1 to list 5, so this passes only if the square followed
    // both changes.
    Deliver(36, RevPosBody(c_MapID, 20, 21, GroundSignature({{8, 0x60}, {9, 0x60}}), {0, 0, 0, 0, 1, 1}));
    EXPECT_TRUE(m_Sent.empty());

    // Before stage 6 nothing is compared; a short body is dropped.
    m_Core.SetConnectionStage(ecsCore);
    // The signature 0 and the counts of 9 would not match this square, so silence here means the
    // comparison was skipped.
    Deliver(36, RevPosBody(c_MapID, 20, 21, 0, {9, 9, 9, 9, 9, 9}));
    // Back to playing before the short body is sent, so that its size of 43 bytes is the only
    // reason left to drop it.
    m_Core.SetConnectionStage(ecsPlaying);
    std::vector<uint8_t> cut = RevPosBody(c_MapID, 20, 21, 0, {9, 9, 9, 9, 9, 9});
    cut.pop_back();
    Deliver(36, cut);
    EXPECT_TRUE(m_Sent.empty());
    EXPECT_FALSE(m_World->HasConsistencyFailed());
    EXPECT_NE(RunLog().find("Recoverable error. RevPos consistency with 43 body bytes dropped"), std::string::npos);
}

TEST_F(CConnectionManagerConsistencyTest, DiplomacyCheckReportsThePlayerWhoseSignatureDiffers)
{
    AddSpecialRelation();
    CDiplomacy& diplomacy = *m_Core.GetDiplomacy();
    const TUniqueID client = m_Player->GetUniqueID();
    uint32_t count = 0;
    // The expected signature is taken from the table itself, so the first delivery must match, and
    // the later ones are made wrong by adding 1. Unsigned arithmetic wraps, so the sum differs
    // from the original even at the top of the range.
    const uint32_t signature = diplomacy.ComputeSignature(client, &count, nullptr);
    ASSERT_EQ(count, 1u);

    Deliver(38, DiplomacyBody(client, 1, signature));
    EXPECT_TRUE(m_Sent.empty());
    m_Core.SetConnectionStage(ecsCore);
    Deliver(38, DiplomacyBody(client, 7, signature + 1));
    m_Core.SetConnectionStage(ecsPlaying);
    Deliver(38, std::vector<uint8_t>(35, 0));
    EXPECT_TRUE(m_Sent.empty());
    EXPECT_FALSE(m_World->HasConsistencyFailed());

    Deliver(38, DiplomacyBody(client, 7, signature + 1));
    ExpectReport(client, NullElementID, 0, 0, CConnectionManagerElement::c_ConsistencyReportWaitMs);
    const std::string log = RunLog();
    for (const char* line :
         {"Recoverable error. Diplomatic signatures with 35 body bytes dropped",
          "Diplomacy signature corrupt for player:6000(Current number of nodes:1. message number of nodes:7",
          "Latest diplomatic Node (message):8000, time:12, state:40, proposal:50",
          "latest Diplomatic node (here): ID2:8000,time:", ", state:40, proposal50", "Dumping diplomatic table of 6000"})
    {
        SCOPED_TRACE(line);
        EXPECT_NE(log.find(line), std::string::npos);
    }
    // If the first line were absent, find would return npos, the largest value, and the comparison
    // would fail. The dump line's presence is already checked in the loop above.
    EXPECT_LT(log.find("Consistency failed: the client ends its session"), log.find("Dumping diplomatic table"));

    // A player without relations here: the empty set is compared.
    const TUniqueID lonely{0xA000, 0};
    // The failed state is already set by the first report, so only a newly recorded message can
    // prove the second one. The list is emptied for that.
    m_Sent.clear();
    Deliver(38, DiplomacyBody(lonely, 1, diplomacy.ComputeSignature(lonely, nullptr, nullptr) + 1));
    ExpectReport(lonely, NullElementID, 0, 0, CConnectionManagerElement::c_ConsistencyReportWaitMs);
    EXPECT_NE(RunLog().find("No diplomatic nodes here"), std::string::npos);
}
