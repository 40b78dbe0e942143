/*
 * Carries out unit commands tick by tick and builds the skill activation message.
 * MakeUnitDependentTickAction picks a step by the last received message; the steps share
 * m_CommandItemID and the walk loop data. A step is called again each tick, walks until its target
 * is in range, then clears both and acts, so a command ends exactly once. The rest covers who may
 * command whom, what becomes of a dying unit's children, and the attribute bonus from items in
 * use.
 */
#include <algorithm>
#include <vector>
#include "bedrock/ai/CVariant.h"
#include "bedrock/economy/TItemBonusWord.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/messages/MsgHelpers.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/unit/UnitMessageBodies.h"
#include "wirebus/CMsg.h"

using UnitMsgBodies::c_WalkStepsMask;
using UnitMsgBodies::CurrentTick;
using UnitMsgBodies::NewUnitCommand;
using UnitMsgBodies::WriteBodyId;

namespace
{
constexpr int32_t c_GiveRange = 2;
constexpr uint32_t c_CantPickShowMs = 5000;
constexpr uint32_t c_SlotMask = 0x3;
// Records of the command steps.
constexpr uint32_t c_RecordPickRefused = 0;
constexpr uint32_t c_RecordPickTaken = 1;
constexpr uint32_t c_RecordPicked = 2;
constexpr uint32_t c_RecordDropped = 4;
constexpr uint32_t c_RecordGiven = 8;
constexpr uint32_t c_RecordGiveRefused = 15;
// Bodies of 266 to 268 as this unit sends them.
constexpr uint16_t c_SkillOnElementBody = 13;
// Two 4-byte coordinates more than the element body: 8 + 4 + 4 + 1 + 4 = 21.
constexpr uint16_t c_SkillOnPositionBody = 21;
constexpr uint16_t c_SkillOnSelfBody = 4;

CUnitElement* AsUnit(CBTreeElement* element)
{
    CUnitElement* unit = ElementCast<CUnitElement>(element);
    return unit && unit->IsElementOfType(cetUnit) ? unit : nullptr;
}

CItemElement* AsItem(CBTreeElement* element)
{
    CItemElement* item = ElementCast<CItemElement>(element);
    return item && item->IsElementOfType(cetItem) ? item : nullptr;
}
}  // namespace

// Tests first and makes one movement tick only if the target is still out of range, so an arrival
// is noticed on the following call.
bool CUnitElement::WalkUntilArrived(int32_t range)
{
    const TWalkLoopData& walk = GetWalkLoopData();
    // A target element is measured where it is now, so a moving one is followed; without one the
    // fixed destination counts.
    const bool arrived = walk.m_DestElement ? IsWithinRangeOfElement(GetPosition(), *walk.m_DestElement, range)
                                            : IsAtDestination(GetPosition(), walk, range);
    if (!arrived)
        CMovingElement::MakeDependentTickAction();
    return arrived;
}

// On failure it has already ended the command by clearing the id and the walk, so callers only
// need to return when they get null.
CItemElement* CUnitElement::CommandItem(const char* step)
{
    CItemElement* item = AsItem(FindElementByID(m_CommandItemID));
    if (!item)
    {
        // The command item comes from the server's messages; it may have gone meanwhile.
        LogRecoverable(lmContent8, "unit %I64X: %s step names item %I64X, no item known here; command ended\n",
                       GetUniqueID(), step, m_CommandItemID);
        m_CommandItemID = NullElementID;
        ResetWalkLoop();
    }
    return item;
}

