/*
 * Decides whether an avatar may use a power on a target and carries the power out. CanPerform
 * looks at the target and returns an sr code without changing anything; PerformPower and
 * OnPowerEffect work from a message, whose first eight bytes name the unit for the powers that act
 * on one. Resurrection, dismissal and rank advance change their unit in PerformPower, while
 * promotion shows its effect there and swaps the units in OnPowerEffect. Units are changed under
 * their lock, and a message that names an unsuitable unit is logged and dropped.
 */
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/skills/CContentSkills.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/world/CAIMarkerElement.h"
#include "wirebus/CMsg.h"

namespace
{
// A marker counts as living above this value, so from 16 on. c_DismissableState draws the same
// line from the other side: a unit below 16 is past being dismissed for a reward.
constexpr int32_t c_LivingMarkerState = 15;
constexpr int32_t c_DeadState = 13;
constexpr int32_t c_ResurrectedState = 32;
constexpr int32_t c_DismissableState = 16;
constexpr uint8_t c_ParalyzeEffect = 5;
constexpr uint32_t c_ShoutMs = 1000;
constexpr TMMIParam c_PromotedSound = 30;
constexpr TMMIParam c_RankGainSound = 31;
const char* c_ContentStrings = "Strings/ContentStrings.dat";

CMapLocatedElement* NamedElement(const CVariant& target)
{
    // The type is tested before GetElement() is called, so a target of another kind, such as a
    // position, yields null. The callers turn that null into srInvalidTarget.
    const bool named = target.GetType() == alvtElement || target.GetType() == alvtElementID;
    return named ? target.GetElement() : nullptr;
}

bool OwnedBy(CMapLocatedElement& element, CPlayerElement& avatar)
{
    // Ids are compared rather than pointers, and an element without an owner belongs to nobody.
    const CEngineElement* owner = element.GetOwnerPtr();
    return owner && owner->GetUniqueID() == avatar.GetUniqueID();
}

bool OwnedByClient(CMapLocatedElement& element)
{
    const CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    // The const_cast is there only because OwnedBy takes a plain reference; the player is not
    // modified.
    return client && OwnedBy(element, *const_cast<CPlayerElement*>(client));
}

// The corporeal state of the element's prototype, or its own without one.
uint8_t PrototypeCorporealState(CMapLocatedElement& element)
{
    auto* base = ElementCast<CBaseElement>(&element);
    auto* prototype = base ? dynamic_cast<CMapLocatedElement*>(base->GetPrototypeElement()) : nullptr;
    return prototype ? prototype->GetCorporealState() : element.GetCorporealState();
}

// The unit of a power message's body 0-7; a line and null when the client does not hold it or
// it is no unit.
CUnitElement* MessageUnit(const CMsg& msg, const char* power)
{
    TUniqueID id;
    // An id that cannot be read returns null without a line from here; the line below is for an id
    // that was read but leads to no unit.
    if (!ReadSkillMsgID(msg, 0, id))
        return nullptr;
    auto* unit = ElementCast<CUnitElement>(FindSkillMsgElement(id));
    if (!unit)
        LogRecoverable(lmContent, "Power %s: message %d names %I64X, which is no unit the client holds; dropped\n",
                       power, static_cast<int32_t>(msg.GetType()), id);
    return unit;
}

// -102 unless the target names an element of the avatar that passes IsValidTarget; then a
// negative hostility; else 0.
int32_t CheckOwnTarget(const CSkill& power, CPlayerElement& avatar, CMapLocatedElement* element)
{
    // The null test has to stay first, as the other two dereference the element. srInvalidTarget
    // covers all three failures, so the caller cannot tell them apart.
    if (!element || !OwnedBy(*element, avatar) || !power.IsValidTarget(*element))
        return srInvalidTarget;
    const int32_t hostility = power.GetTargetHostility(avatar, *element);
    // A negative hostility is itself the refusal code and is passed on unchanged; zero and
    // positive values both become srAllowed.
    return hostility < 0 ? hostility : srAllowed;
}
}  // namespace

int32_t CCreateAIMarkerPower::CanPerform(CPlayerElement& avatar, uint8_t, const CVariant&)
{
    // Counts the avatar's living markers among its direct children. With m_MaxMarkers at 3, two
    // living markers allow another; on meeting the third the walk stops and refuses.
    int32_t markers = 0;
    for (CBTreeElement* node = avatar.GetFirstChild(); node; node = node->GetNextSibling())
    {
        // The tree holds nodes of other classes as well, so a failed cast skips the node instead
        // of ending the walk.
        auto* element = dynamic_cast<CEngineElement*>(node);
        if (!element || !element->IsElementOfType(CAIMarkerElement::c_ElementType) ||
            static_cast<int32_t>(element->GetElementState()) <= c_LivingMarkerState)
            continue;
        if (++markers == m_MaxMarkers)
            return srTooManyMarkers;
    }
    return srAllowed;
}

bool CCreateAIMarkerPower::PerformPower(CPlayerElement&, CMsg&) { return true; }
bool CCreateAIMarkerPower::OnPowerEffect(CPlayerElement&, CMsg& msg) { return RefusedByKind("OnPowerEffect", &msg); }

