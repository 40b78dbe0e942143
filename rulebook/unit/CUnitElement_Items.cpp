/*
 * Turns item commands into walks and applies the item changes that the matching action messages
 * bring. A pick, drop or give command is checked, its item id is kept in m_CommandItemID and the
 * unit starts walking; the BSAction message clears that id, resets the walk loop and moves the
 * item. The Send methods build the command bodies that HandleItemMessage reads, so offsets and
 * lengths must agree on both sides. The last received command, the chased element and
 * m_CommandItemID together let pick and give skip an order that is already under way.
 */
#include "bedrock/ai/CVariant.h"
#include "bedrock/economy/CCityEconomyServices.h"
#include "bedrock/messages/MsgReaders.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/unit/UnitMessageBodies.h"

using namespace UnitMsgBodies;

namespace
{
// Numbered log records of the item messages.
constexpr uint32_t c_RecordPicked = 3;
constexpr uint32_t c_RecordDropped = 5;
constexpr uint32_t c_RecordGiveOrdered = 9;
constexpr uint32_t c_RecordGiveUnknownItem = 10;
constexpr uint32_t c_RecordGiveUnknownReceiver = 11;
constexpr uint32_t c_RecordGiveNotCarried = 13;
constexpr uint32_t c_RecordGiveRefused = 14;
constexpr uint32_t c_RecordGiveToDead = 15;
constexpr uint32_t c_RecordGiven = 16;
constexpr uint32_t c_RecordGivenEffect = 17;
constexpr uint32_t c_RecordDeadUnit = 22;
constexpr uint32_t c_RecordOutOfView = 0;

// Body lengths in bytes, with 8 for each element id. Give is receiver id, walk byte, item id: 8 +
// 1 + 8 = 17. Drop is a 16-byte location, walk byte, item id: 16 + 1 + 8 = 25. Use is item id,
// walk byte, use flag: 8 + 1 + 1 = 10.
constexpr uint16_t c_GiveBody = 17;
constexpr uint16_t c_IdBody = 8;
constexpr uint16_t c_GiveEffectBody = 16;
constexpr uint16_t c_PickBody = 9;
constexpr uint16_t c_DropBody = 25;
constexpr uint16_t c_UseBody = 10;

// Needs both the cast and the cetItem type test to succeed, so callers can treat null as "no
// usable item" whatever the cause.
CItemElement* AsItem(CEngineElement* element)
{
    CItemElement* item = ElementCast<CItemElement>(element);
    return item && item->IsElementOfType(cetItem) ? item : nullptr;
}

// Holds the item's lock while its holder changes. The picking, giving and give-effect branches all
// attach items through here.
void TakeUnderLock(CItemElement& item, CMapLocatedElement& holder)
{
    item.Lock();
    item.TakenBy(holder);
    item.Unlock();
}
}  // namespace

// Counts by walking the child list on each call, so no separate counter has to be kept in step.
// Children that are not items, or are items not marked as contained, are passed over.
int32_t CUnitElement::GetCarriedItemCount()
{
    int32_t count = 0;
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
    {
        CItemElement* item = ElementCast<CItemElement>(child);
        if (item && item->IsElementOfType(cetItem) && item->IsContained())
            ++count;
    }
    return count;
}

// Resource items are refused outright. An item that is already contained passes only when it is
// being given, because it then still sits with the giver. The last test needs a free place: with a
// limit of 4, a unit carrying 3 may take one more and a unit carrying 4 may not.
bool CUnitElement::CanTakeItem(CItemElement& item, bool given)
{
    if (item.IsElementOfType(cetResourceItem))
        return false;
    if (item.IsContained() && !given)
        return false;
    return GetCarriedItemCount() < GetMaxItems();
}

// Adds the element checks to CanTakeItem: the element must be an item and its state must be above
// 8, the same threshold that SendPickItemMsg tests before sending.
bool CUnitElement::IsItemTakable(CBaseElement* element, bool given)
{
    CItemElement* item = AsItem(element);
    return item && static_cast<int32_t>(item->GetElementState()) > 8 && CanTakeItem(*item, given);
}

