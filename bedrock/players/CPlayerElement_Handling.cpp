/*
 * Applies the messages that reach a player element to the element tree: creating, updating,
 * killing, moving, renaming and re-parenting elements, and passing on chat, diplomacy and AI
 * state. HandleMessage picks a handler by message type; a handler typically checks the body
 * length, finds its element by id, locks it and then changes it. Messages that name a controller,
 * owner or parent go through ResolveCPO, which turns ids into elements and makes dummies for
 * unknown ones. Creation first passes CheckCreateInstance, which refuses unusable data, and then
 * BuildElementFromMessage, which takes a known element apart and rebuilds it. Element locks are
 * taken container first, then element.
 */
#include "bedrock/ai/CALSentence.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/SNPrintf.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint8_t c_ConnectionManagerType = 9;
constexpr int32_t c_AIVerbReset = 1;
constexpr uint32_t c_ChatNotice = 1044;
constexpr uint32_t c_AutoReplyNotice = 1045;
constexpr int32_t c_ReplyServerStatus = 7;

// Null while CoreGlobals is not set, as with ClientPlayer below, so a caller has to test the
// result or rely on a test made earlier.
EngineElementTypeMngr* Types() { return CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr; }
CPlayerElement* ClientPlayer() { return CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr; }

// Gives NullElementID for a tree element that is no engine element, so a missing controller, owner
// or parent can be logged or put into a TControllerParentOwner without a test at the call.
TUniqueID IdOf(const CBTreeElement* element)
{
    const CEngineElement* engine = ElementCast<const CEngineElement>(element);
    return engine ? engine->GetUniqueID() : NullElementID;
}

// Taken before the lock of an element whose tree change names `parent`: that element comes
// to stand inside the parent's outermost container, which ResolveCPO may re-parent, and
// element locks go parent before child. None when that container is the element itself or
// stands below it.
class TParentContainerLock
{
public:
    // Climbs from the parent while the current element is contained and has a map-located parent.
    // For P inside Q inside R, with R not contained, R is locked and not P. With no usable parent
    // nothing is locked.
    TParentContainerLock(CEngineElement* parent, const CEngineElement* element)
    {
        CMapLocatedElement* outermost = ElementCast<CMapLocatedElement>(parent);
        // Quietly: ResolveCPO logs a broken chain when it walks it.
        while (outermost && outermost->IsContained() && ElementCast<CMapLocatedElement>(outermost->GetParent()))
            outermost = ElementCast<CMapLocatedElement>(outermost->GetParent());
        if (!outermost || outermost == element || (element && element->IsAncestorOf(*outermost)))
            return;
        m_Held = outermost;
        m_Held->Lock();
    }
    ~TParentContainerLock()
    {
        if (m_Held)
            m_Held->Unlock();
    }
    // A copy would hold the same m_Held and unlock it a second time.
    TParentContainerLock(const TParentContainerLock&) = delete;
    TParentContainerLock& operator=(const TParentContainerLock&) = delete;

private:
    // Stays null when the constructor took no lock, and the destructor then has nothing to
    // release.
    CMapLocatedElement* m_Held = nullptr;
};

// A dummy made just now: no other thread has it yet, so its lock is free, and a try orders
// it against none of the locks held (the element being changed comes to stand below it).
void LockNewDummy(const CEngineElement& dummy)
{
    // The lock is held on return whichever way it was got, so the caller has to unlock the dummy
    // once it stands in the tree.
    if (!dummy.GetLock().TryEnter())
        dummy.Lock();
}

// Reads from the start of the body, not from where a previous read stopped. Callers check the
// length first: HandleSetPosition reads up to offset 20 and therefore asks for 24 bytes.
uint32_t ReadU32At(const CMsg& msg, size_t at)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    uint32_t value = 0;
    reader.Skip(at);
    reader.ReadU32(value);
    return value;
}

bool IsPlayer(const CMapLocatedElement* element) { return ElementCast<const CPlayerElement>(element) != nullptr; }

// A player the client controls may only change hands while it is present (the high-level
// layer stops on it otherwise); a server message that asks for it is refused.
bool LeavesClientWhileAbsent(const CMapLocatedElement& element, bool becomesPlayer, const TUniqueID& newController)
{
    // With no client player there is nothing to protect, and the answer is false.
    const CPlayerElement* client = ClientPlayer();
    // True when four things meet: the client controls the element, it is or is about to become a
    // player, its state is esGarbage or lower, and the new controller is someone else. Handing
    // such an element from client C to D gives true; naming C again gives false, since nothing
    // leaves.
    return client && element.GetController() == client && (becomesPlayer || IsPlayer(&element)) &&
           element.GetElementState() <= esGarbage && !newController.SamePartsAs(client->GetUniqueID());
}

// The reset order that clears what a moved element of the client was doing.
CALSentence ResetSentence() { return CALSentence(alcAlways, CVariant(), CVariant(), c_AIVerbReset, 1); }
}  // namespace

// Returns true when the message is dealt with, which includes many that are dropped as unusable.
// False comes from a null message, from some handlers, or from the base class or World root when
// the message is passed on to them.
bool CPlayerElement::HandleMessage(CMsg* msg)
{
    if (!msg)
        return false;
    // Kill, position, name and additional-data messages are applied with serial zero alone. With
    // another serial the handler is skipped by the short circuit and the message counts as
    // handled.
    const bool serialZero = msg->GetSerial() == 0;
    switch (msg->GetType())
    {
    case emCreateInstance:
        if (IsElementOfType(c_ConnectionManagerType))
        {
            TCreateInstanceBase part;
            if (ParseElementMsg(*msg, part, GetUniqueID()))
                GLog(lmCore, lsDebug9, "Received Msg to create element %I64X under %I64X for player %I64X Msg ID %I64X\n",
                     part.m_ID, part.m_Parent, part.m_Controller, GetTargetElementID(*msg));
            CreateElementFromMessage(*msg);
            return true;
        }
        // Creation is done by the connection manager type, so other players pass the message to
        // the World root. The test against this keeps a root of another type from calling itself
        // without end.
        if (CPlayerElement* root = WorldRoot(); root && root != this)
            return root->HandleMessage(msg);
        LogRecoverable(lmCore, "Create Instance reached player %I64X without a World root; dropped\n", GetUniqueID());
        return true;
    case emUpdateInstance:
        GLog(lmCore, lsDebug9, "Received Message to update element %I64X\n", ReadBodyID(*msg, 0));
        UpdateElementFromMessage(*msg);
        return true;
    case pmKillElement:
    case pmKillElementBSEffect: return !serialZero || HandleKillElement(*msg);
    case pmSetPosition: return !serialZero || HandleSetPosition(*msg);
    case pmSpecialTreeChange: return HandleSpecialTreeChange(*msg);
    case pmChangeParentBSEffect: return HandleChangeParentEffect(*msg);
    case pmChangeName: return !serialZero || HandleChangeName(*msg);
    // These types are accepted and need no action here. Without the cases they would reach the
    // unknown-message log and the base class.
    case 0:
    case 57:
    case pmQueryServer:
    case 60:
    case pmSetDiplomaticProposal: return true;
    case pmReply: return HandleReply(*msg);
    case pmTransferDiplomaticData: return HandleTransferDiplomaticData(*msg);
    case pmClearDiplomaticTable: return HandleClearDiplomaticTable(*msg);
    case emAdditionalData: return !serialZero || HandleAdditionalData(*msg);
    default: break;
    }
    // Tested after the switch, so a type in 128 to 191 that had its own case above would not get
    // here.
    if (msg->GetType() >= 128 && msg->GetType() <= 191)
        return HandleClientToClientMsg(*msg);
    GLog(lmCore, lsMinor, "Player %I64X Element Received Unknown message %d\n", GetUniqueID(), msg->GetType());
    return CAttributeElement::HandleMessage(msg);
}

