/*
 * Drives an element's order queue, its AI machines and its decision cycle through stub machines
 * that record what reaches them. Orders enter by insertion or by replacement, wait in the queue or
 * as a pending order, and are handed to the machines by Decide, so the tests compare the recorded
 * orders before and after a cycle. Other tests change the controller or the type of an element and
 * look at which machines, registration and state survive. Calls that reach the machines are made
 * with the element's lock held.
 */
#include <gtest/gtest.h>
#include <thread>
#include "bedrock/elements/tests/THighLevelFixture.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "groundwork/allocator/CAllocator.h"
#include "wirebus/CMsg.h"

namespace
{
// Order builds sentences that differ in verb, importance and condition while the other two
// arguments stay fixed, so a test can tell orders apart by importance alone. The default condition
// lets an order pass at the first Decide; a test that wants an order to stay queued passes
// alcNone.
class CHighLevelElementTest : public THighLevelFixture
{
protected:
    static CALSentence Order(int32_t verb, int32_t importance, int32_t condition = alcAlways)
    {
        return CALSentence(condition, CVariant(), CVariant::MakeWord(alvtInteger, 7), verb, importance);
    }
};
}  // namespace

TEST_F(CHighLevelElementTest, InsertOrderFillsFiveSlotsAndRefusesNonThinkingElements)
{
    // The loop counter doubles as the importance and so marks the place in the queue: the head
    // showing 0 proves that the first order inserted is still in front after the queue filled up
    // and refused one more.
    CBaseElement* unit = Thinking(0x2001);
    for (int i = 0; i < MAX_SENTENCES; ++i)
        EXPECT_EQ(unit->InsertOrder(Order(AI_VERB_MOVE, i)), porAccepted);
    EXPECT_EQ(unit->InsertOrder(Order(AI_VERB_MOVE, 9)), porQueueFull);
    EXPECT_EQ(unit->GetOrderQueueCopy().GetNumOfOrders(), MAX_SENTENCES);
    EXPECT_EQ(unit->GetOrderQueueCopy().Head().Importance, 0);  // first in, first out

    CBaseElement* idle = Make(c_UnitType, 0x2002, nullptr);
    idle->SetThinkingState(1);
    EXPECT_EQ(idle->InsertOrder(Order(AI_VERB_MOVE, 1)), porRefused);
    EXPECT_TRUE(idle->GetOrderQueueCopy().IsEmpty());
}

TEST_F(CHighLevelElementTest, AnElementThatNeverTookAnOrderReadsAsTheEmptyQueueUntilItsFirst)
{
    // Every read of an element without orders sees the empty queue; each kind of first
    // write (the current verb, a queued order, a replacing order, a copy) starts a queue of
    // its own.
    const COrderQueue empty;
    // Three elements take three different first writes. They are compared again at the end,
    // because a write into an empty queue that the elements shared would show up in the others.
    CBaseElement* verb = Thinking(0x2201);
    EXPECT_TRUE(verb->GetOrderQueueCopy() == empty);
    EXPECT_EQ(verb->GetCurrentOrderVerb(), empty.GetCurrentOrder().Verb);
    verb->SetCurrentOrderVerb(AI_VERB_ATTACK);
    EXPECT_EQ(verb->GetCurrentOrderVerb(), AI_VERB_ATTACK);

    CBaseElement* queued = Thinking(0x2202);
    EXPECT_EQ(queued->InsertOrder(Order(AI_VERB_MOVE, 3)), porAccepted);
    EXPECT_EQ(queued->GetOrderQueueCopy().GetNumOfOrders(), 1);

    CBaseElement* replaced = Thinking(0x2203);
    replaced->Lock();
    EXPECT_EQ(replaced->ReplaceOrder(Order(AI_VERB_MOVE, 2), true), porAccepted);
    replaced->Unlock();
    EXPECT_EQ(replaced->GetOrderQueueCopy().GetCurrentOrder().Importance, 2);

    // The others never shared one queue.
    EXPECT_EQ(verb->GetOrderQueueCopy().GetNumOfOrders(), 0);
    EXPECT_EQ(queued->GetCurrentOrderVerb(), empty.GetCurrentOrder().Verb);
    EXPECT_TRUE(Thinking(0x2204)->GetOrderQueueCopy() == empty);
}

