/*
 * Carries out the server's messages to a unit and sends the matching commands. HandleMessage sorts
 * by id: skill ids go to HandleSkillMessage, place, load and unload ids to the handlers below, and
 * unlisted ids to CFightingElement. Orders such as umEnterPlace, umLoadUnit and umUnloadUnit start
 * a chase and store their id with SetLastRecv, while umEnterPlaceEffect, umLoadUnitBSAction and
 * umUnloadUnitBSAction change position or containment at once. m_CommandItemID links the two
 * sides: an unload order sets it, a load or unload result clears it, and the enter and load
 * senders consult it so as not to repeat a command.
 */
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/unit/UnitMessageBodies.h"
#include "wirebus/CMsg.h"

using namespace UnitMsgBodies;

namespace
{
constexpr uint16_t c_ChatBody = 256;
// Used in both directions: SendUnitChatMsg refuses longer text and the chat handler reads no more
// than this. At two bytes each, 127 characters take 254 of the 256 body bytes.
constexpr size_t c_MaxChatCharacters = 127;
constexpr uint32_t c_ChatShowMs = 5000;
constexpr uint32_t c_RecordOutOfView = 0;

}  // namespace

// A null message goes straight to the base class, as there is no id to read. Skill ids are taken
// out before the switch, so a new skill id belongs in IsSkillMessage and not in a case here.
bool CUnitElement::HandleMessage(CMsg* msg)
{
    if (!msg)
        return CFightingElement::HandleMessage(msg);
    const uint16_t id = msg->GetType();
    if (IsSkillMessage(id))
        return HandleSkillMessage(*msg);
    switch (id)
    {
    case umCommandBonus:
    {
        // The bonus goes to the unit the message names, which need not be this one. If that is no
        // unit the result is false without a log line, unlike in NamedUnit.
        CUnitElement* unit = ElementCast<CUnitElement>(GetAddressedElement(*msg));
        return unit && unit->IsElementOfType(cetUnit) && unit->ApplyCommandBonus(*msg);
    }
    case umUnitChat:
    case umUnitChatBS:
        // The square filters the plain id alone; umUnitChatBS is shown wherever the unit stands. A
        // filtered chat still returns true, so it ends here and does not reach the base class.
        if (id == umUnitChat && !IsInMySoldierSquare())
        {
            GLogRecord(lmContent, lsDebug3, c_RecordOutOfView, GetUniqueID().Get64());
            return true;
        }
        MMIShout(ReadBodyText(*msg, 0, c_MaxChatCharacters), true, true, c_ChatShowMs, -1);
        return true;
    case umSacrificeUnit:
    case umSacrificeUnitBS:
        // The same split as for chat: umSacrificeUnitBS kills the unit whatever square it is in.
        if (id == umSacrificeUnit && !IsInMySoldierSquare())
        {
            GLogRecord(lmContent, lsDebug3, c_RecordOutOfView, GetUniqueID().Get64());
            return true;
        }
        // Must come before KillSelf, so that the death finds the owner as attacker and not an id
        // left from an earlier fight. A unit without an owner gets NullElementID.
        SetAttackerID(GetOwnerPtr() ? GetOwnerPtr()->GetUniqueID() : NullElementID);
        KillSelf();
        return true;
    case umGiveItem:
    case umGiveBSAction:
    case umGiveBSEffect:
    case umPickItem:
    case umDropItem:
    case umPickItemBSAction:
    case umDropItemBSAction:
    case umItemUse:
        return HandleItemMessage(*msg);
    case umEnterPlace:
    case umEnterPlaceEffect:
    case umEnterPlaceBSEffect:
    case umLeavePlace:
    case umLeavePlaceEffect:
    case umLeavePlaceBSEffect:
    // The load order has the same 9-byte body and the same chase as umEnterPlace, so it is handled
    // with the place messages. Its results have handlers of their own.
    case umLoadUnit:
        return HandlePlaceMessage(*msg);
    case umLoadUnitBSAction:
        return HandleLoadUnit(*msg);
    case umLoadUnitBSEffect:
        return HandleUnloadedUnit(*msg);
    case umUnloadUnit:
    case umUnloadUnitBSAction:
        return HandleUnloadMessage(*msg);
    default:
        return CFightingElement::HandleMessage(msg);
    }
}