// An unknown element is logged and still answered with true, since there is nothing left to kill.
bool CPlayerElement::HandleKillElement(CMsg& msg)
{
    CBaseElement* element = ElementCast<CBaseElement>(GetBodyElement(msg, GetIDTable()));
    if (!element)
    {
        LogRecoverable(lmCore, "Kill Element for an unknown element (player %I64X); dropped\n", GetUniqueID());
        return true;
    }
    element->Lock();
    element->KillSelf();
    element->Unlock();
    GLog(lmCore, lsDebug4, "Player %I64X Received Kill Element on element ID %I64X\n", GetUniqueID(),
         element->GetUniqueID());
    return true;
}

// A message that cannot be parsed is dropped without a log line here, while one that names an
// unknown element is logged.
void CPlayerElement::UpdateElementFromMessage(CMsg& msg)
{
    TUpdateInstanceBase part;
    if (!ParseElementMsg(msg, part, NullElementID))
        return;
    CLowLevelElement* element = ElementCast<CLowLevelElement>(FindElement(part.m_ID));
    if (!element)
    {
        LogRecoverable(lmCore, "Update Instance for unknown element %I64X; dropped\n", part.m_ID);
        return;
    }
    CElementLock held(*element);
    (void)element->UpdateInstance(msg);
    // Released by hand before the timer is called, so TransferDummyMessages does not run under
    // this hold of the element's lock.
    held.Unlock();
    if (CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr)
        timer->TransferDummyMessages(*element);
}

bool CPlayerElement::HandleSetPosition(CMsg& msg)
{
    // Element id at 0, map id at 8, x at 16 and y at 20, four bytes each for the coordinates: 24
    // bytes in all.
    if (!BodyHolds(msg, 24, lmCore, GetUniqueID(), "SetPosition"))
        return true;
    const TUniqueID id = ReadBodyID(msg, 0);
    const TUniqueID mapID = ReadBodyID(msg, 8);
    const int32_t x = static_cast<int32_t>(ReadU32At(msg, 16));
    const int32_t y = static_cast<int32_t>(ReadU32At(msg, 20));
    CBaseElement* element = ElementCast<CBaseElement>(FindElement(id));
    if (!element)
        return false;
    const TElementState state = element->GetElementState();
    // A destroyed element, or one in a state from esPrototype to esGarbage, is not moved. These
    // cases and an unknown element return false, whereas a short body or an unknown map returns
    // true.
    if (state == esDestroyed || (state >= esPrototype && state <= esGarbage))
        return false;
    CMapLocation where = NULLPOINT;
    // A null map id is a valid request: the location stays NULLPOINT and the x and y of the
    // message are ignored.
    if (mapID != NullElementID)
    {
        CMapLocatedElement* map = ElementCast<CMapLocatedElement>(FindElement(mapID));
        // The id may belong to an element that is no map; a location must not be built on it.
        if (!map || !map->IsElementOfType(eetMap))
        {
            LogRecoverable(lmCore, "SetPosition of %I64X on unknown map %I64X; dropped\n", id, mapID);
            return true;
        }
        where = CMapLocation(map, x, y);
    }
    GLog(lmCore, lsDebug4, "Player %I64X Received SetPosition Element on element ID %I64X\n", GetUniqueID(), id);
    CElementLock held(*element);
    // Put elsewhere by the server, a walker must not walk on toward its old target.
    if (CMovingElement* moving = dynamic_cast<CMovingElement*>(element))
        moving->ResetWalkLoop();
    // Read once before the move, so both resets below follow the same decision even if the move
    // changes who controls the element.
    const bool mine = element->IsControlledByClientPlayer();
    if (mine)
        (void)element->ReplaceOrder(ResetSentence(), false);
    element->SetPosition(where);
    // Repeated after the move, so that an order given while SetPosition ran is replaced as well.
    if (mine)
        (void)element->ReplaceOrder(ResetSentence(), false);
    return true;
}

