/*
 * Carries out the pending action in m_Action, which the whole chain shares. ApplyAction handles
 * map signals and markers itself; for other verbs it runs WarCheck, spreads the action over the
 * selection, then cancels it and clears its target. Each element passes through ApplyActionTo,
 * which either gives it an order while the AI is active or has ExecuteAction send the matching
 * message at once. When a war question is needed, the action stays pending until OnSysDlgResult
 * applies or drops it. Window commands are answered separately at the end.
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
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DRadar.h"
#include "faceplate/mmi/DRadarMarker.h"
#include "faceplate/mmi/MMIActionKinds.h"
#include "faceplate/sound/CSoundManagerBase.h"
#include "groundwork/logger/CLogger.h"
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

// Returns true when the action may go ahead, false when a question has been put to the player
// instead. Only attacks and verb 39 on a control point can lead to a question; other verbs, and
// targets that are not elements, pass straight through.
bool DMMIHandler::WarCheck(uint32_t keys)
{
    const int32_t verb = BaseVerb(m_Action.Verb);
    if (m_Action.Var2.GetType() != alvtElement && m_Action.Var2.GetType() != alvtElementID)
        return true;
    CBaseElement* target = dynamic_cast<CBaseElement*>(m_Action.Var2.GetElement());
    CPlayerElement* owner = OwnerOf(target);
    if (!target || Is(owner, c_CountyPlayerType))
        return true;
    int32_t level = 0;
    const char* question = "Sys Are You Sure Declare War";
    if (verb == AI_VERB_ATTACK)
    {
        // The attacker is the element the action was started for, else the single selected one,
        // else the first fighting element in the selection. The loop condition stops the search as
        // soon as one is found.
        CBaseElement* attacker =
            m_ActionElement != NullElementID ? FindBase(m_ActionElement) : GetSingleSelected();
        for (int32_t i = 0; i < m_SelectionCount && !attacker; ++i)
            if (Is(GetSelected(i), c_FightingType))
                attacker = GetSelected(i);
        CFightingElement* fighter =
            Is(attacker, c_FightingType) ? dynamic_cast<CFightingElement*>(attacker) : nullptr;
        // The level is what the owner's diplomacy will be set to: full war if this fighter can
        // attack the target, otherwise only hostile. With no fighter at all it is also c_Hostile.
        level = fighter && fighter->CanAttack(target) ? c_WarLevel : c_Hostile;
    }
    else if (verb == 39 && Is(target, c_ControlPointType) && OwnerHostility(target) > 16)
    {
        // Reached only above hostility 16: at 17 the question may follow, at exactly 16 the action
        // passes unasked.
        level = c_Hostile;
        CCityPlayer* city = Is(owner, c_CityPlayerType) ? dynamic_cast<CCityPlayer*>(owner) : nullptr;
        CTownHall* hall = city ? dynamic_cast<CTownHall*>(city->GetTownHall()) : nullptr;
        // A city without a town hall, or whose hall has no patron, gets its own wording. The level
        // stays the same.
        if (city && (!hall || hall->GetPatronId() == NullElementID))
            question = "Sys Are You Sure Declare War City";
    }
    else
        return true;
    // An element without a player to be at war with is attacked as it stands.
    if (!owner || OwnerHostility(target) >= c_Hostile)
        return true;
    // Control stands for a yes given in advance. OnSysDlgResult relies on this: it repeats the
    // action with MK_CONTROL, so the diplomacy changes here and the question is not asked twice.
    if (keys & MK_CONTROL)
    {
        ChangeDiplomacy(owner, level);
        return true;
    }
    // Returning false makes ApplyAction leave before its CancelAction, so m_Action still holds
    // verb and target when the answer arrives.
    AskSystemQuestion(question, c_WarDialog);
    return false;
}

// Negative results mean nothing was done that deserves a sound; ApplyActionWithSound depends on
// that sign. The checks run in order: click mode, empty verb, war question, and only then the
// selection.
int32_t DMMIHandler::ApplyAction(uint32_t keys)
{
    // 1, 2
    if (m_ClickMode == cmSignal || m_ClickMode == cmMarker)
    {
        if (m_Action.Var2.GetType() != alvtPosition)
        {
            GLog(lmMMI, lsMinor, "Recoverable error. A map mark without a position; cancelled\n");
            ResetAction();
            CancelAction();
            return c_ActionRefused;
        }
        const CMapLocation where = m_Action.Var2.GetPosition();
        if (m_ClickMode == cmSignal)
        {
            CAvatarPlayer* avatar = dynamic_cast<CAvatarPlayer*>(ClientPlayer());
            // If the current element is a content player the signal is addressed to that player;
            // otherwise it goes out with NullElementID as receiver.
            CBaseElement* current = FindBase(m_CurrentElement);
            if (avatar && Is(current, c_ContentPlayerType))
                (void)avatar->SendChatSignal(current->GetUniqueID(), where, where, 0);
            else if (avatar)
                // The chat box's channel comes with the chat box: channel 0 signals to all.
                (void)avatar->SendChatSignal(NullElementID, where, where, 1);
            ResetAction();
        }
        else
        {
            GLog(lmMMI, lsDebug, "Marker at %d,%d: %S\n", where.x, where.y, GetCachedText("Sys My Marker"));
            if (m_Radar)
            {
                const std::u16string text = GetCachedText("Sys My Marker");
                m_Radar->AddMarker(where, text, text, DRadarMarker::rmkUser, false, DRadar::c_OrdinaryLifetime, false,
                                   false);
            }
            ResetAction();
            CancelAction();
        }
        return 0;
    }
    // 3
    if (m_Action.Verb == AI_VERB_NONE)
    {
        CancelAction();
        return c_ActionRefused;
    }
    // 5
    if (!WarCheck(keys))
        return c_ActionRefused;
    // 6
    const int32_t result = ApplyToSelection(keys);
    // 7
    CancelAction();
    // The target may be cleared only now, because every selected element reads the same m_Action
    // while the action is being applied.
    ClearActionTarget();
    return result;
}

int32_t DMMIHandler::ApplyToSelection(uint32_t keys)
{
    const int32_t verb = BaseVerb(m_Action.Verb);
    if (m_ActionElement != NullElementID)
    {
        CBaseElement* element = FindBase(m_ActionElement);
        // The element is good for one action: the id is reset before applying, so the next action
        // falls back to the selection even if this one fails or the element no longer exists.
        m_ActionElement = NullElementID;
        return element ? ApplyActionTo(element, keys) : c_ActionNotApplicable;
    }
    if (m_SelectionCount == 1)
    {
        CBaseElement* element = GetSelected(0);
        return element ? ApplyActionTo(element, keys) : c_ActionNotApplicable;
    }
    // Verbs 35 to 46 act on one element even in a multiple selection. With three elements selected
    // and verb 39, only GetSelected(0) acts.
    if (m_SelectionCount > 1 && verb >= 35 && verb <= 46)
    {
        // The info panel shows the first selected element until it exists.
        CBaseElement* element = GetSelected(0);
        return element ? ApplyActionTo(element, keys) : c_ActionNotApplicable;
    }
    std::vector<CBaseElement*> eligible;
    for (int32_t i = 0; i < m_SelectionCount; ++i)
    {
        CBaseElement* element = GetSelected(i);
        if (element && !(m_GroupMode && IsInSelection(element)))
            eligible.push_back(element);
    }
    const int32_t move = GetDefaultMoveVerb();
    // A bit test, not a comparison: the verb needs a position target and either all bits of the
    // default move verb or bit 16. Verb 21 is 16 + 4 + 1, so with a position it counts as a group
    // move.
    const bool groupMove = m_Action.Var2.GetType() == alvtPosition &&
                           ((m_Action.Verb & move) == move || (m_Action.Verb & 16) != 0);
    if (!groupMove)
    {
        // The largest result wins. A refusal ends the loop, but elements handled before it have
        // already acted and are not rolled back.
        int32_t result = c_ActionNotApplicable;
        for (CBaseElement* element : eligible)
        {
            const int32_t r = ApplyActionTo(element, keys);
            result = std::max(result, r);
            if (r == c_ActionRefused)
                break;
        }
        return result;
    }
    if (eligible.empty())
        return c_ActionNotApplicable;
    // The first eligible element leads and is the only one to go through ApplyActionTo. The others
    // follow through the formation service with the same action, and only if the leader's result
    // is exactly 0.
    CHighLevelElement* leader = dynamic_cast<CHighLevelElement*>(eligible.front());
    const int32_t result = ApplyActionTo(eligible.front(), keys);
    if (result == 0)
    {
        std::vector<CHighLevelElement*> followers;
        for (size_t i = 1; i < eligible.size(); ++i)
            followers.push_back(dynamic_cast<CHighLevelElement*>(eligible[i]));
        (void)FormationService::MoveGroup(m_Action, followers, leader, (keys & MK_SHIFT) != 0);
    }
    return result;
}

void DMMIHandler::ApplyActionWithSound(CBaseElement* element, uint32_t keys)
{
    // The verb is copied first because ApplyAction cancels the pending action before it returns.
    const int32_t verb = m_Action.Verb;
    const int32_t result = ApplyAction(keys);
    if (result < 0 || !element)
        return;
    // A positive result has one fixed sound, while 0 plays the sound of the verb, if the sound
    // manager has one.
    if (result > 0)
        PlayElementSound(c_ResultSound, element->GetUniqueID());
    else if (const int sound = m_SoundManager ? m_SoundManager->GetVerbSound(verb) : 0; sound > 0)
        PlayElementSound(sound, element->GetUniqueID());
}

// Elements that are not the player's own, or are dead, are skipped as not applicable, which lets
// the loop in ApplyToSelection go on to the next. Items are exempt from the stricter c_ActingState
// limit but not from the c_DeadState one.
int32_t DMMIHandler::ApplyActionTo(CBaseElement* element, uint32_t keys)
{
    // 1
    if (!element || !IsElementMine(element) || StateOf(element) <= c_DeadState ||
        (!Is(element, c_ItemType) && StateOf(element) <= c_ActingState))
        return c_ActionNotApplicable;
    const int32_t verb = BaseVerb(m_Action.Verb);
    // 2
    const bool elementTarget =
        m_Action.Var2.GetType() == alvtElement || m_Action.Var2.GetType() == alvtElementID;
    // An element may not be its own target, except for verb 28 and skills. In a multiple selection
    // this drops just the element that was clicked on; the rest still act.
    if (verb != 28 && !IsSkillVerb(verb) && elementTarget &&
        m_Action.Var2.GetElementID() == element->GetUniqueID())
        return c_ActionNotApplicable;
    // 3
    if (verb == 4 || verb == 22)
        m_Action.Var2 = CVariant(element);
    // 4
    if (Is(element, c_UnitType) && m_View)
        m_View->SetElementGraphicFlag(element, c_GraphicFlagActing);
    // 5: the element dialog opens with the dialog itself; a trade too far is refused here.
    if (m_InputSwitch && m_SelectionCount == 1 && verb == 44 && Is(element, c_TraderType))
    {
        CBaseElement* other = dynamic_cast<CBaseElement*>(m_Action.Var2.GetElement());
        if (Is(other, c_TraderType))
        {
            // A distance equal to c_TradeReach still counts as within reach and brings no notice.
            if (Distance(element->GetPosition(), other->GetPosition()) > c_TradeReach)
            {
                TMMIMessageRecord record;
                record.m_Text = GetCachedText("Sys Too Far For Trade");
                record.m_Duration = c_NoticeMs;
                (void)ShowMessage(record);
            }
            return c_ActionRefused;
        }
    }
    // 6
    if (CoreGlobals && CoreGlobals->IsAIActive())
        return SendActionOrder(element, (keys & MK_SHIFT) != 0);
    // Without an active AI there is no order list to add to, so Shift makes no difference and the
    // message goes out at once.
    return ExecuteAction(element);
}

// The order's own result travels up unchanged to ApplyAction, where its sign decides about the
// sound.
int32_t DMMIHandler::SendActionOrder(CBaseElement* element, bool queue)
{
    CHighLevelElement* target = dynamic_cast<CHighLevelElement*>(element);
    if (!target)
        return c_ActionNotApplicable;
    // The lock must be held while the order list changes; it is released on return, after the
    // insert or replace has finished.
    CCriticalSectionLock hold(target->GetLock());
    return queue ? target->InsertOrder(m_Action) : target->ReplaceOrder(m_Action, true);
}

// Sent ahead of moves and attacks so that a unit inside something is told to leave first. A
// contained unit leaves its parent; one that merely stands on a place's own map leaves that place.
// Anything that is not a unit is ignored.
void DMMIHandler::LeavePlace(CBaseElement* element)
{
    CUnitElement* unit = Is(element, c_UnitType) ? dynamic_cast<CUnitElement*>(element) : nullptr;
    if (!unit)
        return;
    if (unit->IsContained())
    {
        if (CBaseElement* container = dynamic_cast<CBaseElement*>(unit->GetParent()))
            (void)unit->SendLeavePlaceMsg(*container);
        return;
    }
    const CMapLocation where = unit->GetPosition();
    // On such a map the location's Map pointer is the place element itself, so it can be cast and
    // used as the receiver.
    if (OnPlaceMap(where))
        if (CBaseElement* place = dynamic_cast<CBaseElement*>(const_cast<CMapLocatedElement*>(where.Map)))
            (void)unit->SendLeavePlaceMsg(*place);
}

// Returns 0 on every path, even after a refusal, so callers cannot tell from the result that a
// verb was refused; only the log shows it.
int32_t DMMIHandler::ExecuteAction(CBaseElement* element)
{
    if (!element)
        return 0;
    const CVariant& target = m_Action.Var2;
    const bool elementTarget = target.GetType() == alvtElement || target.GetType() == alvtElementID;
    CBaseElement* targetElement = elementTarget ? dynamic_cast<CBaseElement*>(target.GetElement()) : nullptr;
    CUnitElement* unit = Is(element, c_UnitType) ? dynamic_cast<CUnitElement*>(element) : nullptr;
    CBaseElement* carrier = dynamic_cast<CBaseElement*>(element->GetParent());
    // Items do not act by themselves: for verbs 36 and 43 the unit that carries the item sends the
    // message.
    CUnitElement* carrierUnit = Is(carrier, c_UnitType) ? dynamic_cast<CUnitElement*>(carrier) : nullptr;
    const auto refuse = [&](const char* what) {
        GLog(lmMMI, lsMinor, "Recoverable error. Verb %d for %I64X: %s; cancelled\n", m_Action.Verb,
             element->GetUniqueID(), what);
        return 0;
    };
    switch (m_Action.Verb)
    {
    case 7:
        if (!unit)
            break;
        if (!elementTarget)
            return refuse("the target is no element");
        {
            LeavePlace(unit);
            // The values are set on a copy because target refers to the shared m_Action, which the
            // next selected element will read again.
            CVariant copy = target;
            copy.value1 = 6;
            copy.value2 = 6;
            (void)unit->SendGoParallelCommand(copy, 6);
        }
        break;
    case 8:
    case 21:
        if (!unit)
            break;
        LeavePlace(unit);
        if (elementTarget)
            (void)unit->SendGoCommand(targetElement, 6);
        else if (target.GetType() == alvtPosition)
        {
            const CMapLocation where = target.GetPosition();
            // Units that are contained, or goals on a place's own map, need the absolute command;
            // the ordinary go command serves the rest.
            if (unit->IsContained() || OnPlaceMap(where))
                (void)unit->SendGoAbsCommand(where, 6);
            else
            {
                (void)unit->SendGoCommand(where, 6);
                GLog(lmMMI, lsDebug, "-----Send Move %d for %I64X\n", int32_t(Now()), unit->GetUniqueID());
            }
        }
        break;
    case 10:
        if (!unit)
            break;
        if (!Is(targetElement, c_PlaceType))
            return refuse("the target is no place");
        (void)unit->SendEnterPlaceMsg(*dynamic_cast<CPlaceElement*>(targetElement), c_OrderSteps);
        break;
    case AI_VERB_ATTACK:
        if (!unit)
            return refuse("only units attack");
        if (!elementTarget)
            return refuse("the target is no element");
        LeavePlace(unit);
        (void)unit->SendAttackElementMsg(target.GetElementID(), c_OrderSteps);
        break;
    case 28:
        // ApplyActionTo lets verb 28 through even when a unit targets itself, so both elements may
        // be the same here.
        if (unit && Is(targetElement, c_UnitType))
            (void)unit->SendTakeCommandMsg(*dynamic_cast<CFightingElement*>(targetElement), true);
        break;
    case 36:
        if (CItemElement* item = Is(element, c_ItemType) ? dynamic_cast<CItemElement*>(element) : nullptr)
        {
            if (!carrierUnit)
                return refuse("the item's carrier is no unit");
            (void)carrierUnit->SendItemUseMsg(*item);
        }
        break;
    case 39:
        if (Is(element, c_RaceUnitType) && Is(targetElement, c_ControlPointType))
            (void)dynamic_cast<CRaceUnit*>(element)->SendSeizeControlMsg(*targetElement, c_OrderSteps);
        break;
    case 40:
        if (unit && Is(targetElement, c_ItemType))
            (void)unit->SendPickItemMsg(*dynamic_cast<CItemElement*>(targetElement), c_OrderSteps);
        break;
    case 41:
        if (unit && Is(targetElement, c_ItemType))
            (void)unit->SendDropItemMsg(*dynamic_cast<CItemElement*>(targetElement));
        break;
    case 43:
        if (CItemElement* item = Is(element, c_ItemType) ? dynamic_cast<CItemElement*>(element) : nullptr)
        {
            CUnitElement* receiver =
                Is(targetElement, c_UnitType) ? dynamic_cast<CUnitElement*>(targetElement) : nullptr;
            if (!carrierUnit || !receiver)
                return refuse("a give needs a carrying unit and a receiving one");
            (void)carrierUnit->SendGiveItemMsg(*item, *receiver, 0, c_OrderSteps);
        }
        break;
    case alvBuild:
        GLog(lmMMI, lsMinor, "<MMI>Wrong Element type recieved Build Command Id:%I64XType: %d\n",
             element->GetUniqueID(), int32_t(element->GetType()));
        return refuse("nothing is built from the interface");
    default:
        if (IsSkillVerb(m_Action.Verb))
        {
            // The skill index is the verb's distance from the first skill verb:
            // AI_VERB_ACTIVATE_SKILL + 2 gives 2. An avatar player uses it as a power number, a
            // unit as a skill number.
            const int32_t n = m_Action.Verb - AI_VERB_ACTIVATE_SKILL;
            if (CAvatarPlayer* avatar =
                    Is(element, c_AvatarType) ? dynamic_cast<CAvatarPlayer*>(element) : nullptr)
                (void)avatar->ActivatePower(n, target);
            else if (unit)
                (void)unit->SendActivateSkillOnAbsPositionMsg(n, target, c_OrderSteps);
        }
        break;
    }
    return 0;
}

// Sends nothing itself. It checks that the unit can use the skill on the target and, if so, stores
// the target in m_Action; the caller then applies the action. False means either not possible or a
// war question is now open.
bool DMMIHandler::ActivateSkill(CBaseElement* actor, const CVariant& target, uint32_t keys)
{
    CUnitElement* unit = Is(actor, c_UnitType) ? dynamic_cast<CUnitElement*>(actor) : nullptr;
    const int32_t n = BaseVerb(m_Action.Verb) - AI_VERB_ACTIVATE_SKILL;
    if (!unit || n < 0 || n >= int32_t(unit->GetNumSkills()))
        return false;
    CSkill* skill = unit->GetSkill(n);
    if (!skill || !skill->CanUnitActivate(*unit))
        return false;
    // Clamping comes before the narrowing cast: a strength of 300 becomes 255, where the bare cast
    // would give 44, and -1 becomes 0 rather than 255.
    const uint8_t strength = uint8_t(std::clamp(unit->GetSkillStrength(n), 0, 255));
    int32_t answer = skill->CanActivate(*unit, strength, target);
    if (answer == c_SkillRefused)
    {
        const bool elementTarget = target.GetType() == alvtElement || target.GetType() == alvtElementID;
        CBaseElement* element = elementTarget ? dynamic_cast<CBaseElement*>(target.GetElement()) : nullptr;
        CPlayerElement* owner = OwnerOf(element);
        // War can lift the refusal only if the target belongs to another player who is not a
        // county player. In all other cases the refusal stands and no question is asked.
        if (!element || !owner || Is(owner, c_CountyPlayerType) || IsElementMine(element))
            return false;
        if (!(keys & MK_CONTROL))
        {
            // The actor is kept by id and looked up again when the answer comes, since it may be
            // gone by then.
            m_QuestionActor = actor->GetUniqueID();
            m_QuestionTarget = target;
            AskSystemQuestion("Sys Are You Sure Declare War", c_SkillWarDialog);
            return false;
        }
        ChangeDiplomacy(owner, c_WarLevel);
        // The skill is asked again because its answer may differ after the change in diplomacy;
        // anything but 0 still fails.
        answer = skill->CanActivate(*unit, strength, target);
    }
    if (answer != 0)
        return false;
    m_Action.Var2 = target;
    return true;
}

// Button 0 is the confirming one. Any other button drops the pending action, whichever dialog was
// open.
void DMMIHandler::OnSysDlgResult(int32_t button, int32_t type)
{
    if (button != 0)
    {
        CancelAction();
        ClearActionTarget();
        return;
    }
    switch (type)
    {
    case c_QuitDialog:
    case c_QuitDialogToo: Quit(); break;
    case c_WarDialog:
    // Repeats the action that WarCheck left pending. Only MK_CONTROL is passed, so a Shift held at
    // the first click is lost and the order replaces existing ones instead of being inserted.
    case c_CityWarDialog: (void)ApplyAction(MK_CONTROL); break;
    case c_SkillWarDialog:
    {
        CBaseElement* actor = FindBase(m_QuestionActor);
        // The skill is checked afresh, as unit and target may have changed while the dialog was
        // open. MK_CONTROL makes it declare war instead of asking again.
        if (actor && ActivateSkill(actor, m_QuestionTarget, MK_CONTROL))
        {
            m_Action.Importance = 15;
            m_Action.Var1 = m_QuestionTarget;
            m_Action.Var1.aux2 = 0x80;
            (void)ApplyAction(0);
        }
        break;
    }
    default: break;
    }
}

bool DMMIHandler::OnWndCommand(intptr_t command, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t)
{
    switch (command)
    {
    case 7:
        if (m_WindowSystem)
            m_WindowSystem->GetQueue().PostQuitMessage(0);
        // Counts as handled even when there is no window system to post the quit message to.
        return true;
    case 1:
    case 4:
    case 6:
    case 16:
        // No window names the one these act on.
        return true;
    default: return false;
    }
}
