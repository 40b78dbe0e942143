/*
 * Builds and reads the moving layer of the element messages, sends movement commands to the server
 * and obeys those that arrive. Builders let the lower layers write first and then put this layer's
 * bytes behind them or at fixed offsets; readers check the body length before they let the base
 * class apply its part. The Send methods drop a command that the element is already carrying out,
 * judged by the last received command and the walk data. HandleMessage records those same values
 * after starting a walk, so the two sides must stay in step.
 */
#include <algorithm>
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"

namespace
{
// Update Instance: this layer's bytes.
constexpr size_t c_UpdateCurrentPoints = 13;
// The flags follow the two point bytes at 13 and 14 and end at 17, which is all that an idle
// element needs.
constexpr size_t c_UpdateFlags = 15;
constexpr size_t c_UpdateOffsets = 17;
constexpr size_t c_UpdateDestination = 19;
constexpr size_t c_UpdateIdleEnd = 17;  // what an element without destination needs
// Eight ID bytes from 19 end here. The position form uses two of them, but UpdateInstance asks for
// the full length in both cases.
constexpr size_t c_UpdateDestinationEnd = 27;

// Bit 0 is the wish to move, bits 1 to 6 the range, bit 7 and bit 8 the destination flags, bits 9
// to 10 and 11 to 12 the last step, and bits 13 to 15 ClockWise.
constexpr uint16_t c_FlagWantsToMove = 0x0001;
constexpr uint16_t c_FlagHasDestination = 0x0080;
constexpr uint16_t c_FlagDestinationIsPosition = 0x0100;

// Command bodies.
constexpr uint16_t c_GoElementBody = 9;
constexpr uint16_t c_GoPositionBody = 3;
// An eight-byte map ID, two four-byte coordinates and the look-ahead byte.
constexpr uint16_t c_GoAbsPositionBody = 17;
// An eight-byte leader ID, the look-ahead byte and two signed offset bytes.
constexpr uint16_t c_GoParallelBody = 11;
constexpr uint16_t c_ChangeSpeedBody = 1;
constexpr uint8_t c_LookAheadMask = 0x0F;
// An exclusive bound: offsets run from -119 to 119 and so fit a signed byte.
constexpr int32_t c_MaxFormationOffset = 120;

// Last steps of -1 to 1 are stored plus one, so they need no sign bit. For example, wanting to
// move as a position with range 3, last step (1,-1) and ClockWise 2 adds 0x0001, 0x0006, 0x0080,
// 0x0100, 0x0400, 0 and 0x4000, which gives 0x4587.
uint16_t PackWalkFlags(const TWalkLoopData& walk, bool wantsToMove, bool asPosition)
{
    uint16_t flags = wantsToMove ? c_FlagWantsToMove : 0;
    flags |= static_cast<uint16_t>((walk.m_DestRange & 0x3F) << 1);
    flags |= c_FlagHasDestination;
    flags |= asPosition ? c_FlagDestinationIsPosition : 0;
    flags |= static_cast<uint16_t>(((walk.m_LastStepX + 1) & 0x3) << 9);
    flags |= static_cast<uint16_t>(((walk.m_LastStepY + 1) & 0x3) << 11);
    flags |= static_cast<uint16_t>((walk.ClockWise & 0x7) << 13);
    return flags;
}

int32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    // Without a timer the tick counts as 0.
    return timer ? static_cast<int32_t>(timer->GetCurrentTimeTick()) : 0;
}
}  // namespace

bool CMovingElement::CreatePrototypeMessage(CMsg& msg)
{
    if (!CBaseMap::CreatePrototypeMessage(msg))
        return false;
    TCreatePrototypeBase part;
    // The base part is read back because its size decides where the moving bytes begin.
    if (!LoadElementMsg(msg, part))
        return false;
    const size_t at = part.GetSize() + GetMovingPrototypeOffset();
    // The room is checked before the writer is set on the body, since the writer is told only its
    // own three bytes and not the message's capacity.
    if (at + c_PrototypePartSize > msg.GetMaxDataLen())
    {
        GLog(lmCore, lsSevere, "Create Prototype of %I64X has no room for the moving part\n", GetUniqueID());
        return false;
    }
    CByteWriter writer(msg.GetBody() + at, c_PrototypePartSize);
    writer.WriteU16(GetMoveType());
    writer.WriteU8(GetBaseMovementPoints());
    return !writer.Failed();
}

CMsg* CMovingElement::BuildCreatePrototypeMsg()
{
    // The length leaves out the size of the base part, which CreatePrototypeMessage adds when it
    // computes its own offset.
    return BuildPrototypeMsgOfLength(GetMovingPrototypeOffset() + c_PrototypePartSize);
}