TEST_F(CHighLevelElementTest, ReplaceOrderComparesImportanceWithTheCurrentOrder)
{
    // The border lies between three and four below the current importance: with 10 in force, 7 is
    // accepted and 6 is refused. The reset verb skips the comparison, so even importance 0
    // replaces the current order.
    struct TCase
    {
        const char* m_Name;
        int32_t m_Verb;
        int32_t m_Importance;
        int32_t m_Result;
    };
    // The current order has importance 10.
    const TCase cases[] = {
        {"four below: low importance", AI_VERB_MOVE, 6, porLowImportance},
        {"three below: accepted", AI_VERB_MOVE, 7, porAccepted},
        {"reset passes any importance", c_ResetVerb, 0, porAccepted},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The case's index in the table makes the element id, 0x2100 to 0x2102, so no case meets
        // the orders of an earlier one.
        CBaseElement* unit = Thinking(0x2100 + static_cast<uint32_t>(&c - cases));
        unit->Lock();
        ASSERT_EQ(unit->ReplaceOrder(Order(AI_VERB_ATTACK, 10), true), porAccepted);
        // The machine has already recorded the order that set importance 10, so the check counts
        // the growth and not the total.
        const size_t before = Machine(*unit, 0)->m_Orders.size();
        EXPECT_EQ(unit->ReplaceOrder(Order(c.m_Verb, c.m_Importance), true), c.m_Result);
        EXPECT_EQ(Machine(*unit, 0)->m_Orders.size() - before, c.m_Result == porAccepted ? 1u : 0u);
        unit->Unlock();
    }
}

TEST_F(CHighLevelElementTest, ReplaceOrderIsRefusedWithoutReplacementOrThinking)
{
    CBaseElement* unit = Thinking(0x2001);
    // Two separate reasons for a refusal: this element thinks but forbids replacement, while the
    // next one allows nothing because it was made without the thinking state.
    unit->SetReplacementAllowed(false);
    EXPECT_EQ(unit->ReplaceOrder(Order(AI_VERB_MOVE, 1), true), porRefused);
    CBaseElement* idle = Make(c_UnitType, 0x2002, nullptr);
    EXPECT_EQ(idle->ReplaceOrder(Order(AI_VERB_MOVE, 1), true), porRefused);
}

TEST_F(CHighLevelElementTest, APendingOrderReachesTheMachinesAtTheNextDecide)
{
    CBaseElement* unit = Thinking(0x2001);
    unit->Lock();
    const size_t before = Machine(*unit, 1)->m_Orders.size();
    // With false as the second argument the order is only stored and the caller gets porPending;
    // with true it goes to the machines inside the call. The machine's count staying at its old
    // value shows the difference.
    EXPECT_EQ(unit->ReplaceOrder(Order(AI_VERB_MOVE, 5), false), porPending);
    EXPECT_TRUE(unit->IsOrderPending());
    EXPECT_EQ(Machine(*unit, 1)->m_Orders.size(), before);
    EXPECT_TRUE(unit->Decide());
    EXPECT_FALSE(unit->IsOrderPending());
    ASSERT_EQ(Machine(*unit, 1)->m_Orders.size(), before + 1);
    EXPECT_EQ(Machine(*unit, 1)->m_Orders.back().Verb, AI_VERB_MOVE);
    unit->Unlock();
}