int32_t CPromotePower::CanPerform(CPlayerElement& avatar, uint8_t, const CVariant& target)
{
    CMapLocatedElement* element = NamedElement(target);
    if (!element)
        return srInvalidTarget;
    // The hero limit is known to CAvatarPlayer alone; a player of another class passes this step.
    // A full roster answers srKindRefuses, which sets it apart from a bad target.
    auto* owner = dynamic_cast<CAvatarPlayer*>(&avatar);
    if (owner && !owner->CanHaveMoreHeroes())
        return srKindRefuses;
    // Rank must equal m_RankForPromote exactly, so a higher rank is refused too. In the condition
    // below the test against `rows` stands before the table access and guards its index; keep that
    // order.
    auto* fighter = ElementCast<CFightingElement>(element);
    constexpr uint32_t rows = sizeof(CFightingElement::s_RankTable) / sizeof(CFightingElement::s_RankTable[0]);
    // The rank for promotion comes from the file: one beyond the table promotes nobody.
    if (!fighter || !OwnedBy(*element, avatar) || fighter->GetRank() != m_RankForPromote || m_RankForPromote >= rows ||
        fighter->GetExperience() < CFightingElement::s_RankTable[m_RankForPromote].m_Experience)
        return srInvalidTarget;
    return srAllowed;
}

bool CPromotePower::PerformPower(CPlayerElement&, CMsg& msg)
{
    // Only the position is needed here, for the visual effect. The unit to be replaced is handled
    // when the new commander arrives in OnPowerEffect.
    CMapLocation where;
    if (!ReadSkillMsgLocation(msg, SkillMsg::c_PowerPositionMap, where))
        return false;
    AddTargetEffectAt(where);
    return true;
}

bool CPromotePower::OnPowerEffect(CPlayerElement&, CMsg& msg)
{
    // The message names the new commander, not the unit it replaces. That one is found by
    // position: it must be the single element the query returns for the commander's cell.
    CUnitElement* commander = MessageUnit(msg, m_SectionName);
    if (!commander)
        return false;
    auto* hash = dynamic_cast<CRevPosHTQueries*>(commander->GetRevPos());
    // Without a usable hash the list stays empty, and the size test below drops the message.
    TSquareElementList onCell;
    if (hash)
        (void)hash->GetElementsOnCell(commander->GetPosition(), onCell, 2u);
    if (onCell.Size() != 1)
    {
        LogRecoverable(lmContent, "Power %s: %u elements on the cell of new commander %I64X, not one; dropped\n",
                       m_SectionName, onCell.Size(), commander->GetUniqueID());
        return false;
    }
    auto* promotee = dynamic_cast<CRaceUnit*>(*onCell.Begin());
    // The second test covers the case where the one element found is the commander itself, which
    // would otherwise be killed.
    if (!promotee || promotee == commander)
    {
        LogRecoverable(lmContent, "Power %s: the element on the cell of %I64X is no race unit; dropped\n",
                       m_SectionName, commander->GetUniqueID());
        return false;
    }
    // Children move before the kill, so that they do not go down with the old unit. If the move
    // fails, the promotee is unlocked and left alive; a new early exit in this stretch needs its
    // own Unlock().
    promotee->Lock();
    if (!promotee->MoveChildrenToCommander(*commander))
    {
        promotee->Unlock();
        return false;
    }
    promotee->KillSelf();
    promotee->SetElementState(static_cast<TElementState>(c_DeadState));
    promotee->FlushAllAnimations(true);
    promotee->AddUpdateGraphicTypeAction();
    // Copied while the lock is still held, because the group replacement below needs the id after
    // the promotee has been released.
    const TUniqueID promoteeId = promotee->GetUniqueID();
    promotee->Unlock();

    // Taken after the promotee's lock is released, and held until the function returns.
    CElementLock held(*commander);
    commander->ChangeCorporealFlag(PrototypeCorporealState(*commander));
    commander->AddUpdateGraphicTypeAction();
    // Sound and control groups concern the local player, so for other players' units this part is
    // skipped.
    if (OwnedByClient(*commander))
    {
        (void)MMIPostMessage(mmcElementSound, c_PromotedSound, reinterpret_cast<TMMIParam>(commander));
        MMIReplaceElementInGroups(promoteeId, commander->GetUniqueID());
    }
    return true;
}

int32_t CResurrectionPower::CanPerform(CPlayerElement& avatar, uint8_t, const CVariant& target)
{
    CMapLocatedElement* element = NamedElement(target);
    const int32_t checked = CheckOwnTarget(*this, avatar, element);
    if (checked != srAllowed)
        return checked;
    // The cell is tested with the prototype's corporeal state, because PerformPower restores that
    // state; the dead unit's present one may differ. CheckOwnTarget has already ruled out a null
    // element.
    auto* hash = dynamic_cast<CRevPosHTQueries*>(element->GetRevPos());
    if (hash && hash->IsOccupied(element->GetPosition(), PrototypeCorporealState(*element)))
        return srPlaceTaken;
    return srAllowed;
}

