/*
 * Gives elements a message queue, a place in the tick list and the step that runs them each tick.
 * Messages are pushed at any time and RunTickStep drains them between the independent and the
 * dependent action. SetStateAndTicking ties list membership to the element state, with esPresent
 * as the border. When an element is rebuilt as another type, its queue and list place travel
 * through a snapshot from the old object's destructor to the new one's constructor.
 */
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/elements/TElementSnapshot.h"
#include "bedrock/map/CRevPosHT.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "wirebus/CMsg.h"

// Shared by all elements; while it is null, no element joins or leaves a list.
CTickingElementList* CLowLevelElement::s_TickingList = nullptr;
std::atomic<uint64_t> CLowLevelElement::s_UpdatesApplied{0};

CLowLevelElement::CLowLevelElement(TUniqueID id, CIDToPointerConverter* table, CRevPosHT* revPos)
    : CLOSElement(id, table, revPos)
{
}

// Takes over the queue and the tick list place, but the last ticked tick starts again at 0.
CLowLevelElement::CLowLevelElement(TElementSnapshot& kept)
    : CLOSElement(kept), m_Ryc_MsgQueue(std::move(kept.m_MsgQueue)), m_TickStage(kept.m_TickStage), m_TickElementListIter(kept.m_TickElementListIter), m_TickListKey(kept.m_TickListKey), m_LastTickedTick(0)
{
    // Leaves the list position with the new element alone.
    kept.m_TickElementListIter = TTickElementList::iterator();
}

CLowLevelElement::~CLowLevelElement()
{
    // On a retype the queue and list place move to the snapshot, and the early return skips the
    // cleanup below, which would take the element out of the list.
    if (TElementSnapshot* kept = GetRetypeSnapshot())
    {
        kept->m_MsgQueue = std::move(m_Ryc_MsgQueue);
        kept->m_TickStage = m_TickStage;
        kept->m_TickElementListIter = m_TickElementListIter;
        kept->m_TickListKey = m_TickListKey;
        return;
    }
    // A refused creation may free an element the timer still walks.
    LeaveTickList();
    ::DeleteQueuedMessages(m_Ryc_MsgQueue);
}

void CLowLevelElement::LeaveTickList()
{
    if (s_TickingList && m_TickStage != etsNotInList)
        s_TickingList->RemoveFromTickList(*this);
}

bool CLowLevelElement::UpdateInstance(CMsg& msg)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    uint16_t lastRecv = 0;
    uint8_t wantsToAct = 0;
    // The body needs at least 11 bytes: 8 skipped, 2 for lastRecv and 1 for wantsToAct. Reading
    // into locals leaves the element unchanged when it is shorter.
    if (!reader.Skip(8) || !reader.ReadU16(lastRecv) || !reader.ReadU8(wantsToAct))
    {
        LogRecoverable(lmCore, "Update Instance for element %I64X has a body of %d bytes\n", GetUniqueID(),
                       msg.GetDataLen());
        return false;
    }
    GLog(lmCore, lsDebug, "Performing Update Instance on element %I64X, LastRecv: %d, Wants to act:%d\n",
         GetUniqueID(), lastRecv, wantsToAct);
    // Compared before the members are overwritten, so a repeated update with equal values is not
    // counted.
    if (lastRecv != m_LastRecv || wantsToAct != m_WantsToAct)
        s_UpdatesApplied.fetch_add(1, std::memory_order_relaxed);
    m_LastRecv = lastRecv;
    m_WantsToAct = wantsToAct;
    return true;
}

namespace
{
// The other element's class must support this element's type.
bool CanCopyFrom(const CMapLocatedElement& self, const CMapLocatedElement& other)
{
    // Without a type manager nothing is copied.
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    return types && types->IsElementOfType(other.GetType(), self.GetType());
}
}  // namespace

// Copies neither position nor element state, unlike CopyInstanceFrom. Only the other element is
// locked here.
void CLowLevelElement::CopyStateFrom(CMapLocatedElement& other)
{
    other.Lock();
    if (CanCopyFrom(*this, other))
    {
        SetSubType(other.GetSubType());
        SetPositionoffsets(other.GetPositionoffsets(), other.GetPaddedPositionoffsets());
        if (const CLOSElement* sight = ElementCast<const CLOSElement>(&other))
            SetLOSRange(sight->GetLOSRange());
        SetCorporealState(other.GetCorporealState());
    }
    other.Unlock();
}

void CLowLevelElement::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    if (CanCopyFrom(*this, other))
    {
        SetSubType(other.GetSubType());
        SetPositionoffsets(other.GetPositionoffsets(), other.GetPaddedPositionoffsets());
        // A contained source, or one without a position, leaves this element where it is.
        if (!other.IsContained() && other.GetOwnPosition() != NULLPOINT)
            SetPosition(other.GetOwnPosition());
        if (const CLOSElement* sight = ElementCast<const CLOSElement>(&other))
            SetLOSRange(sight->GetLOSRange());
        ChangeCorporealFlag(other.GetCorporealState());
        // Goes through SetStateAndTicking so that a copied state also updates the tick list; the
        // position is set before that.
        SetStateAndTicking(other.GetElementState());
        if (const CLowLevelElement* low = ElementCast<const CLowLevelElement>(&other))
        {
            m_LastRecv = low->m_LastRecv;
            m_WantsToAct = low->m_WantsToAct;
        }
    }
    other.Unlock();
}

