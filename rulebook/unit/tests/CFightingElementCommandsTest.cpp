/*
 * Delivers server messages to fighting elements and calls their send methods, then checks the
 * resulting state, the error log and the bytes captured on the loopback. Handle wraps a delivery
 * in a tick and passes the handler's answer back, while View takes a snapshot for the cases that
 * must change nothing. Message bodies are put together by Concat from an element id and raw bytes,
 * with multi-byte numbers low byte first. Each test calls Begin before it touches the fixture's
 * elements, and the sending tests clear the loopback before they count messages. Several tests go
 * on from the state their own earlier lines left, so their steps can't be reordered freely.
 */
#include <gtest/gtest.h>
#include <vector>
#include "rulebook/unit/tests/TFightingWorldFixture.h"

namespace
{
// What a malformed message may not change on an element.
struct TFighterView
{
    int16_t m_Life;
    int32_t m_Experience;
    TUniqueID m_Attacker;
    int32_t m_State;
    uint16_t m_LastRecv;
    uint8_t m_WantsToAct;
    // Catches a handler that queues an action first and rejects the message afterwards.
    size_t m_Actions;
    // Compares member by member, so a field added here is checked in every malformed case without
    // further code.
    bool operator==(const TFighterView&) const = default;
};

TFighterView View(CFightingElement& f)
{
    return {f.GetLife(), f.GetExperience(), f.GetAttackerID(), static_cast<int32_t>(f.GetElementState()),
            f.GetLastRecv(), f.GetWantsToAct(), f.GetQueuedActionCount()};
}

// The first vector is taken by value because it is extended and returned; callers' vectors such as
// `unknown` stay as they were and can be used in several cases.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class CFightingElementCommandsTest : public TFightingWorldFixture
{
protected:
    // Handled as the tick does: under the element's lock, inside a tick (blows roll dice).
    bool Handle(CFightingElement& element, uint16_t id, const std::vector<uint8_t>& body)
    {
        // Captured by reference, as this is how the handler's answer gets out of the lambda that
        // runs inside the tick.
        bool result = false;
        InTick(500, [&] { result = Deliver(element, id, body); });
        return result;
    }
};

TEST_F(CFightingElementCommandsTest, MalformedServerMessagesAreDroppedWithNothingChanged)
{
    Begin();
    CFightingElement* dead = Fighter(0x4002, *m_Monsters, 42, 40);
    // Life and state are both set, so the element is dead whichever of the two a handler looks at.
    dead->SetLife(0);
    dead->SetElementState(esDead);
    // A moving element that is no fighter: its id can be found, but the element has the wrong
    // type. That is a different rejection from the unknown id below, which finds nothing.
    CMovingElement* walker = CreateElementInChunk<CMovingElement>(*m_Core.GetElementsAllocator(),
                                                                  TUniqueID::FromParts(0x4003, 0), false);
    static_cast<CBTreeElement&>(*m_Monsters).InsertChild(*walker);
    walker->SetOwner(m_Monsters);
    walker->SetElementState(esThinking);
    walker->ChangeControllerOfSubTree(*m_Monsters, false, false);
    walker->SetPosition(CMapLocation(m_World, 41, 41));
    const std::vector<uint8_t> unknown = Id(TUniqueID(0x7777, 0));
    // Low byte first: 0x10, 0x00 is a damage of 16, enough to show up in m_Life if a rejected blow
    // were applied after all.
    const std::vector<uint8_t> damage = {0x10, 0x00};
    struct TCase
    {
        const char* m_Name;
        CFightingElement* m_To;
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
    };
    // Each body breaks one rule: sender dead, target unknown, target of the wrong type, or too few
    // bytes. The last two are cut inside the payload: 194 needs two damage bytes after the id and
    // gets none, 222 needs four bytes of experience and gets one.
    const TCase cases[] = {
        {"193 from a dead element", dead, fmAttackElementBSAction, Concat(Id(m_A->GetUniqueID()), {0, 0, 0, 0, 0})},
        {"193 at a non-fighting element", m_B, fmAttackElementBSAction,
         Concat(Id(walker->GetUniqueID()), {0, 0, 0, 0, 0})},
        {"194 naming an unknown target", m_B, fmAttackElementBSEffect, Concat(unknown, damage)},
        {"194 naming a moving element", m_B, fmAttackElementBSEffect, Concat(Id(walker->GetUniqueID()), damage)},
        {"199 naming an unknown target", m_B, fmAttackEffect, Concat(unknown, damage)},
        {"199 from a dead element", dead, fmAttackEffect, Concat(Id(m_A->GetUniqueID()), damage)},
        {"196 without area attack", m_B, fmAttackPositionBSAction, {0x81, 0x80}},
        {"197", m_B, fmAttackAbsPosition, std::vector<uint8_t>(17, 0)},
        {"198", m_B, fmAttackAbsPositionBSAction, std::vector<uint8_t>(16, 0)},
        {"200 naming an unknown element", m_B, fmSetKillerEffect, Concat(unknown, Id(m_A->GetUniqueID()))},
        {"222 naming a moving element", m_B, fmGainEXPEffect, Concat(Id(walker->GetUniqueID()), {50, 0, 0, 0})},
        {"216 naming the avatar", m_A, fmTakeCommand, Concat(Id(m_Avatar->GetUniqueID()), {6, 1})},
        {"216 naming an unknown element", m_A, fmTakeCommand, Concat(unknown, {6, 1})},
        {"194 cut short", m_B, fmAttackElementBSEffect, Id(m_A->GetUniqueID())},
        {"222 cut short", m_B, fmGainEXPEffect, Concat(Id(m_A->GetUniqueID()), {50})},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Taken anew for each case, so a case that does change something fails alone and doesn't
        // drag the following ones with it.
        const TFighterView a = View(*m_A), b = View(*m_B), d = View(*dead);
        const size_t before = m_Log->Count("Recoverable error.");
        (void)Handle(*c.m_To, c.m_Id, c.m_Body);
        // Exactly one more entry: none would mean the message was accepted or dropped silently,
        // two that it was reported twice. The log is the criterion here, which is why the
        // handler's return value is discarded.
        EXPECT_EQ(m_Log->Count("Recoverable error."), before + 1);
        EXPECT_EQ(View(*m_A), a);
        EXPECT_EQ(View(*m_B), b);
        EXPECT_EQ(View(*dead), d);
    }
    // Undone in reverse order of the set-up: off the map, out of the tree, then deleted, so the
    // parent keeps no link to freed memory. The loop above uses only EXPECT, so a failed case
    // doesn't skip this.
    walker->SetPosition(NULLPOINT);
    walker->RemoveSubTree();
    delete walker;
}

TEST_F(CFightingElementCommandsTest, TheServersReportsChangeLifeKillerExperienceAndKamikaze)
{
    Begin();
    // 194: B's blow of 30 on A; 199 the same from an effect.
    EXPECT_TRUE(Handle(*m_B, fmAttackElementBSEffect, Concat(Id(m_A->GetUniqueID()), {30, 0})));
    EXPECT_EQ(m_A->GetLife(), 70);
    EXPECT_EQ(Posts(mmcGameNotice, 17), 1u);  // the client's own element was hit
    EXPECT_TRUE(Handle(*m_B, fmAttackEffect, Concat(Id(m_A->GetUniqueID()), {5, 0})));
    // The two blows add up: 70 left by the first, less 5, is 65.
    EXPECT_EQ(m_A->GetLife(), 65);
    // 222 and 200.
    EXPECT_TRUE(Handle(*m_B, fmGainEXPEffect, Concat(Id(m_A->GetUniqueID()), {50, 0, 0, 0})));
    EXPECT_EQ(m_A->GetExperience(), 50);
    // The first id names the victim and the second its killer; the element that receives the
    // message is not the one changed.
    EXPECT_TRUE(Handle(*m_A, fmSetKillerEffect, Concat(Id(m_B->GetUniqueID()), Id(m_A->GetUniqueID()))));
    EXPECT_EQ(m_B->GetAttackerID(), m_A->GetUniqueID());
    // 319 on and off; a dead element stays dead.
    EXPECT_TRUE(Handle(*m_B, fmKamikazeEffect, Concat(Id(m_A->GetUniqueID()), {1})));
    // The effect goes to B but changes A, the element named in the body. The state is compared as
    // a number because the kamikaze values are constants outside the state enumeration.
    EXPECT_EQ(static_cast<int32_t>(m_A->GetElementState()), c_KamikazeOn);
    EXPECT_TRUE(Handle(*m_B, fmKamikazeEffect, Concat(Id(m_A->GetUniqueID()), {0})));
    EXPECT_EQ(static_cast<int32_t>(m_A->GetElementState()), c_KamikazeOff);
    EXPECT_FALSE(Handle(*m_B, fmKamikazeEffect, Concat(Id(TUniqueID(0x7777, 0)), {1})));
    // 65535 damage kills anything; the dealer is the killer.
    EXPECT_TRUE(Handle(*m_A, fmAttackElementBSEffect, Concat(Id(m_B->GetUniqueID()), {0xFF, 0xFF})));
    // Life stops at 0 instead of going negative. The damage has to be read as unsigned: as a
    // signed 16-bit number 0xFF, 0xFF would be -1.
    EXPECT_EQ(m_B->GetLife(), 0);
    EXPECT_EQ(m_B->GetElementState(), esDead);
    EXPECT_EQ(m_B->GetAttackerID(), m_A->GetUniqueID());
    EXPECT_TRUE(Handle(*m_A, fmKamikazeEffect, Concat(Id(m_B->GetUniqueID()), {0})));
    EXPECT_EQ(m_B->GetElementState(), esDead);
    // 318 is the client's own command: ignored when it comes back.
    EXPECT_TRUE(Handle(*m_A, fmKamikazeCommand, {1}));
}

TEST_F(CFightingElementCommandsTest, AnAttackOrderStartsTheChaseOnlyOnANeighbourItCanHurt)
{
    Begin();
    CFightingElement* far = Fighter(0x4010, *m_Monsters, 40 + 2 * _SIZE_OF_SQUARE_, 40);
    struct TCase
    {
        const char* m_Name;
        CFightingElement* m_Target;
        bool m_Result;
        bool m_Chases;
    };
    CFightingElement* friendly = Fighter(0x2010, *m_Avatar, 41, 41);
    // The accepted order must stay last: it leaves its target and last received command in A, and
    // a refused case after it would find them there and fail.
    const TCase cases[] = {
        {"two squares away", far, false, false},
        {"an unknown element", nullptr, false, false},
        {"a friend", friendly, false, false},
        {"the enemy beside", m_B, true, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const TUniqueID id = c.m_Target ? c.m_Target->GetUniqueID() : TUniqueID(0x7777, 0);
        EXPECT_EQ(Handle(*m_A, fmAttackElement, Concat(Id(id), {0x16})), c.m_Result);
        // The second half matters for the unknown element: its target is null and so may be the
        // chase's destination, and null == null would pass for a chase.
        EXPECT_EQ(m_A->GetWalkLoopData().m_DestElement == c.m_Target && c.m_Target, c.m_Chases);
        EXPECT_EQ(m_A->GetLastRecv() == fcAttackElement, c.m_Chases);
    }
    EXPECT_EQ(m_A->GetAttackerID(), m_Monsters->GetUniqueID());
    EXPECT_EQ(m_A->GetWantsToAct(), 1);
    // A position attack needs an area attacker.
    EXPECT_FALSE(Handle(*m_A, fmAttackPosition, {0x82, 0x80, 6}));
    // The same three bytes are refused before this line and accepted after it, so the attack type
    // alone decides.
    m_A->SetAttackType(atArea);
    EXPECT_TRUE(Handle(*m_A, fmAttackPosition, {0x82, 0x80, 6}));
    EXPECT_EQ(m_A->GetLastRecv(), fcAttackPosition);
}

TEST_F(CFightingElementCommandsTest, TheSendersSendOnceAndRefuseWhatCannotBe)
{
    Begin();
    // Drops whatever Begin sent, so that the counts below start from zero.
    m_Loopback->ClearCaptured();
    // Itself, a friend: refused; the enemy: one message even when asked twice while attacking.
    EXPECT_FALSE(m_A->SendAttackElementMsg(m_A->GetUniqueID(), 6));
    CFightingElement* friendly = Fighter(0x2010, *m_Avatar, 41, 41);
    EXPECT_FALSE(m_A->SendAttackElementMsg(friendly->GetUniqueID(), 6));
    EXPECT_TRUE(m_A->SendAttackElementMsg(m_B->GetUniqueID(), 0x16));
    ASSERT_EQ(SentOfType(fmAttackElement).size(), 1u);
    EXPECT_EQ(ElementOf(SentOfType(fmAttackElement)[0]), m_A->GetUniqueID().Get64());
    // 0x16 was passed in and 6 goes out: the 0x10 bit is not sent.
    EXPECT_EQ(BodyOf(SentOfType(fmAttackElement)[0]), Concat(Id(m_B->GetUniqueID()), {6}));
    // Delivering the order back puts A into the attack; only then does the next call find it under
    // way, answer true and send nothing.
    EXPECT_TRUE(Handle(*m_A, fmAttackElement, Concat(Id(m_B->GetUniqueID()), {6})));
    EXPECT_TRUE(m_A->SendAttackElementMsg(m_B->GetUniqueID(), 6));
    EXPECT_EQ(SentOfType(fmAttackElement).size(), 1u);
    // No damage: nothing to send, yet not refused.
    m_A->ResetWalkLoop();
    m_A->SetAttackDamage(0);
    EXPECT_TRUE(m_A->SendAttackElementMsg(m_B->GetUniqueID(), 6));
    EXPECT_EQ(SentOfType(fmAttackElement).size(), 1u);

    // A position: relative to the element, then "already" while it attacks there.
    const CMapLocation where(m_World, 42, 39);
    EXPECT_TRUE(m_A->SendAttackPositionMsg(where, 6));
    ASSERT_EQ(SentOfType(fmAttackPosition).size(), 1u);
    uint8_t x = 0, y = 0;
    ASSERT_TRUE(EncodeRelativeLocation(m_A->GetPosition(), where, x, y));
    EXPECT_EQ(BodyOf(SentOfType(fmAttackPosition)[0]), (std::vector<uint8_t>{x, y, 6}));
    // Destination, last command and the wish to act are set by hand to make up an attack in
    // progress on that position.
    m_A->ChasePosition(where, 1, 6);
    m_A->SetLastRecv(fcAttackPosition);
    m_A->SetWantsToAct(1);
    EXPECT_TRUE(m_A->SendAttackPositionMsg(where, 6));
    EXPECT_EQ(SentOfType(fmAttackPosition).size(), 1u);

    // Kamikaze only when it changes something.
    EXPECT_FALSE(m_A->SendKamikazeCommandMsg(false));
    EXPECT_TRUE(m_A->SendKamikazeCommandMsg(true));
    // Stands in for the server's report; the second request for "on" is then refused as no change.
    m_A->SetElementState(static_cast<TElementState>(c_KamikazeOn));
    EXPECT_FALSE(m_A->SendKamikazeCommandMsg(true));
    ASSERT_EQ(SentOfType(fmKamikazeCommand).size(), 1u);
    EXPECT_EQ(BodyOf(SentOfType(fmKamikazeCommand)[0]), std::vector<uint8_t>{1});

    // The content request: type, own low id, the given id; the rest zero.
    EXPECT_TRUE(m_A->SendContentRequestMsg(3, TUniqueID::FromParts(0x01020304, 5)));
    ASSERT_EQ(SentOfType(fmContentRequest).size(), 1u);
    // Numbers are low byte first: bytes 4 and 5 hold A's low id 0x2001, bytes 8 to 11 the given
    // low part 0x01020304, and byte 12 the high part 5.
    std::vector<uint8_t> want(24, 0);
    want[0] = 3;
    want[4] = 0x01;
    want[5] = 0x20;
    want[8] = 4, want[9] = 3, want[10] = 2, want[11] = 1, want[12] = 5;
    EXPECT_EQ(BodyOf(SentOfType(fmContentRequest)[0]), want);
}

// A commander that may take an element with children only without them, as units may rule.
class TAloneCommander : public CFightingElement
{
public:
    using CFightingElement::CFightingElement;
    bool ValidateCommand(CFightingElement& element, bool withSubTree) override
    {
        // Only the combination is refused; a childless element, or one taken alone, goes on to the
        // normal rules. This is what forces the sender to move the children separately.
        if (withSubTree && element.GetFirstChild())
            return false;
        return CFightingElement::ValidateCommand(element, withSubTree);
    }
};

TEST_F(CFightingElementCommandsTest, TakingCommandSendsTheChildrenFirstWhenOnlyTheElementMayMove)
{
    Begin();
    auto* commander = Fighter<TAloneCommander>(0x2030, *m_Avatar, 40, 41);
    CRaceUnit* led = Mine(0x2021, 41, 41);
    CRaceUnit* child = Mine(0x2022, 39, 41);
    child->ChangeParent(*led, true);
    m_Loopback->ClearCaptured();
    EXPECT_TRUE(commander->SendTakeCommandMsg(*led, true));
    const std::vector<TCapturedMsg> sent = SentOfType(fmTakeCommand);
    ASSERT_EQ(sent.size(), 2u);
    // The order is the point: the child's message precedes its parent's, so the parent has no
    // children left when its own turn comes.
    EXPECT_EQ(BodyOf(sent[0]), Concat(Id(child->GetUniqueID()), {6, 1}));
    EXPECT_EQ(BodyOf(sent[1]), Concat(Id(led->GetUniqueID()), {6, 1}));
    // Without the sub-tree nothing else may save it.
    EXPECT_FALSE(commander->SendTakeCommandMsg(*Fighter(0x2023, *m_Avatar, 40 + 2 * _SIZE_OF_SQUARE_, 40), false));
    // Still the two from before: the refused element, two squares away, caused no message.
    EXPECT_EQ(SentOfType(fmTakeCommand).size(), 2u);
}

TEST_F(CFightingElementCommandsTest, TheCommandHierarchyAndTheServersTakeCommand)
{
    Begin();
    CRaceUnit* leader = Mine(0x2020, 40, 41);
    CRaceUnit* led = Mine(0x2021, 41, 41);
    CRaceUnit* child = Mine(0x2022, 39, 41);
    // Builds the chain leader, led, child, which the checks below climb and then rearrange.
    led->ChangeParent(*leader, true);
    child->ChangeParent(*led, true);
    CFightingElement* far = Fighter(0x2023, *m_Avatar, 40 + 2 * _SIZE_OF_SQUARE_, 40);
    EXPECT_TRUE(leader->ValidateCommand(*led, true));     // its own child
    EXPECT_FALSE(leader->ValidateCommand(*child, true));  // up through race units to itself
    EXPECT_TRUE(m_A->ValidateCommand(*child, true));
    EXPECT_FALSE(m_A->ValidateCommand(*far, true));  // not a neighbour
    // A dead commander is refused the very child it could take a line earlier. The state is put
    // back afterwards because A has to take command below.
    m_A->SetElementState(esDead);
    EXPECT_FALSE(m_A->ValidateCommand(*child, true));
    m_A->SetElementState(esThinking);
    // 216: the unit and its sub-tree under A.
    EXPECT_TRUE(Handle(*m_A, fmTakeCommand, Concat(Id(led->GetUniqueID()), {6, 1})));
    EXPECT_EQ(led->GetParent(), static_cast<CBTreeElement*>(m_A));
    EXPECT_EQ(child->GetParent(), static_cast<CBTreeElement*>(led));
    // Zero shows that the child went along with its parent and was not handed up to the leader.
    EXPECT_EQ(leader->GetChildCount(), 0u);
    // Without the sub-tree the children stay behind with the old parent.
    EXPECT_TRUE(leader->TakeCommand(*led, false));
    EXPECT_EQ(led->GetParent(), static_cast<CBTreeElement*>(leader));
    // The old parent is A, which had led from the message above; the child moves up to it while
    // led goes back to the leader alone.
    EXPECT_EQ(child->GetParent(), static_cast<CBTreeElement*>(m_A));
}
}  // namespace