// Changes one of three relations, chosen by the number at offset 24: 0 the controller, 1 the
// owner, 2 the parent. The id at 16 is the new controller or owner; for type 2 it is not used, and
// the parent id at 8 decides. The element's lock is taken by hand, so a return added after it must
// unlock first.
bool CPlayerElement::HandleSpecialTreeChange(CMsg& msg)
{
    if (!BodyHolds(msg, 28, lmCore, GetUniqueID(), "SpecialTreeChange"))
        return true;
    const TUniqueID id = ReadBodyID(msg, 0);
    const TUniqueID parentID = ReadBodyID(msg, 8);
    const TUniqueID newID = ReadBodyID(msg, 16);
    const uint32_t kind = ReadU32At(msg, 24);
    CBaseElement* element = ElementCast<CBaseElement>(FindElement(id));
    if (!element)
        return true;
    // Refused before a lock is taken. The value is unsigned, so a negative number sent here is
    // large and is refused too.
    if (kind > 2)
    {
        LogRecoverable(lmCore, "SpecialTreeChange of %I64X with change type %d; dropped\n", id, kind);
        return true;
    }
    // A null parent id means the present parent stays, so in that case the lock is for the present
    // parent's outermost container.
    const TParentContainerLock container(
        parentID != NullElementID ? FindElement(parentID) : ElementCast<CEngineElement>(element->GetParent()), element);
    element->Lock();
    GLog(lmCore, lsDebug4, "Received Special Tree Change Message for element:%I64X Under %I64X. Change type is:%d\n", id,
         parentID, kind);
    // The relations that do not change are filled with the element's present ids, so ResolveCPO
    // finds what is there already. For an owner change to N, the controller id is the present one,
    // the owner id is N, and the parent id is the one sent or else the present one.
    TControllerParentOwner cpo;
    cpo.ControllerID = kind == 0 ? newID : IdOf(element->GetController());
    cpo.OwnerID = kind == 1 ? newID : IdOf(element->GetOwnerPtr());
    cpo.ParentID = parentID != NullElementID ? parentID : IdOf(element->GetParent());
    // A contained element stays in its container when its controller changes, whatever parent the
    // message names.
    if (kind == 0 && element->IsContained())
        cpo.ParentID = IdOf(element->GetParent());
    // The 64-bit source server is kept as two halves: 0x0000000500000002 gives 2 in the low half
    // and 5 in the high one.
    cpo.m_SourceLow = static_cast<uint32_t>(msg.GetSourceServer());
    cpo.m_SourceHigh = static_cast<uint32_t>(msg.GetSourceServer() >> 32);
    if (!ResolveCPO(*element, cpo))
    {
        LogRecoverable(lmCore, "SpecialTreeChange of %I64X names no usable controller or owner; dropped\n", id);
        element->Unlock();
        return true;
    }
    // The type does not change here, so the second argument is false and the element counts as a
    // player just when it is one already.
    if (kind == 0 && LeavesClientWhileAbsent(*element, false, cpo.ControllerID))
        LogRecoverable(lmCore, "Controller change of absent player %I64X of the client; dropped\n", id);
    else if (kind == 0)
    {
        GLog(lmCore, lsDebug4, "Changing Controller from %I64X to %I64X\n", IdOf(element->GetController()),
             cpo.ControllerID);
        // The parent is changed before the controller. A parent that is the element itself or lies
        // below it would close a loop in the tree, so that step is skipped, and the controller
        // still changes.
        if (cpo.Parent && cpo.Parent != element && !element->IsAncestorOf(*cpo.Parent))
            element->ChangeParent(*cpo.Parent, false);
        element->ChangeController(*cpo.Controller, false, true);
    }
    else if (kind == 1)
        element->SetOwner(cpo.Owner);
    else if (cpo.Parent && cpo.Parent != element && !element->IsAncestorOf(*cpo.Parent))
        element->ChangeParent(*cpo.Parent, true);
    else
        LogRecoverable(lmCore, "SpecialTreeChange would hang %I64X under itself; dropped\n", id);
    // Reached after a dropped change as well as after an applied one; just the early returns above
    // leave the representative as it was.
    element->SetRepresentative(nullptr);
    element->Unlock();
    return true;
}

// Changes the parent alone: controller and owner are passed to ResolveCPO as they are now. A null
// parent id resolves to no parent and ends in the log line, not in a detached element.
bool CPlayerElement::HandleChangeParentEffect(CMsg& msg)
{
    if (!BodyHolds(msg, 16, lmCore, GetUniqueID(), "ChangeParentBSEffect"))
        return true;
    CBaseElement* element = ElementCast<CBaseElement>(FindElement(ReadBodyID(msg, 0)));
    if (!element)
        return true;
    const TParentContainerLock container(FindElement(ReadBodyID(msg, 8)), element);
    // Declared after the container lock, so it is released first on return, in the reverse of the
    // order taken.
    CElementLock held(*element);
    TControllerParentOwner cpo;
    cpo.ControllerID = IdOf(element->GetController());
    cpo.OwnerID = IdOf(element->GetOwnerPtr());
    cpo.ParentID = ReadBodyID(msg, 8);
    if (ResolveCPO(*element, cpo) && cpo.Parent &&
        cpo.Parent != element && !element->IsAncestorOf(*cpo.Parent))
        element->ChangeParent(*cpo.Parent, false);
    else
        LogRecoverable(lmCore, "ChangeParentBSEffect of %I64X cannot be applied; dropped\n", element->GetUniqueID());
    return true;
}

// The element id takes the first 8 bytes, and the name follows as 16-bit units up to a zero, the
// end of the body or the size of the buffer.
bool CPlayerElement::HandleChangeName(CMsg& msg)
{
    if (!BodyHolds(msg, 8, lmCore, GetUniqueID(), "Change Name"))
        return true;
    CAttributeElement* element = ElementCast<CAttributeElement>(FindElement(ReadBodyID(msg, 0)));
    if (!element || !element->IsElementOfType(CAttributeElement::c_ElementType))
        return true;
    // Filled with zeros, so the name is terminated wherever the loop stops.
    char16_t name[c_ElementNameChars] = {};
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    reader.Skip(8);
    // Stops one short of the buffer, which leaves the last unit as terminator. A longer name is
    // cut, not refused.
    for (size_t i = 0; i + 1 < c_ElementNameChars; ++i)
    {
        uint16_t unit = 0;
        // A body that ends without a zero unit is accepted: after the two units of "Bo" the next
        // read fails, and the name is "Bo".
        if (!reader.ReadU16(unit) || unit == 0)
            break;
        name[i] = static_cast<char16_t>(unit);
    }
    CElementLock held(*element);
    element->SetElementName(name);
    return true;
}

// Logs a reply and, for a server status with the MMI active, shows its figures to the user. The
// last number is read at 41 and takes 4 bytes, hence the 45 asked for.
bool CPlayerElement::HandleReply(CMsg& msg)
{
    if (!BodyHolds(msg, 45, lmCore, GetUniqueID(), "CReplyMsg"))
        return true;
    const int32_t kind = static_cast<int32_t>(ReadU32At(msg, 0));
    GLog(lmCore, lsMinor, "Received reply for request %ld that the id is %I64X (type:%d)\n",
         static_cast<int32_t>(ReadU32At(msg, 4)), ReadBodyID(msg, 9), kind);
    if (!CoreGlobals || !CoreGlobals->IsMMIActive() || kind != c_ReplyServerStatus)
        return true;
    char16_t text[500];
    const auto word = [&msg](size_t at) { return static_cast<int32_t>(ReadU32At(msg, at)); };
    // The buffer is captured by reference, so each call shows the text formatted last; format
    // first, then shout.
    const auto shout = [this, &text] { MMIShout(nullptr, std::u16string(text), false, true, uint32_t(-1), 5000); };
    // The arguments do not follow the order of the body: offlines come from 21 and admins from 17.
    SNPrintfW(text, 500, u"Server has %d Clients %d offlines and %d admins connected", word(13), word(21), word(17));
    shout();
    // The two lines about elements and squares are shown just when this number is positive. It is
    // read from the same offset as the id logged above.
    if (word(9) > 0)
    {
        SNPrintfW(text, 500, u"working with %ld ticking elements and %ld non Ticking elements %ld In Garbage ", word(25),
                  word(29), word(33));
        shout();
        // The active count is not sent but worked out as total less free: 100 squares with 40 free
        // give 60 active. The subtraction is done unsigned, so odd figures wrap round instead of
        // overflowing a signed number.
        SNPrintfW(text, 500, u"Server RevPos has total of %d squares ,out of which %d free of %d active", word(37),
                  word(41), static_cast<int32_t>(static_cast<uint32_t>(word(37)) - static_cast<uint32_t>(word(41))));
        shout();
    }
    return true;
}

