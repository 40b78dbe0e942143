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

namespace
{
constexpr uint8_t c_ContentPlayerType = 22;
constexpr uint8_t c_CountyPlayerType = 28;
constexpr uint8_t c_CityPlayerType = 29;
constexpr uint8_t c_AvatarType = 30;
constexpr uint8_t c_FightingType = 32;
constexpr uint8_t c_UnitType = 33;
constexpr uint8_t c_RaceUnitType = 34;
constexpr uint8_t c_NPCUnitType = 36;
constexpr uint8_t c_TraderType = 43;
constexpr uint8_t c_PlaceType = 48;
constexpr uint8_t c_StoreType = 50;
constexpr uint8_t c_TownHallType = 56;
constexpr uint8_t c_MarketPlaceType = 58;
constexpr uint8_t c_SmithiumType = 59;
constexpr uint8_t c_WorkShopType = 60;
constexpr uint8_t c_ParnassiumType = 61;
constexpr uint8_t c_AcademiumType = 63;
constexpr uint8_t c_ItemType = 71;
constexpr uint8_t c_ControlPointType = 89;
constexpr int32_t c_DeadState = 15;
constexpr int32_t c_LiveUnitState = 14;
constexpr int32_t c_ActingState = 31;
constexpr int32_t c_BuiltState = 25;
constexpr int32_t c_Hostile = 128;
constexpr int32_t c_Friendly = 64;
constexpr int32_t c_WarLevel = 191;
constexpr int32_t c_SkillRefused = -102;
constexpr uint8_t c_OrderSteps = 6;
constexpr int32_t c_GraphicFlagActing = 7;
constexpr int32_t c_TradeReach = 15;
constexpr int32_t c_NoticeMs = 6500;
constexpr int c_ResultSound = 16;
// Dialog types of the system dialog's questions.
constexpr int32_t c_QuitDialog = 0;
constexpr int32_t c_QuitDialogToo = 1;
constexpr int32_t c_WarDialog = 10;
constexpr int32_t c_SkillWarDialog = 11;
constexpr int32_t c_CityWarDialog = 12;
constexpr int32_t c_ModifierBits = 128 | 256;

int32_t BaseVerb(int32_t verb)
{
    return verb & ~c_ModifierBits;
}

bool Is(const CBaseElement* element, uint8_t type)
{
    return element && element->IsElementOfType(type);
}

int32_t StateOf(const CBaseElement* element)
{
    return element ? int32_t(element->GetElementState()) : 0;
}

bool IsSkillVerb(int32_t verb)
{
    return verb >= AI_VERB_ACTIVATE_SKILL && verb <= AI_VERB_LastExternalVerb;
}

CPlayerElement* ClientPlayer()
{
    return CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
}

// The player that owns `element` (itself for a player).
CPlayerElement* OwnerOf(CBaseElement* element)
{
    if (!element)
        return nullptr;
    if (CPlayerElement* player = dynamic_cast<CPlayerElement*>(element))
        return player;
    return dynamic_cast<CPlayerElement*>(element->GetOwnerPtr());
}

// The owner's hostility towards the client player; 0 without either.
int32_t OwnerHostility(CBaseElement* element)
{
    CPlayerElement* owner = OwnerOf(element);
    CPlayerElement* client = ClientPlayer();
    return owner && client ? owner->GetHostilityTo(*client) : 0;
}

bool ControlledByClient(const CBaseElement* element)
{
    return element && ClientPlayer() && element->GetController() == ClientPlayer();
}

// The shops where a talk with their keeper starts with the element dialog.
bool IsServiceElement(const CBaseElement* element)
{
    return Is(element, c_NPCUnitType) || Is(element, c_MarketPlaceType) || Is(element, c_StoreType) ||
           Is(element, c_SmithiumType) || Is(element, c_AcademiumType) || Is(element, c_WorkShopType) ||
           Is(element, c_ParnassiumType);
}

bool OnPlaceMap(const CMapLocation& where)
{
    const CBaseElement* map = dynamic_cast<const CBaseElement*>(where.Map);
    return Is(map, c_PlaceType);
}
}  // namespace

bool DMMIHandler::KeyHeld(int key) const
{
    return m_WindowSystem && m_WindowSystem->GetQueue().GetKeyState(key) < 0;
}

void DMMIHandler::AskSystemQuestion(const char* key, int32_t type)
{
    m_InputSwitch = true;
    m_LastQuestion = key;
    m_LastQuestionType = type;
    ShowSysDlg(GetCachedText(key), type);
}

bool DMMIHandler::RefuseEmptySelection(const char* what)
{
    if (m_SelectionCount > 0)
        return false;
    GLog(lmMMI, lsMinor, "Recoverable error. %s without a selection; cancelled\n", what);
    CancelAction();
    ClearActionTarget();
    return true;
}

