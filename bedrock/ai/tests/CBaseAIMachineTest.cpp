/*
 * Checks a base AI machine from construction through binding, deciding, taking orders, judging
 * positions and being copied by message. A shared fixture binds one machine to a locked element,
 * and the cases mostly set the machine's public fields by hand, make one call and compare the
 * fields afterwards. The target and target action live in the machine, while the decision record
 * is reached through GetDecisionRecord or VCurrentData and is checked separately, because the two
 * can be reset independently. Tables of named cases carry the boundary values. The last part runs
 * a whole element decision on its own fixture, since the perception list is filled only during
 * one.
 */
#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <vector>
#include "bedrock/ai/CBaseAIMachine.h"
#include "bedrock/ai/tests/TAIFixture.h"
#include "bedrock/containers/TChunkBasedListData.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CHighLevelElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/elements/tests/THighLevelFixture.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "platform/bytes/CByteReader.h"

namespace
{
// A machine whose influence map is sign x (|dx| + |dy|) from a peak, or a constant; counts
// the points it is asked about.
class TConeMachine : public CBaseAIMachine
{
public:
    // Class 3 with no pool. The order and message cases depend on this number: 3 addresses this
    // machine and 4 is the foreign class.
    TConeMachine() : CBaseAIMachine(3, nullptr) {}
    using CBaseAIMachine::InfluenceMap;
    // With sign -1 the peak is the highest point at 0, and with sign +1 it is the bottom of a bowl
    // at 0. For a peak at (54,57), the point (50,50) gives -(4 + 7) = -11. The filtered lists play
    // no part, so the search result depends on the location alone.
    float InfluenceMap(const CMapLocation& location, _TFilteredList_&) override
    {
        // Counted before the constant branch, so that a flat map reports its probes as well.
        ++m_Probes;
        if (m_Constant)
            return 5.0f;
        return m_Sign * static_cast<float>(std::abs(location.x - m_Peak.x) + std::abs(location.y - m_Peak.y));
    }
    CMapLocation m_Peak;
    float m_Sign = -1.0f;
    bool m_Constant = false;
    int32_t m_Probes = 0;
};

// Only the verb and the second operand vary between the cases; the rest of the sentence is fixed,
// so a different result comes from these two.
CALSentence Order(int32_t verb, CVariant var2 = CVariant())
{
    return CALSentence(alcAlways, CVariant(), var2, verb, 1);
}

// The set-default-action operand: the class number and the action as a float bit image.
CVariant DefaultActionOperand(int32_t machineClass, float action)
{
    CVariant operand = CVariant::MakeWord(alvtInteger, static_cast<uint32_t>(machineClass));
    // The bits are copied, not the number converted: 7.9f travels as its 32-bit pattern. This also
    // lets NaN and 3e9 through unchanged, which a plain cast to int could not do.
    operand.value1 = static_cast<int32_t>(std::bit_cast<uint32_t>(action));
    return operand;
}
}  // namespace