bool CPlayerElement::HandleTransferDiplomaticData(CMsg& msg)
{
    // The whole body is checked before any dummy is made for it.
    if (!BodyHolds(msg, 19, lmCore, GetUniqueID(), "CTransferDiplomaticDataMsg"))
        return true;
    // Byte 18 is the last of the 19 checked above and holds the hostility level. A transfer from a
    // player to itself is refused with the levels above the maximum.
    if (msg.GetBody()[18] > _MAX_HOSTILITY_LEVEL_ || ReadBodyID(msg, 0).SamePartsAs(ReadBodyID(msg, 8)))
    {
        LogRecoverable(lmCore, "Transfer Diplomatic Data of %I64X to %I64X with hostility %d; dropped\n",
                       ReadBodyID(msg, 0), ReadBodyID(msg, 8), msg.GetBody()[18]);
        return true;
    }
    CPlayerElement* other = CreateDummyPlayer(ReadBodyID(msg, 8));
    CPlayerElement* player = CreateDummyPlayer(ReadBodyID(msg, 0));
    CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->GetDiplomacy() : nullptr;
    // Nothing is applied unless both players are there and a diplomacy object exists. The message
    // still counts as handled.
    if (player && other && diplomacy)
        (void)diplomacy->ApplyTransferredData(*player, msg);
    return true;
}

// Unlike the transfer above, this makes no dummy: the id goes straight to the diplomacy object.
bool CPlayerElement::HandleClearDiplomaticTable(CMsg& msg)
{
    if (!BodyHolds(msg, 8, lmCore, GetUniqueID(), "CClearDiplomaticTableMsg"))
        return true;
    if (CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->GetDiplomacy() : nullptr)
        diplomacy->ClearPlayer(ReadBodyID(msg, 0));
    return true;
}

// Just the fixed part is checked for length here; the element reads the message itself, under its
// lock.
bool CPlayerElement::HandleAdditionalData(CMsg& msg)
{
    if (!BodyHolds(msg, TAdditionalDataBase::c_FixedSize, lmCore, GetUniqueID(), "Additional Data"))
        return true;
    CMapLocatedElement* element = ElementCast<CMapLocatedElement>(FindElement(ReadBodyID(msg, 0)));
    if (!element)
        return true;
    CElementLock held(*element);
    (void)element->ApplyAdditionalDataMsg(msg);
    return true;
}

// Sorts the range 128 to 191 into chat, AI machine states and AI transfer data. Chat is taken with
// any serial, while the two AI kinds are applied with serial zero alone and otherwise count as
// handled.
bool CPlayerElement::HandleClientToClientMsg(CMsg& msg)
{
    const uint16_t id = msg.GetType();
    if (id == pmChat || id == pmAutoReply)
    {
        GLog(lmCore, lsDebug4, "Player %I64X Got a Chat message\n", GetUniqueID());
        // With serial zero the sender is not compared, so a line of the client's own is shown in
        // that case.
        if (msg.GetSerial() != 0)
        {
            // The sender leads the body; the client's own lines come back as echoes.
            if (!BodyHolds(msg, 8, lmCore, GetUniqueID(), "Chat"))
                return true;
            const CPlayerElement* client = ClientPlayer();
            if (client && ReadBodyID(msg, 0) == client->GetUniqueID())
                return true;
        }
        DMMIHandlerInterface* mmi = CoreGlobals ? CoreGlobals->GetMMIController() : nullptr;
        if (!mmi)
            return true;
        // The interface gets a copy of its own, because it receives a pointer while the original
        // stays with the caller. The copy is sized by the original's maximum data length, not by
        // the length in use.
        CMsg* copy = CMsg_new(CMsg::c_HeaderSize + msg.GetMaxDataLen(), id, 1);
        if (!copy)
            return true;
        CopyFrom(copy, &msg);
        // A successful post hands the copy over to the interface. When it fails nobody else has
        // it, so it is deleted here.
        if (!mmi->PostMMIMessage(id == pmChat ? c_ChatNotice : c_AutoReplyNotice, reinterpret_cast<TMMIParam>(copy), 0))
            CMsg_delete(copy);
        return true;
    }
    if (id == pmAITransferAIMachineStates)
        return msg.GetSerial() != 0 || HandleAITransferMachineStates(msg);
    if (id == pmAITransferData)
    {
        if (msg.GetSerial() != 0)
            return true;
        // Without a registered handler the message is reported as not handled.
        return s_AITransferHandler ? s_AITransferHandler(msg) : false;
    }
    GLog(lmCore, lsSevere, "Got an unknown C2C Message type:%d\n", id);
    return false;
}

// The body holds two ids at 0 and 8, the kind at 20 and the element id at 21, so it needs 29
// bytes. A kind below 5 loads the states carried by the message, 255 asks for the element's states
// to be sent back, and 5 to 254 do nothing.
bool CPlayerElement::HandleAITransferMachineStates(CMsg& msg)
{
    if (!BodyHolds(msg, 29, lmCore, GetUniqueID(), "CAITransferAIMachineStates"))
        return true;
    CHighLevelElement* element = ElementCast<CHighLevelElement>(FindElement(ReadBodyID(msg, 21)));
    if (!element)
    {
        LogRecoverable(lmCore, "AI machine states for unknown element %I64X; dropped\n", ReadBodyID(msg, 21));
        return true;
    }
    const uint8_t kind = msg.GetBody()[20];
    CElementLock held(*element);
    if (kind < 5)
        (void)element->LoadAIMachineStateFromStream(msg);
    else if (kind == 255)
    {
        CMsg* answer = CMsg_new(158, pmAITransferAIMachineStates, 1);
        if (answer)
        {
            const CPlayerElement* client = ClientPlayer();
            SetTargetElementID(*answer, client ? client->GetUniqueID() : NullElementID);
            CByteWriter writer(answer->GetBody(), answer->GetMaxDataLen());
            // The first two ids go back swapped: a request with A at 0 and B at 8 is answered with
            // B at 0 and A at 8. With the number after them they fill bytes 0 to 19, which come
            // before the kind.
            WriteUniqueID(writer, ReadBodyID(msg, 8));
            WriteUniqueID(writer, ReadBodyID(msg, 0));
            writer.WriteU32(0);
            // The answer is sent when the element could write its states. Otherwise it is still
            // ours and has to be deleted.
            if (element->DumpAIMachineStateToStream(*answer))
                (void)CMsg_Send(answer, 0);
            else
                CMsg_delete(answer);
        }
    }
    return true;
}

