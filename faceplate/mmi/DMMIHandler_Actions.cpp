/*
 * Turns command buttons and clicks in the world into orders for the selected elements. The pending
 * order lives in m_Action: the Start methods set its verb, and a later left click supplies the
 * target in Var2 before the order is applied. Signal, marker and help are click modes held in
 * m_ClickMode, and starting a mode drops the pending verb just as starting a verb ends the mode. A
 * right click cancels whatever is pending, or else derives a default verb from the elements under
 * the cursor. Orders for one given element skip the wait for a click and are sent at once.
 */
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>
#include "bedrock/ai/FormationService.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/graphics/view/TPickInfo.h"
#include "faceplate/mmi/DHelpWnd.h"
#include "faceplate/mmi/DHeader.h"
#include "faceplate/mmi/DHiveUnit.h"
#include "faceplate/mmi/DInfoUnit.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DRadarBack.h"
#include "faceplate/mmi/MMIActionKinds.h"
#include "faceplate/sound/CSoundManagerBase.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CCityPlayer.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/CTraderUnit.h"
#include "rulebook/unit/CUnitElement.h"

using namespace MMIActionKinds;

// The key state is negative when its high bit is set, which marks the key as down. Without a
// window system the key counts as not held.
bool DMMIHandler::KeyHeld(int key) const
{
    return m_WindowSystem && m_WindowSystem->GetQueue().GetKeyState(key) < 0;
}

// Records the question before the dialog is opened, so key and type are already in place when the
// answer comes back with the type as cookie. Returns false when no dialog could be shown; the
// recorded fields are not rolled back then.
bool DMMIHandler::AskSystemQuestion(const char* key, int32_t type)
{
    m_InputSwitch = true;
    m_LastQuestion = key;
    m_LastQuestionType = type;
    // A yes-or-no question; the type comes back as the cookie.
    const std::u16string text = GetCachedText(key);
    if (ShowSysDlg(nullptr, c_YesNoDialog, text.c_str(), type))
        return true;
    GLog(lmMMI, lsMinor, "Question %d without a dialog: %S\n", type, text);
    return false;
}

// Returns true when the action was refused, so a caller must stop at once on true. Refusing also
// drops any earlier pending verb and its target; the text passed in serves only the log.
bool DMMIHandler::RefuseEmptySelection(const char* what)
{
    if (m_SelectionCount > 0)
        return false;
    GLog(lmMMI, lsMinor, "Recoverable error. %s without a selection; cancelled\n", what);
    CancelAction();
    ClearActionTarget();
    return true;
}

// Ends the click mode and restores the cursor, but leaves m_Action.Verb alone. Callers that want
// everything gone call CancelAction afterwards.
void DMMIHandler::ResetAction()
{
    if (m_ClickMode != cmNone && m_Action.Verb != AI_VERB_NONE)
        GLog(lmMMI, lsMinor, "Recoverable error. A click mode with verb %d pending; both end\n",
             m_Action.Verb);
    m_ClickMode = cmNone;
    if (m_RadarBack)
        m_RadarBack->ReleaseMarkPlayerButton();
    SetCursorIndex(0, true);
}

// Drops the pending verb, the acting element and the pressed buttons. It keeps m_ClickMode and the
// target in Var2, so a caller that needs those gone must also use ResetAction and
// ClearActionTarget.
void DMMIHandler::CancelAction()
{
    m_Action.Verb = AI_VERB_NONE;
    m_Action.Importance = 2;
    m_Action.Var1 = CVariant{};
    // While a click mode is on, the cursor belongs to that mode and must stay.
    if (m_ClickMode == cmNone)
        SetCursorIndex(0, true);
    if (DHiveUnit* bar = GetHiveUnit())
        bar->ReleaseAllButtons();
    if (DHeader* header = GetHeader())
        header->ReleaseModeButtons();
    m_ActionElement = NullElementID;
    // Only the panel's pressed looks go: a full refresh here would run once per element a
    // rubber band selects.
    if (DInfoUnit* info = GetInfoScreen())
        info->ResetButtons();
}