bool CMovingElement::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    // The length of the moving part is checked before the base class applies anything, so a body
    // that is too short does not leave a half-initialised prototype.
    if (!ParseElementMsg(msg, part, GetUniqueID()) ||
        !BodyHolds(msg, part.GetSize() + GetMovingPrototypeOffset() + c_PrototypePartSize, lmCore, GetUniqueID()))
        return false;
    if (!CBaseMap::InitPrototype(msg))
        return false;
    CByteReader reader(msg.GetBody() + part.GetSize() + GetMovingPrototypeOffset(), c_PrototypePartSize);
    uint16_t moveType = 0;
    uint8_t base = 0;
    if (!reader.ReadU16(moveType) || !reader.ReadU8(base))
        return false;
    SetBaseMovementPoints(base);
    // The message carries no current or desired points. A prototype starts with none earned and
    // with the default desired value.
    SetCurrentMovementPoints(0);
    SetMoveType(moveType);
    SetDesiredMovementPoints(c_DefaultDesiredPoints);
    // A prototype has no walk, so its target, range and wish to move are cleared; the other walk
    // fields are left alone.
    m_WalkLoopData.m_Destination = NULLPOINT;
    m_WalkLoopData.m_DestElement = nullptr;
    m_WalkLoopData.m_DestRange = 0;
    m_WantsToMove = false;
    return true;
}

CMsg* CMovingElement::BuildAdditionalDataMsg()
{
    CMsg* msg = NewElementMsg(emAdditionalData);
    if (!msg)
        return nullptr;
    TAdditionalDataBase part;
    part.m_ID = GetUniqueID();
    // This layer adds no bytes of its own here; it fixes the final length that
    // InitAdditionalDataOfInstance demands.
    const bool written = StoreElementMsg(*msg, part) && CreateAdditionalDataOfInstance(*msg);
    return FinishElementMsg(msg, written, c_AdditionalDataLength);
}

bool CMovingElement::InitAdditionalDataOfInstance(CMsg& msg)
{
    if (!BodyHolds(msg, c_AdditionalDataLength, lmCore, GetUniqueID()))
        return false;
    return CBaseMap::InitAdditionalDataOfInstance(msg);
}

CMsg* CMovingElement::BuildCreateInstanceMsg()
{
    CMsg* msg = NewElementMsg(emCreateInstance);
    if (!msg)
        return nullptr;
    TCreateInstanceBase part;
    bool written = WriteAttributeInstanceParts(*msg, part);
    // The offset is taken after the attribute parts are written, because the filled part tells
    // where the element-specific data starts.
    const size_t at = part.GetElementSpecificData() + GetMovingInstanceOffset();
    if (written && at + c_InstancePartSize <= msg->GetMaxDataLen())
    {
        CByteWriter writer(msg->GetBody() + at, c_InstancePartSize);
        writer.WriteU16(GetMoveType());
        writer.WriteU8(GetBaseMovementPoints());
        written = !writer.Failed();
    }
    else
        written = false;
    // A failed write also passes through here, so the message is handed on with its result instead
    // of being returned half-filled.
    return FinishElementMsg(msg, written, at + c_InstancePartSize);
}

bool CMovingElement::InitInstance(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t at = part.GetElementSpecificData() + GetMovingInstanceOffset();
    // The length test comes first and short-circuits, so the base class does not apply a message
    // whose moving bytes are cut off.
    if (!BodyHolds(msg, at + c_InstancePartSize, lmCore, GetUniqueID()) || !CBaseMap::InitInstance(msg))
        return false;
    CByteReader reader(msg.GetBody() + at, c_InstancePartSize);
    uint16_t moveType = 0;
    uint8_t base = 0;
    if (!reader.ReadU16(moveType) || !reader.ReadU8(base))
        return false;
    SetBaseMovementPoints(base);
    SetMoveType(moveType);
    // A new instance has not yet begun ticking in the client's squares. A mark left set would let
    // HandleMessage ignore its updates.
    ClearTickStartInMySoldierSquare();
    m_WalkLoopData.m_Destination = NULLPOINT;
    return true;
}

