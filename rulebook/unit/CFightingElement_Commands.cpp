/*
 * Carries the combat messages of a fighting element in both directions. HandleMessage checks the
 * body length, then dispatches: attack orders start a chase and mark the element as wanting to
 * act, while effects change the life, attacker, experience or state of the fighter named in the
 * body, under that fighter's lock. The Send methods check an order locally and put it in a message
 * with this element's id in the header; they leave the element itself unchanged.
 * TranslateToLowLevel feeds them from the attack order in AI variable 0 and hands whatever it
 * can't turn into an attack to the moving layer. TakeCommand regroups the element tree and relies
 * on ValidateCommand having passed first.
 */
#include <algorithm>
#include <cstdlib>
#include "bedrock/ai/CBaseAIMachine.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/THostSettings.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/messages/MsgReaders.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/unit/CFightingElement.h"
#include "wirebus/CMsg.h"

namespace
{
// The step count travels in the low four bits of its byte, so 6 stays 6 and 18 becomes 2. Sender
// and receiver both apply the mask.
constexpr uint8_t c_WalkStepsMask = 0x0F;
constexpr int32_t c_AttackVerb = 16;
constexpr uint16_t c_AttackElementBody = 9;
constexpr uint16_t c_AttackPositionBody = 3;
constexpr uint16_t c_KamikazeBody = 1;
constexpr uint16_t c_TakeCommandBody = 10;
constexpr uint16_t c_ContentRequestBody = 24;
constexpr uint8_t c_UserWalkSteps = 6;

// The registered body sizes: a shorter body is dropped before any field is read.
uint16_t RegisteredBody(uint16_t id)
{
    // The 0 for an unlisted id doubles as "not in this table", which HandleMessage uses to pass
    // the message on to the moving layer. A new message handled there needs a size here or a place
    // in that method's list of exceptions.
    switch (id)
    {
    case fmAttackElement: return 9;
    case fmAttackElementBSAction: return 13;
    case fmAttackElementBSEffect: return 10;
    case fmAttackPosition: return 3;
    case fmAttackPositionBSAction: return 2;
    case fmAttackEffect: return 10;
    case fmSetKillerEffect: return 16;
    case fmTakeCommand: return 10;
    case fmGainEXPEffect: return 12;
    case fmKamikazeCommand: return 1;
    case fmKamikazeEffect: return 9;
    default: return 0;
    }
}

// The fighting element a server message names, or null with a "Recoverable error." line.
CFightingElement* NamedFighter(const CMsg& msg, size_t at, const TUniqueID& self)
{
    // The cast alone isn't enough: the type test must pass as well. Callers treat null as a
    // message already logged and dropped, and return true.
    const TUniqueID id = ReadBodyIDParts(msg, at);
    CFightingElement* fighter = ElementCast<CFightingElement>(FindElementByID(id));
    if (fighter && fighter->IsElementOfType(cetFighting))
        return fighter;
    LogRecoverable(lmContent3, "%s to %I64X names %I64X, no fighting element known here; dropped\n", msg.GetName(),
                   self, id);
    return nullptr;
}

int32_t WalkSteps()
{
    // Without core globals or host settings the step count is 0, which shrinks the reach tested in
    // TranslateToLowLevel to the bare attack range.
    const THostSettings* settings = CoreGlobals ? CoreGlobals->GetHostSettings() : nullptr;
    return settings ? settings->m_PathSteps : 0;
}

// A new command of this element (its id in the header), or null.
CMsg* NewFightingCommand(uint16_t id, uint16_t body, const TUniqueID& self)
{
    // The body is left for the caller to fill, and `body` must cover every byte it writes. Callers
    // don't touch the message again once they have passed it to CMsg_Send.
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + body, id, 1);
    if (!msg)
        return nullptr;
    SetTargetElementID(*CheckNullElementID(msg), self);
    return msg;
}
}  // namespace