// Leaves a verb waiting for its target on behalf of one element, or of the selection when the
// element is null. The element is kept by id and looked up again at the click, so no pointer is
// held in between.
void DMMIHandler::SetPendingVerb(int32_t verb, CBaseElement* element)
{
    m_ClickMode = cmNone;
    m_Action.Verb = verb;
    m_ActionElement = element ? element->GetUniqueID() : NullElementID;
    ClearActionTarget();
}

void DMMIHandler::SetActionTarget(const CVariant& target) { m_Action.Var2 = target; }

void DMMIHandler::ClearActionTarget() { m_Action.Var2 = CVariant{}; }

// CancelAction has to run first: it can set the cursor back to 0, which would undo the mode's
// cursor if it ran last.
void DMMIHandler::StartSignalMode()
{
    CancelAction();
    if (m_RadarBack)
    {
        m_RadarBack->ReleaseMarkPlayerButton();
        m_RadarBack->PressMarkPlayerButton();
    }
    m_ClickMode = cmSignal;
    SetCursorIndex(11, true);
}

// The radar button is released because an earlier signal mode may have left it pressed, and
// CancelAction does not touch it.
void DMMIHandler::StartMarkerMode()
{
    CancelAction();
    if (m_RadarBack)
        m_RadarBack->ReleaseMarkPlayerButton();
    m_ClickMode = cmMarker;
    SetCursorIndex(11, true);
}

void DMMIHandler::StartHelpMode()
{
    CancelAction();
    m_ClickMode = cmHelp;
    SetCursorIndex(13, true);
}

// Common start for verbs that wait for a click. The old target is cleared so that the new verb
// cannot be applied to it. A negative sound means silence; otherwise the first selected element
// plays it.
void DMMIHandler::StartVerb(int32_t verb, int32_t cursor, int32_t sound)
{
    m_ClickMode = cmNone;
    m_Action.Verb = verb;
    m_ActionElement = NullElementID;
    ClearActionTarget();
    SetCursorIndex(cursor, true);
    RefreshSelectionInfo(false);
    if (sound >= 0 && m_SelectionCount > 0)
        PlayElementSound(sound, m_Selection[0]);
}

void DMMIHandler::SelectCommandButton(int32_t slot)
{
    if (DHiveUnit* bar = GetHiveUnit())
        bar->SelectButton(slot);
}

void DMMIHandler::StartMoveAction()
{
    if (RefuseEmptySelection("Move"))
        return;
    // The modifier is added to the base verb here, and SetActionTargetFromPick passes the verb
    // through BaseVerb before choosing the target rule.
    StartVerb(GetDefaultMoveVerb() + VerbModifier(), 2, 5);
    SelectCommandButton(DHiveUnit::hsMove);
}

void DMMIHandler::StartGuardAction()
{
    if (RefuseEmptySelection("Guard"))
        return;
    StartVerb(17 + VerbModifier(), 8, 11);
    SelectCommandButton(DHiveUnit::hsDefend);
}

void DMMIHandler::StartTakeCommandAction()
{
    if (RefuseEmptySelection("Take command"))
        return;
    StartVerb(28, 2, -1);
    SelectCommandButton(DHiveUnit::hsTakeCommand);
}

void DMMIHandler::StartAttackAction()
{
    if (RefuseEmptySelection("Attack"))
        return;
    // Starting from true is sound because the selection is known not to be empty here. One element
    // that is not a trader is enough to allow the attack.
    bool allTraders = true;
    for (int32_t i = 0; i < m_SelectionCount && allTraders; ++i)
        allTraders = Is(GetSelected(i), c_TraderType);
    // Nothing is cancelled on this path, so a verb that was already pending stays pending.
    if (allTraders)
        return;
    StartVerb(AI_VERB_ATTACK + VerbModifier(), 3, 7);
    SelectCommandButton(DHiveUnit::hsAttack);
}

void DMMIHandler::StartTradeAction()
{
    if (RefuseEmptySelection("Trade"))
        return;
    StartVerb(44, 8, 7);
    SelectCommandButton(DHiveUnit::hsTrade);
}

void DMMIHandler::StartLoadUnitAction()
{
    if (!RefuseEmptySelection("Load unit"))
        StartVerb(45, 2, -1);
}