CMsg* CMovingElement::BuildUpdateInstanceMsg()
{
    CMsg* msg = NewElementMsg(emUpdateInstance);
    if (!msg)
        return nullptr;
    TUpdateInstanceBase part;
    WriteUpdateInstancePart(part);
    // The capacity must be known before the body is indexed directly below.
    if (!StoreElementMsg(*msg, part) || msg->GetMaxDataLen() < c_UpdateInstanceLength)
        return FinishElementMsg(msg, false, c_UpdateInstanceLength);
    uint8_t* body = msg->GetBody();
    // The signed count travels as its raw byte, so -3 is sent as 253 and UpdateInstance casts it
    // back to -3.
    body[c_UpdateCurrentPoints] = static_cast<uint8_t>(GetCurrentMovementPoints());
    body[c_UpdateCurrentPoints + 1] = GetDesiredMovementPoints();

    bool asPosition = false;
    uint8_t xByte = 0, yByte = 0;
    bool hasDestination = m_WalkLoopData.HasDestination();
    // A chased element is sent by its ID; just a walk to a plain cell has to be encoded relative
    // to the element's position.
    if (hasDestination && !m_WalkLoopData.m_DestElement)
    {
        const CMapLocation position = GetPosition();
        // The two bytes carry no map, so the form works only when the destination lies on the
        // element's own map. The map test also keeps the encoder from running on coordinates of
        // another map.
        asPosition = m_WalkLoopData.m_Destination.Map == position.Map &&
                     EncodeRelativeLocation(position, m_WalkLoopData.m_Destination, xByte, yByte);
        if (!asPosition)
        {
            // The relative form cannot carry it; the server keeps the walk it commanded.
            GLog(lmCore, lsSevere, "Update Instance of %I64X cannot carry its destination (%d,%d); sent without\n",
                 GetUniqueID(), m_WalkLoopData.m_Destination.x, m_WalkLoopData.m_Destination.y);
            hasDestination = false;
        }
    }
    // The writer covers bytes 15 to 27, thirteen in all. The longest form takes twelve: two for
    // flags, two for offsets and eight for the ID.
    CByteWriter writer(body + c_UpdateFlags, c_UpdateInstanceLength - c_UpdateFlags);
    // Without a destination the flag word holds just the wish to move, and nothing is written
    // behind it.
    if (!hasDestination)
        writer.WriteU16(m_WantsToMove ? c_FlagWantsToMove : 0);
    else
    {
        writer.WriteU16(PackWalkFlags(m_WalkLoopData, m_WantsToMove, asPosition));
        writer.WriteI8(m_WalkLoopData.m_ParallelOffsetX);
        writer.WriteI8(m_WalkLoopData.m_ParallelOffsetY);
        if (asPosition)
        {
            writer.WriteU8(xByte);
            writer.WriteU8(yByte);
        }
        else
            WriteUniqueID(writer, m_WalkLoopData.m_DestElement->GetUniqueID());
    }
    // The length is the same for each form; a reader tells them apart by the flags.
    return FinishElementMsg(msg, !writer.Failed(), c_UpdateInstanceLength);
}

bool CMovingElement::UpdateInstance(CMsg& msg)
{
    // Lengths are checked in two steps, first up to the flags and then, if they announce a
    // destination, up to its end. Both come before the base class is called, so a short message is
    // refused before it changes the element.
    if (!BodyHolds(msg, c_UpdateIdleEnd, lmCore, GetUniqueID()))
        return false;
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    uint8_t current = 0, desired = 0;
    uint16_t flags = 0;
    (void)reader.Seek(c_UpdateCurrentPoints);
    (void)reader.ReadU8(current);
    (void)reader.ReadU8(desired);
    (void)reader.ReadU16(flags);
    const bool hasDestination = (flags & c_FlagHasDestination) != 0;
    if (hasDestination && !BodyHolds(msg, c_UpdateDestinationEnd, lmCore, GetUniqueID()))
        return false;
    if (!CBaseMap::UpdateInstance(msg))
        return false;
    SetCurrentMovementPoints(static_cast<int8_t>(current));
    SetDesiredMovementPoints(desired);
    m_WantsToMove = (flags & c_FlagWantsToMove) != 0;
    if (!hasDestination)
    {
        // An update without a destination ends a former chase or walk, so neither the cell nor the
        // element pointer may remain.
        m_WalkLoopData.m_Destination = NULLPOINT;
        m_WalkLoopData.m_DestElement = nullptr;
        return true;
    }
    int8_t offsetX = 0, offsetY = 0;
    (void)reader.Seek(c_UpdateOffsets);
    (void)reader.ReadI8(offsetX);
    (void)reader.ReadI8(offsetY);
    // The reverse of PackWalkFlags: 0x4587 gives range 3 here, last step (1,-1) from the fields 2
    // and 0, and ClockWise 2.
    m_WalkLoopData.m_DestRange = static_cast<uint8_t>((flags >> 1) & 0x3F);
    m_WalkLoopData.m_ParallelOffsetX = offsetX;
    m_WalkLoopData.m_ParallelOffsetY = offsetY;
    // The two-bit fields carry step + 1; the unused value 3 is taken as 1.
    m_WalkLoopData.m_LastStepX = static_cast<int8_t>(std::min((flags >> 9) & 0x3, 2) - 1);
    m_WalkLoopData.m_LastStepY = static_cast<int8_t>(std::min((flags >> 11) & 0x3, 2) - 1);
    m_WalkLoopData.ClockWise = static_cast<int8_t>((flags >> 13) & 0x7);
    if (flags & c_FlagDestinationIsPosition)
    {
        uint8_t xByte = 0, yByte = 0;
        (void)reader.Seek(c_UpdateDestination);
        (void)reader.ReadU8(xByte);
        (void)reader.ReadU8(yByte);
        // The position is read after the base update, so the relative bytes are resolved from the
        // position that update left.
        m_WalkLoopData.m_Destination = DecodeRelativeLocation(GetPosition(), xByte, yByte);
        m_WalkLoopData.m_DestElement = nullptr;
        return true;
    }
    m_WalkLoopData.m_DestElement = FindOrMakeDestElement(ReadBodyID(msg, c_UpdateDestination));
    // If no element can be found or made, the walk is cancelled. The method still returns true,
    // because the rest of the update has been applied.
    if (!m_WalkLoopData.m_DestElement)
    {
        m_WalkLoopData.m_Destination = NULLPOINT;
        m_WantsToMove = false;
    }
    return true;
}