// True means the message has been dealt with, which includes bodies that are too short and orders
// that are logged and dropped. False comes back for ids not listed here, and for pick and drop
// commands whose item is unknown or does not qualify.
bool CUnitElement::HandleItemMessage(CMsg& msg)
{
    const uint16_t id = msg.GetType();
    switch (id)
    {
    case umGiveItem:
    {
        // The length check has to come first, since the reads below use fixed offsets into the
        // body.
        if (!BodyHolds(msg, c_GiveBody, lmContent8, GetUniqueID()))
            return true;
        const TUniqueID itemId = ReadBodyIDParts(msg, 9);
        CItemElement* item = AsItem(FindElementByID(itemId));
        // Only an item held directly by this unit can be given away. The log record then tells an
        // unknown item from one that is not carried here.
        if (!item || !item->IsContained() || item->GetParent() != this)
        {
            GLogRecord(lmContent8, lsDebug3, item ? c_RecordGiveNotCarried : c_RecordGiveUnknownItem,
                       GetUniqueID().Get64(), itemId.Get64());
            return true;
        }
        const TUniqueID receiverId = ReadBodyIDParts(msg, 0);
        CUnitElement* receiver = ElementCast<CUnitElement>(FindElementByID(receiverId));
        // The cast result alone cannot tell a missing element from one that is not a unit. This
        // second lookup does: a missing one is logged as unknown, while a non-unit falls through
        // to the refused record.
        if (!FindElementByID(receiverId))
        {
            GLogRecord(lmContent8, lsDebug3, c_RecordGiveUnknownReceiver, GetUniqueID().Get64(), receiverId.Get64());
            return true;
        }
        // The receiver's own limits are tested here with given set to true, so the item being
        // contained by the giver does not rule it out.
        if (receiver && receiver->IsElementOfType(cetUnitElement) && !receiver->IsDead() &&
            receiver->IsItemTakable(item, true))
        {
            GLogRecord(lmContent8, lsDebug3, c_RecordGiveOrdered, GetUniqueID().Get64(), itemId.Get64(),
                       receiverId.Get64());
            SetWantsToAct(1);
            // Remembered for the length of the walk. IsAlreadyCommanded compares it to recognise a
            // repeated order, and umGiveBSAction clears it.
            m_CommandItemID = itemId;
            (void)ChaseElementById(receiverId, 1, msg.GetBody()[8] & c_WalkStepsMask);
            SetLastRecv(umGiveItem);
            return true;
        }
        GLogRecord(lmContent8, lsDebug3, receiver && receiver->IsDead() ? c_RecordGiveToDead : c_RecordGiveRefused,
                   GetUniqueID().Get64(), itemId.Get64(), receiverId.Get64());
        return true;
    }
    case umGiveBSAction:
    {
        if (!BodyHolds(msg, c_GiveEffectBody, lmContent8, GetUniqueID()))
            return true;
        const TUniqueID itemId = ReadBodyIDParts(msg, 8);
        CItemElement* item = AsItem(FindElementByID(itemId));
        CMapLocatedElement* receiver = ElementCast<CMapLocatedElement>(FindElementByID(ReadBodyIDParts(msg, 0)));
        // A receiver that is unknown or outside the active square is not an error. The item still
        // leaves this unit, but it is then attached to nobody here.
        const bool receiverHere = receiver && receiver->IsInActiveSquare();
        if (!item || (receiverHere && !receiver->IsElementOfType(cetUnitElement)))
        {
            LogRecoverable(lmContent8, "unit %I64X gives item %I64X: %s; dropped\n", GetUniqueID(), itemId,
                           item ? "Giving item to a non unit element" : "no such item here");
            return true;
        }
        // The use is reversed before the item is taken out, while this unit is still the one
        // holding it.
        if (item->IsUsed())
            item->ReverseUse(*this);
        if (item->IsContained())
        {
            // Taking the item out depends on its owner pointer. Without one the message ends here
            // and the item stays contained.
            if (!item->GetOwnerPtr())
            {
                LogRecoverable(lmContent8, "given item %I64X has no owner to go to; dropped\n", itemId);
                return true;
            }
            (void)item->Decontain(true, GetPosition(), nullptr);
        }
        m_CommandItemID = NullElementID;
        ResetWalkLoop();
        // With no receiver here the item is given no place on the map; otherwise it passes
        // straight to the receiver.
        if (!receiverHere)
            item->SetPosition(NULLPOINT);
        else
            TakeUnderLock(*item, *receiver);
        GLogRecord(lmContent8, lsDebug3, c_RecordGiven, GetUniqueID().Get64(), itemId.Get64());
        return true;
    }
    case umGiveBSEffect:
    {
        if (!BodyHolds(msg, c_GiveEffectBody, lmContent8, GetUniqueID()))
            return true;
        const TUniqueID itemId = ReadBodyIDParts(msg, 8);
        CItemElement* item = AsItem(FindElementByID(itemId));
        CMapLocatedElement* receiver = ElementCast<CMapLocatedElement>(FindElementByID(ReadBodyIDParts(msg, 0)));
        // Unlike umGiveBSAction, this message does not move an item between holders: the item must
        // already be a child of the receiver, and TakenBy is run again for that same holder.
        if (!item || !receiver || item->GetParent() != receiver)
        {
            LogRecoverable(lmContent8, "unit %I64X: given item %I64X is %s; dropped\n", GetUniqueID(), itemId,
                           item ? "not carried by its receiver" : "not known here");
            return true;
        }
        TakeUnderLock(*item, *receiver);
        GLogRecord(lmContent8, lsDebug3, c_RecordGivenEffect, GetUniqueID().Get64(), itemId.Get64());
        return true;
    }
    case umPickItem:
    {
        if (!BodyHolds(msg, c_PickBody, lmContent8, GetUniqueID()))
            return true;
        const TUniqueID itemId = ReadBodyIDParts(msg, 0);
        CItemElement* item = AsItem(FindElementByID(itemId));
        if (!item)
            return false;
        if (IsDead())
        {
            GLogRecord(lmContent, lsDebug3, c_RecordDeadUnit, GetUniqueID().Get64());
            return true;
        }
        // Passing false refuses an item that someone already carries, and also covers the item
        // state and the free place.
        if (!IsItemTakable(item, false))
            return false;
        m_CommandItemID = itemId;
        (void)ChaseElementById(itemId, 0, msg.GetBody()[8] & c_WalkStepsMask);
        GLog(lmContent8, lsDebug, "element %I64X received message to pick Item %I64X\n", GetUniqueID(), itemId);
        SetLastRecv(umPickItem);
        SetWantsToAct(1);
        return true;
    }
    case umDropItem:
    {
        if (!BodyHolds(msg, c_DropBody, lmContent8, GetUniqueID()))
            return true;
        const TUniqueID itemId = ReadBodyIDParts(msg, 17);
        CItemElement* item = AsItem(FindElementByID(itemId));
        if (!item)
            return false;
        if (IsDead())
        {
            GLogRecord(lmContent, lsDebug3, c_RecordDeadUnit, GetUniqueID().Get64());
            return true;
        }
        // Only an item this unit holds directly can be dropped; anything else is reported as not
        // handled.
        if (!item->IsContained() || item->GetParent() != this)
            return false;
        m_CommandItemID = itemId;
        // The location fills bytes 0 to 15, the walk steps are in byte 16 and the item id starts
        // at 17, as SendDropItemMsg writes them.
        ChasePosition(BodyLocation(msg, 0), 0, msg.GetBody()[16] & c_WalkStepsMask);
        SetLastRecv(umDropItem);
        SetWantsToAct(1);
        return true;
    }
    case umPickItemBSAction:
    case umDropItemBSAction:
    {
        if (!BodyHolds(msg, c_IdBody, lmContent8, GetUniqueID()))
            return true;
        const TUniqueID itemId = ReadBodyIDParts(msg, 0);
        CItemElement* item = AsItem(FindElementByID(itemId));
        const bool pick = id == umPickItemBSAction;
        // A picked item must be either contained or in the active square. An item lying outside
        // that square is therefore dropped from handling, while a contained one passes wherever it
        // is. Drops do not test the square.
        if (IsDead() || !item || (pick && !item->IsContained() && !item->IsInActiveSquare()))
        {
            LogRecoverable(lmContent8, "unit %I64X %s item %I64X: %s; dropped\n", GetUniqueID(),
                           pick ? "picks" : "drops", itemId, IsDead() ? "the unit is dead" : "no such item here");
            return true;
        }
        m_CommandItemID = NullElementID;
        ResetWalkLoop();
        if (pick)
        {
            TakeUnderLock(*item, *this);
            GLogRecord(lmContent8, lsDebug3, c_RecordPicked, GetUniqueID().Get64(), itemId.Get64());
        }
        else
        {
            item->DroppedTo();
            GLogRecord(lmContent8, lsDebug3, c_RecordDropped, GetUniqueID().Get64(), itemId.Get64());
        }
        return true;
    }
    case umItemUse:
    {
        if (!BodyHolds(msg, c_UseBody, lmContent8, GetUniqueID()))
            return true;
        // Use messages for a unit outside the player's soldier squares are logged and consumed
        // without looking up the item.
        if (!IsInMySoldierSquare())
        {
            GLogRecord(lmContent, lsDebug3, c_RecordOutOfView, GetUniqueID().Get64());
            return true;
        }
        const TUniqueID itemId = ReadBodyIDParts(msg, 0);
        CItemElement* item = AsItem(FindElementByID(itemId));
        if (!item)
        {
            LogRecoverable(lmContent8, "unit %I64X uses item %I64X, not known here; dropped\n", GetUniqueID(), itemId);
            return true;
        }
        if (!item->IsContained() || item->GetParent() != this)
            GLog(lmContent8, lsMinor, "Illeagal Use Message - target item not contained\n");
        else if (msg.GetBody()[9] == 0)
        {
            // A zero in byte 9 asks for the use to end. ReverseUse runs only on an item that is in
            // use, so a repeated request just logs a line.
            if (!item->IsUsed())
                GLog(lmContent8, lsMinor, "Illeagal UnUse Message - target item is not used\n");
            else
                item->ReverseUse(*this);
        }
        GLog(lmContent8, lsDebug, "(%d)Received message element %I64X use item %I64X\n",
             static_cast<int32_t>(CurrentTick()), GetUniqueID(), itemId);
        return true;
    }
    default:
        return false;
    }
}