// Brings the element's recycle counter up to that of the id it was named by, but does not take it
// back. With 3 here and 5 in the id it becomes 5; with 5 here and 3 in the id the mismatch is just
// logged.
void CPlayerElement::CompareRecycleCounter(CEngineElement& element, const TUniqueID& id, const char* what)
{
    const uint16_t mine = element.GetUniqueID().GetRecycleCounter();
    const uint16_t theirs = id.GetRecycleCounter();
    if (mine == theirs)
        return;
    if (mine < theirs)
    {
        GLog(lmCore, lsSevere, "Updating %s recycle counter from %I64X to %I64X\n", what, element.GetUniqueID(), id);
        element.SetRecycleCounter(theirs);
    }
    else
        GLog(lmCore, lsSevere, "%s Recycle counter mismatch %I64X and %I64X\n", what, element.GetUniqueID(), id);
}

// Tells whether an id may be used as owner or controller. An unknown id may, because a dummy
// player can be made for it; a known one must be a player already or be in state esDummy, from
// which it can be converted. The null id may not.
bool CPlayerElement::CanServeAsPlayer(const TUniqueID& id) const
{
    CEngineElement* found = FindElement(id);
    const CBaseElement* base = ElementCast<const CBaseElement>(found);
    if (id.SamePartsAs(NullElementID))
        return false;
    return !found || IsPlayer(base) || (base && base->GetElementState() == esDummy);
}

// Turns the three ids of cpo into the Owner, Controller and Parent pointers and leaves the ids as
// they are. The order is fixed: a dummy parent needs the owner and the controller, so it comes
// last. On false the pointers must not be used, and dummies made by an earlier step may remain in
// the tree. On success Parent can still be null, when the parent id is null.
bool CPlayerElement::ResolveCPO(CMapLocatedElement& element, TControllerParentOwner& cpo)
{
    CPlayerElement* root = WorldRoot();
    if (!root)
    {
        LogRecoverable(lmCore, "Tree change of %I64X without a World root; dropped\n", element.GetUniqueID());
        return false;
    }
    // Checked before anything is made, so a refusal leaves the tree as it was: an owner or
    // controller that exists must be a player or a dummy that can become one.
    CEngineElement* knownParent = FindElement(cpo.ParentID);
    // An unknown parent passes, since a dummy is made for it below; a known one has to be
    // map-located.
    if (!CanServeAsPlayer(cpo.OwnerID) || !CanServeAsPlayer(cpo.ControllerID) ||
        (knownParent && !ElementCast<CMapLocatedElement>(knownParent)))
    {
        LogRecoverable(lmCore, "Tree change of %I64X names c=%I64X o=%I64X p=%I64X that cannot serve; dropped\n",
                       element.GetUniqueID(), cpo.ControllerID, cpo.OwnerID, cpo.ParentID);
        return false;
    }
    // Remember which dummies are new: ownerMade decides whether the owner is given control of
    // itself below, and the three together choose the log lines at the end.
    bool ownerMade = false, controllerMade = false, parentMade = false;

    // 1-3: the owner, made as a dummy player under the World root when unknown.
    CEngineElement* owner = FindElement(cpo.OwnerID);
    if (!owner)
    {
        GLog(lmCore, lsDebug4, "Creating Dummy owner %I64X for %I64X\n", cpo.OwnerID, element.GetUniqueID());
        CBaseElement* dummy = MakeDummy(cpo.OwnerID);
        CPlayerElement* player = dummy ? ConvertToDummyPlayer(*dummy, cpo.OwnerID) : nullptr;
        if (!player)
        {
            // Serves both failures: the dummy that could not be converted is freed, and when none
            // was made the pointer is null and delete does nothing.
            delete dummy;
            return false;
        }
        LockNewDummy(*player);
        // A dummy player is its own owner, so no further owner has to be found for it.
        player->SetOwner(player);
        GetAdditionalDataOfElement(cpo.OwnerID);
        root->InsertChild(*player, true);
        // The World root controls the new owner for now. If the same id is also the controller,
        // the step below makes the player control itself; otherwise it stays with the root.
        player->ChangeControllerOfSubTree(*root, false, true);
        player->Unlock();
        owner = player;
        ownerMade = true;
    }
    else
    {
        // Although the id was found, its recycle counter can differ from the element's, so the two
        // are brought into line before the element is used.
        CompareRecycleCounter(*owner, cpo.OwnerID, "Owner");
        CBaseElement* base = ElementCast<CBaseElement>(owner);
        if (base && base->GetElementState() == esDummy && !IsPlayer(base))
        {
            // The converted element replaces the pointer held so far; the old one must not be used
            // after this.
            owner = ConvertToDummyPlayer(*base, cpo.OwnerID);
            if (!owner)
                return false;
            GetAdditionalDataOfElement(cpo.OwnerID);
        }
    }
    cpo.Owner = ElementCast<CPlayerElement>(owner);
    if (!cpo.Owner)
    {
        LogRecoverable(lmCore, "Owner %I64X of %I64X is not a player; dropped\n", cpo.OwnerID, element.GetUniqueID());
        return false;
    }

    // Looked up after the owner step, so a parent that shares the owner's id is seen as that step
    // left it.
    CEngineElement* parent = FindElement(cpo.ParentID);

    // 5-7: the controller; the owner when both ids agree.
    if (cpo.OwnerID.SamePartsAs(cpo.ControllerID))
    {
        cpo.Controller = cpo.Owner;
        // Just for an owner made above, which so far is controlled by the World root. A player
        // that existed before keeps the controller it has.
        if (ownerMade)
            cpo.Owner->ChangeControllerOfSubTree(*cpo.Owner, false, true);
    }
    else
    {
        CEngineElement* controller = FindElement(cpo.ControllerID);
        if (!controller)
        {
            GLog(lmCore, lsDebug4, "Creating Dummy Controller %I64X for %I64X\n", cpo.ControllerID,
                 element.GetUniqueID());
            CBaseElement* dummy = MakeDummy(cpo.ControllerID);
            CPlayerElement* player = dummy ? ConvertToDummyPlayer(*dummy, cpo.ControllerID) : nullptr;
            if (!player)
            {
                delete dummy;
                return false;
            }
            LockNewDummy(*player);
            root->InsertChild(*player, true);
            // Unlike a dummy made as owner alone, a dummy controller controls itself at once.
            player->ChangeControllerOfSubTree(*player, false, true);
            player->SetOwner(player);
            GetAdditionalDataOfElement(cpo.ControllerID);
            player->Unlock();
            controller = player;
            controllerMade = true;
        }
        else
        {
            CompareRecycleCounter(*controller, cpo.ControllerID, "Controller");
            CBaseElement* base = ElementCast<CBaseElement>(controller);
            if (base && base->GetElementState() == esDummy && !IsPlayer(base))
            {
                controller = ConvertToDummyPlayer(*base, cpo.ControllerID);
                if (!controller)
                    return false;
                GetAdditionalDataOfElement(cpo.ControllerID);
            }
        }
        cpo.Controller = ElementCast<CPlayerElement>(controller);
    }
    if (!cpo.Controller)
    {
        LogRecoverable(lmCore, "Controller %I64X of %I64X is not a player; dropped\n", cpo.ControllerID,
                       element.GetUniqueID());
        return false;
    }
    // A parent that was converted above is the same object again.
    if (parent == nullptr || cpo.ParentID.SamePartsAs(cpo.ControllerID))
        parent = FindElement(cpo.ParentID);

    // 8: the parent; a dummy base element under the controller when unknown.
    if (cpo.ParentID.SamePartsAs(cpo.ControllerID))
        cpo.Parent = cpo.Controller;
    else if (cpo.ParentID.SamePartsAs(NullElementID))
        cpo.Parent = nullptr;
    else if (!parent)
    {
        GLog(lmCore, lsDebug4, "Creating Dummy Parent %I64X for %I64X\n", cpo.ParentID, element.GetUniqueID());
        CBaseElement* dummy = MakeDummy(cpo.ParentID);
        if (!dummy)
            return false;
        // Locked until it has its state, owner, place in the tree and controller, so other threads
        // that respect the lock do not meet it half set up.
        LockNewDummy(*dummy);
        dummy->SetStateAndTicking(esDummy);
        dummy->SetOwner(cpo.Owner);
        cpo.Controller->InsertChild(*dummy, true);
        dummy->ChangeControllerOfSubTree(*cpo.Controller, false, true);
        dummy->Unlock();
        cpo.Parent = dummy;
        parentMade = true;
    }
    else
    {
        cpo.Parent = ElementCast<CMapLocatedElement>(parent);
        if (!cpo.Parent)
        {
            LogRecoverable(lmCore, "Parent %I64X of %I64X is no element of the map; dropped\n", cpo.ParentID,
                           element.GetUniqueID());
            return false;
        }
        // The player's death object is an exception to the rule below: it may stay outside an
        // active square without being moved.
        const CPlayerElement* ownerPlayer = ElementCast<CPlayerElement>(cpo.Owner);
        if (!IsPlayer(cpo.Parent) && !cpo.Parent->IsInActiveSquare() &&
            (!ownerPlayer || cpo.Parent != ownerPlayer->GetDeathObject()))
        {
            // The whole container is moved and not the parent alone, so the containment stays
            // intact. If the parent P lies in Q, Q goes under the controller and P goes with it.
            CMapLocatedElement& outermost = cpo.Parent->GetOutermostContainer();
            if (IsPlayer(&outermost))
            {
                LogRecoverable(lmCore, "Container of parent %I64X is a player; dropped\n", cpo.ParentID);
                return false;
            }
            // Taken out of the element's own subtree it would come to hold the element, which
            // held it: the caller keeps such an element under the World root instead.
            if (&outermost != cpo.Controller && !outermost.IsAncestorOf(*cpo.Controller) && &outermost != &element &&
                !element.IsAncestorOf(outermost))
            {
                CElementLock held(outermost);
                outermost.ChangeParent(*cpo.Controller, true);
            }
        }
        CompareRecycleCounter(*cpo.Parent, cpo.ParentID, "Parent");
    }

    // Called when the steps are done and not as each dummy is made, so the log shows the
    // controller, parent and owner the dummies ended up with.
    const auto logDummy = [](const char* kind, CMapLocatedElement* dummy) {
        GLog(lmCore, lsDebug4, "New Dummy %s %I64Xwith CPO: c=%I64X,p=%I64Xo=%I64X\n", kind, dummy->GetUniqueID(),
             IdOf(dummy->GetController()), IdOf(dummy->GetParent()), IdOf(dummy->GetOwnerPtr()));
    };
    if (ownerMade)
        logDummy("owner", cpo.Owner);
    if (controllerMade)
        logDummy("controller", cpo.Controller);
    if (parentMade)
        logDummy("parent", cpo.Parent);
    return true;
}