// A message dropped for a short body, or for naming no known fighter, still returns true, so it
// counts as dealt with and doesn't reach the moving layer. False is kept for orders that can't be
// followed, such as an attack on an unknown target.
bool CFightingElement::HandleMessage(CMsg* msg)
{
    if (!msg)
        return CMovingElement::HandleMessage(msg);
    const uint16_t id = msg->GetType();
    const uint16_t needed = RegisteredBody(id);
    // These four ids have no registered size but are still answered in the switch below, so a size
    // of 0 must not send them to the base class.
    if (needed == 0 && id != fmAttackAbsPosition && id != fmAttackAbsPositionBSAction && id != fmContentRequest &&
        id != fmContentReply)
        return CMovingElement::HandleMessage(msg);
    // This one test covers the fixed offsets read below. An attack order, for example, needs 9
    // bytes: 8 for the target's id and one at body[8] for the steps.
    if (msg->GetDataLen() < needed)
    {
        LogRecoverable(lmContent3, "%s to %I64X has a body of %d bytes, needs %d; dropped\n", msg->GetName(),
                       GetUniqueID(), msg->GetDataLen(), static_cast<int32_t>(needed));
        return true;
    }
    const uint8_t* body = msg->GetBody();
    switch (id)
    {
    case fmAttackElement:
    {
        if (IsDead())
        {
            GLogRecord(lmContent3, lsDebug, 13, GetUniqueID().Get64());
            return true;
        }
        const TUniqueID targetId = ReadBodyIDParts(*msg, 0);
        CMapLocatedElement* target = ElementCast<CMapLocatedElement>(FindElementByID(targetId));
        if (!target)
        {
            GLogRecord(lmContent3, lsDebug, 10, GetUniqueID().Get64(), targetId.Get64());
            return false;
        }
        if (!IsNeighbor(*target))
            return false;
        // A target in a state below 16 ends the order quietly: true is returned, but no chase
        // starts and the wish to act is not set.
        if (static_cast<int32_t>(target->GetElementState()) < 16)
            return true;
        CFightingElement* fighter = ElementCast<CFightingElement>(target);
        if (!fighter || !CanDamage(*fighter))
            return false;
        GLogRecord(lmContent3, lsDebug, 0, GetUniqueID().Get64(), targetId.Get64());
        const CEngineElement* owner = fighter->GetOwnerPtr();
        SetAttackerID(owner ? owner->GetUniqueID() : NullElementID);
        (void)ChaseElementById(targetId, static_cast<int8_t>(GetAttackRange()), body[8] & c_WalkStepsMask);
        // These two marks, together with the chase target, are what SendAttackElementMsg compares
        // to avoid sending the same order again.
        SetLastRecv(fcAttackElement);
        SetWantsToAct(1);
        return true;
    }
    case fmAttackElementBSAction:
    {
        if (IsDead())
        {
            LogRecoverable(lmContent3, "Blow of dead element %I64X; dropped\n", GetUniqueID());
            return true;
        }
        const TUniqueID targetId = ReadBodyIDParts(*msg, 0);
        CMapLocatedElement* target = ElementCast<CMapLocatedElement>(FindElementByID(targetId));
        // The blow is carried out in full only when the target is known and in the active square.
        // Otherwise just the swing is shown, using the direction packed in the message.
        if (target && target->IsInActiveSquare())
        {
            CFightingElement* fighter = ElementCast<CFightingElement>(target);
            if (!fighter || !fighter->IsElementOfType(cetFighting))
            {
                LogRecoverable(lmContent3, "Blow of %I64X at %I64X, not a fighting element; dropped\n", GetUniqueID(),
                               targetId);
                return true;
            }
            GLogRecord(lmContent3, lsDebug, 2, GetUniqueID().Get64(), targetId.Get64());
            (void)PerformSingleAttack(*fighter);
            return true;
        }
        CByteReader reader(body + 8, 4);
        uint32_t word = 0;
        (void)reader.ReadU32(word);
        // The low three bits are a signed number from -4 to 3. A value of 3 stays 3, while 5 has
        // bit 2 set and becomes 5 - 8 = -3.
        int32_t direction = static_cast<int32_t>(word & 0x7);
        if (direction & 0x4)
            direction -= 8;
        ShowAttackInDirection(direction);
        GLogRecord(lmContent3, lsDebug, 3, GetUniqueID().Get64(), targetId.Get64());
        return true;
    }
    case fmAttackElementBSEffect:
    case fmAttackEffect:
    {
        // Only fmAttackEffect is refused for a dead sender; fmAttackElementBSEffect still lands
        // after its sender has died. An element with the null id passes as well, dead or not.
        if (id == fmAttackEffect && IsDead() && GetUniqueID() != NullElementID)
        {
            LogRecoverable(lmContent3, "Attack effect of dead element %I64X; dropped\n", GetUniqueID());
            return true;
        }
        CFightingElement* target = NamedFighter(*msg, 0, GetUniqueID());
        if (!target)
            return true;
        CByteReader reader(body + 8, 2);
        uint16_t damage = 0;
        (void)reader.ReadU16(damage);
        // Damage arrives as an unsigned 16-bit amount and is negated after widening, so 300
        // becomes a life change of -300. The lock spans the change and is released before the log
        // line is written.
        CElementLock held(*target);
        (void)target->ChangeLife(GetUniqueID(), -static_cast<int32_t>(damage));
        held.Unlock();
        GLogRecord(lmContent3, lsDebug, id == fmAttackEffect ? 6 : 4, GetUniqueID().Get64(),
                   target->GetUniqueID().Get64(), static_cast<uint64_t>(damage));
        return true;
    }
    case fmAttackPosition:
    {
        if (IsDead())
        {
            GLogRecord(lmContent3, lsDebug, 15, GetUniqueID().Get64());
            return true;
        }
        if (GetAttackType() != atArea)
            return false;
        // The two bytes are an offset from where this element stands now, so the same bytes give
        // another place once it has moved.
        const CMapLocation where = DecodeRelativeLocation(GetPosition(), body[0], body[1]);
        ChasePosition(where, GetAttackRange(), body[2] & c_WalkStepsMask);
        SetWantsToAct(1);
        // SendAttackPositionMsg looks for this mark, the wish to act and the destination before it
        // repeats an order.
        SetLastRecv(fcAttackPosition);
        GLogRecord(lmContent3, lsDebug, 1, GetUniqueID().Get64(), static_cast<int64_t>(where.x),
                   static_cast<int64_t>(where.y));
        return true;
    }
    case fmAttackPositionBSAction:
        if (GetAttackType() != atArea)
        {
            LogRecoverable(lmContent3, "Area blow of %I64X, which has no area attack; dropped\n", GetUniqueID());
            return true;
        }
        ShowAttackOnPosition(DecodeRelativeLocation(GetPosition(), body[0], body[1]));
        return true;
    case fmAttackAbsPosition:
    case fmAttackAbsPositionBSAction:
        // Both absolute forms end here with a log line. Their body is not read, which is why they
        // need no registered size.
        LogRecoverable(lmContent3, "%s to %I64X is not taken by the client; dropped\n", msg->GetName(), GetUniqueID());
        return true;
    case fmSetKillerEffect:
    {
        CFightingElement* element = NamedFighter(*msg, 0, GetUniqueID());
        if (!element)
            return true;
        CElementLock held(*element);
        // The body holds two ids: the element being marked at offset 0 and its attacker at offset
        // 8, together the registered 16 bytes.
        element->SetAttackerID(ReadBodyIDParts(*msg, 8));
        return true;
    }
    case fmTakeCommand:
    {
        // Outside its own soldier square the element leaves the tree alone and reports the message
        // as handled.
        if (!IsInMySoldierSquare())
        {
            GLogRecord(lmContent, lsDebug, 0, GetUniqueID().Get64(), static_cast<uint64_t>(id));
            return true;
        }
        if (IsDead())
        {
            GLogRecord(lmContent, lsDebug, 22, GetUniqueID().Get64());
            return true;
        }
        CFightingElement* child = NamedFighter(*msg, 0, GetUniqueID());
        if (!child)
            return true;
        if (!child->IsElementOfType(cetUnit))
        {
            LogRecoverable(lmContent3, "Take command of %I64X names %I64X, not a unit; dropped\n", GetUniqueID(),
                           child->GetUniqueID());
            return true;
        }
        // The check has to come first because TakeCommand asserts the same condition. The && keeps
        // a refused unit from being detached at all.
        return ValidateCommand(*child, true) && TakeCommand(*child, true);
    }
    case fmGainEXPEffect:
    {
        CFightingElement* element = NamedFighter(*msg, 0, GetUniqueID());
        if (!element)
            return true;
        CByteReader reader(body + 8, 4);
        // The four bytes after the id are read as one signed number and handed over whole.
        int32_t experience = 0;
        (void)reader.ReadI32(experience);
        CElementLock held(*element);
        element->SetExperience(experience);
        return true;
    }
    case fmContentRequest:
        return HandleContentRequest(*msg);
    case fmContentReply:
        return HandleContentReply(*msg);
    case fmKamikazeCommand:
        return true;
    case fmKamikazeEffect:
    {
        CFightingElement* element = ElementCast<CFightingElement>(FindElementByID(ReadBodyIDParts(*msg, 0)));
        // Unlike the effects that go through NamedFighter, an unknown element gives false here and
        // no log line.
        if (!element || !element->IsElementOfType(cetFighting))
            return false;
        // Switching a dead element's kamikaze would bring it back to life.
        if (element->IsDead())
        {
            LogRecoverable(lmContent3, "Kamikaze switch of dead element %I64X; dropped\n", element->GetUniqueID());
            return true;
        }
        CElementLock held(*element);
        // Any non-zero byte switches on; only 0 switches off.
        element->SetElementState(static_cast<TElementState>(body[8] ? c_KamikazeOn : c_KamikazeOff));
        return true;
    }
    default:
        return CMovingElement::HandleMessage(msg);
    }
}