// All four facts must match: the unit still wants to act, its last received command is this one,
// it is chasing this destination, and the stored item is the same. For a pick, destination and
// item are the same id.
bool CUnitElement::IsAlreadyCommanded(uint16_t command, const TUniqueID& destination, const TUniqueID& item)
{
    const CMapLocatedElement* chased = GetWalkLoopData().m_DestElement;
    return GetWantsToAct() && GetLastRecv() == command && chased && chased->GetUniqueID().SamePartsAs(destination) &&
           m_CommandItemID.SamePartsAs(item);
}

namespace
{
// Writes the first id, then whichever optional pieces are asked for: a negative walkSteps or
// trailer and a null second are left out. The body length passed in must equal the sum of the
// pieces, as in a pick: 8 + 1 = 9.
bool SendItemIdCommand(const TUniqueID& self, uint16_t id, uint16_t body, const TUniqueID& first, int32_t walkSteps,
                       const TUniqueID* second, int32_t trailer, int32_t flag)
{
    CMsg* msg = NewUnitCommand(id, body, self);
    if (!msg)
        return false;
    CByteWriter writer(msg->GetBody(), body);
    (void)WriteBodyId(writer, first);
    if (walkSteps >= 0)
        (void)writer.WriteU8(static_cast<uint8_t>(walkSteps) & c_WalkStepsMask);
    if (second)
        (void)WriteBodyId(writer, *second);
    if (trailer >= 0)
        (void)writer.WriteU8(static_cast<uint8_t>(trailer));
    return CMsg_Send(msg, flag);
}
}  // namespace