// A deciding element (locked by the test's thread for the test's length) owned by player A,
// players B and C, a diplomacy table and a machine of class 3 bound to the element.
class CBaseAIMachineTest : public TAIFixture
{
protected:
    // The list storage, the diplomacy table and the element types are in place before the first
    // element is made, and the machine is bound last, once its element has an owner and a lock.
    void SetUp() override
    {
        TAIFixture::SetUp();
        // In this style the child process of a death test starts the test binary again and reruns
        // the test up to the dying statement, so this setup also runs in the child.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Takes a reference on the shared list storage; TearDown gives it back with Release, so
        // the two calls must stay paired.
        ASSERT_TRUE(TChunkBasedListData<CMapLocatedElement*>::CreateOrReference(16, 16));
        m_Diplomacy = std::make_unique<CDiplomacy>(nullptr);
        m_Core.m_Diplomacy = m_Diplomacy.get();
        m_Core.m_EngineElementTypeMngr = &m_Types;
        m_Types.RegisterElementClass(eetPlayer, 0, nullptr, sizeof(CLowLevelElement), 0, "Player", "", 0.f, nullptr,
                                     24, true);
        m_PlayerA = Make(TUniqueID(0x2000, 0), eetPlayer);
        m_PlayerB = Make(TUniqueID(0x4000, 0), eetPlayer);
        m_PlayerC = Make(TUniqueID(0x6000, 0), eetPlayer);
        m_World = Make(WorldElementID);
        // The id matters to the log checks: messages print it in hexadecimal, as in "Element
        // 2001".
        m_Decider = std::make_unique<CHighLevelElement>(TUniqueID(0x2001, 0), false);
        m_Decider->SetOwner(m_PlayerA);
        // Decide insists that the calling thread holds this lock. A test that unlocks the element
        // must lock it again before it ends, because TearDown unlocks once.
        m_Decider->Lock();
        m_Machine.Init(m_Decider.get(), false);
    }
    // Undoes SetUp in dependency order. The decider is destroyed while the diplomacy table and the
    // type manager are still installed, and each core pointer is cleared so that it does not
    // outlive the object behind it. The list storage goes after the decider.
    void TearDown() override
    {
        m_Decider->Unlock();
        m_Decider.reset();
        m_Core.m_Diplomacy = nullptr;
        m_Diplomacy.reset();
        m_Core.m_EngineElementTypeMngr = nullptr;
        TChunkBasedListData<CMapLocatedElement*>::Release();
        TAIFixture::TearDown();
    }
    // Places the element first and sets its owner afterwards. The default position (0,0) serves
    // the cases in which only ownership counts.
    TAITestElement* OwnedBy(TAITestElement* owner, uint32_t low, int32_t x = 0, int32_t y = 0)
    {
        TAITestElement* element = MakeAt(TUniqueID(low, 0), x, y);
        element->SetOwner(owner);
        return element;
    }
    // Copies the list front to back, so that comparing with a vector checks the order of the
    // elements as well as which ones are present.
    static std::vector<CMapLocatedElement*> Contents(TElementPointerList& list)
    {
        std::vector<CMapLocatedElement*> out;
        for (auto it = list.Begin(); it != list.End(); ++it)
            out.push_back(*it);
        return out;
    }

    // Collects lines for the whole test, setup included, so a test that counts messages clears it
    // just before the calls it is interested in.
    TRecordingLogger m_Log;
    EngineElementTypeMngr m_Types{nullptr, nullptr};
    std::unique_ptr<CDiplomacy> m_Diplomacy;
    TAITestElement* m_PlayerA = nullptr;
    TAITestElement* m_PlayerB = nullptr;
    TAITestElement* m_PlayerC = nullptr;
    TAITestElement* m_World = nullptr;
    std::unique_ptr<CHighLevelElement> m_Decider;
    TConeMachine m_Machine;
};

TEST_F(CBaseAIMachineTest, NewMachinesStartClearWithARandomCounterAndTheNullMachineIsClassZero)
{
    // The counter is random, so only its range 0 to 16383 can be checked for each machine. Across
    // 200 machines at least two values must differ; a constant start would leave a single entry in
    // the set.
    std::set<int32_t> counters;
    for (int i = 0; i < 200; ++i)
    {
        CBaseAIMachine machine(7, nullptr);
        EXPECT_GE(machine.m_DecideCounter, 0);
        EXPECT_LT(machine.m_DecideCounter, 16384);
        counters.insert(machine.m_DecideCounter);
        EXPECT_EQ(machine.m_Target.GetType(), alvtNone);
        EXPECT_EQ(machine.m_OrderImportance, 0);
        EXPECT_EQ(machine.m_DefaultAction, 0);
        EXPECT_EQ(machine.m_DecideElement, nullptr);
        EXPECT_EQ(machine.m_UniqueID, NullElementID);
        EXPECT_EQ(machine.m_AIMachineType, 7);
        EXPECT_EQ(machine.m_ListNode.m_Chain, nullptr);
    }
    EXPECT_GT(counters.size(), 1u);

    EXPECT_EQ(NullAIMachine.m_AIMachineType, 0);
    EXPECT_EQ(NullAIMachine.m_List, nullptr);
    EXPECT_EQ(NullAIMachine.m_DecideElement, nullptr);
    // The null machine has no element and no pool, yet it can be called like a real one: it
    // returns itself, false or zero, and both forms of InfluenceMap give 0.
    EXPECT_EQ(NullAIMachine.LearnAndImprove(), &NullAIMachine);
    EXPECT_FALSE(NullAIMachine.LoadProfile("any.profile"));
    EXPECT_EQ(NullAIMachine.IntegerQuery(), 0);
    _TFilteredList_ filtered;
    EXPECT_EQ(NullAIMachine.InfluenceMap(CMapLocation(m_Map, 1, 1), filtered), 0.0f);
    EXPECT_EQ(NullAIMachine.InfluenceMap(CMapLocation(m_Map, 1, 1), m_Decider.get()), 0.0f);
}