bool CFightingElement::HandleContentRequest(CMsg&) { return true; }

bool CFightingElement::HandleContentReply(CMsg&) { return true; }

// True does not prove that a message went out: it is also returned when the same attack is already
// under way or when this element deals no damage. False means the target is this element, is
// unknown, fails ValidateTarget, or no message could be created.
bool CFightingElement::SendAttackElementMsg(const TUniqueID& target, uint8_t walkSteps)
{
    if (target.SamePartsAs(GetUniqueID()))
    {
        GLog(lmContent3, lsSevere, "Element %I64X asked to attack itself; not sent\n", GetUniqueID());
        return false;
    }
    CFightingElement* fighter = ElementCast<CFightingElement>(FindElementByID(target));
    if (!fighter || !ValidateTarget(*fighter))
        return false;
    const CMapLocatedElement* chased = GetWalkLoopData().m_DestElement;
    // All the conditions must hold for an order to count as a repeat: the element still wants to
    // act, its last order was an element attack, and it is chasing this very target. After a
    // switch to another target the order is sent again.
    if (GetWantsToAct() && GetLastRecv() == fcAttackElement && chased && chased->GetUniqueID().SamePartsAs(target))
        return true;
    if (GetAttackDamage() <= 0)
        return true;
    CMsg* msg = NewFightingCommand(fmAttackElement, c_AttackElementBody, GetUniqueID());
    if (!msg)
        return false;
    CByteWriter writer(msg->GetBody(), c_AttackElementBody);
    WriteUniqueID(writer, TUniqueID::FromParts(target.GetLowPart(), target.GetHighPart()));
    writer.WriteU8(walkSteps & c_WalkStepsMask);
    (void)CMsg_Send(msg, 0);
    return true;
}

