/*
 * Checks how messages reach an element and when it acts on them. The first part runs single ticks
 * of an element and compares the recorded sequence of independent action, queued messages and
 * closing action. The second part drives the dummy element, which sorts incoming messages into
 * queues by sending server and by the stage that server has reached, then hands each to its target
 * or to a default handler. All messages come from one allocator, and the teardown compares its
 * free chunks with its total, so a message lost on any path fails the test.
 */
#include <gtest/gtest.h>
#include "bedrock/elements/CLowLevelDummyElement.h"
#include "bedrock/map/tests/TMapFixture.h"
#include "bedrock/messages/MsgHelpers.h"
#include "groundwork/allocator/CAllocator.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint16_t c_Body = 16;
constexpr uint32_t c_ChunkBytes = MsgChunkBytes(CMsg::c_HeaderSize + c_Body);

class CLowLevelElementTest : public TMapFixture
{
protected:
    // The caller owns the message until it is pushed; from then on the receiving element frees it.
    // A test that calls a handler directly and is refused deletes it itself.
    CMsg* New(uint16_t type, uint64_t source = 0, TUniqueID target = NullElementID)
    {
        CMsg* msg = CMsg::Construct(m_Allocator.GetChunk(0), c_ChunkBytes, type, c_Body, 0, "Test", 1);
        msg->SetSourceServer(source);
        SetTargetElementID(*msg, target);
        return msg;
    }
    // The server's id goes into the first eight body bytes, lowest byte first, as well as into the
    // source: server 0x20 gives 0x20 followed by seven zeros.
    CMsg* StageMsg(uint64_t server)
    {
        CMsg* msg = New(CLowLevelDummyElement::c_TickStageMsgType, server);
        for (int i = 0; i < 8; ++i)
            msg->GetBody()[i] = static_cast<uint8_t>(server >> (8 * i));
        return msg;
    }
    void TearDown() override
    {
        // The fixture goes first, so that elements still holding messages can give them up before
        // the chunks are counted.
        TMapFixture::TearDown();
        EXPECT_EQ(m_Allocator.GetAvailableChunks(), m_Allocator.GetTotalChunks());
    }

    CAllocator m_Allocator{c_ChunkBytes, 16, 16, 0, 0, "Message Test"};
    static constexpr uint64_t c_First = 0x20, c_Own = 0x10, c_Second = 0x30;
};
}  // namespace

