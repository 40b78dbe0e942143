/*
 * Checks how the controller turns clicks, command buttons and armed verbs into orders for units or
 * into sent messages. An action is built in steps: a starter or SetPendingVerb arms a verb,
 * SetActionTarget or a click supplies the target, and ApplyAction carries it out and clears it.
 * The starters need a selection first. With m_Core.m_AIActive set, orders are recorded in m_Orders
 * of the unit or player concerned; without it, a plain verb can go out as a message, which the
 * fixture collects in m_Sent. Errors are seen through the count of log entries.
 */
#include <gtest/gtest.h>
#include "faceplate/mmi/tests/TMMIWorldFixture.h"
#include "rulebook/items/CItemElement.h"

namespace
{
class DMMIHandlerActionsTest : public TMMIWorldFixture
{
protected:
    // The state is set last, once type, owner and parent are in place. The owner must not be null,
    // as the place is inserted among its children.
    CPlaceElement* Place(uint32_t low, CPlayerElement* owner)
    {
        CPlaceElement* place = Make<CPlaceElement>(low);
        place->SetType(CPlaceElement::c_ElementType);
        place->SetOwner(owner);
        owner->InsertChild(*place, false);
        place->SetStateAndTicking(esThinking);
        return place;
    }
    // Stands in for what lies under the mouse: the elements in the order given and the ground
    // location. An empty list is a click on bare ground.
    TPickInfo Pick(std::vector<CBaseElement*> elements, CMapLocation where)
    {
        TPickInfo pick;
        pick.m_Elements = std::move(elements);
        pick.m_Location = where;
        return pick;
    }
    // Added to the plain verb, which is below 128 here, so the sum just sets one more bit: 21
    // becomes 149 for a move, 16 becomes 144 for an attack and 10 becomes 138 for entering.
    static constexpr int32_t c_Modifier = 128;  // group mode off
    static constexpr int32_t c_Move = 21 + c_Modifier;
    static constexpr int32_t c_Attack = 16 + c_Modifier;
    static constexpr int32_t c_Enter = 10 + c_Modifier;
};
}  // namespace