TEST_F(CHighLevelElementTest, TheCurrentImportanceFallsOnePerCycleSoARefusedOrderPassesLater)
{
    CBaseElement* unit = Thinking(0x2001);
    unit->Lock();
    // The first attempt fails because 5 is five below 10. Two decisions lower the current
    // importance to 8, and 5 is then three below it, which is close enough to be accepted.
    ASSERT_EQ(unit->ReplaceOrder(Order(AI_VERB_ATTACK, 10), true), porAccepted);
    EXPECT_EQ(unit->ReplaceOrder(Order(AI_VERB_MOVE, 5), true), porLowImportance);
    EXPECT_TRUE(unit->Decide());
    EXPECT_TRUE(unit->Decide());
    EXPECT_EQ(unit->GetOrderQueueCopy().GetCurrentOrder().Importance, 8);
    EXPECT_EQ(unit->ReplaceOrder(Order(AI_VERB_MOVE, 5), true), porAccepted);
    unit->Unlock();
}

TEST_F(CHighLevelElementTest, QueuedOrdersAreHandedOnWhenTheMachinesAreDoneAndTheConditionHolds)
{
    CBaseElement* unit = Thinking(0x2001);
    unit->Lock();
    ASSERT_EQ(unit->InsertOrder(Order(AI_VERB_MOVE, 1, alcNone)), porAccepted);
    // A false decide result stands for a machine that is still busy, and the queue may not move on
    // while one is. Afterwards the machine is done, but alcNone holds the order back, so both
    // conditions are tried one at a time.
    Machine(*unit, 0)->m_DecideResult = false;
    const size_t before = Machine(*unit, 0)->m_Orders.size();
    EXPECT_TRUE(unit->Decide());  // a machine is busy
    EXPECT_EQ(unit->GetOrderQueueCopy().GetNumOfOrders(), 1);
    Machine(*unit, 0)->m_DecideResult = true;
    EXPECT_TRUE(unit->Decide());  // condition never true
    EXPECT_EQ(unit->GetOrderQueueCopy().GetNumOfOrders(), 1);
    unit->Unlock();
    CBaseElement* other = Thinking(0x2002);
    other->Lock();
    // The counterpart with the default condition and idle machines: one Decide empties the queue
    // and the order arrives at the machine.
    ASSERT_EQ(other->InsertOrder(Order(AI_VERB_MOVE, 1)), porAccepted);
    EXPECT_TRUE(other->Decide());
    EXPECT_TRUE(other->GetOrderQueueCopy().IsEmpty());
    EXPECT_EQ(Machine(*other, 0)->m_Orders.back().Verb, AI_VERB_MOVE);
    other->Unlock();
    EXPECT_EQ(Machine(*unit, 0)->m_Orders.size(), before);
}

TEST_F(CHighLevelElementTest, AnElementOfAnotherPlayerDoesNotDecide)
{
    CBaseElement* stranger = Make(eetPlayer, 0x4000, nullptr);
    CBaseElement* unit = Make(c_UnitType, 0x4001, nullptr, esThinking);
    // The element asks for the thinking state but its controller is not the client, so it gets no
    // machines and Decide has nothing to run.
    unit->ChangeController(*stranger, false, false);
    unit->Lock();
    EXPECT_FALSE(unit->Decide());
    unit->Unlock();
    EXPECT_EQ(unit->GetAIMachinesNum(), 0);
}