// Asks for cetUnit besides the cast, so an element of another type gives null just like an unknown
// id. The log line is written here, which is why callers simply return on null.
CUnitElement* CUnitElement::NamedUnit(const CMsg& msg)
{
    CUnitElement* unit = ElementCast<CUnitElement>(GetAddressedElement(msg));
    if (unit && unit->IsElementOfType(cetUnit))
        return unit;
    LogRecoverable(lmContent8, "message %d to unit %I64X names no unit (body of %d bytes); dropped\n",
                   static_cast<int32_t>(msg.GetType()), GetUniqueID(), static_cast<int32_t>(msg.GetDataLen()));
    return nullptr;
}

// Carries out a load at once, with this unit as the carrier. Each refusal returns true, so the
// message goes no further.
bool CUnitElement::HandleLoadUnit(CMsg& msg)
{
    CUnitElement* unit = NamedUnit(msg);
    if (!unit)
        return true;
    // A unit on the map must be in an active square and must not be the carrier itself. A unit
    // already inside something skips this test and is caught by the next one, which logs it as
    // severe.
    if (!unit->IsContained() && (!unit->IsInActiveSquare() || unit == this))
    {
        LogRecoverable(lmContent8, "unit %I64X cannot load unit %I64X from where it stands; dropped\n", GetUniqueID(),
                       unit->GetUniqueID());
        return true;
    }
    if (unit->IsContained())
    {
        GLog(lmContent8, lsSevere, "element %I64X is ordered by server to Load a unit out of view range %I64X\n",
             GetUniqueID(), unit->GetUniqueID());
        return true;
    }
    // The pending command and the walk are dropped before ContainUnit is tried, so they stay
    // cleared even when it refuses the unit.
    m_CommandItemID = NullElementID;
    ResetWalkLoop();
    if (!ContainUnit(*unit))
        return true;
    GLog(lmContent8, lsDebug, "(%d)element %I64X is ordered by server to Load unit %I64X\n",
         static_cast<int32_t>(CurrentTick()), GetUniqueID(), unit->GetUniqueID());
    return true;
}

// Leaves the named unit on NULLPOINT, whether it was loaded before or not. The exception is a
// loaded unit without an owner: it is tested before Decontain and stays as it was.
bool CUnitElement::HandleUnloadedUnit(CMsg& msg)
{
    CUnitElement* unit = NamedUnit(msg);
    if (!unit)
        return true;
    if (unit->IsContained())
    {
        if (!unit->GetOwnerPtr())
        {
            LogRecoverable(lmContent8, "loaded unit %I64X has no owner to go back to; dropped\n", unit->GetUniqueID());
            return true;
        }
        (void)unit->Decontain(false, NULLPOINT, nullptr);
    }
    unit->SetPosition(NULLPOINT);
    return true;
}

// Puts a unit inside this one, or returns false before anything has changed. Big elements can
// neither carry nor be carried. The neighbour test applies only to a unit that is in RevPos; one
// that is not passes without it.
bool CUnitElement::ContainUnit(CUnitElement& unit)
{
    // Server data decides who loads whom: nothing that would break the tree or the squares.
    if (unit.IsContained() || &unit == this || IsBigElement() || unit.IsBigElement() ||
        (unit.IsInRevPos() && !IsNeighbor(unit)))
        return false;
    // Climbs from this unit to the top of the tree. If B sits inside A and A is to be loaded into
    // B, the climb from B meets A and the load is refused. Otherwise each would contain the other
    // and a climb like this one would not end.
    for (CBTreeElement* up = GetParent(); up; up = up->GetParent())
        if (up == &unit)
            return false;
    ContainElement(unit);
    return true;
}

// The body is empty because the id given to NewUnitCommand already says which unit is meant. The
// result is false when no message could be made.
bool CUnitElement::SendSacrificeUnitMsg()
{
    CMsg* msg = NewUnitCommand(umSacrificeUnit, 0, GetUniqueID());
    return msg && CMsg_Send(msg, 0);
}