bool CUnitElement::MakeUnitDependentTickAction()
{
    const uint16_t command = GetLastRecv();
    // The unload order comes without wants-to-act: its walk to the destination carries it.
    if (!GetWantsToAct() && !(command == umUnloadUnit && GetWantsToMove()))
        return false;
    switch (command)
    {
    case umGiveItem: return MakeGiveStep();
    case umPickItem: return MakePickStep();
    case umDropItem: return MakeDropStep();
    case umActivateItemOnElement:
    case umActivateItemOnAbsPosition:
    case umActivateItemOnSelf:
        // No item kind here can be activated: the order ends.
        GLog(lmContent8, lsMinor, "unit %I64X: item %I64X cannot be activated; command %d ended\n", GetUniqueID(),
             m_CommandItemID, static_cast<int32_t>(command));
        m_CommandItemID = NullElementID;
        ResetWalkLoop();
        return false;
    // A dead unit must not go on walking towards the place.
    case umEnterPlace:
        if (IsDead())
            return false;
        if (WalkUntilArrived(GetWalkLoopData().m_DestRange))
            ResetWalkLoop();  // the entry itself comes from the server
        return true;
    case umLeavePlace:
        ResetWalkLoop();
        return true;
    case umLoadUnit: return MakeLoadStep();
    case umUnloadUnit: return MakeUnloadStep();
    // The skill step runs first, but the fighting action decides the result of the tick.
    case smActivateSkillOnElement:
    case smActivateSkillOnAbsPosition:
    case smActivateSkillOnSelf:
        MakeSkillCommandStep();
        return MakeFightingDependentTickAction();
    default:
        return MakeFightingDependentTickAction();
    }
}

// Walks to within two cells of the receiver, then hands the item over if the receiver can take it.
// The item is looked up only on arrival, so one that vanishes during the walk is noticed there.
bool CUnitElement::MakeGiveStep()
{
    CMapLocatedElement* receiverElement = GetWalkLoopData().m_DestElement;
    if (!receiverElement)
    {
        LogRecoverable(lmContent8, "unit %I64X gives item %I64X to nobody; command ended\n", GetUniqueID(),
                       m_CommandItemID);
        m_CommandItemID = NullElementID;
        ResetWalkLoop();
        return true;
    }
    // A dead receiver is not chased any further; the branch below ends the command and the item
    // stays where it is.
    if (!receiverElement->IsDead() && !IsWithinRangeOfElement(GetPosition(), *receiverElement, c_GiveRange))
    {
        CMovingElement::MakeDependentTickAction();
        return true;
    }
    if (receiverElement->IsDead())
    {
        m_CommandItemID = NullElementID;
        ResetWalkLoop();
        return true;
    }
    CItemElement* item = CommandItem("give");
    CUnitElement* receiver = AsUnit(receiverElement);
    if (!item)
        return true;
    // Cleared before the outcome is known: a refused hand-over ends the command just as a
    // successful one does, with no retry next tick.
    m_CommandItemID = NullElementID;
    ResetWalkLoop();
    // Things may have changed during the walk, so the item must still be carried by this very
    // unit.
    if (!receiver || item->GetParent() != this || !item->IsContained())
    {
        LogRecoverable(lmContent8, "unit %I64X cannot give item %I64X to %I64X; command ended\n", GetUniqueID(),
                       item->GetUniqueID(), receiverElement->GetUniqueID());
        return true;
    }
    // It is the receiver that judges whether it can take the item, not the giver.
    if (receiver->IsItemTakable(item, true))
    {
        // The hand-over reverses an item in use on this unit before it leaves.
        item->TakeLocked(*receiver);
        GLogRecord(lmContent8, lsDebug3, c_RecordGiven, GetUniqueID().Get64(), item->GetUniqueID().Get64(),
                   receiver->GetUniqueID().Get64());
    }
    else
        GLogRecord(lmContent8, lsDebug3, c_RecordGiveRefused, GetUniqueID().Get64(), item->GetUniqueID().Get64(),
                   receiver->GetUniqueID().Get64());
    return true;
}

void CUnitElement::ShowCantPick()
{
    const CEngineElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    // The notice is only for the local player's own units. Testing for null first also keeps an
    // ownerless unit from matching a missing client.
    if (!client || GetOwnerPtr() != client)
        return;
    MMIShout(CoreGlobals->GetStringFromStringTable("ITEMS", "CantPick", u"", "Strings/ContentStrings.dat"), true,
             true, c_CantPickShowMs, -1);
}