// Tries the choice for whole picks first, then asks for the rating of single elements, which
// explains the winners.
TEST_F(DMMIHandlerActionsTest, TheDefaultActionTakesTheHighestRatedTarget)
{
    TUnit* mine = Unit(0x6101, m_Client);
    TUnit* other = Unit(0x6102, m_Client);
    TUnit* enemy = Unit(0x7101, m_Enemy);
    TUnit* deadEnemy = Unit(0x7102, m_Enemy);
    // Differs from the other enemy unit only in being dead, so its state alone costs it the
    // rating.
    deadEnemy->SetStateAndTicking(esDead);
    TUnit* neutral = Unit(0x8101, m_Neutral);
    CPlaceElement* neutralPlace = Place(0x8200, m_Neutral);
    (void)m_Controller->SelectElement(mine, false, false);
    const CMapLocation ground = At(14, 15);
    // In the mixed row the place comes first, so the enemy can win only by its higher rating, 7
    // against 5, and not by its position in the list.
    const struct
    {
        const char* m_Name;
        std::vector<CBaseElement*> m_Picked;
        int32_t m_Verb;
        CBaseElement* m_Target;  // null: the ground
    } cases[] = {
        {"empty ground", {}, c_Move, nullptr},
        {"an enemy unit", {enemy}, c_Attack, enemy},
        {"an enemy unit beats a place after it", {neutralPlace, enemy}, c_Attack, enemy},
        {"a place", {neutralPlace}, c_Enter, neutralPlace},
        {"a unit of one's own is followed", {other}, c_Move, other},
        {"a dead enemy rates nothing", {deadEnemy}, c_Move, nullptr},
        {"a neutral player's unit rates nothing", {neutral}, c_Move, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // True even when no picked element rates, because the action then falls back to a move to
        // the picked ground.
        EXPECT_TRUE(m_Controller->SetDefaultAction(Pick(c.m_Picked, ground)));
        const CALSentence& action = m_Controller->GetAction();
        EXPECT_EQ(action.Verb, c.m_Verb);
        if (c.m_Target)
            EXPECT_EQ(action.Var2.GetElementID(), c.m_Target->GetUniqueID());
        else
        {
            // Fatal, so the position is read only from a target that holds one.
            ASSERT_EQ(action.Var2.GetType(), alvtPosition);
            EXPECT_EQ(action.Var2.GetPosition(), ground);
        }
    }
    CALSentence sentence;
    // The result is the rating, and the sentence receives the matching action. A rating of -1
    // means the element offers none, which is why the dead enemy ends in a move to the ground.
    EXPECT_EQ(m_Controller->GetDefaultAction(enemy, sentence), 7);
    EXPECT_EQ(m_Controller->GetDefaultAction(neutralPlace, sentence), 5);
    EXPECT_EQ(m_Controller->GetDefaultAction(deadEnemy, sentence), -1);
    // Group mode arms the other modifier bit.
    m_Controller->SetGroupMode(true);
    EXPECT_EQ(m_Controller->GetDefaultAction(enemy, sentence), 7);
    // 16 + 256 = 272, where group mode off gives 16 + 128 = 144. The rating stays at 7, so the
    // mode changes the verb but not the choice.
    EXPECT_EQ(sentence.Verb, 16 + 256);
}

TEST_F(DMMIHandlerActionsTest, ARightClickOnTheGroundMovesTheSelectedUnit)
{
    TUnit* mine = Unit(0x6101, m_Client);
    (void)m_Controller->SelectElement(mine, false, false);
    m_Sent.clear();
    // The core's AI takes the order; the element decides on it at once.
    m_Core.m_AIActive = true;
    // No verb is armed beforehand: the right click picks the default action for the ground and
    // applies it in the same call.
    m_Controller->OnWorldRightClick(0, Pick({}, At(14, 15)));
    ASSERT_EQ(mine->m_Orders.size(), 1u);
    EXPECT_TRUE(mine->m_Orders[0].second);
    EXPECT_EQ(mine->m_Orders[0].first.Verb, c_Move);
    EXPECT_EQ(mine->m_Orders[0].first.Var2.GetPosition(), At(14, 15));
    EXPECT_EQ(mine->m_Orders[0].first.Importance, 2);
    // Applying ends the action.
    EXPECT_EQ(m_Controller->GetAction().Verb, AI_VERB_NONE);
    // The target is cleared along with the verb, so the next action cannot start with an old
    // position.
    EXPECT_EQ(m_Controller->GetAction().Var2.GetType(), alvtNone);
    // A unit of someone else's alone, or an empty selection, takes no right click.
    (void)m_Controller->SelectElement(Unit(0x7101, m_Enemy), false, false);
    m_Sent.clear();
    m_Controller->OnWorldRightClick(0, Pick({}, At(14, 15)));
    m_Controller->ClearSelection();
    m_Controller->OnWorldRightClick(0, Pick({}, At(14, 15)));
    // Still the one order from the first click, so neither of the two later clicks reached the
    // unit.
    EXPECT_EQ(mine->m_Orders.size(), 1u);
}

TEST_F(DMMIHandlerActionsTest, AnAttackOnANeutralPlayerAsksForWarUnlessCtrlDeclaresIt)
{
    m_Core.m_AIActive = true;
    TUnit* mine = Unit(0x6101, m_Client);
    TUnit* neutral = Unit(0x8101, m_Neutral);
    TUnit* enemy = Unit(0x7101, m_Enemy);
    (void)m_Controller->SelectElement(mine, false, false);
    // Arms afresh for each use, since applying or cancelling clears the action. The cast is
    // unchecked, so only elements with a place on the map may be passed.
    const auto arm = [&](CBaseElement* target) {
        m_Controller->StartAttackAction();
        m_Controller->SetActionTarget(CVariant(static_cast<CMapLocatedElement*>(target)));
    };
    // Without Ctrl: the question, nothing sent, no order.
    arm(neutral);
    // Refused here means held back: the action stays armed, so that the answer to the question can
    // still apply it.
    EXPECT_EQ(m_Controller->ApplyAction(0), DMMIHandler::c_ActionRefused);
    EXPECT_EQ(m_Controller->GetLastQuestion(), "Sys Are You Sure Declare War");
    // The type of the question comes back as the second argument of OnSysDlgResult and tells which
    // question was answered.
    EXPECT_EQ(m_Controller->GetLastQuestionType(), 10);
    EXPECT_TRUE(m_Controller->GetInputSwitch());
    EXPECT_TRUE(m_Client->m_Orders.empty());
    EXPECT_TRUE(mine->m_Orders.empty());
    // The answer "yes" applies it with Ctrl: the declaration, then the attack.
    m_Controller->OnSysDlgResult(0, 10);
    // The declaration is an order to the client's player and the attack one to the unit, so they
    // are found in two separate lists. Nothing was armed again in between, which shows that the
    // action was kept.
    ASSERT_EQ(m_Client->m_Orders.size(), 1u);
    const CALSentence& war = m_Client->m_Orders[0].first;
    EXPECT_EQ(war.Verb, AI_VERB_CHANGE_DIPLOMATIC_STATE);
    EXPECT_EQ(war.Var1.GetElementID(), m_Neutral->GetUniqueID());
    EXPECT_EQ(war.Var2.GetWord(), 128u);  // the unit cannot attack yet: hostility is asked for
    ASSERT_EQ(mine->m_Orders.size(), 1u);
    EXPECT_EQ(mine->m_Orders[0].first.Verb, c_Attack);
    EXPECT_EQ(mine->m_Orders[0].first.Var2.GetElementID(), neutral->GetUniqueID());

    // Ctrl held from the start: the same without a question; an enemy needs no declaration.
    const struct
    {
        const char* m_Name;
        CBaseElement* m_Target;
        // Orders expected at the client's player. The neutral unit needs one again, because the
        // earlier declaration was only recorded here and did not change the relation.
        size_t m_Declarations;
    } cases[] = {{"a neutral unit with Ctrl", neutral, 1}, {"an enemy unit", enemy, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Orders pile up in these lists, so both are emptied to make the counts below belong to
        // this row alone.
        m_Client->m_Orders.clear();
        mine->m_Orders.clear();
        arm(c.m_Target);
        EXPECT_EQ(m_Controller->ApplyAction(MK_CONTROL), 0);
        EXPECT_EQ(m_Client->m_Orders.size(), c.m_Declarations);
        ASSERT_EQ(mine->m_Orders.size(), 1u);
        EXPECT_EQ(mine->m_Orders[0].first.Var2.GetElementID(), c.m_Target->GetUniqueID());
    }
    // Any other answer cancels.
    arm(neutral);
    // The first argument is the answer: 0 was yes above, and 1 must drop the armed action without
    // applying it.
    m_Controller->OnSysDlgResult(1, 10);
    EXPECT_EQ(m_Controller->GetAction().Verb, AI_VERB_NONE);
    EXPECT_EQ(m_Controller->GetAction().Var2.GetType(), alvtNone);
}

TEST_F(DMMIHandlerActionsTest, AGroupMoveSendsToTheLeaderAndTheOthersFollowIt)
{
    TUnit* leader = Unit(0x6101, m_Client);
    TUnit* second = Unit(0x6102, m_Client, CUnitElement::c_ElementType, 11, 10);
    TUnit* third = Unit(0x6103, m_Client, CUnitElement::c_ElementType, 12, 10);
    // Passing true as the second argument adds each unit to the selection instead of replacing it.
    // The first one selected becomes the leader.
    for (TUnit* unit : {leader, second, third})
        (void)m_Controller->SelectElement(unit, true, false);
    // The starter arms the move with its modifier bit, which only the AI's orders carry out.
    m_Controller->StartMoveAction();
    EXPECT_EQ(m_Controller->GetAction().Verb, c_Move);
    EXPECT_EQ(m_Controller->GetCursorIndex(), 2);
    // Without the AI the plain verb is sent: to the leader, while the others follow it.
    m_Sent.clear();
    // Replaces the armed 21 + 128 by the plain 21, which can be sent as a message while the AI is
    // off.
    m_Controller->SetPendingVerb(21, nullptr);
    m_Controller->OnWorldLeftClick(0, Pick({}, At(20, 20)));
    const std::vector<TSentMsg> moves = SentOfType(mmGoPosition);
    // One message for three units, addressed to the leader. The followers are handled through
    // their own orders instead.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].m_Target, leader->GetUniqueID().Get64());
    EXPECT_TRUE(leader->m_Orders.empty());
    // Each follower gets the plain move to the same ground point, while the leader's own list
    // stays empty because its move went out as the message.
    for (TUnit* follower : {second, third})
    {
        ASSERT_EQ(follower->m_Orders.size(), 1u);
        EXPECT_EQ(follower->m_Orders[0].first.Verb, 21);
        EXPECT_EQ(follower->m_Orders[0].first.Var2.GetPosition(), At(20, 20));
    }
    EXPECT_EQ(m_Controller->GetAction().Verb, AI_VERB_NONE);
    EXPECT_EQ(m_Controller->GetCursorIndex(), 0);
    // An attack is no group move: each selected unit is ordered itself.
    m_Core.m_AIActive = true;
    TUnit* enemy = Unit(0x7101, m_Enemy);
    m_Controller->StartAttackAction();
    m_Controller->SetActionTarget(CVariant(static_cast<CMapLocatedElement*>(enemy)));
    EXPECT_EQ(m_Controller->ApplyAction(0), 0);
    // The last order is read because the followers still hold their earlier move in front of it;
    // for the leader the attack is the first.
    for (TUnit* unit : {leader, second, third})
        EXPECT_EQ(unit->m_Orders.back().first.Verb, c_Attack);
}

// Covers mistakes a player can reach from the interface. Each must log a recoverable error and
// leave no action armed, instead of stopping the program.
TEST_F(DMMIHandlerActionsTest, ReachableAssertionsRefuseAndCancel)
{
    // A command-bar button with nothing selected.
    // Plain functions rather than member pointers: the undefined-behaviour checker misreads
    // a call through a member pointer as an access at a misaligned address.
    using TStarter = void (*)(DMMIHandler&);
    const TStarter starters[] = {
        [](DMMIHandler& c) { c.StartMoveAction(); }, [](DMMIHandler& c) { c.StartAttackAction(); },
        [](DMMIHandler& c) { c.StartGuardAction(); }, [](DMMIHandler& c) { c.StartTradeAction(); },
        [](DMMIHandler& c) { c.StartHoldPositionAction(); }, [](DMMIHandler& c) { c.StartLoadUnitAction(); }};
    for (const TStarter starter : starters)
    {
        // Counted anew in every turn, so each starter has to log exactly one error of its own.
        const size_t before = LogCount("Recoverable error.");
        starter(*m_Controller);
        EXPECT_EQ(LogCount("Recoverable error."), before + 1);
        EXPECT_EQ(m_Controller->GetAction().Verb, AI_VERB_NONE);
    }
    const size_t before = LogCount("Recoverable error.");
    m_Controller->StartChangeDuty(3, nullptr);
    EXPECT_EQ(LogCount("Recoverable error."), before + 1);

    // The build verb, and verbs whose target is of the wrong kind, log and send nothing.
    TUnit* mine = Unit(0x6101, m_Client);
    (void)m_Controller->SelectElement(mine, false, false);
    // Emptied after the selection, so the check behind the loop covers only the four actions in
    // the table.
    m_Sent.clear();
    // Entering, attacking and moving in parallel need an element as target, and here each gets a
    // position. The build row fails by its verb, whatever the target.
    const struct
    {
        const char* m_Name;
        int32_t m_Verb;
        CVariant m_Target;
    } cases[] = {
        {"build", alvBuild, CVariant(At(3, 3))},
        {"enter a position", 10, CVariant(At(3, 3))},
        {"attack a position", 16, CVariant(At(3, 3))},
        {"parallel to a position", 7, CVariant(At(3, 3))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Controller->SetPendingVerb(c.m_Verb, nullptr);
        m_Controller->SetActionTarget(c.m_Target);
        const size_t logged = LogCount("Recoverable error.");
        // A target of the wrong kind ends the action with 0, the same result as success, so only
        // the log tells the two apart. The click mode further down returns c_ActionRefused
        // instead.
        EXPECT_EQ(m_Controller->ApplyAction(0), 0);
        EXPECT_EQ(LogCount("Recoverable error."), logged + 1);
        EXPECT_EQ(m_Controller->GetAction().Verb, AI_VERB_NONE);
    }
    EXPECT_TRUE(m_Sent.empty());
    // A click mode without a position.
    m_Controller->StartMarkerMode();
    // The marker needs a position, so an element is the wrong target here. The mode still ends, so
    // the next click is an ordinary one again.
    m_Controller->SetActionTarget(CVariant(static_cast<CMapLocatedElement*>(mine)));
    EXPECT_EQ(m_Controller->ApplyAction(0), DMMIHandler::c_ActionRefused);
    EXPECT_EQ(m_Controller->GetClickMode(), DMMIHandler::cmNone);
}

TEST_F(DMMIHandlerActionsTest, OrdersAndWindowCommands)
{
    TUnit* mine = Unit(0x6101, m_Client);
    // SendOrder goes straight to the unit it is given: nothing has been selected or armed yet. The
    // 2 passed in comes back as the integer in Var2, while the Importance of 2 is the same as for
    // a right-click order.
    m_Controller->SendOrder(mine, AI_VERB_AUTO_CAST_SKILL, 2);
    ASSERT_EQ(mine->m_Orders.size(), 1u);
    EXPECT_TRUE(mine->m_Orders[0].second);
    EXPECT_EQ(mine->m_Orders[0].first.Verb, AI_VERB_AUTO_CAST_SKILL);
    EXPECT_EQ(mine->m_Orders[0].first.Var2.GetType(), alvtInteger);
    EXPECT_EQ(mine->m_Orders[0].first.Var2.GetWord(), 2u);
    EXPECT_EQ(mine->m_Orders[0].first.Importance, 2);

    // The result tells whether the command is known. Unknown values lie between known ones, such
    // as 2 between 1 and 4 or 8 between 6 and 16, so a plain range check would not pass.
    const struct
    {
        intptr_t m_Command;
        bool m_Known;
    } commands[] = {{1, true}, {4, true}, {6, true}, {16, true}, {0, false}, {2, false}, {8, false}};
    for (const auto& c : commands)
    {
        SCOPED_TRACE(c.m_Command);
        EXPECT_EQ(m_Controller->OnWndCommand(c.m_Command, 0, 0, 0, 0, 0), c.m_Known);
    }
    // The three click modes and their cursors; a starter ends them.
    const struct
    {
        // Captureless lambdas turned into plain function pointers, for the reason given at
        // TStarter.
        void (*m_Start)(DMMIHandler&);
        int32_t m_Mode;
        int m_Cursor;
    } modes[] = {{[](DMMIHandler& c) { c.StartSignalMode(); }, DMMIHandler::cmSignal, 11},
                 {[](DMMIHandler& c) { c.StartMarkerMode(); }, DMMIHandler::cmMarker, 11},
                 {[](DMMIHandler& c) { c.StartHelpMode(); }, DMMIHandler::cmHelp, 13}};
    (void)m_Controller->SelectElement(mine, false, false);
    for (const auto& m : modes)
    {
        m.m_Start(*m_Controller);
        EXPECT_EQ(m_Controller->GetClickMode(), m.m_Mode);
        EXPECT_EQ(m_Controller->GetCursorIndex(), m.m_Cursor);
        // Needs the unit selected before the loop; with an empty selection the starter would only
        // log an error. It arms 17 + 128 = 145 and replaces the cursor of the mode by its own.
        m_Controller->StartGuardAction();
        EXPECT_EQ(m_Controller->GetClickMode(), DMMIHandler::cmNone);
        EXPECT_EQ(m_Controller->GetAction().Verb, 17 + c_Modifier);
        EXPECT_EQ(m_Controller->GetCursorIndex(), 8);
    }
}

// For these verbs the message goes to the unit that carries the item, even where the item itself
// is the acting element. The rows share one carrier and one item, and the carrying must hold
// through all of them.
TEST_F(DMMIHandlerActionsTest, TheItemVerbsSendTheCarriersItemCommands)
{
    m_Core.GetEngineElementTypeMngr()->RegisterElementClass(CItemElement::c_ElementType, 0,
                                                            &ElementFactory<CItemElement>, sizeof(CItemElement), 0,
                                                            "Item", "", 0.f, nullptr, esPresent, false);
    TUnit* carrier = Unit(0x6101, m_Client);
    TUnit* other = Unit(0x6102, m_Client, CUnitElement::c_ElementType, 11, 10);
    // Builds an item that is already carried. The carrier is captured by reference, so it has to
    // outlive the calls, and the state is set last so that the item ends in esPresent whatever the
    // taking did to it.
    const auto item = [&](uint32_t low) {
        auto* made = Make<CItemElement>(low);
        made->SetType(CItemElement::c_ElementType);
        made->SetStateAndTicking(esThinking);
        made->SetOwner(m_Client);
        made->SetPosition(At(10, 10));
        m_Placed.push_back(made);
        made->TakenBy(*carrier);
        // Above the dead states, where the interface acts on an element.
        made->SetElementState(esPresent);
        return made;
    };
    CItemElement* carried = item(0x6201);
    // Guards the setup: the rows depend on the item's parent, and a failed taking would otherwise
    // show up as a wrong message further down.
    ASSERT_TRUE(carried->IsContained());
    ASSERT_EQ(carried->GetParent(), carrier);
    const auto asElement = [](CBaseElement* e) { return CVariant(static_cast<CMapLocatedElement*>(e)); };
    const struct
    {
        const char* m_Name;
        int32_t m_Verb;
        // The element the verb is armed for: the item itself for use and give, but the unit for
        // drop, where the item is the target.
        CBaseElement* m_Acting;
        CVariant m_Target;
        uint16_t m_Sent;  // 0: nothing
        // Kept apart from m_Sent, because sending nothing has two forms: giving to a position logs
        // an error, while a drop by a unit that does not carry the item passes without one.
        bool m_Refused;
    } cases[] = {
        {"use: the carrier uses its item", 36, carried, CVariant(), umItemUse, false},
        {"give: the carrier hands it over", 43, carried, asElement(other), umGiveItem, false},
        {"give to a position", 43, carried, CVariant(At(3, 3)), 0, true},
        {"drop: the unit drops what it carries", 41, carrier, asElement(carried), umDropItem, false},
        {"drop by a unit that does not carry it", 41, other, asElement(carried), 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Sent.clear();
        const size_t refused = LogCount("Recoverable error.");
        m_Controller->SetPendingVerb(c.m_Verb, c.m_Acting);
        // For the use row this is an empty target, as using an item needs none.
        m_Controller->SetActionTarget(c.m_Target);
        (void)m_Controller->ApplyAction(0);
        EXPECT_EQ(m_Controller->GetAction().Verb, AI_VERB_NONE) << "the action ends either way";
        // Compares only whether the log grew, so one error or several count alike.
        EXPECT_EQ(LogCount("Recoverable error.") > refused, c.m_Refused);
        if (c.m_Sent == 0)
        {
            EXPECT_TRUE(m_Sent.empty());
            // With nothing sent there is no first message to look at, so the checks below must be
            // skipped.
            continue;
        }
        ASSERT_EQ(m_Sent.size(), 1u);
        EXPECT_EQ(m_Sent[0].m_Type, c.m_Sent);
        EXPECT_EQ(m_Sent[0].m_Target, carrier->GetUniqueID().Get64()) << "the carrier's command";
    }
    // An item whose carrier is no unit cannot be used: refused, nothing sent.
    CItemElement* loose = item(0x6202);
    // Moves the item from the carrier to the client's player, so that it still has a parent, but
    // one that is not a unit.
    loose->ChangeParent(*m_Client, false);
    // Emptied after the change of parent, so the final check sees only what the use itself would
    // send.
    m_Sent.clear();
    const size_t refused = LogCount("Recoverable error.");
    m_Controller->SetPendingVerb(36, loose);
    (void)m_Controller->ApplyAction(0);
    EXPECT_GT(LogCount("Recoverable error."), refused);
    EXPECT_TRUE(m_Sent.empty());
}
