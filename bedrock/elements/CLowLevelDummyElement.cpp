/*
 * Sorts incoming server messages into queues and later routes each one to an element. PushMessage
 * picks the queue from the sending server and its stage counter; tick stage messages advance that
 * counter and so switch the queue for what follows. MakeCurrentMsg then pops one message into
 * m_CurrentMessage, and HandleMessage must be given that same message, which it runs, queues at
 * the target or passes to a default element. TickCheck, called back by the timer, resets the
 * counters and empties the queues for the next tick.
 */
#include "bedrock/elements/CLowLevelDummyElement.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/map/CRevPosHT.h"
#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "wirebus/CMsg.h"

bool CLowLevelDummyElement::s_DummyCreated = false;

namespace
{
// Queue of a message by server index (0 first neighbour, 1 own, 2 second neighbour) and
// that server's stage counter.
constexpr int c_QueueTable[3][4] = {{1, 3, 6, 11}, {0, 4, 7, 11}, {2, 5, 8, 11}};
}  // namespace

CLowLevelDummyElement::CLowLevelDummyElement(TUniqueID id, CHighLevelTimer* timer, CRevPosHT* revPos)
    : CLowLevelElement(id, CEngineElement::GetIDTableOf(false), revPos), m_Timer(timer), m_ClusterRevPos(revPos)
{
    QV_ASSERT_TEXT(id == NullElementID, "newID==NullElementID", lmCore);
    QV_ASSERT_TEXT(!s_DummyCreated, "DummyCreated==false", lmCore);
    s_DummyCreated = true;
    // The destructor unregisters with the same function and object, since the timer would
    // otherwise call into a destroyed dummy.
    if (m_Timer)
        m_Timer->RegisterTickCallback(&CLowLevelDummyElement::TickCheckCallback, this);
}

CLowLevelDummyElement::~CLowLevelDummyElement()
{
    // Queued messages and the current one belong to the dummy and are freed with it.
    for (int i = c_QueueCount - 1; i >= 0; --i)
        ::DeleteQueuedMessages(m_MsgQueues[i]);
    CMsg_delete(m_CurrentMessage);
    m_CurrentMessage = nullptr;
    if (m_Timer)
        (void)m_Timer->UnregisterTickCallback(&CLowLevelDummyElement::TickCheckCallback, this);
    s_DummyCreated = false;
}

void CLowLevelDummyElement::TreeChangeNotify() {}

CRevPosHT* CLowLevelDummyElement::ClusterRevPos() const
{
    if (m_ClusterRevPos)
        return m_ClusterRevPos;
    return CoreGlobals ? CRevPosHT::FromCoreGlobals(*CoreGlobals) : nullptr;
}

uint32_t CLowLevelDummyElement::CurrentTick() const
{
    if (m_Timer)
        return m_Timer->GetCurrentTimeTick();
    return CoreGlobals && CoreGlobals->GetTimer() ? CoreGlobals->GetTimer()->GetCurrentTimeTick() : 0;
}

// Server 1 at stage 2 uses queue 7, while stage 3 leads to queue 11 for all three servers. Indexes
// outside the table give queue 12, which PushMessage treats as unknown.
int CLowLevelDummyElement::GetQueueIndex(int serverIndex, int stage)
{
    if (serverIndex < 0 || serverIndex >= c_ServerCount || stage < 0 || stage > 3)
        return c_UnknownServerQueue;
    return c_QueueTable[serverIndex][stage];
}

void CLowLevelDummyElement::PushMessage(CMsg* msg)
{
    QV_ASSERT_TEXT(msg, "newMsg", lmCore);
    if (msg->GetSerial() != 0)
    {
        GLog(lmCore, lsSevere,
             "Deleting message %s that was sent by this client and arrived to dummy element ID is %I64X\n",
             msg->GetName(), GetTargetElementID(*msg));
        CMsg_delete(msg);
        return;
    }
    CRevPosHT* revPos = ClusterRevPos();
    const TUniqueID source = TUniqueID::From64(msg->GetSourceServer());
    // -1 stands for no server and -2 for one the cluster does not know. Without a hash no server
    // can be looked up, so any source but NullElementID counts as unknown.
    const int sourceIndex = revPos ? revPos->GetServerIndex(source) : (source == NullElementID ? -1 : -2);
    if (sourceIndex == -2)
    {
        LogRecoverable(lmCore, "Invalid Server received: message %s from server %I64X dropped\n", msg->GetName(),
                       source);
        CMsg_delete(msg);
        return;
    }
    // Read before a stage message can advance the counter, so a message is filed under the stage
    // its server is in on arrival.
    const int queue = sourceIndex < 0 ? c_UnknownServerQueue : GetQueueIndex(sourceIndex, m_Stages[sourceIndex]);
    if (msg->GetType() == c_TickStageMsgType)
    {
        CByteReader reader(msg->GetBody(), msg->GetDataLen());
        TUniqueID stageServer;
        uint8_t msgStage = 0;
        if (!ReadUniqueID(reader, stageServer) || !reader.ReadU8(msgStage))
        {
            LogRecoverable(lmCore, "Tick stage message with a body of %d bytes dropped\n", msg->GetDataLen());
            CMsg_delete(msg);
            return;
        }
        // The counter to advance belongs to the server named in the body, which need not be the
        // sender.
        const int stageIndex = revPos ? revPos->GetServerIndex(stageServer) : -1;
        int next = -1;
        if (stageIndex >= 0)
        {
            // Four stage messages take the counter through 1, 2 and 3 back to 0, the value
            // TickCheck expects. The stage number in the message is only logged.
            m_Stages[stageIndex] = (m_Stages[stageIndex] + 1) % 4;
            next = m_Stages[stageIndex];
        }
        else if (stageIndex == -2)
            LogRecoverable(lmCore, "Invalid Server received: tick stage of server %I64X ignored\n", stageServer);
        GLog(lmCore, lsDebug9, "Deleting Stage Msg from server %I64X(%I64X) Next stage %d of tick %ld MsgStage %d\n",
             stageServer, source, next, CurrentTick(), msgStage);
        CMsg_delete(msg);
        return;
    }
    GLog(lmCore, lsDebug8, "Pushing msg to dummy %s from server %I64X to element %I64X index is %d\n", msg->GetName(),
         source, GetTargetElementID(*msg), queue);
    // Reached by messages without a source server; they are freed, so nothing is filed in queue 12
    // here.
    if (queue == c_UnknownServerQueue)
    {
        GLog(lmCore, lsSevere, "Unknwon Server (%I64X)Stage Deleting Msg %s\n", source, msg->GetName());
        CMsg_delete(msg);
        return;
    }
    m_MsgQueues[queue].Push(msg);
}