// Sends the text as 16-bit units, low byte first, in a body of 256 bytes whatever the length of
// the text.
bool CUnitElement::SendUnitChatMsg(const std::u16string& text)
{
    // Interface input: too long a text is refused, not a reason to stop.
    if (text.size() > c_MaxChatCharacters)
    {
        GLog(lmContent, lsMinor, "unit %I64X: chat text of %d characters is longer than %d; not sent\n",
             GetUniqueID(), static_cast<int32_t>(text.size()), static_cast<int32_t>(c_MaxChatCharacters));
        return false;
    }
    CMsg* msg = NewUnitCommand(umUnitChat, c_ChatBody, GetUniqueID());
    if (!msg)
        return false;
    uint8_t* body = msg->GetBody();
    // Pads the text with zeros. Even 127 characters leave the last two bytes at zero, so at least
    // one zero unit follows the text; without the fill, old buffer contents could follow it.
    std::fill(body, body + c_ChatBody, 0);
    // For example, 0x0416 as the second character (i = 1) puts 0x16 in body[2] and 0x04 in
    // body[3].
    for (size_t i = 0; i < text.size(); ++i)
    {
        body[2 * i] = static_cast<uint8_t>(text[i]);
        body[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return CMsg_Send(msg, 1);
}

namespace
{
constexpr uint32_t c_RecordDeadUnit = 22;
// Eight bytes of element id, then the walk steps in body[8]. umEnterPlace and umLoadUnit share
// this layout.
constexpr uint16_t c_PlaceOrderBody = 9;
// The location starts at byte 8, which leaves it the last 16 bytes.
constexpr uint16_t c_PlaceLocationBody = 24;
constexpr size_t c_PlaceLocationAt = 8;
// Two ids of eight bytes: the place at 0 and the player at 8.
constexpr uint16_t c_PlaceNoticeBody = 16;
// Id in bytes 0 to 7, walk steps in 8, relative x and y in 9 and 10.
constexpr uint16_t c_UnloadBody = 11;
// There are no walk steps in this one, so x and y sit in bytes 8 and 9, one lower than in the
// order.
constexpr uint16_t c_UnloadEffectBody = 10;
constexpr int32_t c_UnloadRadius = 15;

CPlaceElement* AsPlace(CEngineElement* element)
{
    CPlaceElement* place = ElementCast<CPlaceElement>(element);
    return place && place->IsElementOfType(cetPlaceElement) ? place : nullptr;
}

// The place a place message names: null, with a "Recoverable error." line, for a known
// element that is no place; `known` tells an unknown one apart.
CPlaceElement* NamedPlace(CEngineElement* element, const CMsg& msg, const TUniqueID& self, bool& known)
{
    known = element != nullptr;
    CPlaceElement* place = AsPlace(element);
    if (known && !place)
        LogRecoverable(lmContent8, "message %d to unit %I64X names %I64X, which is not a place; dropped\n",
                       static_cast<int32_t>(msg.GetType()), self, element->GetUniqueID());
    return place;
}
}  // namespace

// A unit is in a place when the Map of its position is that place, so a map of another kind gives
// null.
CPlaceElement* CUnitElement::GetCurrentPlace()
{
    return AsPlace(GetPosition().Map);
}

// False comes back only for an id not listed here, or for a load order whose unit is already
// contained or fails CanLoadUnit. Dropped messages return true.
bool CUnitElement::HandlePlaceMessage(CMsg& msg)
{
    const uint16_t id = msg.GetType();
    const uint8_t* body = msg.GetBody();
    switch (id)
    {
    case umEnterPlace:
    {
        if (!BodyHolds(msg, c_PlaceOrderBody, lmContent8, GetUniqueID()))
            return true;
        const TUniqueID placeId = ReadBodyIDParts(msg, 0);
        CPlaceElement* place = AsPlace(FindElementByID(placeId));
        // The unit must already be next to the place when the order arrives. An unknown, an
        // inactive and a distant place all end in the same log line.
        if (!place || !place->IsInActiveSquare() || !IsNeighbor(*place))
        {
            GLog(lmContent8, lsMinor, "(%d) Received message element%I64X to enter place %I64X which is too far\n",
                 static_cast<int32_t>(CurrentTick()), GetUniqueID(), placeId);
            return true;
        }
        if (IsDead())
        {
            GLogRecord(lmContent, lsDebug3, c_RecordDeadUnit, GetUniqueID().Get64());
            return true;
        }
        // An order for the place the unit is already in, or for one it may not enter, is ignored
        // without a log line. Otherwise only the chase and the order are set up; OnUnitEnter is
        // called by umEnterPlaceEffect.
        if (place != GetCurrentPlace() && place->CanUnitEnter(*this))
        {
            (void)ChaseElementById(placeId, 1, body[8] & c_WalkStepsMask);
            SetLastRecv(umEnterPlace);
            SetWantsToAct(1);
            GLog(lmContent8, lsDebug, "Received message element %I64X enter element %I64X from %ld,%ld\n",
                 GetUniqueID(), placeId, GetPosition().x, GetPosition().y);
        }
        return true;
    }
    case umEnterPlaceEffect:
    {
        if (!BodyHolds(msg, c_PlaceLocationBody, lmContent8, GetUniqueID()))
            return true;
        TUniqueID mapId;
        const CMapLocation where = BodyLocation(msg, c_PlaceLocationAt, &mapId);
        bool known = false;
        CPlaceElement* place = NamedPlace(where.Map, msg, GetUniqueID(), known);
        // Three outcomes: a known element that is no place drops the message, a place in an active
        // square takes the unit through OnUnitEnter, and an unknown or inactive place puts the
        // unit on NULLPOINT.
        if (known && !place)
            return true;
        if (IsContained())
        {
            // Inside a carrier the unit has no cell of its own to leave.
            LogRecoverable(lmContent8, "loaded unit %I64X is told to enter a place; dropped\n", GetUniqueID());
            return true;
        }
        ResetWalkLoop();
        if (place && place->IsInActiveSquare())
            (void)place->OnUnitEnter(*this, where);
        else
            SetPosition(NULLPOINT);
        return true;
    }
    case umEnterPlaceBSEffect:
    case umLeavePlaceBSEffect:
    {
        if (!BodyHolds(msg, c_PlaceNoticeBody, lmContent8, GetUniqueID()))
            return true;
        bool known = false;
        CPlaceElement* place = NamedPlace(FindElementByID(ReadBodyIDParts(msg, 0)), msg, GetUniqueID(), known);
        // This unit is not moved by either notice; the place is just handed the player id from
        // byte 8.
        if (!place || !place->IsInActiveSquare())
            return true;
        const TUniqueID player = ReadBodyIDParts(msg, 8);
        if (id == umEnterPlaceBSEffect)
            place->OnUnitEntered(player);
        else
            place->OnUnitLeft(player);
        return true;
    }
    case umLeavePlace:
    {
        const CMapLocation position = GetPosition();
        if (!position.Map)
        {
            LogRecoverable(lmContent8, "unit %I64X is told to leave its place but stands on no map; dropped\n",
                           GetUniqueID());
            return true;
        }
        // On a map that is no place there is nothing to leave, and the order passes without a log
        // line.
        if (CPlaceElement* place = AsPlace(position.Map))
        {
            SetLastRecv(umLeavePlace);
            SetWantsToAct(1);
            GLog(lmContent8, lsDebug, "element %I64X received message to leave element %I64X from %ld,%ld\n",
                 GetUniqueID(), place->GetUniqueID(), position.x, position.y);
        }
        return true;
    }
    case umLeavePlaceEffect:
    {
        if (!BodyHolds(msg, c_PlaceLocationBody, lmContent8, GetUniqueID()))
            return true;
        // The place comes from the unit's own position; the eight bytes ahead of the location are
        // not read here.
        CPlaceElement* place = GetCurrentPlace();
        if (!place)
        {
            LogRecoverable(lmContent8, "unit %I64X leaves a place but stands in none; dropped\n", GetUniqueID());
            return true;
        }
        if (IsContained())
        {
            LogRecoverable(lmContent8, "loaded unit %I64X is told to leave a place; dropped\n", GetUniqueID());
            return true;
        }
        CMapLocation where = BodyLocation(msg, c_PlaceLocationAt);
        // Outside the place on a map not known here the unit lies nowhere.
        if (!where.Map)
            where = NULLPOINT;
        ResetWalkLoop();
        (void)place->OnUnitLeave(*this, where);
        return true;
    }
    case umLoadUnit:
    {
        if (!BodyHolds(msg, c_PlaceOrderBody, lmContent8, GetUniqueID()))
            return true;
        CUnitElement* unit = NamedUnit(msg);
        if (!unit)
            return true;
        // An impossible load gives false, whereas a short body or an unknown unit above gives
        // true.
        if (unit->IsContained() || !CanLoadUnit(*unit))
            return false;
        (void)ChaseElementById(unit->GetUniqueID(), 1, body[8] & c_WalkStepsMask);
        SetLastRecv(umLoadUnit);
        SetWantsToAct(1);
        GLog(lmContent8, lsDebug, "Received message element %I64X Load element %I64X from %ld,%ld\n", GetUniqueID(),
             unit->GetUniqueID(), GetPosition().x, GetPosition().y);
        return true;
    }
    default:
        return false;
    }
}

// Serves two messages with different layouts: umUnloadUnit sends the carrier walking to the
// unloading cell, and umUnloadUnitBSAction takes the unit out.
bool CUnitElement::HandleUnloadMessage(CMsg& msg)
{
    const uint8_t* body = msg.GetBody();
    if (msg.GetType() == umUnloadUnit)
    {
        if (!BodyHolds(msg, c_UnloadBody, lmContent8, GetUniqueID()))
            return true;
        const TUniqueID unitId = ReadBodyIDParts(msg, 0);
        // A null id is accepted as an order that names no unit, and is stored as null in
        // m_CommandItemID. A named unit must be directly inside this one; one carried a level
        // deeper is refused.
        if (unitId != NullElementID)
        {
            CUnitElement* unit = NamedUnit(msg);
            if (!unit)
                return true;
            if (!unit->IsContained() || unit->GetParent() != this)
            {
                GLog(lmContent8, lsSevere, "Illeagal unload unit Message - unit is Loaded\n");
                return false;
            }
        }
        SetLastRecv(umUnloadUnit);
        // The two bytes are relative to where the unit stands now, so the sender must have encoded
        // them from the same position.
        ChasePosition(DecodeRelativeLocation(GetPosition(), body[9], body[10]), 1, body[8] & c_WalkStepsMask);
        m_CommandItemID = unitId;
        GLog(lmContent8, lsDebug, "Received message element %I64X Unload element %I64X from %ld,%ld\n", GetUniqueID(),
             unitId, GetPosition().x, GetPosition().y);
        return true;
    }
    if (!BodyHolds(msg, c_UnloadEffectBody, lmContent8, GetUniqueID()))
        return true;
    CUnitElement* unit = NamedUnit(msg);
    if (!unit)
        return true;
    const CMapLocation where = DecodeRelativeLocation(GetPosition(), body[8], body[9]);
    // A unit that is already out is accepted only on the exact target cell. The message then just
    // clears the command and the walk.
    if (!unit->IsContained() && unit->GetPosition() != where)
    {
        LogRecoverable(lmContent8, "unit %I64X to unload stands at %ld,%ld, not at %ld,%ld; dropped\n",
                       unit->GetUniqueID(), unit->GetPosition().x, unit->GetPosition().y, where.x, where.y);
        return true;
    }
    // Cleared only once the checks have passed, so a dropped message leaves the current walk and
    // command alone.
    m_CommandItemID = NullElementID;
    ResetWalkLoop();
    if (unit->IsContained())
    {
        (void)UnloadUnit(*unit, where, false);
        GLog(lmContent8, lsDebug, "(%d)element %I64X is ordered by server to Unload element %I64X\n",
             static_cast<int32_t>(CurrentTick()), GetUniqueID(), unit->GetUniqueID());
    }
    else
        GLog(lmContent8, lsDebug,
             "(%d)element %I64X is ordered by server to Unload element %I64X and it is already decontained\n",
             static_cast<int32_t>(CurrentTick()), GetUniqueID(), unit->GetUniqueID());
    return true;
}

// Takes a unit out near `where`. `free` stays NULLPOINT when there is no query object, no map in
// `where` or no cell found. Then `kill` decides: false leaves the unit inside, true takes it out
// to NULLPOINT first and kills it there.
bool CUnitElement::UnloadUnit(CUnitElement& unit, const CMapLocation& where, bool kill)
{
    if (!unit.IsContained())
        return false;
    if (!unit.GetOwnerPtr())
    {
        LogRecoverable(lmContent8, "loaded unit %I64X has no owner to go back to; stays inside\n", unit.GetUniqueID());
        return false;
    }
    CRevPosHTQueries* queries = CoreGlobals ? CoreGlobals->GetRevPosHT() : nullptr;
    CMapLocation free = NULLPOINT;
    if (queries && where.Map)
        (void)queries->FindNearestPlace(free, unit, where, c_UnloadRadius, false);
    if (free == NULLPOINT)
    {
        if (!kill)
            return false;
        (void)unit.Decontain(false, NULLPOINT, nullptr);
        unit.KillSelf();
        return true;
    }
    return unit.Decontain(true, free, nullptr);
}

// True means that the order stands, not that a message went out: a command already given returns
// true without sending.
bool CUnitElement::SendEnterPlaceMsg(CPlaceElement& place, uint8_t walkSteps)
{
    if (place.IsDead() || !place.CanUnitEnter(*this) || &place == GetCurrentPlace())
        return false;
    if (IsAlreadyCommanded(umEnterPlace, place.GetUniqueID(), m_CommandItemID))
        return true;
    CMsg* msg = NewUnitCommand(umEnterPlace, c_PlaceOrderBody, GetUniqueID());
    if (!msg)
        return false;
    // The id and one byte fill the 9 bytes exactly, with the steps landing in body[8], where the
    // handler reads them.
    CByteWriter writer(msg->GetBody(), c_PlaceOrderBody);
    (void)WriteBodyId(writer, place.GetUniqueID());
    (void)writer.WriteU8(walkSteps & c_WalkStepsMask);
    return CMsg_Send(msg, 0);
}

// The message carries no place, so the argument only serves as a check. It must be the current
// place, except that a contained unit may pass any place.
bool CUnitElement::SendLeavePlaceMsg(CBaseElement& place)
{
    if (!AsPlace(&place) || (&place != GetCurrentPlace() && !IsContained()))
        return false;
    CMsg* msg = NewUnitCommand(umLeavePlace, 0, GetUniqueID());
    return msg && CMsg_Send(msg, 0);
}

// Works like SendEnterPlaceMsg, including true without sending for a repeated command. The unit
// this one stands in and a unit already contained are refused.
bool CUnitElement::SendLoadUnitMsg(CUnitElement& unit, uint8_t walkSteps)
{
    if (unit.IsDead() || static_cast<CEngineElement*>(&unit) == GetCurrentPlace() || unit.IsContained() ||
        !CanLoadUnit(unit))
        return false;
    if (IsAlreadyCommanded(umLoadUnit, unit.GetUniqueID(), m_CommandItemID))
        return true;
    CMsg* msg = NewUnitCommand(umLoadUnit, c_PlaceOrderBody, GetUniqueID());
    if (!msg)
        return false;
    CByteWriter writer(msg->GetBody(), c_PlaceOrderBody);
    (void)WriteBodyId(writer, unit.GetUniqueID());
    (void)writer.WriteU8(walkSteps & c_WalkStepsMask);
    return CMsg_Send(msg, 0);
}

// A null id skips the containment test and is sent as it is; the order handler accepts it too.
bool CUnitElement::SendUnloadUnitMsg(const TUniqueID& unitId, const CMapLocation& where)
{
    if (unitId != NullElementID)
    {
        CUnitElement* unit = ElementCast<CUnitElement>(FindElementByID(unitId));
        if (!unit || !unit->IsElementOfType(cetUnitElement) || !unit->IsContained() || unit->GetParent() != this)
            return false;
    }
    const CMapLocation position = GetPosition();
    uint8_t xByte = 0, yByte = 0;
    // The cell must be on the same map, at most one step away by DistanceLMax, and expressible in
    // the two bytes. This is settled before a message is made.
    if (where.Map != position.Map || position.DistanceLMax(where) > 1 ||
        !EncodeRelativeLocation(position, where, xByte, yByte))
        return false;
    CMsg* msg = NewUnitCommand(umUnloadUnit, c_UnloadBody, GetUniqueID());
    if (!msg)
        return false;
    // The order of writing is the layout: id, steps, x, y must land in bytes 0, 8, 9 and 10, as
    // HandleUnloadMessage reads them.
    CByteWriter writer(msg->GetBody(), c_UnloadBody);
    (void)WriteBodyId(writer, unitId);
    (void)writer.WriteU8(c_UserWalkSteps);
    (void)writer.WriteU8(xByte);
    (void)writer.WriteU8(yByte);
    return CMsg_Send(msg, 0);
}