// Split in two so that a message is judged in full before the element it names is touched: the
// first call changes no element, and the second starts by taking the old one apart.
void CPlayerElement::CreateElementFromMessage(CMsg& msg)
{
    TCreateInstanceBase part;
    if (CheckCreateInstance(msg, part))
        BuildElementFromMessage(msg, part);
}

// Fills part from the message and returns true when it can be built. The tests on types and ids
// run first, since the later ones look up elements by those ids. A refusal leaves an existing
// element as it is.
bool CPlayerElement::CheckCreateInstance(const CMsg& msg, TCreateInstanceBase& part) const
{
    if (!ParseElementMsg(msg, part, NullElementID))
        return false;
    // Dropped without a log line, unlike the refusals below.
    if ((part.m_Flags & TCreateInstanceBase::c_FlagIdentifier) == 0)
        return false;
    EngineElementTypeMngr* types = Types();
    // The range is tested before the type number is handed to the manager.
    if (!types || part.m_Type >= MaxElementType || !types->IsRegistered(part.m_Type))
    {
        LogRecoverable(lmCore, "Create Instance of %I64X with unknown element type %d; dropped\n", part.m_ID,
                       part.m_Type);
        return false;
    }
    // The World root (and its AI twin, of the same id) is the client's own: made again, it
    // would leave the flow control and the tick walk without their root.
    if (part.m_ID.SamePartsAs(WorldElementID))
    {
        LogRecoverable(lmCore, "Create Instance names the World root %I64X; dropped\n", part.m_ID);
        return false;
    }
    // Server data: a null controller or owner cannot be built on.
    if (part.m_Controller.SamePartsAs(NullElementID) || part.m_Owner.SamePartsAs(NullElementID) ||
        part.m_ID.SamePartsAs(NullElementID))
    {
        LogRecoverable(lmCore, "Create Instance of %I64X without controller or owner; dropped\n", part.m_ID);
        return false;
    }
    // Only a player may own or control itself; nothing hangs under itself.
    const bool isPlayerType = types->IsElementOfType(part.m_Type, c_ElementType);
    if (part.m_ID.SamePartsAs(part.m_Parent) ||
        (!isPlayerType && (part.m_ID.SamePartsAs(part.m_Controller) || part.m_ID.SamePartsAs(part.m_Owner))))
    {
        LogRecoverable(lmCore, "Create Instance of %I64X names itself as parent, controller or owner; dropped\n",
                       part.m_ID);
        return false;
    }
    if (types->HoldsElement(FindElement(part.m_ID)))
    {
        LogRecoverable(lmCore, "Create Instance of %I64X names a prototype; dropped\n", part.m_ID);
        return false;
    }
    // The element, or the dummies made for it, would hang below a template, outside the
    // World tree.
    for (const TUniqueID& named : {part.m_Parent, part.m_Controller, part.m_Owner})
        if (types->HoldsElement(FindElement(named)))
        {
            LogRecoverable(lmCore,
                           "Create Instance of %I64X names prototype %I64X as parent, controller or owner; dropped\n",
                           part.m_ID, named);
            return false;
        }
    // The client player keeps the class the handshake made it: the session's stages, its
    // content and its windows were set up for that class.
    if (const CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
        client && FindElement(part.m_ID) == client && client->GetElementState() > esDummyWithType &&
        client->GetType() != part.m_Type)
    {
        // A client player in state esDummyWithType or below does not come here, so its class can
        // still be set by a message.
        LogRecoverable(lmCore, "Create Instance would turn the client player %I64X of type %d into type %d; dropped\n",
                       part.m_ID, client->GetType(), part.m_Type);
        return false;
    }
    // A player stays a player: other code holds it by its class.
    if (const CEngineElement* existing = FindElement(part.m_ID))
        if (IsPlayer(ElementCast<const CMapLocatedElement>(existing)) && !isPlayerType)
        {
            LogRecoverable(lmCore, "Create Instance would turn player %I64X into type %d; dropped\n", part.m_ID,
                           part.m_Type);
            return false;
        }
    {
        // The same conditions that ResolveCPO tests. They are tested here as well because by the
        // time it runs, the old element has been detached and cleaned, and a refusal then would
        // leave a dummy behind.
        CEngineElement* knownParent = FindElement(part.m_Parent);
        if (!CanServeAsPlayer(part.m_Owner) || !CanServeAsPlayer(part.m_Controller) ||
            (knownParent && !ElementCast<CMapLocatedElement>(knownParent)))
        {
            LogRecoverable(lmCore, "Create Instance of %I64X names c=%I64X o=%I64X that are no players; dropped\n",
                           part.m_ID, part.m_Controller, part.m_Owner);
            return false;
        }
    }
    GLog(lmCore, lsDebug4, "player %I64X: Received creation of %I64X(p=%I64X)(o=%I64X)(c=%I64X) of type %s(%d-%d) state %d\n",
         GetUniqueID(), part.m_ID, part.m_Parent, part.m_Owner, part.m_Controller, types->GetTypeName(part.m_Type),
         part.m_Type, part.m_SubType, part.m_State);

    // Judged by the type in the message as well: an element that is no player yet but would become
    // one counts as a player.
    if (const CMapLocatedElement* existing = ElementCast<const CMapLocatedElement>(FindElement(part.m_ID)))
        if (LeavesClientWhileAbsent(*existing, isPlayerType, part.m_Controller))
        {
            LogRecoverable(lmCore, "Create Instance moves absent player %I64X away from the client; dropped\n",
                           part.m_ID);
            return false;
        }
    return true;
}