// Init does two separate things. It fills an empty target with the element and the default action,
// and it rebuilds the decision record unless the flag asks to keep it. The three calls cover an
// empty machine, a machine with target and record kept, and one whose record alone is expected to
// change.
TEST_F(CBaseAIMachineTest, InitTargetsTheElementOnceAndKeepsTheRecordOnRequest)
{
    CBaseAIMachine machine(3, nullptr);
    machine.m_DefaultAction = AI_VERB_MOVE;
    machine.Init(m_Decider.get(), false);
    EXPECT_EQ(machine.m_Target, CVariant(m_Decider.get()));
    EXPECT_EQ(machine.m_Target.GetAuxData1(), 0);
    EXPECT_EQ(machine.m_TargetAction, AI_VERB_MOVE);
    EXPECT_EQ(machine.VCurrentData()->m_Verb, AI_VERB_MOVE);
    EXPECT_EQ(machine.VCurrentData()->m_Value, CVariant(m_Decider.get()));

    // A machine that already has a target keeps it; the flag keeps the decision record.
    const CVariant position(CMapLocation(m_Map, 4, 4));
    machine.m_Target = position;
    machine.m_TargetAction = AI_VERB_ATTACK;
    machine.GetDecisionRecord()->m_Verb = AI_VERB_ATTACK;
    machine.GetDecisionRecord()->m_Score = 2.5f;
    machine.m_DefaultAction = 4;
    machine.Init(m_Decider.get(), true);
    EXPECT_EQ(machine.m_Target, position);
    EXPECT_EQ(machine.m_TargetAction, AI_VERB_ATTACK);
    EXPECT_EQ(machine.VCurrentData()->m_Verb, AI_VERB_ATTACK);
    EXPECT_EQ(machine.VCurrentData()->m_Score, 2.5f);
    // Without the flag the record is built again from the present default action: verb 4 and score
    // 0 replace the attack with score 2.5.
    machine.Init(m_Decider.get(), false);
    EXPECT_EQ(machine.VCurrentData()->m_Verb, 4);
    EXPECT_EQ(machine.VCurrentData()->m_Score, 0.0f);
}

// A target that names an element is usable only while that element can be found and is not
// garbage. Otherwise the machine falls back to its own element and default action. Positions and
// integers name no element, so they stay. The same rule is applied to the target and to the
// decision record.
TEST_F(CBaseAIMachineTest, DecideRetargetsDeadElementsAndCountsDecisions)
{
    TAITestElement* live = OwnedBy(m_PlayerB, 0x4001);
    TAITestElement* collected = OwnedBy(m_PlayerB, 0x4002);
    // The object still exists and the pointer is still good; only its state says that it is gone,
    // so a null check would not catch this case.
    collected->SetState(esGarbage);
    const CVariant self(m_Decider.get());
    struct TCase
    {
        const char* m_Name;
        CVariant m_Target;
        // Decides all five expectations at once: when true, target, action and record stay as set;
        // when false, they become the decider, the move default and score 0.
        bool m_Kept;
    };
    const std::vector<TCase> cases = {
        {"live element", CVariant(live), true},
        {"garbage-collected element", CVariant(collected), false},
        {"live element by id", CVariant::MakeElementID(live->GetUniqueID(), 30, 0), true},
        {"collected element by id", CVariant::MakeElementID(collected->GetUniqueID(), 30, 0), false},
        {"unknown id", CVariant::MakeElementID(TUniqueID(0x7777, 0), 30, 0), false},
        {"position", CVariant(CMapLocation(m_Map, 3, 9)), true},
        {"integer", CVariant::MakeWord(alvtInteger, 5), true},
    };
    m_Machine.m_DefaultAction = AI_VERB_MOVE;
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        m_Machine.m_Target = test.m_Target;
        m_Machine.m_TargetAction = AI_VERB_ATTACK;
        // Held by reference, so the checks after Decide see what the machine did to its own record
        // and not a copy taken before.
        TAIVariable& record = *m_Machine.GetDecisionRecord();
        record = TAIVariable{test.m_Target, AI_VERB_ATTACK, 1.5f};
        EXPECT_TRUE(m_Machine.Decide());
        EXPECT_EQ(m_Machine.m_Target, test.m_Kept ? test.m_Target : self);
        EXPECT_EQ(m_Machine.m_TargetAction, test.m_Kept ? AI_VERB_ATTACK : AI_VERB_MOVE);
        EXPECT_EQ(record.m_Value, test.m_Kept ? test.m_Target : self);
        EXPECT_EQ(record.m_Verb, test.m_Kept ? AI_VERB_ATTACK : AI_VERB_MOVE);
        EXPECT_EQ(record.m_Score, test.m_Kept ? 1.5f : 0.0f);
    }

    const int32_t before = m_Machine.m_DecideCounter;
    // The importance is logged and then lowered by one until it reaches 0. Four decisions starting
    // at 2 log 2, 1, 0 and 0, hence one line with 2 and two lines with 0.
    m_Machine.m_OrderImportance = 2;
    m_Log.Clear();
    for (int i = 0; i < 4; ++i)
        (void)m_Machine.Decide();
    EXPECT_EQ(m_Machine.m_DecideCounter, before + 4);
    EXPECT_EQ(m_Machine.m_OrderImportance, 0);
    EXPECT_EQ(m_Log.Count("Element 2001. Order of importance:2"), 1u);
    EXPECT_EQ(m_Log.Count("Order of importance:0"), 2u);
}