void DMMIHandler::StartUnloadUnitAction()
{
    if (!RefuseEmptySelection("Unload unit"))
        StartVerb(46, 2, -1);
}

// Needs no click: the position of the first selected element becomes the target for the whole
// selection, and the order is applied immediately.
void DMMIHandler::StartHoldPositionAction()
{
    if (RefuseEmptySelection("Hold position"))
        return;
    CBaseElement* first = GetSelected(0);
    if (!first)
        return;
    if (DHiveUnit* bar = GetHiveUnit())
        bar->ReleaseAllButtons();
    m_ClickMode = cmNone;
    m_Action.Verb = 22 + VerbModifier();
    m_ActionElement = NullElementID;
    m_Action.Var2 = CVariant(first->GetPosition());
    ApplyActionWithSound(first, 0);
}

// Gives the order to the outermost fighting element that holds the source, not to the source
// itself. If a unit sits in a fighting group whose own parent is not a fighting element, the climb
// stops at the group and the group becomes the actor.
void DMMIHandler::StartTakeCommandOf(CBaseElement* element, CBaseElement* from)
{
    if (!element || !from)
        return;
    CBaseElement* actor = from;
    while (Is(dynamic_cast<CBaseElement*>(actor->GetParent()), c_FightingType))
        actor = dynamic_cast<CBaseElement*>(actor->GetParent());
    m_Action.Verb = 28;
    m_Action.Var2 = CVariant(element);
    // With the AI running the order goes through SendActionOrder; otherwise it is executed
    // directly. Both read m_Action, so CancelAction must come after them.
    if (CoreGlobals && CoreGlobals->IsAIActive())
        (void)SendActionOrder(actor, false);
    else
        (void)ExecuteAction(actor);
    CancelAction();
}

void DMMIHandler::StartDropItemAction(CBaseElement* item)
{
    m_Action.Verb = 41;
    m_Action.Var2 = CVariant(item);
    (void)ApplyAction(0);
}

// With an element given, the order concerns that element alone and the selection may be empty.
// With null, it goes to the selection, which must then hold something.
void DMMIHandler::StartChangeFormation(int32_t formation, float value, CBaseElement* element)
{
    if (!element && RefuseEmptySelection("Change formation"))
        return;
    m_Action.Verb = 27;
    m_Action.Var2 = CVariant::MakeWord(alvtInteger, uint32_t(formation));
    // The float travels beside the formation in the operand's second word.
    uint32_t bits = 0;
    // The bits are copied, not converted, so the fraction survives in an integer field. A value of
    // 1.0f is stored as 0x3F800000, that is 1065353216, and a reader must copy the bits back to a
    // float to recover it.
    static_assert(sizeof(bits) == sizeof(value));
    std::memcpy(&bits, &value, sizeof(bits));
    m_Action.Var2.value1 = int32_t(bits);
    if (!element)
    {
        (void)ApplyAction(0);
        return;
    }
    if (CoreGlobals && CoreGlobals->IsAIActive())
        (void)SendActionOrder(element, false);
    CancelAction();
}

// Follows the same split as StartChangeFormation: a given element gets the order alone, null means
// the selection.
void DMMIHandler::StartChangeDuty(int32_t duty, CBaseElement* element)
{
    if (!element && RefuseEmptySelection("Change duty"))
        return;
    m_Action.Verb = 29;
    m_Action.Var2 = CVariant::MakeWord(alvtInteger, uint32_t(duty));
    if (!element)
    {
        (void)ApplyAction(0);
        return;
    }
    if (CoreGlobals && CoreGlobals->IsAIActive())
        (void)SendActionOrder(element, false);
    CancelAction();
}

// Builds its own sentence and does not use m_Action, so a verb waiting for a click is left
// undisturbed. Elements that are not high-level elements are ignored.
void DMMIHandler::SendOrder(CBaseElement* element, int32_t verb, int32_t value)
{
    CHighLevelElement* target = dynamic_cast<CHighLevelElement*>(element);
    if (!target)
        return;
    const CALSentence sentence(alcNone, CVariant{}, CVariant::MakeWord(alvtInteger, uint32_t(value)), verb,
                               2);
    // The element's lock is held until the function returns, so it covers the replacement of the
    // order.
    CCriticalSectionLock hold(target->GetLock());
    (void)target->ReplaceOrder(sentence, true);
}