// Makes the element or makes it again in place. In order: keep what is worth keeping, send
// children and container away, detach, clean, change the type, resolve controller, parent and
// owner, insert, copy the prototype, read the message, place it, set the controller. Part must
// have passed CheckCreateInstance.
void CPlayerElement::BuildElementFromMessage(CMsg& msg, const TCreateInstanceBase& part)
{
    // Not tested for null here, because CheckCreateInstance refuses a message when there is no
    // type manager.
    EngineElementTypeMngr* types = Types();
    // Owned by this function. The early returns all come before it is filled, so the one delete at
    // the end is enough.
    CMsg* keptData = nullptr;
    CEngineElement* found = FindElement(part.m_ID);
    CBaseElement* element = ElementCast<CBaseElement>(found);
    if (found && !element)
    {
        LogRecoverable(lmCore, "Create Instance of %I64X for an element of no class; dropped\n", part.m_ID);
        return;
    }
    const TParentContainerLock container(FindElement(part.m_Parent), element);
    const bool known = element != nullptr;
    if (!known)
        element = MakeDummy(part.m_ID);
    if (!element)
        return;
    // Re-typing below keeps the element's lock, so the scope holds it throughout.
    const CElementLock held(*element);
    if (known)
    {
        const bool same = element->GetUniqueID() == part.m_ID && element->GetType() == part.m_Type;
        // A message in this state tells less than we have about an element in an active square or
        // under the client's control, so applying it would lose data.
        if (same && part.m_State == esDummyWithType &&
            (element->IsInActiveSquare() || element->IsControlledByClientPlayer()))
        {
            GLog(lmCore, lsDebug9,
                 "Ignoring override of element with esDummyWithType of an element we already have data on\n");
            return;
        }
        // An element past esDummy may turn down a message about itself. It is asked before
        // anything is kept or taken apart.
        if (same && element->GetElementState() > esDummy && !element->AcceptsInstanceMsg(msg))
            return;
        // Additional data is carried over just when id, type and subtype stay the same. If the
        // subtype differs, say 3 before and 4 now, nothing is kept.
        if (same && element->GetSubType() == part.m_SubType)
            keptData = element->BuildAdditionalDataMsg();
    }

    // Messages queued for an element that is not yet present, or is in no tick list, belong to
    // what it was before and must not reach the rebuilt one.
    if (element->GetElementState() < esPresent || element->GetTickStage() == etsNotInList)
    {
        GLog(lmCore, lsDebug9, "Clearing Msg Q for Element %I64X ElementState %d TickStage %d\n",
             element->GetUniqueID(), static_cast<int32_t>(element->GetElementState()), element->GetTickStage());
        (void)element->DeleteQueuedMessages();
    }

    CPlayerElement* root = WorldRoot();
    // A player keeps its children when it is made again. From another element the contained
    // children are taken out, and those outside an active square are moved elsewhere.
    if (!IsPlayer(element))
    {
        CBTreeElement* child = element->GetFirstChild();
        while (child)
        {
            // Taken before the child is moved, because moving it changes its sibling links.
            CBTreeElement* next = child->GetNextSibling();
            CBaseElement* located = ElementCast<CBaseElement>(child);
            if (located && located->IsContained())
            {
                (void)located->Decontain(false, NULLPOINT, root);
                // Taken out to NULLPOINT under the World root, it has no known place, so it goes
                // back to being a dummy.
                located->SetStateAndTicking(esDummy);
                GLog(lmCore, lsSevere,
                     "Removed Element %I64X type: %s-%s state %d because contained from under %I64X to p:%I64Xc: %I64X\n",
                     located->GetUniqueID(), located->GetTypeName(), LogSafeText(located->GetSubTypeName()),
                     static_cast<int32_t>(located->GetElementState()), element->GetUniqueID(),
                     IdOf(located->GetParent()), IdOf(located->GetController()));
            }
            else if (located && !located->IsInActiveSquare() && !IsPlayer(located))
            {
                // The root is the fallback. If something in the child's subtree stands in an
                // active square, the controller of the first such element is used, which keeps the
                // subtree with the player it belongs to.
                CMapLocatedElement* newParent = root;
                for (CBTreeElement* at = located; at; at = at->GetNextTreeElementDFS())
                {
                    // The depth-first walk runs on past the child's last descendant into its
                    // siblings, so it is stopped at the first element outside the subtree.
                    if (at != located && !located->IsAncestorOf(*at))
                        break;
                    const CMapLocatedElement* inSquare = ElementCast<const CMapLocatedElement>(at);
                    if (inSquare && inSquare->IsInActiveSquare())
                    {
                        newParent = inSquare->GetController();
                        break;
                    }
                }
                // Rules out moves that change nothing or would close a loop: back under the
                // element being rebuilt, under the child itself, or under one of its descendants.
                if (newParent && newParent != element && newParent != located && !located->IsAncestorOf(*newParent))
                {
                    located->ChangeParent(*newParent, false);
                    GLog(lmCore, lsSevere,
                         "Removed Element %I64X type: %s-%s state %d because Location unknown from under %I64X to p:%I64Xc: %I64X\n",
                         located->GetUniqueID(), located->GetTypeName(), LogSafeText(located->GetSubTypeName()),
                         static_cast<int32_t>(located->GetElementState()), element->GetUniqueID(),
                         IdOf(located->GetParent()), IdOf(located->GetController()));
                }
            }
            child = next;
        }
    }

    // Made again, a contained element leaves its container: the message says where it is now.
    if (element->IsContained() && root && root != element)
        (void)element->Decontain(false, NULLPOINT, root);
    // Detached before the type changes, so it can be inserted afresh below once the new parent is
    // known.
    if (element->GetParent())
    {
        element->RemoveSubTree();
        element->TreeChangeNotify();
    }
    element->CleanBeforeRecycling(keptData != nullptr);
    // The thinking machines survive just when additional data was kept and the controller stays
    // the same. Kept data with a new controller removes them, and so does a changed subtype with
    // the same controller.
    if (element->GetThinkingState() > 1 &&
        (!keptData || !part.m_Controller.SamePartsAs(IdOf(element->GetController()))))
    {
        GLog(lmCore, lsDebug6, "Element %I64X removing machines for recycling\n", element->GetUniqueID());
        element->SetThinkingState(eaitsNotThinking);
        element->DeleteThinkingMachines();
    }
    // Works on the existing element and gives back the pointer to use from here on. When it gives
    // none, the old pointer stays in use.
    CBaseElement* retyped = ElementCast<CBaseElement>(types->CreateElementInstance(element, part.m_Type));
    if (retyped)
        element = retyped;

    TControllerParentOwner cpo;
    cpo.ControllerID = part.m_Controller;
    cpo.ParentID = part.m_Parent;
    cpo.OwnerID = part.m_Owner;
    cpo.m_SourceLow = static_cast<uint32_t>(msg.GetSourceServer());
    cpo.m_SourceHigh = static_cast<uint32_t>(msg.GetSourceServer() >> 32);
    bool resolved = ResolveCPO(*element, cpo);
    QV_ASSERT_TEXT(part.m_Controller == cpo.ControllerID, "message->ControllerID == CPO.ControllerID", lmCore);
    if (resolved)
    {
        element->SetOwner(cpo.Owner);
        // A message with a null parent id resolves to no parent, and the World root takes its
        // place.
        CMapLocatedElement* parent = cpo.Parent ? cpo.Parent : root;
        if (parent && parent != element && !element->IsAncestorOf(*parent))
            parent->InsertChild(*element, false);
        else if (!element->GetParent() && root && root != element)
        {
            // A parent inside the element's own subtree (a dummy made below its controller,
            // the element itself): it stays in the World tree, under the root.
            LogRecoverable(lmCore, "Create Instance puts %I64X below itself; kept under the World root\n",
                           element->GetUniqueID());
            root->InsertChild(*element, false);
        }
        // The prototype's state goes in first and the message is read afterwards, so values the
        // message carries win over the prototype's. A subtype beyond the number of prototypes
        // skips the copy.
        if (part.m_SubType < types->GetNumOfPrototypes(part.m_Type))
            if (CMapLocatedElement* prototype =
                    ElementCast<CMapLocatedElement>(types->GetPrototype(part.m_Type, part.m_SubType)))
                element->CopyStateFrom(*prototype);
        resolved = element->InitInstance(msg);
    }
    if (resolved)
    {
        // A contained element has no position of its own, so the one in the message is not
        // applied.
        if ((part.m_Flags & TCreateInstanceBase::c_FlagContained) == 0)
        {
            CMapLocation where = NULLPOINT;
            // Without a position, or with a map id that names no map, the location stays
            // NULLPOINT.
            if (part.HasPosition())
            {
                CMapLocatedElement* map = ElementCast<CMapLocatedElement>(FindElement(part.m_Map));
                if (map && map->IsElementOfType(eetMap))
                    where = CMapLocation(map, part.m_X, part.m_Y);
            }
            if (element->GetElementState() > 7)
                element->SetPosition(where);
        }
        // Done after inserting and placing, and for the whole subtree, so children that stayed
        // with the element get the same controller.
        element->ChangeControllerOfSubTree(*cpo.Controller, false, true);
        const CHighLevelElement* controller = ElementCast<const CHighLevelElement>(cpo.Controller);
        if (controller && controller->GetThinkingState() > 1)
        {
            // Reached just when the controller itself thinks. An element without machines gets new
            // ones; one whose machines survived the step above keeps them, and the false below
            // marks that case.
            if (element->GetAIMachinesNum() == 0)
            {
                GLog(lmCore, lsDebug6, "Element %I64X creates new machines\n", element->GetUniqueID());
                element->DeleteThinkingMachines();
                element->CreateThinkingMachines(true);
            }
            else
            {
                GLog(lmCore, lsDebug6, "Element %I64X stays with the same machines\n", element->GetUniqueID());
                element->CreateThinkingMachines(false);
            }
        }
        if (keptData)
        {
            // Put back after InitInstance, so that reading the message does not overwrite it.
            GLog(lmCore, lsDebug, "Keeping old additional data for %I64X\n", element->GetUniqueID());
            (void)element->ApplyAdditionalDataMsg(*keptData);
        }
        uint8_t graphicType = 0, graphicSubtype = 0;
        // Decided last, because it depends on the type, subtype and state that the steps above
        // have settled.
        element->DecideGraphicType(element->GetType(), element->GetSubType(), element->GetElementState(), graphicType,
                                   graphicSubtype);
        element->SetGraphicType(graphicType, graphicSubtype, 0);
    }
    else
    {
        // The element stays a dummy under the World root until a usable message comes.
        element->SetStateAndTicking(esDummy);
        // The element was detached above, so without this it could be left outside the tree.
        if (!element->GetParent() && root && root != element)
            root->InsertChild(*element, false);
    }
    // Freed whether or not the element could be resolved, since applying the data does not take
    // the message over.
    CMsg_delete(keptData);
}