// Two preconditions are told apart by their assertion text: first a machine with no element at
// all, then one whose element is not locked by the caller. The failing calls run in a child
// process, so the machine in this process is not changed by them.
TEST_F(CBaseAIMachineTest, ADecisionWithoutTheElementLockStops)
{
    CBaseAIMachine unbound(3, nullptr);
    EXPECT_DEATH((void)unbound.Decide(), "m_DecideElement");
    m_Decider->Unlock();
    EXPECT_DEATH((void)m_Machine.Decide(), "IsLockedByThisThread");
    // Restores the lock that TearDown is going to release.
    m_Decider->Lock();
}

// Result 0 means the order was accepted or was meant for another class, and -1 means it was not
// carried out. A refused operand also logs an error, whereas an unknown verb returns -1 silently,
// so the result and the log are checked separately.
TEST_F(CBaseAIMachineTest, OrdersResetTheRecordOrSetTheDefaultActionOfTheirClassOnly)
{
    struct TCase
    {
        const char* m_Name;
        CALSentence m_Order;
        int32_t m_Result;
        // Each case starts with default action 11, so 11 here means that the order left it alone.
        int32_t m_DefaultAction;
        bool m_RecordReset;
        bool m_Logged;
    };
    // NaN and 3e9 have no int value, the largest int being 2147483647. They must be refused before
    // the conversion, which would be undefined for them in C++.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Fractions are cut toward zero: 7.9 gives 7 and -7.9 gives -7, where rounding down would give
    // -8. The value 7.9 sent to class 4 changes nothing here, although the call still returns 0.
    const std::vector<TCase> cases = {
        {"reset", Order(c_ResetVerb), 0, 11, true, false},
        {"default action 7.9", Order(c_SetDefaultActionVerb, DefaultActionOperand(3, 7.9f)), 0, 7, false, false},
        {"default action -7.9", Order(c_SetDefaultActionVerb, DefaultActionOperand(3, -7.9f)), 0, -7, false, false},
        {"other class", Order(c_SetDefaultActionVerb, DefaultActionOperand(4, 7.9f)), 0, 11, false, false},
        {"not an integer", Order(c_SetDefaultActionVerb, CVariant(CMapLocation(m_Map, 1, 1))), -1, 11, false, true},
        {"not a number", Order(c_SetDefaultActionVerb, DefaultActionOperand(3, nan)), -1, 11, false, true},
        {"beyond int", Order(c_SetDefaultActionVerb, DefaultActionOperand(3, 3e9f)), -1, 11, false, true},
        {"other verb", Order(AI_VERB_MOVE), -1, 11, false, false},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        m_Log.Clear();
        m_Machine.m_DefaultAction = 11;
        *m_Machine.GetDecisionRecord() = TAIVariable{CVariant::MakeWord(alvtInteger, 1), AI_VERB_ATTACK, 3.0f};
        // The table entries are const, so each order is copied before it is handed to the machine.
        CALSentence order = test.m_Order;
        EXPECT_EQ(m_Machine.ProcessOrder(order), test.m_Result);
        EXPECT_EQ(m_Machine.m_DefaultAction, test.m_DefaultAction);
        const TAIVariable& record = *m_Machine.VCurrentData();
        // A reset takes the verb from the current default action, 11, and the value from the
        // deciding element. In the other cases the record set above must survive, even when the
        // default action itself has changed.
        EXPECT_EQ(record.m_Verb, test.m_RecordReset ? 11 : AI_VERB_ATTACK);
        EXPECT_EQ(record.m_Value,
                  test.m_RecordReset ? CVariant(m_Decider.get()) : CVariant::MakeWord(alvtInteger, 1));
        EXPECT_EQ(record.m_Score, test.m_RecordReset ? 0.0f : 3.0f);
        EXPECT_EQ(m_Log.Count("Recoverable error."), test.m_Logged ? 1u : 0u);
    }
}