// Returns the element known under the ID, or a new dummy child of the world that can be chased
// until its data comes. Null means an empty ID, no ID table, or no world element or allocator to
// make the dummy with.
CMapLocatedElement* CMovingElement::FindOrMakeDestElement(const TUniqueID& id)
{
    CIDToPointerConverter* table = GetIDTable();
    if (id == NullElementID || !table)
    {
        LogRecoverable(lmCore, "Update Instance of %I64X names no destination element; walk dropped\n", GetUniqueID());
        return nullptr;
    }
    CMapLocatedElement* found = ElementCast<CMapLocatedElement>(table->FindElement(id));
    if (found)
    {
        // The entry found may carry a different full ID. Unless it is a dummy already, it is
        // turned into one, and the same entry is returned in either case.
        if (found->GetUniqueID() != id && found->GetElementState() != esDummy &&
            found->GetElementState() != esDummyWithType)
        {
            if (CLowLevelElement* old = ElementCast<CLowLevelElement>(found))
                old->SetStateAndTicking(esDummy);
            GLog(lmCore, lsSevere,
                 "%I64X Received a destination element it doesn't see(yet) ID:%I64X Overriding old instance%I64X\n",
                 GetUniqueID(), id, found->GetUniqueID());
        }
        return found;
    }
    // The world element becomes controller, owner and parent of the placeholder, so without it
    // nothing is created.
    CMapLocatedElement* world = ElementCast<CMapLocatedElement>(table->FindElement(WorldElementID));
    CAllocator* allocator = CoreGlobals ? CoreGlobals->GetElementsAllocator() : nullptr;
    CBaseElement* placeholder =
        world && allocator ? CreateElementInChunk<CBaseElement>(*allocator, id, IsAIWorldElement()) : nullptr;
    if (!placeholder)
    {
        GLog(lmCore, lsSevere, "%I64X cannot make a placeholder for destination element %I64X; walk dropped\n",
             GetUniqueID(), id);
        return nullptr;
    }
    // The dummy state is set before the element is linked under the world, so it is already marked
    // when it becomes reachable there.
    placeholder->SetStateAndTicking(esDummy);
    placeholder->SetSubTreeController(world);
    placeholder->SetOwner(world);
    world->InsertChild(*placeholder, true);
    GLog(lmCore, lsSevere, "%I64X Received a destination element it doesn't see(yet) ID:%I64X Creating Dummy for it\n",
         GetUniqueID(), id);
    return placeholder;
}

// The size passed covers header and body together. The target is set here, so callers have just
// the body to fill; null must be checked before they touch it.
CMsg* CMovingElement::NewCommand(uint16_t id, uint16_t body) const
{
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + body, id, 1);
    if (!msg)
        return nullptr;
    SetTargetElementID(*CheckNullElementID(msg), GetUniqueID());
    return msg;
}

int32_t CMovingElement::TranslateWaitTick() const
{
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    const int32_t between = timer ? timer->GetLoad().GetSecondsBetweenTranslate() : 0;
    const THostSettings* settings = CoreGlobals ? CoreGlobals->GetHostSettings() : nullptr;
    // The waits are added to the current tick, and a missing source counts as 0. At tick 1000,
    // with 5 from the load and 10 path steps, the AI waits until 1015.
    return CurrentTick() + between + (settings ? settings->m_PathSteps : 0);
}

