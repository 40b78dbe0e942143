/*
 * Drives one AI marker through its orders, its plan and its messages, and checks phases, target
 * slots, sent messages and log records. SetUp makes the marker and puts it under the avatar; the
 * tests then fill the nine target slots and the two condition sentences as they need. A plan goes
 * from mpWaitFirst to mpWaitSecond once the first condition holds, and from there back to
 * mpWaitFirst after a move or to mpIdle after verb 24. Unit orders are counted in the log,
 * controller messages among those the fixture recorded as sent.
 */
#include <gtest/gtest.h>
#include "bedrock/ai/CSerializedVariant.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/place/CSanctuary.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"
#include "rulebook/world/CAIMarkerElement.h"
#include "rulebook/world/CRegionalSystem.h"

namespace
{
constexpr uint32_t c_OrderOnElementRecord = 17;

class CAIMarkerElementTest : public TFightingWorldFixture
{
protected:
    void SetUp() override
    {
        TFightingWorldFixture::SetUp();
        Begin();
        m_Marker = Make<CAIMarkerElement>(0x2100);
        // The avatar becomes parent, owner and controller alike. The tests rely on it: the marker
        // only acts while the avatar is the client's player, and the refresh message must name the
        // avatar.
        static_cast<CBTreeElement*>(m_Marker)->ChangeParent(*m_Avatar);
        m_Marker->SetOwner(m_Avatar);
        m_Marker->ChangeControllerOfSubTree(*m_Avatar, false, false);
    }
    // Takes the verb before the operands, unlike the CALSentence constructor, so that trailing
    // operands can be left out. A single operand lands in Var1; target orders pass an empty
    // CVariant first because their unit belongs in Var2.
    static CALSentence Sentence(int32_t kind, int32_t verb, CVariant one = CVariant(), CVariant two = CVariant())
    {
        CALSentence sentence(kind, one, two, verb, CAIMarkerElement::c_SentenceImportance);
        return sentence;
    }
    static CVariant Of(CMapLocatedElement* element) { return CVariant(element); }
    void Step()
    {
        m_Marker->Lock();
        m_Marker->MarkerStep();
        m_Marker->Unlock();
    }
    // Counts the records whose fourth argument is the target's 64-bit id; the size check keeps
    // shorter records from being indexed. The tests never clear the log, so counts add up within a
    // test: 6 after six first orders, 7 after one more.
    size_t OrdersNaming(const TUniqueID& target) const
    {
        size_t n = 0;
        for (const TRecordingLogger::TRecord& record : m_Log->m_Records)
            n += record.m_Id == c_OrderOnElementRecord && record.m_Arguments.size() >= 4 &&
                         record.m_Arguments[3] == target.Get64()
                     ? 1
                     : 0;
        return n;
    }
    // Ids run up from 0x2010, so unit 2 gets 0x2012. More than 240 units would reach the marker's
    // own id, 0x2100.
    std::vector<CRaceUnit*> Units(size_t count)
    {
        std::vector<CRaceUnit*> units;
        for (size_t i = 0; i < count; ++i)
            units.push_back(Mine(0x2010 + static_cast<uint32_t>(i), 42 + static_cast<int32_t>(i), 44));
        return units;
    }