void DMMIHandler::ResetAction()
{
    if (m_ClickMode != cmNone && m_Action.Verb != AI_VERB_NONE)
        GLog(lmMMI, lsMinor, "Recoverable error. A click mode with verb %d pending; both end\n", m_Action.Verb);
    m_ClickMode = cmNone;
    // The radar's marking buttons come with the radar.
    SetCursorIndex(0, true);
}

void DMMIHandler::CancelAction()
{
    m_Action.Verb = AI_VERB_NONE;
    m_Action.Importance = 2;
    m_Action.Var1 = CVariant{};
    if (m_ClickMode == cmNone)
        SetCursorIndex(0, true);
    // The command bar and the top bar release their buttons once they exist.
    m_ActionElement = NullElementID;
    RefreshSelectionInfo(false);
}

void DMMIHandler::SetPendingVerb(int32_t verb, CBaseElement* element)
{
    m_ClickMode = cmNone;
    m_Action.Verb = verb;
    m_ActionElement = element ? element->GetUniqueID() : NullElementID;
    ClearActionTarget();
}

void DMMIHandler::SetActionTarget(const CVariant& target)
{
    m_Action.Var2 = target;
}

void DMMIHandler::ClearActionTarget()
{
    m_Action.Var2 = CVariant{};
}

void DMMIHandler::StartSignalMode()
{
    CancelAction();
    m_ClickMode = cmSignal;
    SetCursorIndex(11, true);
}

void DMMIHandler::StartMarkerMode()
{
    CancelAction();
    m_ClickMode = cmMarker;
    SetCursorIndex(11, true);
}

void DMMIHandler::StartHelpMode()
{
    CancelAction();
    m_ClickMode = cmHelp;
    SetCursorIndex(13, true);
}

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

void DMMIHandler::StartMoveAction()
{
    if (!RefuseEmptySelection("Move"))
        StartVerb(GetDefaultMoveVerb() + VerbModifier(), 2, 5);
}

void DMMIHandler::StartGuardAction()
{
    if (!RefuseEmptySelection("Guard"))
        StartVerb(17 + VerbModifier(), 8, 11);
}

void DMMIHandler::StartTakeCommandAction()
{
    if (!RefuseEmptySelection("Take command"))
        StartVerb(28, 2, -1);
}

void DMMIHandler::StartAttackAction()
{
    if (RefuseEmptySelection("Attack"))
        return;
    bool allTraders = true;
    for (int32_t i = 0; i < m_SelectionCount && allTraders; ++i)
        allTraders = Is(GetSelected(i), c_TraderType);
    if (!allTraders)
        StartVerb(AI_VERB_ATTACK + VerbModifier(), 3, 7);
}