// Refuses an item already in use, so use and unuse requests alternate. The trailer of 1 lands in
// byte 9, which the handler tests.
bool CUnitElement::SendItemUseMsg(CItemElement& item)
{
    if (!item.IsElementOfType(cetItem) || !item.IsContained() || item.GetParent() != this || item.IsUsed())
        return false;
    return SendItemIdCommand(GetUniqueID(), umItemUse, c_UseBody, item.GetUniqueID(), c_UserWalkSteps, nullptr, 1, 1);
}

// Mirror of SendItemUseMsg: the item must be in use, and the trailer is 0, which makes the handler
// reverse the use.
bool CUnitElement::SendItemUnuseMsg(CItemElement& item)
{
    if (!item.IsElementOfType(cetItem) || !item.IsContained() || item.GetParent() != this || !item.IsUsed())
        return false;
    return SendItemIdCommand(GetUniqueID(), umItemUse, c_UseBody, item.GetUniqueID(), c_UserWalkSteps, nullptr, 0, 1);
}

bool CUnitElement::SendPickItemMsg(CItemElement& item, uint8_t walkSteps)
{
    if (static_cast<int32_t>(item.GetElementState()) <= 8 || item.IsContained() || !CanTakeItem(item, false))
        return false;
    // Returns true without sending anything, because the unit is already on its way to this item.
    if (IsAlreadyCommanded(umPickItem, item.GetUniqueID(), item.GetUniqueID()))
        return true;
    return SendItemIdCommand(GetUniqueID(), umPickItem, c_PickBody, item.GetUniqueID(), walkSteps, nullptr, -1, 0);
}