// Returns true on each path, including those where nothing was sent, so a caller can't learn from
// it whether the order left.
bool CFightingElement::SendAttackPositionMsg(const CMapLocation& where, uint8_t walkSteps)
{
    const TWalkLoopData& walk = GetWalkLoopData();
    // The destination element must be null, because a chase after an element also carries
    // coordinates and could match `where` by chance.
    if (GetWantsToAct() && GetLastRecv() == fcAttackPosition && !walk.m_DestElement && walk.m_Destination == where)
        return true;
    uint8_t xByte = 0, yByte = 0;
    // The offset must fit into two bytes, counted from this element's position. HandleMessage
    // decodes them in the same way, so the two helpers must stay a matching pair.
    if (!EncodeRelativeLocation(GetPosition(), where, xByte, yByte))
    {
        GLog(lmContent3, lsSevere, "Attack of %I64X on (%d,%d) is beyond the relative range; not sent\n",
             GetUniqueID(), where.x, where.y);
        return true;
    }
    CMsg* msg = NewFightingCommand(fmAttackPosition, c_AttackPositionBody, GetUniqueID());
    if (!msg)
        return true;
    uint8_t* body = msg->GetBody();
    body[0] = xByte;
    body[1] = yByte;
    body[2] = walkSteps & c_WalkStepsMask;
    (void)CMsg_Send(msg, 0);
    return true;
}