// Looks at the item again every tick, before walking, so the unit stops as soon as somebody else
// has taken it.
bool CUnitElement::MakePickStep()
{
    CItemElement* item = CommandItem("pick");
    if (!item)
        return true;
    if (item->IsContained())
    {
        // If the unit already carries the item itself, the command ends without a notice to the
        // player.
        const bool mine = item->GetParent() == this;
        m_CommandItemID = NullElementID;
        ResetWalkLoop();
        GLogRecord(lmContent8, lsDebug3, c_RecordPickTaken, GetUniqueID().Get64(), item->GetUniqueID().Get64());
        if (!mine)
            ShowCantPick();
        return true;
    }
    // Range 0: the unit has to stand on the item's own cell.
    if (!WalkUntilArrived(0))
        return true;
    m_CommandItemID = NullElementID;
    ResetWalkLoop();
    if (IsItemTakable(item, false))
    {
        item->TakeLocked(*this);
        GLogRecord(lmContent8, lsDebug3, c_RecordPicked, GetUniqueID().Get64(), item->GetUniqueID().Get64());
        return true;
    }
    GLogRecord(lmContent8, lsDebug3, c_RecordPickRefused, GetUniqueID().Get64(), item->GetUniqueID().Get64());
    ShowCantPick();
    return true;
}

bool CUnitElement::MakeDropStep()
{
    CItemElement* item = CommandItem("drop");
    if (!item)
        return true;
    // Checked before each walking step, so a unit that loses the item on the way does not walk on
    // for nothing.
    if (item->GetParent() != this || !item->IsContained())
    {
        LogRecoverable(lmContent8, "unit %I64X does not carry item %I64X it is to drop; command ended\n",
                       GetUniqueID(), item->GetUniqueID());
        m_CommandItemID = NullElementID;
        ResetWalkLoop();
        return true;
    }
    if (!WalkUntilArrived(GetWalkLoopData().m_DestRange))
        return true;
    m_CommandItemID = NullElementID;
    ResetWalkLoop();
    // The item's lock covers the drop alone and is given back before the record is written.
    CElementLock held(*item);
    item->DroppedTo();
    held.Unlock();
    GLogRecord(lmContent8, lsDebug3, c_RecordDropped, GetUniqueID().Get64(), item->GetUniqueID().Get64());
    return true;
}

// Follows the unit to be loaded and takes it in on arrival. Both the walk target and
// m_CommandItemID can name it.
bool CUnitElement::MakeLoadStep()
{
    CMapLocatedElement* chased = GetWalkLoopData().m_DestElement;
    // The walk's target element comes first; the id is looked up only when the walk has no
    // element.
    CUnitElement* unit = AsUnit(chased ? chased : ElementCast<CMapLocatedElement>(FindElementByID(m_CommandItemID)));
    if (!unit)
    {
        LogRecoverable(lmContent8, "unit %I64X loads no unit known here; command ended\n", GetUniqueID());
        m_CommandItemID = NullElementID;
        ResetWalkLoop();
        return true;
    }
    // Another carrier may have been quicker, so this is tested every tick before any further step.
    if (unit->IsContained())
    {
        const CEngineElement* holder = ElementCast<CEngineElement>(unit->GetParent());
        m_CommandItemID = NullElementID;
        ResetWalkLoop();
        GLog(lmContent8, lsMinor, "unit %I64X was trying to load Unit %I64X which now already belongs to unit %I64X\n",
             GetUniqueID(), unit->GetUniqueID(), holder ? holder->GetUniqueID() : NullElementID);
        return true;
    }
    if (!WalkUntilArrived(GetWalkLoopData().m_DestRange))
        return true;
    m_CommandItemID = NullElementID;
    ResetWalkLoop();
    // The check guards the act: ContainUnit is not called when CanLoadUnit refuses, and the
    // command is over in both cases.
    if (CanLoadUnit(*unit) && ContainUnit(*unit))
        GLog(lmContent8, lsDebug, "(%d) Unit %I64X Loaded element %I64X\n", static_cast<int32_t>(CurrentTick()), GetUniqueID(),
             unit->GetUniqueID());
    return true;
}