TEST_F(CHighLevelElementTest, TheMachineCreationLineNamesTheSubtype)
{
    constexpr uint8_t soldierType = 6;
    m_Types.RegisterElementClass(soldierType, 0, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 2, "Soldier",
                                 "", 0.f, nullptr, 24, false);
    CBaseElement* archer = new CBaseElement(TUniqueID::FromParts(0x3000, 0), false);
    archer->SetType(soldierType);
    m_Types.RegisterPrototype(soldierType, 1, archer, "Archer");
    TPrototypeEntry* entry = m_Types.GetPrototypeEntry(soldierType, 1);
    // The prototype entry lists a single machine, while the unit class comes with its own set. The
    // log check below therefore takes the expected count from the element instead of a fixed
    // number.
    entry->m_AIMachines[0] = 7;
    entry->m_NumOfAIMachines = 1;
    struct TCase
    {
        const char* m_Name;
        uint8_t m_Type;
        uint8_t m_SubType;
        const char* m_Line;
    };
    // A subtype that has a prototype is named after it. Without prototypes the class name is used
    // again, with the subtype's number in brackets: Unit(5) and then Unit(3).
    const TCase cases[] = {
        {"a prototype's subtype", soldierType, 1, "of type:Soldier(6) subtype:Archer(1) controlled by 2000"},
        {"a class without prototypes", c_UnitType, 3, "of type:Unit(5) subtype:Unit(3) controlled by 2000"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // A new recorder per case, so the count holds the lines of this element's creation only.
        // One line is expected for each machine made by the change of controller.
        const TRecordingLogger log;
        CBaseElement* unit = Make(c.m_Type, 0x3100 + c.m_SubType, nullptr, esThinking);
        unit->SetSubType(c.m_SubType);
        unit->Lock();
        unit->ChangeController(*m_Player, false, false);
        unit->Unlock();
        EXPECT_GE(unit->GetAIMachinesNum(), 1);
        EXPECT_EQ(log.Count(std::string("Creating StubMachine AI Machine for element ") +
                            StrPrintf("%I64X", unit->GetUniqueID().Get64()) + c.m_Line),
                  static_cast<size_t>(unit->GetAIMachinesNum()));
    }
    // The registry would delete its prototype after the fixture's element-ID table is gone.
    m_Types.RegisterPrototype(soldierType, 1, nullptr, "Archer");
    delete archer;
}

TEST_F(CHighLevelElementTest, LosingTheClientAsControllerDropsMachinesAndDemotesAPlayer)
{
    CBaseElement* stranger = Make(eetPlayer, 0x4000, nullptr);
    struct TCase
    {
        const char* m_Name;
        uint8_t m_Type;
        TElementState m_After;
    };
    const TCase cases[] = {{"a unit keeps its state", c_UnitType, esThinking},
                           {"a player becomes a typed dummy", eetPlayer, esDummyWithType}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CBaseElement* element = Make(c.m_Type, 0x2100 + c.m_Type, nullptr, esThinking);
        element->Lock();
        // First give the element to the client and check its two machines, so that the zero after
        // the second change is a loss and not the starting state.
        element->ChangeController(*m_Player, false, false);
        ASSERT_EQ(element->GetAIMachinesNum(), 2);
        ASSERT_EQ(element->GetThinkingState(), eaitsClientElement);
        element->ChangeController(*stranger, false, false);
        element->Unlock();
        EXPECT_EQ(element->GetAIMachinesNum(), 0);
        EXPECT_EQ(element->GetThinkingState(), eaitsNotThinking);
        EXPECT_EQ(element->GetElementState(), c.m_After);
        EXPECT_FALSE(element->GetThinkingRegistration().m_Valid);
    }
}

TEST_F(CHighLevelElementTest, UnderContentionTheOrdersLockStaysInsideTheElementLock)
{
    CBaseElement* unit = Thinking(0x2001);
    std::atomic<int> accepted{0};
    // Kind 0 inserts, kind 1 replaces, alternating between immediate and pending orders, and kind
    // 2 decides. Each thread then reads the queue after giving up the element's lock, which makes
    // the orders lock meet readers that hold nothing else.
    auto worker = [&](int kind) {
        for (int i = 0; i < 200; ++i)
        {
            unit->Lock();
            if (kind == 0 && unit->InsertOrder(Order(AI_VERB_MOVE, 1)) == porAccepted)
                ++accepted;
            else if (kind == 1)
                (void)unit->ReplaceOrder(Order(c_ResetVerb, 1), (i % 2) == 0);
            else if (kind == 2)
                (void)unit->Decide();
            unit->Unlock();
            // The interface reads the queue without the element's lock.
            (void)unit->GetOrderQueueCopy();
        }
    };
    std::vector<std::thread> threads;
    for (int kind = 0; kind < 3; ++kind)
        threads.emplace_back(worker, kind);
    for (std::thread& thread : threads)
        thread.join();
    // How many inserts succeed depends on the scheduling, since a full queue refuses them. So the
    // test asks for at least one, for a queue within its limit, and for no lock order fault noted
    // by a machine.
    EXPECT_GT(accepted.load(), 0);
    EXPECT_LE(unit->GetOrderQueueCopy().GetNumOfOrders(), MAX_SENTENCES);
    for (int i = 0; i < unit->GetAIMachinesNum(); ++i)
        EXPECT_EQ(Machine(*unit, i)->m_LockOrderFaults, 0);
}

TEST_F(CHighLevelElementTest, MachineStateStreamsRoundTripAndShortOrForeignBodiesAreRefused)
{
    CBaseElement* unit = Thinking(0x2001);
    unit->GetAIVariable(0).m_Verb = AI_VERB_ATTACK;
    unit->GetAIVariable(0).m_Value = CVariant::MakeWord(alvtInteger, 42);
    unit->GetAIVariable(3).m_Verb = AI_VERB_MOVE;
    // The chunk is sized for the full 117-byte state. The short message further down uses the same
    // chunk size but declares 60 bytes, so it is the declared length that gets it refused.
    constexpr uint32_t chunk = MsgChunkBytes(CMsg::c_HeaderSize + 117);
    CAllocator messages(chunk, 2, 2, 0, 0, "State Test");
    CMsg* msg = CMsg::Construct(messages.GetChunk(0), chunk, 131, 117, 0, "State", 1);
    EXPECT_TRUE(unit->DumpAIMachineStateToStream(*msg));
    // Clear both variables after the dump; otherwise the load could do nothing and the checks
    // would still pass.
    unit->GetAIVariable(0) = TAIVariable();
    unit->GetAIVariable(3) = TAIVariable();
    EXPECT_TRUE(unit->LoadAIMachineStateFromStream(*msg));
    EXPECT_EQ(unit->GetAIVariable(0).m_Verb, AI_VERB_ATTACK);
    EXPECT_EQ(unit->GetAIVariable(0).m_Value.GetWord(), 42u);
    EXPECT_EQ(unit->GetAIVariable(3).m_Verb, AI_VERB_MOVE);
    CMsg* shortMsg = CMsg::Construct(messages.GetChunk(0), chunk, 131, 60, 0, "State", 1);
    unit->GetAIVariable(0) = TAIVariable();
    EXPECT_FALSE(unit->LoadAIMachineStateFromStream(*shortMsg));
    EXPECT_EQ(unit->GetAIVariable(0).m_Verb, AI_VERB_NONE);  // untouched on refusal
    // A state naming another element is refused, not asserted on: the id comes from the server.
    CBaseElement* other = Thinking(0x2002);
    EXPECT_FALSE(other->LoadAIMachineStateFromStream(*msg));
    EXPECT_EQ(other->GetAIVariable(0).m_Verb, AI_VERB_NONE);
    CMsg_delete(msg);
    CMsg_delete(shortMsg);
}

TEST_F(CHighLevelElementTest, RetypingInPlaceKeepsMachinesAndRegistrationAndClearsTheQueue)
{
    m_Types.RegisterElementClass(6, 0, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 0, "Other", "", 0.f,
                                 nullptr, 24, false);
    CBaseElement* unit = Thinking(0x2001);
    unit->Lock();
    ASSERT_EQ(unit->InsertOrder(Order(AI_VERB_MOVE, 1)), porAccepted);
    unit->AddAnimationAction(new CAnimationAction);
    EXPECT_FALSE(unit->IsTreeExpanded()) << "a new element starts collapsed in the unit tree";
    unit->SetTreeExpanded(true);
    CBaseAIMachine* machine = unit->GetAIMachine(0);
    // The position in the decide list is kept to show that the element stayed registered in place,
    // and was not taken out and entered again.
    const CDecideList::TPosition entry = unit->GetThinkingRegistration().m_Entry;
    CEngineElement* retyped = m_Types.CreateElementInstance(unit, 6);
    ASSERT_EQ(retyped, static_cast<CEngineElement*>(unit));
    EXPECT_EQ(unit->GetType(), 6);
    EXPECT_EQ(unit->GetAIMachine(0), machine);
    EXPECT_EQ(unit->GetAIMachinesNum(), 2);
    EXPECT_EQ(unit->GetThinkingState(), eaitsClientElement);
    EXPECT_TRUE(unit->GetThinkingRegistration().m_Valid);
    EXPECT_EQ(unit->GetThinkingRegistration().m_Entry, entry);
    EXPECT_TRUE(unit->GetOrderQueueCopy().IsEmpty());
    EXPECT_EQ(unit->GetQueuedActionCount(), 0u);
    EXPECT_TRUE(unit->IsTreeExpanded()) << "the unit tree's state is the player's, not the class's";
    EXPECT_TRUE(unit->IsLockedByThisThread());  // the same lock survived
    unit->Unlock();
}

TEST_F(CHighLevelElementTest, ADecisionPerceivesTheVisibleElementsWithinSixteenCells)
{
    THostSettings seeAll;
    seeAll.m_SeeAll = true;
    // The core now points to a local of this test, so it must be cleared before the test returns.
    m_Core.m_HostSettings = &seeAll;
    CBaseElement* stranger = Make(eetPlayer, 0x4000, nullptr);
    CBaseElement* unit = Thinking(0x2001);
    unit->SetPosition(At(40, 40));
    struct TPlaced
    {
        int32_t m_X, m_Y;
        bool m_Seen;
    };
    // Distance counts per axis, the larger one deciding: (24, 24) is 16 off on both axes and still
    // seen, while (57, 40) and (40, 23) are 17 off on one axis and are not.
    const TPlaced placed[] = {{56, 40, true}, {24, 24, true}, {57, 40, false}, {40, 23, false}, {41, 41, true}};
    std::vector<CMapLocatedElement*> expected;
    for (const TPlaced& p : placed)
    {
        CBaseElement* other = Make(c_UnitType, 0x4001 + static_cast<uint32_t>(&p - placed), nullptr);
        other->ChangeController(*stranger, false, false);
        other->SetPosition(At(p.m_X, p.m_Y));
        if (p.m_Seen)
            expected.push_back(other);
    }
    // A big element counts when its box reaches into the area, wherever it stands.
    CBaseElement* building = Make(c_UnitType, 0x4100, nullptr);
    // The building stands 20 cells away, beyond the area, but its offsets of 8 bring a corner to x
    // 56 or less, which is 40 + 16.
    building->ChangeController(*stranger, false, false);
    building->SetCorporealState(_BIG_CORPOREAL_);
    building->SetPositionoffsets(8, 8);
    building->SetPosition(At(60, 40));
    ASSERT_LE(building->GetCorner(0).x, 56);
    expected.push_back(building);
    // Elements on their way out are not perceived.
    CBaseElement* leaving = Make(c_UnitType, 0x4101, nullptr, esGarbage);
    leaving->SetPosition(At(42, 42));
    unit->Lock();
    EXPECT_TRUE(unit->Decide());
    unit->Unlock();
    // The order of perception is not part of the rule, so both lists are sorted by address before
    // they are compared.
    std::vector<CMapLocatedElement*> seen = Machine(*unit, 0)->m_Perceived;
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);                       // not itself, nothing beyond 16
    EXPECT_TRUE(unit->GetPerceptionList().empty());  // emptied after the cycle
    // Take the placed elements off the map while it and the players still exist.
    for (CBaseElement* element : m_Elements)
        if (element->IsInRevPos())
            element->SetPosition(NULLPOINT);
    m_Core.m_HostSettings = nullptr;
}