    CAIMarkerElement* m_Marker = nullptr;
};

TEST_F(CAIMarkerElementTest, TheAdditionalDataLayerKeepsTheOperandsIds)
{
    CRaceUnit* unit = Mine(0x2010, 42, 42);
    ASSERT_TRUE(m_Marker->SetFirstCondition(Sentence(alcAlways, AI_VERB_MOVE, CVariant(), CVariant(CMapLocation(m_World, 7, 8)))));
    ASSERT_TRUE(m_Marker->SetSecondCondition(Sentence(alcSomeChildAttributeAtMost, 23, Of(m_Marker), Of(unit))));
    m_Marker->SetTarget(4, unit->GetUniqueID());
    EXPECT_EQ(m_Marker->GetPhase(), CAIMarkerElement::mpWaitFirst);
    CMsg* msg = m_Marker->BuildAdditionalDataMsg();
    ASSERT_NE(msg, nullptr);
    ASSERT_EQ(msg->GetDataLen(), 165);
    // After 8 leading bytes each sentence takes 42: verb, first operand (20), kind, second operand
    // (20). The first therefore starts at 8 with its kind at 29, the second at 50 with its kind at
    // 71. Nine target ids of 8 bytes follow from 92 to 163, which puts target 4 at 92 + 32, and
    // one last byte makes 165.
    const uint8_t* body = msg->GetBody();
    EXPECT_EQ(body[8], AI_VERB_MOVE);
    EXPECT_EQ(body[29], alcAlways);
    EXPECT_EQ(body[50], 23);
    EXPECT_EQ(body[71], alcSomeChildAttributeAtMost);
    CSerializedVariant position;
    position.Serialize(CVariant(CMapLocation(m_World, 7, 8)));
    EXPECT_EQ(std::vector<uint8_t>(body + 30, body + 50),
              std::vector<uint8_t>(position.GetBytes(), position.GetBytes() + CSerializedVariant::c_Size));
    EXPECT_EQ(std::vector<uint8_t>(body + 92 + 32, body + 92 + 40), Id(unit->GetUniqueID()));

    // Read back on another marker, ids kept: the same bytes again; kind 0 leaves it idle.
    auto* copy = Make<CAIMarkerElement>(0x9100);
    ASSERT_TRUE(copy->InitAdditionalDataOfInstance(*msg));
    EXPECT_EQ(copy->GetPhase(), CAIMarkerElement::mpWaitFirst);
    EXPECT_EQ(copy->GetTarget(4), unit->GetUniqueID());
    EXPECT_EQ(copy->GetFirstSentence().Var2.GetPosition().x, 7);
    EXPECT_EQ(copy->GetSecondSentence().Var1.GetType(), alvtElementID);
    EXPECT_EQ(copy->GetSecondSentence().Var1.GetElementID(), m_Marker->GetUniqueID());
    EXPECT_EQ(copy->GetSecondSentence().Verb, 23);
    msg->GetBody()[29] = 0;
    ASSERT_TRUE(copy->InitAdditionalDataOfInstance(*msg));
    EXPECT_EQ(copy->GetPhase(), CAIMarkerElement::mpIdle);
    // A short body, and an operand of an unknown kind, are refused whole.
    msg->GetBody()[8 + 1 + 16] = 99;
    // Byte 25 lies 16 bytes into the first operand, which starts at 9, right after the verb.
    EXPECT_FALSE(copy->InitAdditionalDataOfInstance(*msg));
    msg->SetDataLen(100);
    EXPECT_FALSE(copy->InitAdditionalDataOfInstance(*msg));
    // The target read earlier is still there: a refused message does not clear the slots.
    EXPECT_EQ(copy->GetTarget(4), unit->GetUniqueID());
    // The built message is the test's to free, and it is altered and read again up to this point.
    CMsg_delete(msg);
}

TEST_F(CAIMarkerElementTest, OrdersAddAndRemoveTargets)
{
    std::vector<CRaceUnit*> units = Units(10);
    const CALSentence add = Sentence(CAIMarkerElement::c_AddTarget, 0, CVariant(), Of(units[0]));
    // ReplaceOrder gives 1 when the target list changed and 0 when the order had no effect.
    EXPECT_EQ(m_Marker->ReplaceOrder(add, false), 1);
    EXPECT_EQ(m_Marker->GetTarget(8), units[0]->GetUniqueID());  // the last empty slot
    EXPECT_EQ(m_Marker->ReplaceOrder(add, false), 0);            // already listed
    for (size_t i = 1; i < 9; ++i)
        EXPECT_EQ(m_Marker->ReplaceOrder(Sentence(CAIMarkerElement::c_AddTarget, 0, CVariant(), Of(units[i])), false), 1);
    // Slots 0 to 8 are all taken by now, so the tenth unit is turned away.
    EXPECT_EQ(m_Marker->ReplaceOrder(Sentence(CAIMarkerElement::c_AddTarget, 0, CVariant(), Of(units[9])), false), 0);
    // A foe, a position and other kinds change nothing.
    EXPECT_EQ(m_Marker->ReplaceOrder(Sentence(CAIMarkerElement::c_RemoveTarget, 0, CVariant(), Of(m_B)), false), 0);
    EXPECT_EQ(m_Marker->ReplaceOrder(Sentence(CAIMarkerElement::c_RemoveTarget, 0, CVariant(),
                                              CVariant(CMapLocation(m_World, 1, 1))),
                                     false),
              0);
    EXPECT_EQ(m_Marker->ReplaceOrder(Sentence(alcAlways, 0, CVariant(), Of(units[3])), false), 0);

    // Slots 0 to 5 used: removing slot 2 moves slot 5 into it.
    for (int32_t slot = 0; slot < 9; ++slot)
        m_Marker->SetTarget(slot, slot < 6 ? units[slot]->GetUniqueID() : NullElementID);
    EXPECT_EQ(m_Marker->ReplaceOrder(Sentence(CAIMarkerElement::c_RemoveTarget, 0, CVariant(), Of(units[2])), false), 1);
    EXPECT_EQ(m_Marker->GetTarget(2), units[5]->GetUniqueID());
    EXPECT_EQ(m_Marker->GetTarget(5), NullElementID);
    // Only the last used slot moves into the gap; the ones between keep their places.
    EXPECT_EQ(m_Marker->GetTarget(4), units[4]->GetUniqueID());
    // Nothing so far has sent a message of type 58, so the single one counted below must come from
    // RefreshTargets.
    EXPECT_EQ(SentOfType(58).size(), 0u);

    // A target that is no unit goes at the next refresh, and the controller hears of it.
    m_Marker->SetTarget(7, m_A->GetUniqueID());
    m_Marker->RefreshTargets(false);
    EXPECT_EQ(m_Marker->GetTarget(7), NullElementID);
    ASSERT_EQ(SentOfType(58).size(), 1u);
    EXPECT_EQ(ElementOf(SentOfType(58)[0]), m_Avatar->GetUniqueID().Get64());

    m_Marker->RecalculateDesiresFulfilment();
    EXPECT_EQ(m_Marker->GetDesires().m_Entries[0].m_Kind, 10);
    EXPECT_FLOAT_EQ(m_Marker->GetDesires().m_Entries[0].m_Fulfilment, 99.0f);
    EXPECT_EQ(m_Marker->GetDesireRadius(), 99);
}

TEST_F(CAIMarkerElementTest, ThePlanRunsThroughItsPhasesOnTheOwnClientOnly)
{
    std::vector<CRaceUnit*> units = Units(6);
    for (int32_t slot = 0; slot < 6; ++slot)
        m_Marker->SetTarget(slot, units[slot]->GetUniqueID());
    const CVariant goal = Of(m_B);
    ASSERT_TRUE(m_Marker->SetFirstCondition(Sentence(alcAlways, AI_VERB_ATTACK, CVariant(), goal)));
    ASSERT_TRUE(m_Marker->SetSecondCondition(Sentence(alcAlways, 24, Of(m_Marker), Of(m_B))));

    // Another player's marker is only mirrored.
    m_Core.m_ClientPlayerElement = m_Monsters;
    Step();
    EXPECT_EQ(m_Marker->GetPhase(), CAIMarkerElement::mpWaitFirst);
    // The avatar has to be the client's player again, or the steps below would leave the phase
    // unchanged too.
    m_Core.m_ClientPlayerElement = m_Avatar;

    Step();  // the first condition holds: every unit gets the first order
    EXPECT_EQ(m_Marker->GetPhase(), CAIMarkerElement::mpWaitSecond);
    EXPECT_EQ(OrdersNaming(m_B->GetUniqueID()), 6u);

    // Verb 24 on the marker: five dead targets, not four.
    const struct
    {
        size_t m_Dead;
        bool m_Holds;
    } deaths[] = {{0, false}, {4, false}, {5, true}};
    for (const auto& d : deaths)
    {
        // Each row sets all six units anew. The last row leaves units 0 to 4 dead and unit 5
        // alive, and the step below depends on exactly that.
        for (size_t i = 0; i < units.size(); ++i)
            units[i]->SetElementState(static_cast<TElementState>(i < d.m_Dead ? esDead : 32));
        EXPECT_EQ(m_Marker->SecondConditionHolds(), d.m_Holds) << d.m_Dead;
    }
    // Earlier steps may have sent messages of this type, so only the difference counts: five
    // targets leaving together make one message, not five.
    const size_t sent = SentOfType(58).size();
    Step();  // verb 24 ends the plan; the dead targets leave and the controller is told
    EXPECT_EQ(m_Marker->GetPhase(), CAIMarkerElement::mpIdle);
    EXPECT_EQ(m_Marker->GetFirstSentence().ConditionKind, alcNone);
    EXPECT_EQ(SentOfType(58).size(), sent + 1);
    // The survivor stays in slot 5 although the slots before it are emptied; a refresh does not
    // close gaps the way a remove order does.
    EXPECT_EQ(m_Marker->GetTarget(5), units[5]->GetUniqueID());
    EXPECT_EQ(m_Marker->GetTarget(0), NullElementID);
    EXPECT_EQ(OrdersNaming(m_B->GetUniqueID()), 7u);  // the survivor's second order

    // Verb 23: one dead target; verb 5 on the marker never holds.
    ASSERT_TRUE(m_Marker->SetSecondCondition(Sentence(alcAlways, 23, Of(m_Marker))));
    units[5]->SetElementState(esDead);
    m_Marker->SetTarget(5, units[5]->GetUniqueID());
    // The condition is asked directly, so it does not matter that the plan has already gone idle.
    EXPECT_TRUE(m_Marker->SecondConditionHolds());
    m_Marker->SetTarget(5, units[4]->GetUniqueID());
    units[4]->SetElementState(esThinking);
    // Unit 5 is still dead but no longer listed, and unit 4 was revived after taking its slot.
    // Only listed targets count, so the condition fails.
    EXPECT_FALSE(m_Marker->SecondConditionHolds());
    ASSERT_TRUE(m_Marker->SetSecondCondition(Sentence(alcAlways, 5, Of(m_Marker))));
    EXPECT_FALSE(m_Marker->SecondConditionHolds());
}

TEST_F(CAIMarkerElementTest, SecondOrdersCanSendEachUnitToItsNearestSanctuary)
{
    auto* county = Make<CCountyPlayer>(0x8000);
    // The county is its own owner and is registered with the regional system; the sanctuary
    // becomes its child. The units' second orders are expected to name that sanctuary.
    county->SetOwner(county);
    ASSERT_NE(ContentGlobals->GetRegionalSystem()->RegisterCounty(*county, CMapLocation(m_World, 40, 40)), nullptr);
    auto* sanctuary = CreateElementInChunk<CSanctuary>(*m_Core.GetElementsAllocator(), TUniqueID(0x8010, 0), false);
    static_cast<CBTreeElement*>(county)->InsertChild(*sanctuary);
    sanctuary->SetElementState(esThinking);
    sanctuary->SetPosition(CMapLocation(m_World, 60, 60));
    m_Placed.push_back(sanctuary);

    std::vector<CRaceUnit*> units = Units(2);
    m_Marker->SetTarget(0, units[0]->GetUniqueID());
    m_Marker->SetTarget(1, units[1]->GetUniqueID());
    ASSERT_TRUE(m_Marker->SetFirstCondition(Sentence(alcAlways, AI_VERB_MOVE, CVariant(), CVariant(CMapLocation(m_World, 1, 1)))));
    // Kind 10: the unit's byte attribute 0 equals its own value, so the condition holds.
    CVariant subject = Of(units[0]);
    // The aux data holds both the attribute's index and the value to compare with. Reading the
    // value from the unit itself keeps the condition true whatever the unit's constants are.
    subject.SetAuxData(c_FirstCharCombinedIndex, static_cast<int16_t>(units[0]->GetCharAttribute(0)));
    // The move is given no destination operand; the orders it produces are counted by the
    // sanctuary's id instead.
    ASSERT_TRUE(m_Marker->SetSecondCondition(Sentence(alcAttributeEquals, AI_VERB_MOVE, subject)));
    // Setting the phase by hand skips the first order, so the step below goes straight to the
    // second condition.
    m_Marker->SetPhase(CAIMarkerElement::mpWaitSecond);
    ASSERT_TRUE(m_Marker->SecondConditionHolds());
    Step();
    EXPECT_EQ(OrdersNaming(sanctuary->GetUniqueID()), 2u);
    // A move as second order starts the plan over, whereas verb 24 ends it in mpIdle.
    EXPECT_EQ(m_Marker->GetPhase(), CAIMarkerElement::mpWaitFirst);
}

TEST_F(CAIMarkerElementTest, KillMessagesEndTheMarker)
{
    EXPECT_TRUE(m_Marker->SendKillMarkerMsg());
    ASSERT_EQ(SentOfType(307).size(), 1u);
    EXPECT_EQ(ElementOf(SentOfType(307)[0]), m_Marker->GetUniqueID().Get64());
    // The request carries no body; the marker's id in the message is all it needs.
    EXPECT_TRUE(BodyOf(SentOfType(307)[0]).empty());
    EXPECT_TRUE(Deliver(*m_Marker, 308, {}));
    // Any state up to esDead counts as ended, so the check does not depend on which of them
    // message 308 leaves behind.
    EXPECT_LE(static_cast<int32_t>(m_Marker->GetElementState()), esDead);
}
}  // namespace