bool CMovingElement::SendCommand(CMsg* msg, int32_t waitTick)
{
    // Null is accepted, so a command without a body can pass the result of NewCommand straight in.
    if (!msg)
        return false;
    const bool sent = CMsg_Send(msg, 0);
    // The wait is set only after a successful send, so a failed one does not hold the AI back. A
    // waitTick of 0 means that the present wait stays.
    if (sent && waitTick != 0)
        SetAIWaitTick(waitTick);
    return sent;
}

bool CMovingElement::SendGoCommand(CMapLocation where, int32_t lookAhead)
{
    // The same order is not sent twice while it is being carried out. The last command must match
    // as well, because a walk to the same cell may have come from another kind of order.
    if (GetWantsToAct() && m_WalkLoopData.m_Destination == where && !m_WalkLoopData.m_DestElement &&
        GetLastRecv() == mmGoPosition)
        return false;
    const CMapLocation position = GetPosition();
    // The relative form names no map, so a target on another map is refused here; SendGoAbsCommand
    // can name one.
    if (where.Map != position.Map)
        return false;
    uint8_t xByte = 0, yByte = 0;
    if (!EncodeRelativeLocation(position, where, xByte, yByte))
    {
        GLog(lmCore, lsSevere, "Go command of %I64X to (%d,%d) is beyond the relative range\n", GetUniqueID(), where.x,
             where.y);
        return false;
    }
    CMsg* msg = NewCommand(mmGoPosition, c_GoPositionBody);
    if (!msg)
        return false;
    uint8_t* body = msg->GetBody();
    body[0] = xByte;
    body[1] = yByte;
    // Four bits of look-ahead are sent, so 15 is the largest value that arrives intact and 20
    // would arrive as 4.
    body[2] = static_cast<uint8_t>(lookAhead & c_LookAheadMask);
    GLogRecord(lmCore4, lsDebug, 27, GetUniqueID().Get64(), static_cast<int64_t>(position.x),
               static_cast<int64_t>(position.y), static_cast<int64_t>(where.x), static_cast<int64_t>(where.y));
    return SendCommand(msg, TranslateWaitTick());
}

bool CMovingElement::SendGoCommand(CMapLocatedElement* target, int32_t lookAhead)
{
    if (!target)
        return false;
    // The chased pointer is tested before its ID is read, and targets are compared by ID instead
    // of by address.
    if (GetWantsToAct() && GetLastRecv() == mmGoElement && m_WalkLoopData.m_DestElement &&
        m_WalkLoopData.m_DestElement->GetUniqueID() == target->GetUniqueID())
        return false;
    CMsg* msg = NewCommand(mmGoElement, c_GoElementBody);
    if (!msg)
        return false;
    CByteWriter writer(msg->GetBody(), c_GoElementBody);
    WriteUniqueID(writer, target->GetUniqueID());
    writer.WriteU8(static_cast<uint8_t>(lookAhead & c_LookAheadMask));
    GLogRecord(lmCore4, lsDebug, 28, GetUniqueID().Get64(), target->GetUniqueID().Get64());
    return SendCommand(msg, TranslateWaitTick());
}

bool CMovingElement::SendGoAbsCommand(CMapLocation where, int32_t lookAhead)
{
    // Unlike the relative command, this one has no test against the element's current map, since
    // the message names the map itself.
    if (GetWantsToAct() && m_WalkLoopData.m_Destination == where && !m_WalkLoopData.m_DestElement &&
        GetLastRecv() == mmGoAbsPosition)
        return false;
    CMsg* msg = NewCommand(mmGoAbsPosition, c_GoAbsPositionBody);
    if (!msg)
        return false;
    PutGoAbsPosition(*msg, where, lookAhead);
    // This order uses the long wait, so the AI does not recompute it after the usual interval as
    // it does for a relative go.
    return SendCommand(msg, c_NoAIReconsider);
}