void DMMIHandler::StartTradeAction()
{
    if (!RefuseEmptySelection("Trade"))
        StartVerb(44, 8, 7);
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

void DMMIHandler::StartHoldPositionAction()
{
    if (RefuseEmptySelection("Hold position"))
        return;
    CBaseElement* first = GetSelected(0);
    if (!first)
        return;
    m_ClickMode = cmNone;
    m_Action.Verb = 22 + VerbModifier();
    m_ActionElement = NullElementID;
    m_Action.Var2 = CVariant(first->GetPosition());
    ApplyActionWithSound(first, 0);
}

void DMMIHandler::StartTakeCommandOf(CBaseElement* element, CBaseElement* from)
{
    if (!element || !from)
        return;
    CBaseElement* actor = from;
    while (Is(dynamic_cast<CBaseElement*>(actor->GetParent()), c_FightingType))
        actor = dynamic_cast<CBaseElement*>(actor->GetParent());
    m_Action.Verb = 28;
    m_Action.Var2 = CVariant(element);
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

void DMMIHandler::StartChangeFormation(int32_t formation, float value, CBaseElement* element)
{
    if (!element && RefuseEmptySelection("Change formation"))
        return;
    m_Action.Verb = 27;
    m_Action.Var2 = CVariant::MakeWord(alvtInteger, uint32_t(formation));
    // The float travels beside the formation in the operand's second word.
    uint32_t bits = 0;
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

void DMMIHandler::SendOrder(CBaseElement* element, int32_t verb, int32_t value)
{
    CHighLevelElement* target = dynamic_cast<CHighLevelElement*>(element);
    if (!target)
        return;
    const CALSentence sentence(alcNone, CVariant{}, CVariant::MakeWord(alvtInteger, uint32_t(value)), verb, 2);
    CCriticalSectionLock hold(target->GetLock());
    (void)target->ReplaceOrder(sentence, true);
}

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

void DMMIHandler::OnWorldLeftClick(uint32_t keys, const TPickInfo& pick)
{
    CBaseElement* picked = pick.m_Elements.empty() ? nullptr : pick.m_Elements.front();
    // 1
    if (m_ClickMode == cmHelp)
    {
        if (picked)
            GLog(lmMMI, lsDebug, "Help ?EventID=%d&Type=%d&SubType=%d\n", 3, int32_t(picked->GetType()),
                 int32_t(picked->GetSubType()));
        ResetAction();
        CancelAction();
        return;
    }
    // 2
    CBaseElement* single = GetSingleSelected();
    CBaseElement* first = GetSelected(0);
    const bool acting = m_ActionElement != NullElementID || (single && IsElementMine(single)) ||
                        (first && IsElementMine(first)) || m_ClickMode != cmNone;
    const bool pending = m_Action.Verb != AI_VERB_NONE || m_ClickMode != cmNone;
    if (acting && pending && SetActionTargetFromPick(pick))
    {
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
            sentence.Verb = hostility >= c_Hostile && attackable ? attack : 10 + VerbModifier();
            return 5;
        }
    }
    else
        fallToMove = true;
    // 6
    (void)fallToMove;
    sentence.Verb = move;
    return 3;
}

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

bool DMMIHandler::TargetFromPickForVerb(const TPickInfo& pick, int32_t verb, CBaseElement* actor)
{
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
        CBaseElement* target = first([&](CBaseElement* e) {
            if (!(liveUnit(e) || (Is(e, c_PlaceType) && StateOf(e) > c_DeadState)) || !Is(e, c_FightingType) ||
                IsElementMine(e))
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
    const int32_t n = verb - AI_VERB_ACTIVATE_SKILL;
    if (CAvatarPlayer* avatar = Is(actor, c_AvatarType) ? dynamic_cast<CAvatarPlayer*>(actor) : nullptr)
    {
        CAvatarPower* power = avatar->GetPowerSkill(n);
        if (!power)
            return false;
        const uint8_t strength = avatar->GetPowerStrength(n);
        CBaseElement* target = first([&](CBaseElement* e) {
            return power->CanActivate(*avatar, strength, CVariant(static_cast<CMapLocatedElement*>(e))) == 0;
        });
        if (target)
            return take(target);
        if (power->CanActivate(*avatar, strength, CVariant(pick.m_Location)) == 0)
            return here();
        return false;
    }
    if (!Is(actor, c_UnitType))
    {
        GLog(lmMMI, lsMinor,
             "Recoverable error. Trying to activate a skill to a non avatar-player/unit element; cancelled\n");
        CancelAction();
        ClearActionTarget();
        return false;
    }
    if (ActivateSkill(actor, CVariant(pick.m_Location), 0))
        return true;
    for (CBaseElement* element : pick.m_Elements)
        if (element && ActivateSkill(actor, CVariant(static_cast<CMapLocatedElement*>(element)), 0))
            return true;
    return false;
}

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
        CBaseElement* attacker = m_ActionElement != NullElementID ? FindBase(m_ActionElement) : GetSingleSelected();
        for (int32_t i = 0; i < m_SelectionCount && !attacker; ++i)
            if (Is(GetSelected(i), c_FightingType))
                attacker = GetSelected(i);
        CFightingElement* fighter = Is(attacker, c_FightingType) ? dynamic_cast<CFightingElement*>(attacker) : nullptr;
        level = fighter && fighter->CanAttack(target) ? c_WarLevel : c_Hostile;
    }
    else if (verb == 39 && Is(target, c_ControlPointType) && OwnerHostility(target) > 16)
    {
        level = c_Hostile;
        CCityPlayer* city = Is(owner, c_CityPlayerType) ? dynamic_cast<CCityPlayer*>(owner) : nullptr;
        CTownHall* hall = city ? dynamic_cast<CTownHall*>(city->GetTownHall()) : nullptr;
        if (city && (!hall || hall->GetPatronId() == NullElementID))
            question = "Sys Are You Sure Declare War City";
    }
    else
        return true;
    // An element without a player to be at war with is attacked as it stands.
    if (!owner || OwnerHostility(target) >= c_Hostile)
        return true;
    if (keys & MK_CONTROL)
    {
        ChangeDiplomacy(owner, level);
        return true;
    }
    AskSystemQuestion(question, c_WarDialog);
    return false;
}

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
    ClearActionTarget();
    return result;
}

int32_t DMMIHandler::ApplyToSelection(uint32_t keys)
{
    const int32_t verb = BaseVerb(m_Action.Verb);
    if (m_ActionElement != NullElementID)
    {
        CBaseElement* element = FindBase(m_ActionElement);
        m_ActionElement = NullElementID;
        return element ? ApplyActionTo(element, keys) : c_ActionNotApplicable;
    }
    if (m_SelectionCount == 1)
    {
        CBaseElement* element = GetSelected(0);
        return element ? ApplyActionTo(element, keys) : c_ActionNotApplicable;
    }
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
    const bool groupMove = m_Action.Var2.GetType() == alvtPosition &&
                           ((m_Action.Verb & move) == move || (m_Action.Verb & 16) != 0);
    if (!groupMove)
    {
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
    const int32_t verb = m_Action.Verb;
    const int32_t result = ApplyAction(keys);
    if (result < 0 || !element)
        return;
    if (result > 0)
        PlayElementSound(c_ResultSound, element->GetUniqueID());
    else if (m_SoundManager)
        PlayElementSound(m_SoundManager->GetVerbSound(verb), element->GetUniqueID());
}

int32_t DMMIHandler::ApplyActionTo(CBaseElement* element, uint32_t keys)
{
    // 1
    if (!element || !IsElementMine(element) || StateOf(element) <= c_DeadState ||
        (!Is(element, c_ItemType) && StateOf(element) <= c_ActingState))
        return c_ActionNotApplicable;
    const int32_t verb = BaseVerb(m_Action.Verb);
    // 2
    const bool elementTarget = m_Action.Var2.GetType() == alvtElement || m_Action.Var2.GetType() == alvtElementID;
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
    return ExecuteAction(element);
}

int32_t DMMIHandler::SendActionOrder(CBaseElement* element, bool queue)
{
    CHighLevelElement* target = dynamic_cast<CHighLevelElement*>(element);
    if (!target)
        return c_ActionNotApplicable;
    CCriticalSectionLock hold(target->GetLock());
    return queue ? target->InsertOrder(m_Action) : target->ReplaceOrder(m_Action, true);
}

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
    if (OnPlaceMap(where))
        if (CBaseElement* place = dynamic_cast<CBaseElement*>(const_cast<CMapLocatedElement*>(where.Map)))
            (void)unit->SendLeavePlaceMsg(*place);
}

int32_t DMMIHandler::ExecuteAction(CBaseElement* element)
{
    if (!element)
        return 0;
    const CVariant& target = m_Action.Var2;
    const bool elementTarget = target.GetType() == alvtElement || target.GetType() == alvtElementID;
    CBaseElement* targetElement = elementTarget ? dynamic_cast<CBaseElement*>(target.GetElement()) : nullptr;
    CUnitElement* unit = Is(element, c_UnitType) ? dynamic_cast<CUnitElement*>(element) : nullptr;
    CBaseElement* carrier = dynamic_cast<CBaseElement*>(element->GetParent());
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
            CUnitElement* receiver = Is(targetElement, c_UnitType) ? dynamic_cast<CUnitElement*>(targetElement) : nullptr;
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
            const int32_t n = m_Action.Verb - AI_VERB_ACTIVATE_SKILL;
            if (CAvatarPlayer* avatar = Is(element, c_AvatarType) ? dynamic_cast<CAvatarPlayer*>(element) : nullptr)
                (void)avatar->ActivatePower(n, target);
            else if (unit)
                (void)unit->SendActivateSkillOnAbsPositionMsg(n, target, c_OrderSteps);
        }
        break;
    }
    return 0;
}