TEST_F(CBaseAIMachineTest, TargetsAreFilteredByTheOwnersHostility)
{
    // A -> B 150 (category 2), A -> C 70 (category 1); B -> A is left at 20 to show direction.
    ASSERT_NE(m_Diplomacy->SetRelation(*m_PlayerA, m_PlayerB->GetUniqueID(), 150, dtSpecial), nullptr);
    // The machine must read the relation from its owner toward the other player. With the low
    // value in the opposite direction, reading the pair backward would not go unnoticed.
    ASSERT_NE(m_Diplomacy->SetRelation(*m_PlayerB, m_PlayerA->GetUniqueID(), 20, dtSpecial), nullptr);
    ASSERT_NE(m_Diplomacy->SetRelation(*m_PlayerA, m_PlayerC->GetUniqueID(), 70, dtSpecial), nullptr);
    TAITestElement* own = OwnedBy(m_PlayerA, 0x2002);
    TAITestElement* neutral = OwnedBy(m_World, 0x0010 + 5);
    TAITestElement* enemy = OwnedBy(m_PlayerB, 0x4003);
    TAITestElement* rival = OwnedBy(m_PlayerC, 0x6001);
    TAITestElement* ownerless = MakeAt(TUniqueID(0x8001, 0), 0, 0);

    // Seven entries, one of them null. The null is dropped, and the six elements are spread over
    // the lists as 1 + 4 + 1.
    TElementPointerList elements;
    for (CMapLocatedElement* element :
         std::vector<CMapLocatedElement*>{enemy, own, nullptr, neutral, rival, ownerless, m_PlayerA})
        elements.PushBack(element);
    _TFilteredList_ filtered;
    filtered.m_Lists[2].PushBack(own);  // stale contents go first
    m_Machine.FilterRelevantTargets(filtered, &elements);
    EXPECT_EQ(Contents(filtered.m_Lists[0]), (std::vector<CMapLocatedElement*>{own}));
    // An element without an owner counts as neutral, and so does the player object itself,
    // although the decider belongs to it. Within a category the input order is kept.
    EXPECT_EQ(Contents(filtered.m_Lists[1]), (std::vector<CMapLocatedElement*>{neutral, rival, ownerless, m_PlayerA}));
    EXPECT_EQ(Contents(filtered.m_Lists[2]), (std::vector<CMapLocatedElement*>{enemy}));

    // Without a diplomacy table every other player counts as neutral.
    m_Core.m_Diplomacy = nullptr;
    // Reuses the filled lists on purpose. The enemy joins the four neutrals, which makes five, and
    // the own element stays in category 0 because that does not depend on diplomacy.
    m_Machine.FilterRelevantTargets(filtered, &elements);
    EXPECT_EQ(filtered.m_Lists[0].Size(), 1u);
    EXPECT_EQ(filtered.m_Lists[1].Size(), 5u);
    EXPECT_EQ(filtered.m_Lists[2].Size(), 0u);

    // The decider's own perception list is empty outside a decision pass.
    m_Machine.FilterRelevantTargets(filtered, nullptr);
    // The lists held 1 and 5 elements before this call, so finding them empty shows that they are
    // cleared even when there is nothing to add.
    for (TElementPointerList& list : filtered.m_Lists)
        EXPECT_TRUE(list.IsEmpty());
}