// The order goes to the item's parent, which must be a fighting element owned by the player. True
// means that the order was handed over; the result of ReplaceOrder is not examined.
bool DMMIHandler::SendItemInFocus(const CVariant& item)
{
    CBaseElement* element = dynamic_cast<CBaseElement*>(item.GetElement());
    CBaseElement* container = element ? dynamic_cast<CBaseElement*>(element->GetParent()) : nullptr;
    CHighLevelElement* carrier = dynamic_cast<CHighLevelElement*>(container);
    if (!carrier || !Is(container, c_FightingType) || !IsElementMine(container))
        return false;
    const CALSentence sentence(alcNone, CVariant{}, item, AI_VERB_ITEM_IN_FOCUS, 2);
    CCriticalSectionLock hold(carrier->GetLock());
    (void)carrier->ReplaceOrder(sentence, true);
    return true;
}

// Works in three stages, each of which can end the click: help mode, then a pending verb or click
// mode, then selection. Selection is reached only when no verb is waiting.
void DMMIHandler::OnWorldLeftClick(uint32_t keys, const TPickInfo& pick)
{
    CBaseElement* picked = pick.m_Elements.empty() ? nullptr : pick.m_Elements.front();
    // 1
    if (m_ClickMode == cmHelp)
    {
        if (picked)
        {
            const std::u16string query = StrPrintfW(u"?EventID=%d&Type=%d&SubType=%d", 3, int32_t(picked->GetType()),
                                                    int32_t(picked->GetSubType()));
            if (m_HelpWindow)
                m_HelpWindow->ShowHelp(query, 3);
            else
                GLog(lmMMI, lsDebug, "Help %S: there is no help window\n", query);
        }
        // A click on empty ground ends help mode too, only without showing any help.
        ResetAction();
        CancelAction();
        return;
    }
    // 2
    CBaseElement* single = GetSingleSelected();
    CBaseElement* first = GetSelected(0);
    // Somebody must be able to act: an explicit acting element, an owned element in the
    // selection's first place or alone, or a click mode, which needs no actor.
    const bool acting = m_ActionElement != NullElementID || (single && IsElementMine(single)) ||
                        (first && IsElementMine(first)) || m_ClickMode != cmNone;
    const bool pending = m_Action.Verb != AI_VERB_NONE || m_ClickMode != cmNone;
    // The target test stands last because it writes Var2. If it refuses the pick, the verb stays
    // pending and the check below ends the click, so the player can try another target.
    if (acting && pending && SetActionTargetFromPick(pick))
    {
        // The selected element handed on is drawn at random, so it is not tied to the first one in
        // the selection.
        if (m_SelectionCount == 0)
            (void)ApplyAction(keys);
        else
            ApplyActionWithSound(GetSelected(int32_t(Random(uint32_t(m_SelectionCount)))), keys);
        return;
    }
    // 3
    if (m_Action.Verb != AI_VERB_NONE)
        return;
    RefreshSelectionInfo(false);
    if (!picked)
        return;
    const bool ctrl = (keys & MK_CONTROL) != 0;
    const bool shift = (keys & MK_SHIFT) != 0;
    const auto [selected, index] = GetSelectionIndex(picked);
    if (selected)
    {
        // A click on something already selected plays a sound if it is the only one. In a larger
        // selection Ctrl removes it, while any other click narrows the selection: with three units
        // selected, a plain click on one leaves that one.
        if (m_SelectionCount < 2)
            PlayElementSound(!IsElementMine(picked) ? 4 : 2, picked->GetUniqueID());
        else if (ctrl)
            DeselectElement(picked);
        else
            (void)SelectElement(picked, false, true);
    }
    else
    {
        bool add = false;
        if (shift || ctrl)
        {
            CBaseElement* current = GetSelected(0);
            // Adding works only among living things: the first selected element must be a live
            // unit, or absent, and the clicked one must be alive and owned by the player.
            // Otherwise the click changes nothing in the selection.
            const bool joinable = !current || (Is(current, c_UnitType) && StateOf(current) > c_DeadState);
            if (!joinable || !IsElementMine(picked) || StateOf(picked) <= c_DeadState)
                return;
            add = true;
        }
        // The unit tree's range for Shift comes with the tree.
        (void)SelectElement(picked, add, true);
    }
    RefreshSelectionInfo(true);
}