bool DMMIHandler::ActivateSkill(CBaseElement* actor, const CVariant& target, uint32_t keys)
{
    CUnitElement* unit = Is(actor, c_UnitType) ? dynamic_cast<CUnitElement*>(actor) : nullptr;
    const int32_t n = BaseVerb(m_Action.Verb) - AI_VERB_ACTIVATE_SKILL;
    if (!unit || n < 0 || n >= int32_t(unit->GetNumSkills()))
        return false;
    CSkill* skill = unit->GetSkill(n);
    if (!skill || !skill->CanUnitActivate(*unit))
        return false;
    const uint8_t strength = uint8_t(std::clamp(unit->GetSkillStrength(n), 0, 255));
    int32_t answer = skill->CanActivate(*unit, strength, target);
    if (answer == c_SkillRefused)
    {
        const bool elementTarget = target.GetType() == alvtElement || target.GetType() == alvtElementID;
        CBaseElement* element = elementTarget ? dynamic_cast<CBaseElement*>(target.GetElement()) : nullptr;
        CPlayerElement* owner = OwnerOf(element);
        if (!element || !owner || Is(owner, c_CountyPlayerType) || IsElementMine(element))
            return false;
        if (!(keys & MK_CONTROL))
        {
            m_QuestionActor = actor->GetUniqueID();
            m_QuestionTarget = target;
            AskSystemQuestion("Sys Are You Sure Declare War", c_SkillWarDialog);
            return false;
        }
        ChangeDiplomacy(owner, c_WarLevel);
        answer = skill->CanActivate(*unit, strength, target);
    }
    if (answer != 0)
        return false;
    m_Action.Var2 = target;
    return true;
}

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
    case c_CityWarDialog: (void)ApplyAction(MK_CONTROL); break;
    case c_SkillWarDialog:
    {
        CBaseElement* actor = FindBase(m_QuestionActor);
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