bool CMovingElement::SendGoParallelCommand(CVariant& leader, int32_t lookAhead)
{
    // The variant must hold an element; its two auxiliary values are the formation offsets, and
    // their bounds make the signed-byte casts below lossless.
    QV_ASSERT_TEXT(leader.GetType() == alvtElement, "ElementVariant.Type==alvtElement", lmContent);
    QV_ASSERT_TEXT(leader.GetAuxData1() < c_MaxFormationOffset && leader.GetAuxData1() > -c_MaxFormationOffset,
                   "ElementVariant.GetAuxData1()<120 && ElementVariant.GetAuxData1()>-120", lmContent);
    QV_ASSERT_TEXT(leader.GetAuxData2() < c_MaxFormationOffset && leader.GetAuxData2() > -c_MaxFormationOffset,
                   "ElementVariant.GetAuxData2()<120 && ElementVariant.GetAuxData2()>-120", lmContent);
    const TUniqueID leaderID = leader.GetElementID();
    // The offsets belong to the comparison: following the same leader at a different place in the
    // formation is a new order.
    if (GetWantsToAct() && GetLastRecv() == mmGoParallelToElement &&
        m_WalkLoopData.m_ParallelOffsetX == leader.GetAuxData1() &&
        m_WalkLoopData.m_ParallelOffsetY == leader.GetAuxData2() && m_WalkLoopData.m_DestElement &&
        m_WalkLoopData.m_DestElement->GetUniqueID() == leaderID)
        return false;
    CMsg* msg = NewCommand(mmGoParallelToElement, c_GoParallelBody);
    if (!msg)
        return false;
    CByteWriter writer(msg->GetBody(), c_GoParallelBody);
    WriteUniqueID(writer, leaderID);
    writer.WriteU8(static_cast<uint8_t>(lookAhead & c_LookAheadMask));
    writer.WriteI8(static_cast<int8_t>(leader.GetAuxData1()));
    writer.WriteI8(static_cast<int8_t>(leader.GetAuxData2()));
    GLogRecord(lmCore4, lsDebug4, 29, GetUniqueID().Get64(), leaderID.Get64(),
               static_cast<int64_t>(leader.GetAuxData1()), static_cast<int64_t>(leader.GetAuxData2()));
    return SendCommand(msg, c_NoAIReconsider);
}

bool CMovingElement::SendStopMovingCommand()
{
    // There is nothing to stop when the element neither acts on a command nor wants to move.
    if (!GetWantsToAct() && !m_WantsToMove)
        return false;
    return SendCommand(NewCommand(mmStopMovingCommand, 0), c_NoAIReconsider);
}

bool CMovingElement::SendHoldPositionCommand()
{
    // Relies on HandleMessage storing this ID as the last command, which keeps a held element from
    // sending the order again.
    if (GetLastRecv() == mmHoldPositionCommand)
        return false;
    return SendCommand(NewCommand(mmHoldPositionCommand, 0), c_NoAIReconsider);
}

bool CMovingElement::SendChangeSpeedCommand(uint8_t points)
{
    if (GetDesiredMovementPoints() == points)
        return false;
    CMsg* msg = NewCommand(mmChangeDesiredMoveSpeed, c_ChangeSpeedBody);
    if (!msg)
        return false;
    msg->GetBody()[0] = points;
    // A wait of 0 lets a speed change go out without disturbing the AI's schedule for the walk.
    return SendCommand(msg, 0);
}

// An element that stands on no map, or has no ID of its own, is not refused. Otherwise the map it
// stands on decides.
bool CMovingElement::RefusesMovementCommands() const
{
    if (GetUniqueID() == NullElementID)
        return false;
    CBaseMap* map = ElementCast<CBaseMap>(GetPosition().Map);
    return map && map->IsElementOfType(CBaseMap::c_ElementType) && !map->AllowsMovementCommands();
}

CMapLocatedElement* CMovingElement::FindCommandElement(const TUniqueID& id) const
{
    // Commands are resolved in the table of CoreGlobals, while FindOrMakeDestElement uses the one
    // from GetIDTable. An unknown ID gives null and creates no placeholder.
    CIDToPointerConverter* table = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    if (!table || id == NullElementID)
        return nullptr;
    return ElementCast<CMapLocatedElement>(table->FindElement(id));
}