// Bit k of the mask selects list k. The result is the start plus the mean offset of the chosen
// elements, each axis cut toward zero, and the return value is how many were counted. With none
// chosen the location stays where it was.
TEST_F(CBaseAIMachineTest, AverageWeightedPositionMovesToTheMeanOfTheChosenCategories)
{
    _TFilteredList_ filtered;
    TAITestElement* a = MakeAt(TUniqueID(0x9001, 0), 13, 10);
    TAITestElement* b = MakeAt(TUniqueID(0x9002, 0), 10, 7);
    TAITestElement* c = MakeAt(TUniqueID(0x9003, 0), 10, 9);
    // The passenger's own position is (0,0) while its carrier stands at (30,40), so the result
    // shows which of the two positions was used.
    TAITestElement* carrier = MakeAt(TUniqueID(0x9004, 0), 30, 40);
    TAITestElement* passenger = MakeAt(TUniqueID(0x9005, 0), 0, 0);
    carrier->ContainElement(*passenger);
    ASSERT_TRUE(passenger->IsContained());
    filtered.m_Lists[0].PushBack(a);
    filtered.m_Lists[1].PushBack(b);
    filtered.m_Lists[1].PushBack(c);
    filtered.m_Lists[2].PushBack(passenger);

    struct TCase
    {
        const char* m_Name;
        int32_t m_Mask;
        float m_Count;
        CMapLocation m_Expected;
    };
    // From (10,10), elements a, b and c are offset by (3,0), (0,-3) and (0,-1). Together that is
    // (3,-4) over 3, or (1,-1) after cutting, giving (11,9). Averaging the absolute y values, 26 /
    // 3, would give 8 instead of 9, so the offsets must be what is averaged.
    const std::vector<TCase> cases = {
        {"empty mask", 0, 0.0f, CMapLocation(m_Map, 10, 10)},
        {"category 0", 1, 1.0f, CMapLocation(m_Map, 13, 10)},
        {"category 1 truncates toward zero", 2, 2.0f, CMapLocation(m_Map, 10, 8)},  // -4 / 2
        {"categories 0 and 1", 3, 3.0f, CMapLocation(m_Map, 11, 9)},                // (3, -4) / 3
        {"a contained element counts at its container", 4, 1.0f, CMapLocation(m_Map, 30, 40)},
        {"bits above 2 are ignored", 8, 0.0f, CMapLocation(m_Map, 10, 10)},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        CMapLocation location(m_Map, 10, 10);
        EXPECT_EQ(m_Machine.AverageWeightedPosition(filtered, location, test.m_Mask), test.m_Count);
        EXPECT_EQ(location, test.m_Expected);
    }
    // Here the mask selects all three categories but the lists hold nothing, which must end like
    // an empty mask, with no division by zero.
    _TFilteredList_ empty;
    CMapLocation location(m_Map, 10, 10);
    EXPECT_EQ(m_Machine.AverageWeightedPosition(empty, location, 7), 0.0f);
    EXPECT_EQ(location, CMapLocation(m_Map, 10, 10));
}

// The search starts at the given location, jumps by half the area size, takes a single step and
// then climbs if the area is large enough. It writes the best location back and returns its value.
TEST_F(CBaseAIMachineTest, TheBestPositionSearchJumpsThenClimbs)
{
    struct TCase
    {
        const char* m_Name;
        CMapLocation m_Peak;
        float m_Sign;
        bool m_Constant;
        int32_t m_AreaSize;
        // False looks for the lowest value. The bowl is the mirror image of the climbing case, so
        // it must reach the same point with the same number of probes.
        bool m_Maximum;
        CMapLocation m_Expected;
        float m_Value;
        // Pins the cost of the search. A refused area costs the one probe at the start. Area 5
        // costs 17, the start plus sixteen for the jump and the step, and climbing adds two or
        // four more in the larger areas.
        int32_t m_Probes;
    };
    // All cases start at (50,50). For area 5 the path is (50,50), (52,52), (53,53), which leaves a
    // distance of 1 + 4 and so the value -5. A refused area returns the value at the start, -10,
    // without moving. On the flat map no point is better, so equal values must not cause a move.
    const std::vector<TCase> cases = {
        // Jump of 10 lands on the peak; the climb stops at once.
        {"peak one jump away", CMapLocation(m_Map, 60, 50), -1.0f, false, 20, true, CMapLocation(m_Map, 60, 50), 0.0f,
         19},
        // Jump to (54,54), step to (54,55), then two climbing steps north.
        {"climb to the peak", CMapLocation(m_Map, 54, 57), -1.0f, false, 8, true, CMapLocation(m_Map, 54, 57), 0.0f,
         21},
        {"minimum of a bowl", CMapLocation(m_Map, 54, 57), 1.0f, false, 8, false, CMapLocation(m_Map, 54, 57), 0.0f,
         21},
        // Area 5: a jump of 2 and one step, no climb.
        {"small area has no climb", CMapLocation(m_Map, 54, 57), -1.0f, false, 5, true, CMapLocation(m_Map, 53, 53),
         -5.0f, 17},
        {"constant map stays", CMapLocation(), -1.0f, true, 20, true, CMapLocation(m_Map, 50, 50), 5.0f, 19},
        {"negative area refused", CMapLocation(m_Map, 60, 50), -1.0f, false, -4, true, CMapLocation(m_Map, 50, 50),
         -10.0f, 1},
        {"huge area refused", CMapLocation(m_Map, 60, 50), -1.0f, false, 1 << 30, true, CMapLocation(m_Map, 50, 50),
         -10.0f, 1},
    };
    _TFilteredList_ filtered;
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        m_Machine.m_Peak = test.m_Peak;
        m_Machine.m_Sign = test.m_Sign;
        m_Machine.m_Constant = test.m_Constant;
        // The machine is shared by all cases, so the counter starts again for each one.
        m_Machine.m_Probes = 0;
        CMapLocation location(m_Map, 50, 50);
        EXPECT_EQ(m_Machine.GetBestPositionInArea(filtered, location, test.m_AreaSize, test.m_Maximum), test.m_Value);
        EXPECT_EQ(location, test.m_Expected);
        EXPECT_EQ(m_Machine.m_Probes, test.m_Probes);
    }
}