void CLowLevelElement::RegisterForTicking()
{
    // Elements with the null identifier, such as the dummy, do not tick.
    if (s_TickingList && GetUniqueID() != NullElementID)
        s_TickingList->RegisterTickingElement(*this);
}

void CLowLevelElement::SetStateAndTicking(TElementState state)
{
    const TElementState old = GetElementState();
    SetElementStateValue(state);
    if (GetUniqueID() == NullElementID || !s_TickingList)
        return;
    // Only crossing esPresent changes the list; a move between two states on the same side leaves
    // membership alone, which avoids a double insertion.
    if (old < esPresent && state >= esPresent)
        s_TickingList->InsertIntoTickList(*this);
    else if (old >= esPresent && state < esPresent)
        s_TickingList->RemoveFromTickList(*this);
}

void CLowLevelElement::PushMessage(CMsg* msg)
{
    QV_ASSERT_TEXT(msg, "Data", lmCore);
    Lock();
    // The queue owns the message from here until RunTickStep pops it.
    m_Ryc_MsgQueue.Push(msg);
    Unlock();
}

uint32_t CLowLevelElement::DeleteQueuedMessages()
{
    Lock();
    // The leading :: is needed, because the plain name would find this member, which takes no
    // queue.
    const uint32_t count = ::DeleteQueuedMessages(m_Ryc_MsgQueue);
    Unlock();
    return count;
}

// Fallback for messages a class does not handle itself: they go to the default element of the
// message's handler type. The message is not freed here; RunTickStep and the dummy do that after
// the call.
bool CLowLevelElement::HandleMessage(CMsg* msg)
{
    QV_ASSERT_TEXT(msg, "newMsg", lmCore);
    if (GetUniqueID() == NullElementID)
    {
        GLog(lmCore, lsSevere, "DefaultElement Received message(%s - %d) with default handler\n", msg->GetName(),
             msg->GetType());
        return false;
    }
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    const uint8_t type = msg->GetHandlerType();
    CLowLevelElement* handler = nullptr;
    if (types && type < MaxElementType && types->IsRegistered(type))
        handler = ElementCast<CLowLevelElement>(types->GetDefaultElement(type));
    // A default element that reached itself would recurse without end.
    if (!handler || handler == this)
    {
        GLog(lmCore, lsSevere, "DefaultElement Received message(%s - %d) with default handler\n", msg->GetName(),
             msg->GetType());
        return false;
    }
    return handler->HandleMessage(msg);
}

bool CLowLevelElement::RunTickStep(TTickAction independentAction, TTickAction dependentAction)
{
    // Remembered before any action or message can move the element.
    const bool was = IsInMySoldierSquare();
    m_TickStartInMySoldierSquare = was;
    GLogRecord(lmCore, lsDebug, 12, GetUniqueID().Get64());
    if (independentAction)
        (void)independentAction(*this);
    // Runs until the queue is empty, so messages pushed while others are handled are still
    // processed in this step. Each is freed whatever its handler returned.
    while (CMsg* msg = m_Ryc_MsgQueue.Pop())
    {
        (void)HandleMessage(msg);
        CMsg_delete(msg);
    }
    const bool now = IsInMySoldierSquare();
    if (now)
    {
        // The dependent action needs the element in the square both before and after the messages.
        // One that entered during the step gets EndTickAction instead, and one that left gets
        // neither.
        if (m_TickStartInMySoldierSquare && was)
        {
            GLogRecord(lmCore, lsDebug, 11, GetUniqueID().Get64());
            if (dependentAction)
                (void)dependentAction(*this);
        }
        else
            EndTickAction();
    }
    // Runs on every path, also when the element has left the square.
    if (CRevPosHT* revPos = GetRevPos())
        revPos->ProcessSquareDeactivations();
    return now;
}

// Without actions the step only drains the queue, and calls EndTickAction for an element that just
// entered the square.
bool CLowLevelElement::ProcessTick() { return RunTickStep(nullptr, nullptr); }

void CLowLevelElement::MakeDependentTickAction()
{
    QV_ASSERT_TEXT(m_Ryc_MsgQueue.IsEmpty(), "m_Ryc_MsgQueue.IsEmpty()", lmCore);
}

void CLowLevelElement::EndTickAction()
{
    // Holds when called from RunTickStep, which has drained the queue by then.
    QV_ASSERT_TEXT(m_Ryc_MsgQueue.IsEmpty(), "m_Ryc_MsgQueue.IsEmpty()", lmCore);
}