TEST_F(CLowLevelElementTest, TickStepRunsIndependentActionQueueThenDependentOrEndAction)
{
    struct TCase
    {
        const char* m_Name;
        CMapLocatedElement* m_Controller;
        std::vector<const char*> m_Calls;
        bool m_Result;
    };
    // The last call depends on the soldier square: the client's own unit makes one of its square,
    // a foreign unit does not, and its tick ends after the messages with the result false.
    const TCase cases[] = {
        {"own soldier square: dependent action", m_Own, {"independent", "message", "message", "message", "dependent"}, true},
        {"no own soldier: neither action", m_Foreign, {"independent", "message", "message", "message"}, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TTestElement* unit = Unit(c.m_Controller, 40, 40);
        CMsg* sent[3] = {New(30), New(31), New(32)};
        for (CMsg* msg : sent)
            unit->PushMessage(msg);
        unit->Lock();
        EXPECT_EQ(unit->ProcessTick(), c.m_Result);
        unit->Unlock();
        EXPECT_EQ(unit->m_Calls, c.m_Calls);
        ASSERT_EQ(unit->m_Handled.size(), 3u);
        // Only the addresses are compared; the messages behind them are gone by now.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(unit->m_Handled[i], sent[i]);  // arrival order; each freed after
        EXPECT_TRUE(unit->GetMsgQueue().IsEmpty());
        // Move the unit away and let its square go inactive, or the foreign unit of the next case
        // would stand in a soldier square.
        unit->SetPosition(At(1, 0));
        m_Hash->ProcessSquareDeactivations();
    }
}

TEST_F(CLowLevelElementTest, TickStepEndsWithEndActionWhenTheSoldierArrivedDuringTheStep)
{
    TTestElement* unit = Unit(m_Foreign, 40, 40);
    TTestElement* soldier = Unit(m_Own, 41, 41);
    soldier->SetPosition(At(300, 300));  // the unit's square has no soldier now
    m_Hash->ProcessSquareDeactivations();
    unit->ChangeController(*m_Own, false, false);  // counted again, but not at the step's start
    unit->Lock();
    // Clears what an earlier placement may have left, so the closing action can come only from the
    // check made at the end of the step.
    unit->ClearTickStartInMySoldierSquare();
    EXPECT_TRUE(unit->ProcessTick());
    unit->Unlock();
    const std::vector<const char*> expected = {"independent", "dependent"};
    EXPECT_EQ(unit->m_Calls, expected);
}

TEST_F(CLowLevelElementTest, DefaultHandlerOfTheNullElementRefuses)
{
    CIDToPointerConverter table;
    TTestElement* unit = Make(c_UnitType, 0x2100);
    CLowLevelElement nobody(NullElementID, &table, m_Hash.get());
    CMsg* msg = New(30);
    EXPECT_FALSE(nobody.HandleMessage(msg));
    // The qualified name runs the base handler directly and bypasses an override in the test
    // element.
    EXPECT_FALSE(unit->CLowLevelElement::HandleMessage(msg));  // type 0 has no default element
    CMsg_delete(msg);
}

TEST_F(CLowLevelElementTest, DummyFilesMessagesByServerAndStage)
{
    CLowLevelDummyElement dummy(NullElementID, nullptr, m_Hash.get());
    m_Hash->SetClusterBorders(TUniqueID::From64(c_Own), 0, 100, TUniqueID::From64(c_First),
                              TUniqueID::From64(c_Second));
    // Rows are the servers in the order first neighbour, own, second neighbour; columns are the
    // stages. The own server at stage 1 files into queue 4, and in the fourth stage the three
    // share queue 11.
    const int expected[3][4] = {{1, 3, 6, 11}, {0, 4, 7, 11}, {2, 5, 8, 11}};
    const uint64_t servers[3] = {c_First, c_Own, c_Second};
    for (int stage = 0; stage < 4; ++stage)
    {
        for (int s = 0; s < 3; ++s)
        {
            SCOPED_TRACE(testing::Message() << "server " << s << " stage " << stage);
            EXPECT_EQ(dummy.GetStage(s), stage);
            const uint32_t before = dummy.GetQueue(expected[s][stage]).Size();
            dummy.PushMessage(New(40, servers[s], TUniqueID::FromParts(0x9000, 0)));
            EXPECT_EQ(dummy.GetQueue(expected[s][stage]).Size(), before + 1);
            EXPECT_EQ(CLowLevelDummyElement::GetQueueIndex(s, stage), expected[s][stage]);
        }
        // One stage message from each server moves all three on together before the next column is
        // tried.
        for (uint64_t server : servers)
            dummy.PushMessage(StageMsg(server));
    }
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(dummy.GetStage(s), stsRight);  // the fourth stage message wraps
    EXPECT_EQ(dummy.GetQueue(11).Size(), 3u);
    EXPECT_EQ(dummy.GetQueue(9).Size() + dummy.GetQueue(10).Size() + dummy.GetQueue(12).Size(), 0u);

    // Outside data the dummy survives: unknown server, own returned message, a null target.
    dummy.PushMessage(New(40, 0x77));
    CMsg* returned = New(40, c_Own);
    returned->SetSerial(5);
    dummy.PushMessage(returned);
    dummy.PushMessage(New(40, 0));  // no server: dropped
    // Still the one message filed for the own server in the first stage: none of the three pushed
    // above landed here.
    EXPECT_EQ(dummy.GetQueue(0).Size(), 1u);
    CMsg* untargeted = New(40, c_Own);
    dummy.PushMessage(untargeted);
    CMsg* current = dummy.MakeCurrentMsg(0);
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(dummy.HandleMessage(current));  // target 0x9000 unknown: default handler
    current = dummy.MakeCurrentMsg(0);
    EXPECT_EQ(current, untargeted);
    EXPECT_FALSE(dummy.HandleMessage(current));  // null target: logged and freed
    // What is left at the end of the tick is logged and freed, not asserted.
    dummy.PushMessage(StageMsg(c_Own));
    dummy.TickCheck();
    EXPECT_EQ(dummy.GetStage(1), stsRight);
    for (int i = 0; i < 13; ++i)
        EXPECT_TRUE(dummy.GetQueue(i).IsEmpty()) << i;
}

TEST_F(CLowLevelElementTest, DummyQueuesAtAnElementThatHasNotTickedAndHandlesAtOneThatHas)
{
    CLowLevelDummyElement dummy(NullElementID, nullptr, m_Hash.get());
    m_Hash->SetClusterBorders(TUniqueID::From64(c_Own), 0, 100, TUniqueID::From64(c_First),
                              TUniqueID::From64(c_Second));
    TTestElement* unit = Unit(m_Own, 40, 40);
    // Any last tick other than the current one means the element still has its step ahead, so the
    // message waits in its queue. When the two are equal, the handler runs at once.
    unit->SetLastTickedTick(5);
    dummy.PushMessage(New(40, c_Own, unit->GetUniqueID()));
    EXPECT_TRUE(dummy.HandleMessage(dummy.MakeCurrentMsg(0)));
    EXPECT_EQ(unit->GetMsgQueue().Size(), 1u);  // current tick 0: not ticked yet
    unit->SetLastTickedTick(0);
    dummy.PushMessage(New(40, c_Own, unit->GetUniqueID()));
    EXPECT_TRUE(dummy.HandleMessage(dummy.MakeCurrentMsg(0)));
    EXPECT_EQ(unit->m_Handled.size(), 1u);
    // The first message was queued and no tick follows to consume it.
    unit->DeleteQueuedMessages();
}