// Covers the round trip through a message body of 77 bytes: what the base writes, what a matching
// machine takes over, and which bodies are turned down without a change.
TEST_F(CBaseAIMachineTest, TheInstanceMessageCarriesTheMachineAndRefusesForeignOrShortBodies)
{
    TMsgFactory messages;
    m_Machine.m_UniqueID = TUniqueID(42, 0);
    m_Machine.m_OrderImportance = 6;
    m_Machine.m_TargetAction = AI_VERB_ATTACK;
    CMsg* msg = messages.New(CTranferAIMAchineMsg::c_MsgId, 100);
    // Starts with a length shorter than the body, so that the check for the full size shows that
    // building sets the length itself.
    msg->SetDataLen(10);
    msg->GetBody()[CTranferAIMAchineMsg::c_OffGenomeValue] = 0x5A;  // not the base's to write
    ASSERT_TRUE(m_Machine.BuildInstanceMessage(*msg));
    ASSERT_EQ(msg->GetDataLen(), CTranferAIMAchineMsg::c_BodySize);
    CByteReader reader(msg->GetBody(), msg->GetDataLen());
    // Reads consecutive 32-bit words from the id onward: the two halves of the id, the class, the
    // order importance and the target action. The sixth word is read but not compared.
    uint32_t words[6] = {};
    ASSERT_TRUE(reader.Seek(CTranferAIMAchineMsg::c_OffUniqueID));
    for (uint32_t& word : words)
        ASSERT_TRUE(reader.ReadU32(word));
    EXPECT_EQ(words[0], 42u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 3u);
    EXPECT_EQ(words[3], 6u);
    EXPECT_EQ(words[4], static_cast<uint32_t>(AI_VERB_ATTACK));
    EXPECT_EQ(msg->GetBody()[CTranferAIMAchineMsg::c_OffGenomeValue], 0x5A);

    TConeMachine copy;
    // The receiver must already carry the sender's id; the message updates a known machine and
    // does not give it an identity.
    copy.m_UniqueID = TUniqueID(42, 0);
    ASSERT_TRUE(copy.ApplyInstanceMessage(*msg));
    EXPECT_EQ(copy.m_OrderImportance, 6);
    EXPECT_EQ(copy.m_TargetAction, AI_VERB_ATTACK);

    struct TCase
    {
        const char* m_Name;
        TUniqueID m_ID;
        int32_t m_Class;
        uint16_t m_BodyLength;
    };
    // Each case breaks exactly one condition and keeps the others valid. A length of 76 is one
    // byte short of the body.
    const std::vector<TCase> refused = {
        {"another machine's id", TUniqueID(43, 0), 3, 77},
        {"another class", TUniqueID(42, 0), 4, 77},
        {"short body", TUniqueID(42, 0), 3, 76},
    };
    for (const TCase& test : refused)
    {
        SCOPED_TRACE(test.m_Name);
        m_Log.Clear();
        CBaseAIMachine other(test.m_Class, nullptr);
        other.m_UniqueID = test.m_ID;
        msg->SetDataLen(test.m_BodyLength);
        EXPECT_FALSE(other.ApplyInstanceMessage(*msg));
        // The fields still hold their initial zeros, so the refusal came before anything was
        // copied.
        EXPECT_EQ(other.m_OrderImportance, 0);
        EXPECT_EQ(other.m_TargetAction, 0);
        EXPECT_EQ(m_Log.Count("Recoverable error."), 1u);
    }
    CMsg_delete(msg);

    // A message without room for the body is left alone.
    CMsg* small = messages.New(CTranferAIMAchineMsg::c_MsgId, 50);
    EXPECT_FALSE(m_Machine.BuildInstanceMessage(*small));
    EXPECT_EQ(small->GetDataLen(), 50);
    CMsg_delete(small);

    // Unlike ApplyInstanceMessage, which returns false for a foreign id, InitInstance asserts. The
    // class matches here, so the id is the only difference.
    CTranferAIMAchineMsg foreign;
    foreign.m_UniqueID = TUniqueID(43, 0);
    foreign.m_AIMachineType = 3;
    EXPECT_DEATH(m_Machine.InitInstance(foreign), "m_UniqueID==msg->m_UniqueID");
}