bool CResurrectionPower::PerformPower(CPlayerElement&, CMsg& msg)
{
    CUnitElement* unit = MessageUnit(msg, m_SectionName);
    if (!unit)
        return false;
    CElementLock held(*unit);
    // The slots are emptied before the paralysis is set further down; the other way round, this
    // loop would remove it again.
    for (int32_t slot = 0; slot < CUnitElement::UE_MAX_EFFECTS; ++slot)
        unit->RemoveEffect(slot);
    unit->SetLife(unit->GetMaxLife());
    unit->ChangeCorporealFlag(PrototypeCorporealState(*unit));
    unit->SetElementState(static_cast<TElementState>(c_ResurrectedState));
    (void)unit->SetEffect(nullptr, c_ParalyzeEffect, m_ParalyzeTime, 0);
    (void)unit->DeleteQueuedMessages();
    AddTargetEffect(*unit);
    unit->AddUpdateGraphicTypeAction();
    return true;
}

bool CResurrectionPower::OnPowerEffect(CPlayerElement&, CMsg&) { return true; }

int32_t CDismissalPower::CanPerform(CPlayerElement& avatar, uint8_t, const CVariant& target)
{
    CMapLocatedElement* element = NamedElement(target);
    auto* unit = ElementCast<CUnitElement>(element);
    // Summoned units are refused ahead of the common check. An element that is no unit goes on to
    // CheckOwnTarget, whose IsValidTarget decides.
    if (unit && unit->IsSummoned())
        return srInvalidTarget;
    return CheckOwnTarget(*this, avatar, element);
}

bool CDismissalPower::PerformPower(CPlayerElement& avatar, CMsg& msg)
{
    CUnitElement* unit = MessageUnit(msg, m_SectionName);
    if (!unit)
        return false;
    unit->Lock();
    // Below 16 the unit is just put into the dead state: no karma is charged and no flux is paid.
    if (static_cast<int32_t>(unit->GetElementState()) < c_DismissableState)
        unit->SetElementState(static_cast<TElementState>(c_DeadState));
    else
    {
        if (auto* owner = dynamic_cast<CAvatarPlayer*>(&avatar))
        {
            const int32_t rank = unit->GetRank();
            // Protection waives the karma cost but not the flux reward. Both amounts grow with the
            // unit's rank, which is read before the kill.
            if (!owner->IsKarmaProtected())
                owner->AddKarma(-LinearAtStrength(m_KarmaCostBase, m_KarmaCostFactor, rank));
            owner->AddFlux(LinearAtStrength(m_FluxRewardBase, m_FluxRewardFactor, rank), false);
        }
        // A dismissed unit is its own killer: no enemy gains from its death.
        unit->SetAttackerID(unit->GetUniqueID());
        // The attacker must be set before this call, so that the death is credited to the unit
        // itself. With m_DismissWithKill off, the state stays as KillSelf leaves it.
        unit->KillSelf();
        if (m_DismissWithKill)
            unit->SetElementState(static_cast<TElementState>(c_DeadState));
    }
    unit->AddUpdateGraphicTypeAction();
    AddTargetEffect(*unit);
    unit->Unlock();
    return true;
}

bool CDismissalPower::OnPowerEffect(CPlayerElement&, CMsg&) { return true; }

int32_t CAdvancePower::CanPerform(CPlayerElement& avatar, uint8_t, const CVariant& target)
{
    CMapLocatedElement* element = NamedElement(target);
    const int32_t checked = CheckOwnTarget(*this, avatar, element);
    if (checked != srAllowed)
        return checked;
    auto* unit = dynamic_cast<CRaceUnit*>(element);
    // Needs a race unit with a rank still to gain that was not summoned; each other case gives the
    // same srInvalidTarget.
    return unit && unit->CanAdvanceRank() && !unit->IsSummoned() ? srAllowed : srInvalidTarget;
}

bool CAdvancePower::PerformPower(CPlayerElement&, CMsg& msg)
{
    CUnitElement* named = MessageUnit(msg, m_SectionName);
    if (!named)
        return false;
    auto* unit = dynamic_cast<CRaceUnit*>(named);
    if (!unit)
    {
        LogRecoverable(lmContent, "Power %s: %I64X is no race unit; dropped\n", m_SectionName, named->GetUniqueID());
        return false;
    }
    CElementLock held(*unit);
    // Asked again, since the unit may have changed after CanPerform. If it can no longer advance,
    // the effect is still shown and the message counts as handled.
    if (unit->CanAdvanceRank())
    {
        unit->AdvanceRank();
        if (OwnedByClient(*unit) && CoreGlobals)
        {
            unit->MMIShout(CoreGlobals->GetStringFromStringTable("XP", "Rank Gain", u"", c_ContentStrings), false,
                           true, c_ShoutMs, static_cast<int32_t>(CFightingElement::s_WhiteTextColor));
            (void)MMIPostMessage(mmcElementSound, c_RankGainSound, reinterpret_cast<TMMIParam>(unit));
        }
    }
    AddTargetEffect(*unit);
    return true;
}

bool CAdvancePower::OnPowerEffect(CPlayerElement&, CMsg& msg) { return RefusedByKind("OnPowerEffect", &msg); }