// Sends only a real change: asking for the state the element already has returns false without a
// message. The state itself is not touched here but in the fmKamikazeEffect case of HandleMessage.
bool CFightingElement::SendKamikazeCommandMsg(bool on)
{
    const bool isOn = static_cast<int32_t>(GetElementState()) == c_KamikazeOn;
    if (on == isOn)
        return false;
    CMsg* msg = NewFightingCommand(fmKamikazeCommand, c_KamikazeBody, GetUniqueID());
    if (!msg)
        return false;
    msg->GetBody()[0] = on ? 1 : 0;
    return CMsg_Send(msg, 0);
}

bool CFightingElement::SendTakeCommandMsg(CFightingElement& element, bool withSubTree)
{
    if (!ValidateCommand(element, withSubTree))
    {
        if (!withSubTree || !ValidateCommand(element, false))
            return false;
        for (CBTreeElement* child = element.GetFirstChild(); child; child = child->GetNextSibling())
        {
            CFightingElement* fighter = ElementCast<CFightingElement>(child);
            if (fighter && fighter->IsElementOfType(cetFighting) && !ValidateCommand(*fighter, true))
                return false;
        }
        for (CBTreeElement* child = element.GetFirstChild(); child; child = child->GetNextSibling())
        {
            CFightingElement* fighter = ElementCast<CFightingElement>(child);
            if (fighter && fighter->IsElementOfType(cetFighting))
                (void)SendTakeCommandMsg(*fighter, true);
        }
    }
    CMsg* msg = NewFightingCommand(fmTakeCommand, c_TakeCommandBody, GetUniqueID());
    if (!msg)
        return false;
    // The body is 8 bytes of id, one of steps and one flag for the sub-tree, which adds up to the
    // 10 bytes of c_TakeCommandBody.
    CByteWriter writer(msg->GetBody(), c_TakeCommandBody);
    WriteUniqueID(writer, TUniqueID::FromParts(element.GetUniqueID().GetLowPart(), element.GetUniqueID().GetHighPart()));
    writer.WriteU8(c_UserWalkSteps);
    writer.WriteU8(withSubTree ? 1 : 0);
    return CMsg_Send(msg, 0);
}