// Walks to the destination and unloads there, either the one unit named by m_CommandItemID or, if
// that is NullElementID, every contained unit.
bool CUnitElement::MakeUnloadStep()
{
    const TWalkLoopData& walk = GetWalkLoopData();
    // Measures against the fixed destination even if the walk data holds an element, which is why
    // WalkUntilArrived is not used.
    if (!IsAtDestination(GetPosition(), walk, walk.m_DestRange))
    {
        CMovingElement::MakeDependentTickAction();
        return true;
    }
    // Copied out first, because walk refers to the very data that ResetWalkLoop resets.
    const CMapLocation destination = walk.m_Destination;
    const TUniqueID named = m_CommandItemID;
    m_CommandItemID = NullElementID;
    ResetWalkLoop();
    if (named == NullElementID)
    {
        // Collected before unloading, since an unloaded unit may leave the child chain while it is
        // being walked.
        std::vector<CUnitElement*> loaded;
        for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
            if (CUnitElement* unit = AsUnit(child); unit && unit->IsContained())
                loaded.push_back(unit);
        for (CUnitElement* unit : loaded)
            if (UnloadUnit(*unit, destination, false))
                GLog(lmContent8, lsDebug, "(%d) Unit %I64X unloaded element %I64X\n", static_cast<int32_t>(CurrentTick()), GetUniqueID(),
                     unit->GetUniqueID());
        return true;
    }
    CUnitElement* unit = AsUnit(FindElementByID(named));
    if (!unit)
        return false;
    // The named unit must still be inside this one; a unit that merely follows as a child is not a
    // passenger.
    if (unit->GetParent() != this || !unit->IsContained())
    {
        LogRecoverable(lmContent8, "unit %I64X does not carry unit %I64X it is to unload\n", GetUniqueID(), named);
        return true;
    }
    if (UnloadUnit(*unit, destination, false))
        GLog(lmContent8, lsDebug, "(%d) Unit %I64X dismounted element %I64X\n", static_cast<int32_t>(CurrentTick()), GetUniqueID(),
             unit->GetUniqueID());
    return true;
}

// Tells whether this unit may lead the given element. The order of the tests matters: the unit
// itself and its direct children are accepted before the tests that refuse other relations.
bool CUnitElement::ValidateCommand(CFightingElement& element, bool withSubTree)
{
    if (IsDead() || !IsNeighbor(element))
        return false;
    if (&element == this)
        return true;
    if (!element.IsElementOfType(cetUnit) || IsContained() || element.IsContained())
        return false;
    // Has to precede the loop below, which would otherwise refuse a direct child as a descendant.
    if (element.GetParent() == this)
        return true;
    // Climbs through the units above the element and stops at the first parent that is not a unit.
    // If this unit leads A and A leads the element, the climb reaches this unit and refuses.
    for (CBTreeElement* parent = element.GetParent(); AsUnit(parent); parent = parent->GetParent())
        if (parent == this)
            return false;
    // A unit that is itself led by a unit takes no new followers, which keeps the chain of command
    // at one level.
    if (AsUnit(GetParent()))
        return false;
    if (!withSubTree)
        return true;
    // For the same reason, an element that has units of its own is refused when its subtree is to
    // come along.
    for (CBTreeElement* child = element.GetFirstChild(); child; child = child->GetNextSibling())
        if (AsUnit(child))
            return false;
    return true;
}

// Empties the unit before it dies: items are dropped, followers go to the unit's parent,
// passengers are unloaded and effects removed. The base class call comes last, when the children
// have been dealt with.
void CUnitElement::KillSelf()
{
    // Children are sorted into lists first, because dropping, reparenting and unloading change the
    // chain this loop walks.
    std::vector<CItemElement*> items;
    std::vector<CUnitElement*> walking;
    std::vector<CUnitElement*> loaded;
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
    {
        if (CItemElement* item = AsItem(child))
            items.push_back(item);
        else if (CUnitElement* unit = AsUnit(child))
            (unit->IsContained() ? loaded : walking).push_back(unit);
    }
    for (CItemElement* item : items)
    {
        if (!item->IsContained())
            LogRecoverable(lmContent, "dying unit %I64X leads item %I64X that it does not carry\n", GetUniqueID(),
                           item->GetUniqueID());
        // Taken anew for each item and released at the end of each pass.
        CElementLock held(*item);
        item->DroppedTo();
    }
    // Followers move up one level to the parent; without a map-located parent they stay where they
    // are.
    CMapLocatedElement* parent = GetMapLocatedParent();
    for (CUnitElement* unit : walking)
        if (parent)
            unit->ChangeParent(*parent, true);
    GLog(lmContent, lsDebug, "Removed Children of unit being killed\n");
    for (CUnitElement* unit : loaded)
    {
        // Without room beside the carrier a passenger dies with it.
        (void)UnloadUnit(*unit, GetPosition(), true);
        if (unit->IsContained())
        {
            LogRecoverable(lmContent, "passenger %I64X of dying unit %I64X stays inside\n", unit->GetUniqueID(),
                           GetUniqueID());
        }
    }
    for (int32_t slot = 0; slot < UE_MAX_EFFECTS; ++slot)
        RemoveEffect(slot);
    CFightingElement::KillSelf();
}