// Walk orders share one sequence: check the body length, refuse contained elements, resolve the
// target, start the chase, then record the command and the wish to act. The record comes last
// because the Send methods read it to recognise a repeated order. IDs not handled here, and
// updates that pass the guard, go on to CBaseMap.
bool CMovingElement::HandleMessage(CMsg* msg)
{
    QV_ASSERT_TEXT(msg, "newMsg", lmCore);
    const uint16_t id = msg->GetType();
    // The range covers 62 to 68. Hold position (69 and 70) and speed changes (71) are still obeyed
    // on a map that forbids movement.
    if (id >= mmGoElement && id <= mmStopMovingBSAction && RefusesMovementCommands())
        return false;
    switch (id)
    {
    case emUpdateInstance:
        // While the element walks in the client's squares, an update addressed to it and naming it
        // would pull it off the client's own walk, so it is ignored unless the client's player
        // controls the element. The length test protects the ID read after it.
        if (GetTickStartInMySoldierSquare() && GetTargetElementID(*msg) == GetUniqueID() && msg->GetDataLen() >= 8 &&
            ReadBodyID(*msg, 0) == GetUniqueID() && !IsControlledByClientPlayer())
        {
            GLog(lmCore, lsDebug3, "Ignoring update instance of %I64X by %I64X\n", GetUniqueID(),
                 GetController() ? GetController()->GetUniqueID() : NullElementID);
            return false;
        }
        break;
    case mmGoElement:
    {
        if (!BodyHolds(*msg, c_GoElementBody, lmCore, GetUniqueID()))
            return true;
        const TUniqueID targetID = ReadBodyID(*msg, 0);
        if (IsContained())
        {
            GLogRecord(lmCore4, lsDebug, 21, GetUniqueID().Get64());
            return true;
        }
        CMapLocatedElement* target = FindCommandElement(targetID);
        // The null test must come first. A target that is unknown, inactive or not a neighbour
        // drops the order, and the walk in progress goes on untouched.
        if (!target || !target->IsInActiveSquare() || !IsNeighbor(*target))
            GLogRecord(lmCore4, lsStrongDebug, 22, GetUniqueID().Get64(), targetID.Get64());
        else
        {
            GLogRecord(lmCore4, lsDebug, 20, GetUniqueID().Get64(), targetID.Get64());
            ChaseElement(target, 0, msg->GetBody()[8] & c_LookAheadMask);
            SetLastRecv(mmGoElement);
            SetWantsToAct(1);
        }
        return true;
    }
    case mmGoPosition:
    {
        if (!BodyHolds(*msg, c_GoPositionBody, lmCore, GetUniqueID()))
            return true;
        if (IsContained())
        {
            GLog(lmCore, lsSevere, "received movement command for contained element\n");
            return true;
        }
        const uint8_t* body = msg->GetBody();
        const CMapLocation position = GetPosition();
        // The bytes are resolved from where the element stands now. If it has moved since the
        // sender encoded them, the destination shifts by the same amount.
        const CMapLocation destination = DecodeRelativeLocation(position, body[0], body[1]);
        GLogRecord(lmCore4, lsDebug8, 12, GetUniqueID().Get64(), static_cast<int64_t>(position.x),
                   static_cast<int64_t>(position.y), static_cast<int64_t>(destination.x),
                   static_cast<int64_t>(destination.y), static_cast<uint64_t>(GetTickStartInMySoldierSquare()));
        // The larger of the two axis distances counts: a cell 18 across and 5 down is accepted,
        // one 19 across is dropped.
        if (destination.DistanceLMax(position) > c_MaxGoPositionDistance)
        {
            GLogRecord(lmCore4, lsStrongDebug, 19, GetUniqueID().Get64(), static_cast<int64_t>(position.x),
                       static_cast<int64_t>(position.y), static_cast<int64_t>(destination.x),
                       static_cast<int64_t>(destination.y));
            return true;
        }
        // An order to the cell already occupied ends the walk instead of starting one with no
        // distance to cover.
        if (destination == position)
        {
            GLogRecord(lmCore4, lsMinor, 13, GetUniqueID().Get64());
            ResetWalkLoop();
        }
        else
        {
            ChasePosition(destination, 0, body[2] & c_LookAheadMask);
            SetLastRecv(mmGoPosition);
            SetWantsToAct(1);
        }
        return true;
    }
    case mmGoAbsPosition:
    {
        if (!BodyHolds(*msg, c_GoAbsPositionBody, lmCore, GetUniqueID()))
            return true;
        if (IsContained())
        {
            GLog(lmCore, lsSevere, "received movement command for contained element\n");
            return false;
        }
        CByteReader reader(msg->GetBody(), msg->GetDataLen());
        TUniqueID mapID;
        int32_t x = 0, y = 0;
        uint8_t lookAhead = 0;
        (void)ReadUniqueID(reader, mapID);
        (void)reader.ReadI32(x);
        (void)reader.ReadI32(y);
        (void)reader.ReadU8(lookAhead);
        // The length check above covers all seventeen bytes, so the reads need no checks of their
        // own.
        CMapLocatedElement* map = FindCommandElement(mapID);
        // An ID that belongs to something other than a map is treated like an unknown one.
        if (map && !map->IsElementOfType(CBaseMap::c_ElementType))
            map = nullptr;
        const CMapLocation position = GetPosition();
        const CEngineElement* currentMap = position.Map;
        GLog(lmCore, lsDebug8, "Received message to move %I64X from %ld,%ld map %I64X to %ld,%ld map %I64X\n",
             GetUniqueID(), position.x, position.y, currentMap ? currentMap->GetUniqueID() : NullElementID, x, y,
             map ? map->GetUniqueID() : NullElementID);
        if (!map)
        {
            // A walk needs a map to walk on.
            LogRecoverable(lmCore, "Absolute go command for %I64X names unknown map %I64X; dropped\n", GetUniqueID(),
                           mapID);
            return true;
        }
        ChasePosition(CMapLocation(map, x, y), 0, lookAhead & c_LookAheadMask);
        SetLastRecv(mmGoAbsPosition);
        SetWantsToAct(1);
        return true;
    }
    case mmGoPositionBSAction:
    {
        if (!BodyHolds(*msg, c_GoPositionBody, lmCore, GetUniqueID()))
            return true;
        // In the client's squares the element takes its own steps, so a server step on top of them
        // would move it twice.
        if (IsInMySoldierSquare())
        {
            GLogRecord(lmCore4, lsDebug, 17, GetUniqueID().Get64());
            return false;
        }
        if (IsContained())
        {
            GLogRecord(lmCore4, lsDebug, 18, GetUniqueID().Get64());
            return false;
        }
        const uint8_t* body = msg->GetBody();
        // The body has the length of a go-position command, but its third byte is the step's
        // control byte and is passed on unmasked.
        return TakeServerStep(DecodeRelativeLocation(GetPosition(), body[0], body[1]), body[2]);
    }
    case mmGoParallelToElement:
    {
        if (!BodyHolds(*msg, c_GoParallelBody, lmCore, GetUniqueID()))
            return true;
        if (IsContained())
        {
            GLog(lmCore, lsSevere, "received movement command for contained element\n");
            return true;
        }
        const TUniqueID leaderID = ReadBodyID(*msg, 0);
        CMapLocatedElement* leader = FindCommandElement(leaderID);
        if (!leader)
        {
            GLog(lmCore, lsMinor, "%I64X ignores following unknown leader %I64X\n", GetUniqueID(), leaderID);
            return true;
        }
        const uint8_t* body = msg->GetBody();
        const CMapLocation position = GetPosition();
        GLogRecord(lmCore4, lsDebug8, 14, GetUniqueID().Get64(), leaderID.Get64(), static_cast<int64_t>(position.x),
                   static_cast<int64_t>(position.y), static_cast<int64_t>(static_cast<int8_t>(body[9])),
                   static_cast<int64_t>(static_cast<int8_t>(body[10])));
        ChaseElement(leader, 0, body[8] & c_LookAheadMask);
        SetLastRecv(mmGoParallelToElement);
        SetWantsToAct(1);
        // Stored after ChaseElement, so the offsets of this order stand whatever that call does to
        // the walk data.
        m_WalkLoopData.m_ParallelOffsetX = static_cast<int8_t>(body[9]);
        m_WalkLoopData.m_ParallelOffsetY = static_cast<int8_t>(body[10]);
        return true;
    }
    case mmStopMovingCommand:
    case mmStopMovingBSAction:
        GLog(lmCore, lsDebug,
             id == mmStopMovingCommand ? "Element %I64X received a Stop Moving Command\n"
                                       : "Element %I64X received a Stop Moving BS Action\n",
             GetUniqueID());
        // Command and action end alike; the ID only selects the log text.
        ResetWalkLoop();
        return true;
    case mmHoldPositionCommand:
    case mmHoldPositionBSAction:
        GLog(lmCore, lsDebug,
             id == mmHoldPositionCommand ? "Element %I64X received a Hold Position Command\n"
                                         : "Element %I64X received a Hold Position BS Action\n",
             GetUniqueID());
        ResetWalkLoop();
        // Must follow ResetWalkLoop, which sets the last command to 0; in the other order the hold
        // would be forgotten and SendHoldPositionCommand would send it again.
        SetLastRecv(id);
        return true;
    case mmChangeDesiredMoveSpeed:
        if (!BodyHolds(*msg, c_ChangeSpeedBody, lmCore, GetUniqueID()))
            return true;
        // Takes effect through the points earned per tick, the smaller of base and desired: with
        // base 10 and desired 6 the element earns 6. Points already earned stay.
        SetDesiredMovementPoints(msg->GetBody()[0]);
        GLogRecord(lmCore4, lsDebug3, 15, GetUniqueID().Get64(), static_cast<uint64_t>(msg->GetBody()[0]));
        return true;
    default:
        break;
    }
    return CBaseMap::HandleMessage(msg);
}