namespace
{
// Filters the deciding element's perception on every decision and keeps the list sizes.
class TFilteringMachine : public CBaseAIMachine
{
public:
    explicit TFilteringMachine(int32_t machineClass) : CBaseAIMachine(machineClass, nullptr) {}
    // Filters before handing over to the base, while the element's decision is still in progress
    // and its perception list is filled. The null list asks for exactly that perception. The sizes
    // are overwritten each time, so they describe the latest decision.
    bool Decide() override
    {
        _TFilteredList_ filtered;
        FilterRelevantTargets(filtered, nullptr);
        for (int32_t k = 0; k < c_HostilityCategories; ++k)
            m_Sizes[k] = filtered.m_Lists[k].Size();
        return CBaseAIMachine::Decide();
    }
    uint32_t m_Sizes[c_HostilityCategories] = {};
};

class TFilteringMachineSource : public TStubMachineSource
{
public:
    // The source owns the machines and lends plain pointers. Growth of the vector moves the
    // unique_ptr objects but not the machines, so pointers lent earlier stay valid.
    CBaseAIMachine* CreateMachine(int32_t machineClass) override
    {
        m_Filtering.push_back(std::make_unique<TFilteringMachine>(machineClass));
        return m_Filtering.back().get();
    }
    // Only unbinds the machine; the object lives on until the source is destroyed.
    void ReleaseMachine(CBaseAIMachine* machine) override { machine->m_DecideElement = nullptr; }
    std::vector<std::unique_ptr<TFilteringMachine>> m_Filtering;
};
}  // namespace

class CBaseAIMachinePerceptionTest : public THighLevelFixture
{
};

TEST_F(CBaseAIMachinePerceptionTest, WithoutAListTheElementsPerceivedInThisDecisionAreFiltered)
{
    ASSERT_TRUE(TChunkBasedListData<CMapLocatedElement*>::CreateOrReference(16, 16));
    TFilteringMachineSource source;
    // Installed before any thinking element is made, so that the elements get filtering machines.
    SetAIMachineSource(&source);
    THostSettings seeAll;
    seeAll.m_SeeAll = true;
    m_Core.m_HostSettings = &seeAll;
    CBaseElement* stranger = Make(eetPlayer, 0x4000, nullptr);
    CBaseElement* unit = Thinking(0x2001);
    unit->SetOwner(m_Player);
    // The unit stands at (40,40), with the friendly unit at (42,40) and the two strangers at
    // (38,38) and (38,39).
    unit->SetPosition(At(40, 40));
    CBaseElement* friendly = Make(c_UnitType, 0x2002, nullptr);
    friendly->SetOwner(m_Player);
    friendly->ChangeController(*m_Player, false, false);
    friendly->SetPosition(At(42, 40));
    for (uint32_t i = 0; i < 2; ++i)
    {
        CBaseElement* other = Make(c_UnitType, 0x4001 + i, nullptr);
        other->SetOwner(stranger);
        other->ChangeController(*stranger, false, false);
        other->SetPosition(At(38, 38 + static_cast<int32_t>(i)));
    }
    ASSERT_FALSE(source.m_Filtering.empty());
    unit->Lock();
    EXPECT_TRUE(unit->Decide());
    unit->Unlock();
    // No diplomacy table here: the stranger's units count as neutral.
    const TFilteringMachine& machine = *static_cast<TFilteringMachine*>(unit->GetAIMachine(0));
    // Only the friendly unit is counted: the deciding unit does not appear in its own perception.
    EXPECT_EQ(machine.m_Sizes[0], 1u);
    EXPECT_EQ(machine.m_Sizes[1], 2u);
    EXPECT_EQ(machine.m_Sizes[2], 0u);
    // Takes the elements off the map while the list storage still exists; it is released at the
    // end of the test.
    for (CBaseElement* element : m_Elements)
        if (element->IsInRevPos())
            element->SetPosition(NULLPOINT);
    m_Core.m_HostSettings = nullptr;
    // The elements go (and hand their machines back) while this source is still installed.
    for (CBaseElement* element : {unit, friendly})
    {
        element->Lock();
        element->DeleteThinkingMachines();
        element->Unlock();
    }
    // The local source is about to be destroyed, so the fixture's own source has to be installed
    // again first.
    SetAIMachineSource(&m_Source);
    TChunkBasedListData<CMapLocatedElement*>::Release();
}