// Checks the slot, the skill and the target, then sends one of three messages: on a position, on
// the unit itself or on another element. A false result means nothing was sent; true means the
// message was passed to CMsg_Send, whose own result is not looked at.
bool CUnitElement::SendActivateSkillOnAbsPositionMsg(int32_t slot, const CVariant& target, uint8_t walkSteps)
{
    if (slot < 0 || slot >= GetNumSkills() || slot >= UE_MAX_SKILLS)
        return false;
    CSkill* skill = GetSkill(slot);
    // A skill with index 0 is treated like an empty slot.
    if (!skill || skill->GetIndex() == 0 || !skill->CanUnitActivate(*this))
        return false;
    const auto strength = static_cast<uint8_t>(std::clamp(GetSkillStrength(slot), 0, _MAX_SKILL_STRENGTH_));
    if (skill->CanActivate(*this, strength, target) != srAllowed)
        return false;
    const uint32_t word = static_cast<uint32_t>(slot) & c_SlotMask;
    // Only these two types are read as elements; any other target is taken as a position.
    const bool onElement = target.GetType() == alvtElement || target.GetType() == alvtElementID;
    CMapLocatedElement* element = onElement ? target.GetElement() : nullptr;
    if (onElement && !element)
        return false;
    CMsg* msg = nullptr;
    if (!onElement)
    {
        const CMapLocation where = target.GetPosition();
        // The map's id goes into the body, so a position without a map cannot be sent.
        if (!where.Map)
            return false;
        // The message is created after all refusals, so no early return leaves one behind unsent.
        msg = NewUnitCommand(smActivateSkillOnAbsPosition, c_SkillOnPositionBody, GetUniqueID());
        if (!msg)
            return false;
        CByteWriter writer(msg->GetBody(), c_SkillOnPositionBody);
        (void)WriteBodyId(writer, where.Map->GetUniqueID());
        writer.WriteU32(static_cast<uint32_t>(where.x));
        writer.WriteU32(static_cast<uint32_t>(where.y));
        writer.WriteU8(walkSteps & c_WalkStepsMask);
        writer.WriteU32(word);
    }
    else if (element == this)
    {
        // The unit is its own target, so the body needs neither an id nor walk steps.
        msg = NewUnitCommand(smActivateSkillOnSelf, c_SkillOnSelfBody, GetUniqueID());
        if (!msg)
            return false;
        CByteWriter writer(msg->GetBody(), c_SkillOnSelfBody);
        writer.WriteU32(word);
    }
    else
    {
        msg = NewUnitCommand(smActivateSkillOnElement, c_SkillOnElementBody, GetUniqueID());
        if (!msg)
            return false;
        CByteWriter writer(msg->GetBody(), c_SkillOnElementBody);
        (void)WriteBodyId(writer, element->GetUniqueID());
        writer.WriteU8(walkSteps & c_WalkStepsMask);
        writer.WriteU32(word);
    }
    (void)CMsg_Send(msg, 0);
    if (element && element != this)
        GLog(lmContent, lsDebug, "Sending activate skill %d on %I64X \n", slot, element->GetUniqueID());
    return true;
}

// Sums the amounts for one attribute over all carried items in use. Each half of an item's long
// attributes can hold one bonus, so an item with 5 and 3 for the same attribute adds 8.
int32_t CUnitElement::GetItemsAttributeBonus(int32_t attribute)
{
    int32_t bonus = 0;
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
    {
        CItemElement* item = AsItem(child);
        // An item whose use was never applied (a unit that may not use it) adds nothing.
        if (!item || !item->IsContained() || !item->IsUsed())
            continue;
        for (int32_t half = 0; half < NUM_OF_LONG_ATTRIBUTE_HALVES; ++half)
        {
            // The cast keeps exactly the 16 bits that FromHalf unpacks, with no sign carried in
            // from a wider value.
            const TItemBonusWord word = TItemBonusWord::FromHalf(static_cast<uint16_t>(item->GetLongAttribute(half)));
            if (!word.IsNone() && word.m_AttributeIndex == attribute)
                bonus += word.m_Amount;
        }
    }
    return bonus;
}