CMsg* CLowLevelDummyElement::PeekCurrentMsg(int stage) const
{
    // A current message wins whatever stage is asked for.
    if (m_CurrentMessage)
        return m_CurrentMessage;
    if (stage < 0 || stage >= static_cast<int>(c_QueueCount))
        return nullptr;
    return m_MsgQueues[stage].Peek();
}

CMsg* CLowLevelDummyElement::MakeCurrentMsg(int stage)
{
    // Pops only when no message is current; overwriting the pointer would lose a message the dummy
    // still owns.
    if (!m_CurrentMessage && stage >= 0 && stage < static_cast<int>(c_QueueCount))
        m_CurrentMessage = m_MsgQueues[stage].Pop();
    return m_CurrentMessage;
}

CMsg* CLowLevelDummyElement::TakeCurrentMsg(int stage)
{
    CMsg* msg = MakeCurrentMsg(stage);
    // Ownership passes to the caller, so the destructor must no longer find the message here.
    m_CurrentMessage = nullptr;
    return msg;
}

bool CLowLevelDummyElement::HandleMessage(CMsg* msg)
{
    QV_ASSERT_TEXT(msg == m_CurrentMessage, "newMsg == m_CurrentMessage", lmCore);
    // Cleared first because each path below frees the message or hands it to the target's queue.
    m_CurrentMessage = nullptr;
    const TUniqueID target = GetTargetElementID(*msg);
    if (target == NullElementID)
    {
        LogRecoverable(lmCore, "Message %s for the dummy element has no target; dropped\n", msg->GetName());
        CMsg_delete(msg);
        return false;
    }
    CIDToPointerConverter* table = GetIDTable();
    CLowLevelElement* element = table ? ElementCast<CLowLevelElement>(table->FindElement(target)) : nullptr;
    if (element)
    {
        element->Lock();
        // Tested under the element's lock, which stays held until the message is handled or
        // queued.
        if (element->IsInActiveSquare() && element->GetElementState() >= esPresent)
        {
            // An element already ticked in this tick gets the message at once, as its queue would
            // not be drained again until a later tick. Otherwise the message is queued for its own
            // RunTickStep, and the queue then owns it.
            if (static_cast<uint32_t>(element->GetLastTickedTick()) == CurrentTick())
            {
                (void)element->HandleMessage(msg);
                CMsg_delete(msg);
            }
            else
            {
                GLog(lmCore, lsDebug5, "Dummy is pushing msg to element %I64X\n", target);
                element->GetMsgQueue().Push(msg);
            }
            element->Unlock();
            return true;
        }
        element->Unlock();
    }
    // Also reached when the target exists but is not present or not in an active square. The
    // default element of the handler type gets the message, its result is ignored and the message
    // is freed here.
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    const uint8_t type = msg->GetHandlerType();
    CLowLevelElement* fallback = nullptr;
    if (types && type < MaxElementType && types->IsRegistered(type))
        fallback = ElementCast<CLowLevelElement>(types->GetDefaultElement(type));
    if (fallback)
        (void)fallback->HandleMessage(msg);
    else
        GLog(lmCore, lsSevere, "DefaultElement Received message(%s - %d) with default handler\n", msg->GetName(),
             msg->GetType());
    CMsg_delete(msg);
    return true;
}

void CLowLevelDummyElement::TickCheck()
{
    // A server that sent three of its four stage messages leaves 3 here; without the reset its
    // next messages would be filed three stages too far on.
    for (int i = 0; i < c_ServerCount; ++i)
        if (m_Stages[i] != stsRight)
        {
            LogRecoverable(lmCore, "((CLowLevelDummyElement*)Dummy)->m_Stages[%d] == stsRight failed (%d); reset\n", i,
                           m_Stages[i]);
            m_Stages[i] = stsRight;
        }
    for (int i = c_QueueCount - 1; i >= 0; --i)
        if (!m_MsgQueues[i].IsEmpty())
        {
            // The freeing happens in an argument of this log call, so removing the call would
            // leave the messages queued.
            LogRecoverable(lmCore, "((CLowLevelDummyElement*)Dummy)->m_MsgQueues[%d].IsEmpty() failed; %u freed\n", i,
                           ::DeleteQueuedMessages(m_MsgQueues[i]));
        }
}

void CLowLevelDummyElement::TickCheckCallback(void* dummy, uint32_t)
{
    // The timer passes back the object given at registration, which must be this class for the
    // cast to hold.
    static_cast<CLowLevelDummyElement*>(dummy)->TickCheck();
}