// With something pending, the click only cancels it and gives no order; a further right click is
// needed for the default action.
void DMMIHandler::OnWorldRightClick(uint32_t keys, const TPickInfo& pick)
{
    CBaseElement* single = GetSingleSelected();
    if (m_ClickMode == cmNone && m_ActionElement == NullElementID &&
        (m_SelectionCount == 0 || (single && !IsElementMine(single))))
        return;
    if (m_Action.Verb != AI_VERB_NONE || m_ClickMode != cmNone)
    {
        ResetAction();
        CancelAction();
        ClearActionTarget();
        return;
    }
    RefreshSelectionInfo(false);
    (void)SetDefaultAction(pick);
    if (m_SelectionCount == 0)
        (void)ApplyAction(keys);
    else
        ApplyActionWithSound(GetSelected(int32_t(Random(uint32_t(m_SelectionCount)))), keys);
}

// Chooses the best verb for the pick. Moving to the clicked ground is the starting choice with
// rating 0, so it stands when no element rates higher, including when the pick is empty.
bool DMMIHandler::SetDefaultAction(const TPickInfo& pick)
{
    CALSentence best;
    best.Verb = GetDefaultMoveVerb() + VerbModifier();
    best.Var2 = CVariant(pick.m_Location);
    int32_t rating = 0;
    for (CBaseElement* element : pick.m_Elements)
    {
        CALSentence candidate;
        const int32_t r = GetDefaultAction(element, candidate);
        // The strict comparison keeps the earlier element on a tie. An item rated 3 followed by a
        // hostile unit rated 7 yields the attack, while of two elements rated 7 the first one
        // wins.
        if (r > rating)
        {
            rating = r;
            best = candidate;
        }
    }
    m_Action.Verb = best.Verb;
    m_Action.Var2 = best.Var2;
    m_ActionElement = NullElementID;
    return true;
}

// Rates one element as a target and fills in the matching sentence. The ratings used are 7, 5 and
// 3, and -1 means no default action. Var2 is set even when -1 is returned, so the sentence counts
// only with a positive rating.
int32_t DMMIHandler::GetDefaultAction(CBaseElement* target, CALSentence& sentence)
{
    if (!target)
        return -1;
    sentence.Var2 = CVariant(target);
    const int32_t move = GetDefaultMoveVerb() + VerbModifier();
    const int32_t attack = AI_VERB_ATTACK + VerbModifier();
    const int32_t hostility = OwnerHostility(target);
    // 1
    if (Is(target, c_ControlPointType))
    {
        sentence.Verb = 39;
        return 7;
    }
    // 2
    CBaseElement* single = GetSingleSelected();
    // Tested ahead of the unit rules, so a lone selected trader offers trade to another trader
    // even if its owner is hostile. The inequality keeps a trader from trading with itself.
    if (Is(target, c_TraderType) && Is(single, c_TraderType) && single != target)
    {
        sentence.Verb = 44;
        return 7;
    }
    bool fallToMove = false;
    if (Is(target, c_UnitType))
    {
        // 3
        if (StateOf(target) <= c_DeadState)
            return -1;
        if (hostility >= c_Hostile)
        {
            sentence.Verb = attack;
            return 7;
        }
        // Hostile units were dealt with above. A unit below the friendly threshold, or one the
        // player controls, is a place to move to with rating 7; the rest have no default action
        // unless they are NPC units, which get the move at rating 3.
        if (hostility < c_Friendly || ControlledByClient(target))
        {
            sentence.Verb = move;
            return 7;
        }
        if (!Is(target, c_NPCUnitType))
            return -1;
        fallToMove = true;
    }
    else if (Is(target, c_ItemType))
    {
        // 4
        CItemElement* item = dynamic_cast<CItemElement*>(target);
        // One selected unit that can take the item is enough to offer the pickup. A failed cast
        // ends the loop before its first pass and leads to -1.
        for (int32_t i = 0; i < m_SelectionCount && item; ++i)
        {
            CUnitElement* unit = dynamic_cast<CUnitElement*>(GetSelected(i));
            if (unit && unit->CanTakeItem(*item, false))
            {
                sentence.Verb = 40;
                return 3;
            }
        }
        return -1;
    }
    else if (hostility >= c_Hostile || !IsServiceElement(target))
    {
        // 5
        if (Is(target, c_TownHallType))
            fallToMove = true;
        else
        {
            if (!Is(target, c_PlaceType) || StateOf(target) <= c_DeadState)
                return -1;
            // A place that can be fought is attacked; the selection's attack test says so.
            bool attackable = false;
            for (int32_t i = 0; i < m_SelectionCount && !attackable; ++i)
                if (CFightingElement* fighter = dynamic_cast<CFightingElement*>(GetSelected(i)))
                    attackable = fighter->CanAttack(target);
            // An attack needs both a hostile owner and at least one selected fighter able to
            // attack the place. If either is lacking, verb 10 is used, with the same rating of 5.
            sentence.Verb = hostility >= c_Hostile && attackable ? attack : 10 + VerbModifier();
            return 5;
        }
    }
    else
        fallToMove = true;
    // 6
    (void)fallToMove;
    // Reached by NPC units that are not hostile, town halls and service elements that are not
    // hostile. Var2 still holds the element, so the move aims at it and not at the ground, and
    // rating 3 puts it above the plain ground move.
    sentence.Verb = move;
    return 3;
}