bool CUnitElement::SendDropItemMsg(CItemElement& item, const CMapLocation& where, uint8_t walkSteps)
{
    if (!item.IsContained() || item.GetParent() != this)
        return false;
    CMsg* msg = NewUnitCommand(umDropItem, c_DropBody, GetUniqueID());
    if (!msg)
        return false;
    PutGoAbsPosition(*msg, where, walkSteps & c_WalkStepsMask);
    // The position and walk byte take up the first 17 bytes, so the item id goes into the
    // remaining 25 - 17 = 8.
    CByteWriter writer(msg->GetBody() + 17, c_DropBody - 17);
    (void)WriteBodyId(writer, item.GetUniqueID());
    return CMsg_Send(msg, 0);
}

bool CUnitElement::SendDropItemMsg(CItemElement& item)
{
    return SendDropItemMsg(item, GetPosition(), c_UserWalkSteps);
}

// Checks only that this unit holds the item and that the receiver is a unit. Whether the receiver
// is alive and has room is decided when umGiveItem is handled.
bool CUnitElement::SendGiveItemMsg(CItemElement& item, CUnitElement& receiver, int32_t sendFlag, uint8_t walkSteps)
{
    if (!item.IsContained() || item.GetParent() != this || !receiver.IsElementOfType(cetUnitElement))
        return false;
    if (IsAlreadyCommanded(umGiveItem, receiver.GetUniqueID(), item.GetUniqueID()))
        return true;
    const TUniqueID itemId = item.GetUniqueID();
    return SendItemIdCommand(GetUniqueID(), umGiveItem, c_GiveBody, receiver.GetUniqueID(), walkSteps, &itemId, -1,
                             sendFlag);
}

// Refuses every request: it logs a line, sends nothing and ignores the target and walk steps.
bool CUnitElement::SendActivateItemMsg(CItemElement& item, const CVariant&, uint8_t)
{
    GLog(lmContent8, lsMinor, "unit %I64X: item %I64X cannot be activated; not sent\n", GetUniqueID(),
         item.GetUniqueID());
    return false;
}