bool CFightingElement::SendContentRequestMsg(uint8_t requestType, const TUniqueID& id)
{
    CMsg* msg = NewFightingCommand(fmContentRequest, c_ContentRequestBody, GetUniqueID());
    if (!msg)
        return false;
    // After the type byte the writer jumps to offset 4, so the three id words sit at 4, 8 and 12.
    // This element is given by its low part only, the other id by both parts.
    CByteWriter writer(msg->GetBody(), c_ContentRequestBody);
    writer.WriteU8(requestType);
    (void)writer.Seek(4);
    writer.WriteU32(GetUniqueID().GetLowPart());
    writer.WriteU32(id.GetLowPart());
    writer.WriteU32(id.GetHighPart());
    (void)CMsg_Send(msg, 0);
    return true;
}

// A direct child passes at once. Above that, the walk up the parents refuses an element that
// already stands deeper under this one: with this over a leader over the element, the second step
// meets this and gives false. The walk ends at the first ancestor that is not a race unit, and the
// element is then accepted.
bool CFightingElement::ValidateCommand(CFightingElement& element, bool)
{
    if (IsDead() || !IsNeighbor(element) || IsContained() || element.IsContained())
        return false;
    if (element.GetParent() == this)
        return true;
    for (CBTreeElement* parent = element.GetParent(); parent; parent = parent->GetParent())
    {
        const CEngineElement* engine = ElementCast<CEngineElement>(parent);
        if (!engine || !engine->IsElementOfType(cetRaceUnit))
            break;
        if (parent == this)
            return false;
    }
    return true;
}

// The element must be a unit and must pass ValidateCommand; callers check both, since here they
// are only asserted. It is taken out of its old place before being inserted, so it doesn't hang in
// the tree twice.
bool CFightingElement::TakeCommand(CFightingElement& element, bool withSubTree)
{
    QV_ASSERT_TEXT(element.IsElementOfType(cetUnit), "NewChild->IsElementOfType(cetUnit)", lmContent3);
    // Without the sub-tree the children stay behind: only the element itself must pass.
    QV_ASSERT_TEXT(ValidateCommand(element, withSubTree), "ValidateCommand(*NewChild)", lmContent3);
    if (withSubTree)
    {
        element.RemoveSubTree();
        element.TreeChangeNotify();
    }
    else
    {
        // Taking the element without its children is allowed only within one controller; a move
        // between controllers has to bring the sub-tree along.
        QV_ASSERT_TEXT(element.GetController() == GetController(),
                       "(WithSubTree || (&NewChild->GetController() == &this->GetController()))", lmContent3);
        (void)element.RemoveSelf();
    }
    // An element told to take itself can't become its own child, so it goes under its owner
    // instead.
    CMapLocatedElement* parent = this;
    if (&element == this)
        parent = ElementCast<CMapLocatedElement>(GetOwnerPtr());
    if (parent)
        parent->InsertChild(element, true);
    return true;
}

// An addressed element that is unknown or outside the active square is passed over silently, while
// one that can't be taken is logged. Both return true, and the tests cover what TakeCommand
// asserts.
bool CFightingElement::TakeCommandFromMsg(CMsg& msg)
{
    CMapLocatedElement* element = ElementCast<CMapLocatedElement>(GetAddressedElement(msg));
    if (!element || !element->IsInActiveSquare())
        return true;
    CFightingElement* fighter = ElementCast<CFightingElement>(element);
    if (!fighter || !fighter->IsElementOfType(cetUnit) || !ValidateCommand(*fighter, true))
    {
        LogRecoverable(lmContent3, "Take command of %I64X names %I64X, which it cannot take; dropped\n",
                       GetUniqueID(), element->GetUniqueID());
        return true;
    }
    return TakeCommand(*fighter, true);
}

// Reports a bad address but doesn't refuse it: the result is true either way.
bool CFightingElement::CheckCommandMsg(CMsg& msg)
{
    CBaseElement* child = GetAddressedElement(msg);
    if (!child || !child->IsElementOfType(cetFighting))
        LogRecoverable(lmContent3, "Command of %I64X names no fighting element\n", GetUniqueID());
    return true;
}