// Signal and marker modes accept any spot. For verbs, the acting element comes from the stored id
// or else from a single selection; it may be null, which matters only to skill verbs.
bool DMMIHandler::SetActionTargetFromPick(const TPickInfo& pick)
{
    if (m_ClickMode == cmSignal || m_ClickMode == cmMarker)
    {
        m_Action.Var2 = CVariant(pick.m_Location);
        return true;
    }
    CBaseElement* actor = m_ActionElement != NullElementID ? FindBase(m_ActionElement) : GetSingleSelected();
    return TargetFromPickForVerb(pick, BaseVerb(m_Action.Verb), actor);
}

// Applies the target rule of one base verb to the pick. On success the verbs in the switch store
// the target in Var2; a false result means the click does not suit the verb. Some verbs fall back
// to the ground while others insist on an element.
bool DMMIHandler::TargetFromPickForVerb(const TPickInfo& pick, int32_t verb, CBaseElement* actor)
{
    // Pick order decides: the first element that passes wins, whatever lies behind it.
    const auto first = [&](auto test) -> CBaseElement* {
        for (CBaseElement* element : pick.m_Elements)
            if (element && test(element))
                return element;
        return nullptr;
    };
    const auto take = [&](CBaseElement* element) {
        m_Action.Var2 = CVariant(element);
        return true;
    };
    const auto here = [&] {
        m_Action.Var2 = CVariant(pick.m_Location);
        return true;
    };
    // Units are measured against c_LiveUnitState, while places and other buildings below use
    // c_DeadState or c_BuiltState.
    const auto liveUnit = [](CBaseElement* e) { return Is(e, c_UnitType) && StateOf(e) > c_LiveUnitState; };
    switch (verb)
    {
    case 7:
    {
        CBaseElement* unit = first(liveUnit);
        return unit ? take(unit) : false;
    }
    case 8:
    case 21:
    {
        // Items, town halls and market places match in any state; a store must be past
        // c_BuiltState. Because the ground is the fallback, these two verbs accept every click.
        CBaseElement* target = first([&](CBaseElement* e) {
            const bool live = StateOf(e) > c_DeadState;
            return liveUnit(e) || Is(e, c_ItemType) || (Is(e, c_PlaceType) && live) ||
                   (Is(e, c_NPCUnitType) && live) || Is(e, c_TownHallType) || Is(e, c_MarketPlaceType) ||
                   ((Is(e, c_SmithiumType) || Is(e, c_AcademiumType) || Is(e, c_WorkShopType) ||
                     Is(e, c_ParnassiumType)) &&
                    live) ||
                   (Is(e, c_StoreType) && StateOf(e) > c_BuiltState);
        });
        return target ? take(target) : here();
    }
    case 10:
    {
        CBaseElement* place = first([](CBaseElement* e) { return Is(e, c_PlaceType); });
        return place ? take(place) : false;
    }
    case 16:
    {
        // The target must be a fighting element that is not the player's own and that at least one
        // selected fighter can attack. Unlike the default action, this rule does not ask for a
        // hostile owner. There is no ground fallback, so a click on bare terrain leaves the attack
        // pending.
        CBaseElement* target = first([&](CBaseElement* e) {
            if (!(liveUnit(e) || (Is(e, c_PlaceType) && StateOf(e) > c_DeadState)) ||
                !Is(e, c_FightingType) || IsElementMine(e))
                return false;
            for (int32_t i = 0; i < m_SelectionCount; ++i)
                if (CFightingElement* fighter = dynamic_cast<CFightingElement*>(GetSelected(i)))
                    if (fighter->CanAttack(e))
                        return true;
            return false;
        });
        return target ? take(target) : false;
    }
    case 17:
    {
        CBaseElement* target = first([&](CBaseElement* e) {
            return (liveUnit(e) || (Is(e, c_PlaceType) && StateOf(e) > c_DeadState)) && ControlledByClient(e);
        });
        return target ? take(target) : here();
    }
    case 28:
    {
        CBaseElement* target = first([&](CBaseElement* e) { return liveUnit(e) && ControlledByClient(e); });
        return target ? take(target) : false;
    }
    case 40:
    {
        CBaseElement* item = first([](CBaseElement* e) { return Is(e, c_ItemType); });
        return item ? take(item) : false;
    }
    case 43:
    {
        CBaseElement* unit = first(liveUnit);
        if (unit)
            return take(unit);
        // With no live unit under the cursor the verb itself changes to 41, the one
        // StartDropItemAction uses, and the ground becomes the target.
        m_Action.Verb = 41;
        return here();
    }
    case 44:
    {
        CBaseElement* trader = first([](CBaseElement* e) { return Is(e, c_TraderType); });
        return trader ? take(trader) : false;
    }
    case 45:
    case 46:
    {
        CBaseElement* target = first([&](CBaseElement* e) {
            return Is(e, c_FightingType) && StateOf(e) > c_DeadState && IsElementMine(e);
        });
        return target ? take(target) : false;
    }
    default: break;
    }
    if (!IsSkillVerb(verb) || !actor)
        return false;
    // The skill number is the offset from the first skill verb, so AI_VERB_ACTIVATE_SKILL + 3
    // gives 3.
    const int32_t n = verb - AI_VERB_ACTIVATE_SKILL;
    if (CAvatarPlayer* avatar = Is(actor, c_AvatarType) ? dynamic_cast<CAvatarPlayer*>(actor) : nullptr)
    {
        CAvatarPower* power = avatar->GetPowerSkill(n);
        if (!power)
            return false;
        const uint8_t strength = avatar->GetPowerStrength(n);
        // CanActivate answers 0 when the power may be used. Elements are tried before the
        // location, so a power that accepts both lands on the element.
        CBaseElement* target = first([&](CBaseElement* e) {
            return power->CanActivate(*avatar, strength, CVariant(static_cast<CMapLocatedElement*>(e))) == 0;
        });
        if (target)
            return take(target);
        if (power->CanActivate(*avatar, strength, CVariant(pick.m_Location)) == 0)
            return here();
        return false;
    }
    // A skill verb for an actor that is neither avatar nor unit cannot be completed by another
    // click, so the whole action is dropped instead of staying pending.
    if (!Is(actor, c_UnitType))
    {
        GLog(
            lmMMI, lsMinor,
            "Recoverable error. Trying to activate a skill to a non avatar-player/unit element; cancelled\n");
        CancelAction();
        ClearActionTarget();
        return false;
    }
    // For units the order is the reverse of the avatar branch: the location is tried first, and
    // the elements only if it is refused.
    if (ActivateSkill(actor, CVariant(pick.m_Location), 0))
        return true;
    for (CBaseElement* element : pick.m_Elements)
        if (element && ActivateSkill(actor, CVariant(static_cast<CMapLocatedElement*>(element)), 0))
            return true;
    return false;
}