// `other` serves only the log line; whatever walk is in progress is reset, even if it was aimed at
// something else.
void CFightingElement::CeaseAttack(CFightingElement& other)
{
    GLogRecord(lmContent3, lsDebug, 23, GetUniqueID().Get64(), other.GetUniqueID().Get64());
    ResetWalkLoop();
}

// Works on the order held in AI variable 0. An attack within reach becomes a message; another
// verb, another kind of value or a place too far off goes to the moving layer, which can bring the
// element closer first.
bool CFightingElement::TranslateToLowLevel()
{
    TAIVariable& order = GetAIVariable(0);
    if (order.m_Verb != c_AttackVerb)
        return CMovingElement::TranslateToLowLevel();
    const int32_t steps = WalkSteps();
    const CMapLocation position = GetPosition();
    if (order.m_Value.GetType() == alvtPosition)
    {
        const CMapLocation where = order.m_Value.GetPosition();
        // Distance is the larger of the two axis differences, so 3 across and 5 down count as 5.
        // The comparison is strict: with range 4 and 6 steps, a place 9 away is attacked and one
        // 10 away is left to the moving layer.
        const int32_t distance = std::max(std::abs(where.x - position.x), std::abs(where.y - position.y));
        if (where.Map == position.Map && distance < GetAttackRange() + steps)
        {
            (void)SendAttackPositionMsg(where, c_UserWalkSteps);
            GLog(lmAI, lsDebug2, "unit #%I64X Sending AI attack message (position: %ld,%ld)\n", GetUniqueID(),
                 static_cast<long>(where.x), static_cast<long>(where.y));
            return true;
        }
        return CMovingElement::TranslateToLowLevel();
    }
    if (order.m_Value.GetType() != alvtElement)
        return CMovingElement::TranslateToLowLevel();
    CMapLocatedElement* target = order.m_Value.GetElement();
    if (!target)
    {
        LogRecoverable(lmAI, "unit #%I64X has an attack order without target\n", GetUniqueID());
        return false;
    }
    // The tick changes the target under its lock, in the other order: skip a busy one.
    CElementLock held(target != this ? target : nullptr, std::try_to_lock);
    // No lock is tried when the element targets itself, so a missing lock is a failure only for
    // another target. The order stays in its variable, so a later call can try again.
    if (target != this && !held)
        return false;
    bool result = false;
    bool fallBack = false;
    // Two rings are tested: the wide one is attack range plus one walk's steps, the inner one
    // attack range alone. Between them the attack is sent only if a walk into range looks
    // possible.
    if (IsWithinRangeOfElement(position, *target, GetAttackRange() + steps))
    {
        bool inRange = IsWithinRangeOfElement(position, *target, GetAttackRange());
        if (!inRange)
        {
            if (!IsInActiveSquare() || GetBaseMovementPoints() == 0)
                return false;
            // The trial walk runs on a local record instead of the one returned by
            // GetWalkLoopData. A negative result means no way was found, and the order falls back
            // to plain movement.
            TWalkLoopData walk;
            walk.m_DestElement = target;
            walk.m_Destination = target->GetPosition();
            walk.m_DestRange = GetAttackRange();
            fallBack = TryWalkLoop(&walk, steps) < 0;
        }
        if (!fallBack)
        {
            const TUniqueID id = target->GetUniqueID();
            (void)SendAttackElementMsg(id, static_cast<uint8_t>(steps));
            GLog(lmAI, lsDebug2, "unit #%I64X Sending AI attack message (attack element#: %I64X\n", GetUniqueID(), id);
            // Set whatever SendAttackElementMsg answers, so an attack it declined still counts as
            // translated.
            result = true;
        }
    }
    else
        fallBack = true;
    // Released before the moving layer runs, so that its own work doesn't start with the target
    // still locked.
    held.Unlock();
    return fallBack ? CMovingElement::TranslateToLowLevel() : result;
}
