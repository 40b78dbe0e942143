#include "bedrock/distributor/CDistributor.h"
#include <new>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CLowLevelDummyElement.h"
#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "bedrock/timer/CLowLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/files/Profile.h"
#include "platform/threads/CThread.h"
#include "wirebus/CComm.h"
#include "wirebus/CInboundQueue.h"
#include "wirebus/CMsg.h"

namespace
{
// Binary log records of lmCore.
enum TDistributorRecord : uint32_t
{
    clDistributorPopMessageClient = 24,
    clDistributorPopMessageProccessRegularMsgFromAck = 26,
    clDistributorPopMessageProccessRegularMsgFromServer = 27,
};

constexpr const char* c_ClientIni = "../DataFiles/Client.ini";
constexpr int32_t c_DefaultAffinity = 255;
constexpr uint16_t c_TimerMsgType = 31;
constexpr uint32_t c_TimerHaltCommand = 2;

// Consistency messages are frequent and carry nothing the pop records would help with.
bool IsConsistencyType(uint16_t type)
{
    return type >= 36 && type <= 38;
}

void PushToEngineDummy(void* dummy, CMsg* msg)
{
    static_cast<CLowLevelDummyElement*>(dummy)->PushMessage(msg);
}

// Among many elements, routing a message misses the cache one load after another: the
// message, the ID-table slot, the element, its lock. The thread holds the whole chain it took,
// so it starts those loads for messages a few places ahead, one hop per stage, and the
// message in hand finds its own already loaded. The chain is walked once, by the first stage;
// later stages take what it noted. An element is looked up at a point where routing could have
// and its lock read only while the table has not changed since, so nothing read can have gone.
class TRouteLookAhead
{
public:
    // A null head looks nowhere ahead.
    TRouteLookAhead(const CIDToPointerConverter& table, TChunkRecord* head) : m_Table(table), m_Next(head) {}
    // Before the chain's next message is taken off it to be routed.
    void Step()
    {
        // Places ahead of the message about to be routed; a few routings cover a miss.
        for (; m_Next && m_Walked <= m_Routed + c_Stages * c_Distance; m_Next = m_Next->m_Next, ++m_Walked)
        {
            CMsg* msg = CMsg::FromRecord(m_Next);
            __builtin_prefetch(msg);
            m_Ahead[m_Walked % c_Ring].m_Msg = msg;
        }
        Stage(3, [this](TNoted& noted) {
            noted.m_Target = GetTargetElementID(*noted.m_Msg);
            if (noted.m_Target != NullElementID)
                m_Table.PrefetchSlot(noted.m_Target.GetLowPart(), noted.m_Target.GetHighPart());
        });
        Stage(2, [this](TNoted& noted) {
            noted.m_Seen = m_Table.GetChangeCount();
            noted.m_Element = noted.m_Seen & 1 ? nullptr : Find(noted);
            if (const char* at = reinterpret_cast<const char*>(noted.m_Element))
            {
                for (size_t line = 0; line < sizeof(CLowLevelElement); line += c_Line)
                    __builtin_prefetch(at + line);
                __builtin_prefetch(at + sizeof(CLowLevelElement) - 1);
            }
        });
        Stage(1, [this](TNoted& noted) {
            // Routing in between may have changed the table; then the element is found again.
            const bool still = noted.m_Element && m_Table.GetChangeCount() == noted.m_Seen;
            if (const CEngineElement* element = still ? noted.m_Element : Find(noted))
                __builtin_prefetch(&element->GetLock());
        });
        ++m_Routed;
    }

private:
    static constexpr uint32_t c_Distance = 4;
    static constexpr uint32_t c_Stages = 4;
    static constexpr uint32_t c_Ring = 32;  // above c_Stages * c_Distance
    static constexpr size_t c_Line = 64;
    struct TNoted
    {
        CMsg* m_Msg = nullptr;
        TUniqueID m_Target;
        const CEngineElement* m_Element = nullptr;  // as found by stage 2
        uint32_t m_Seen = 0;                        // the table's change count then
    };

    // Catches the stage up to `stage` hops ahead of the message about to be routed (at the
    // chain's start that is several places at once).
    template <class TWork>
    void Stage(uint32_t stage, TWork&& work)
    {
        uint32_t& done = m_Done[stage];
        for (; done < m_Walked && done <= m_Routed + stage * c_Distance; ++done)
            work(m_Ahead[done % c_Ring]);
    }
    const CEngineElement* Find(const TNoted& noted) const
    {
        return noted.m_Target != NullElementID ? m_Table.FindElement(noted.m_Target) : nullptr;
    }

    const CIDToPointerConverter& m_Table;
    TChunkRecord* m_Next;   // the first record not walked yet
    uint32_t m_Walked = 0;  // places walked
    uint32_t m_Routed = 0;
    uint32_t m_Done[c_Stages] = {};  // per stage, the places it has worked on
    TNoted m_Ahead[c_Ring];
};

bool IsTimerHaltMsg(const CMsg& msg)
{
    if (msg.GetType() != c_TimerMsgType)
        return false;
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    uint32_t command = 0;
    return reader.ReadU32(command) && command == c_TimerHaltCommand;
}
}  // namespace

CDistributor::CDistributor() = default;

CDistributor::~CDistributor()
{
    Stop();
}

TMsgHandler CDistributor::RegisterHandler(uint32_t type, TMsgHandler handler)
{
    if (type >= c_HandlerCount)
    {
        GLog(lmCore, lsSevere, "Distributor: refused handler of message type %u (types end at %u)\n", type,
             c_HandlerCount - 1);
        return nullptr;
    }
    return m_Handlers[type].exchange(handler, std::memory_order_acq_rel);
}

bool CDistributor::ResolveServices()
{
    if (CoreGlobals)
    {
        if (!m_Services.m_Inbound && CoreGlobals->GetComm())
            m_Services.m_Inbound = &CoreGlobals->GetComm()->GetInboundQueue();
        if (!m_Services.m_Timer)
            m_Services.m_Timer = CoreGlobals->GetTimer();
        if (!m_Services.m_IDTable)
            m_Services.m_IDTable = CoreGlobals->GetIDToPointerConverter();
    }
    if (!m_Services.m_PushToDummy && pEngineCoreGlobals && pEngineCoreGlobals->GetDummyElement())
    {
        m_Services.m_PushToDummy = &PushToEngineDummy;
        m_Services.m_Dummy = pEngineCoreGlobals->GetDummyElement();
    }
    if (m_Services.m_Inbound && m_Services.m_IDTable && m_Services.m_PushToDummy)
        return true;
    GLog(lmCore, lsSevere, "Distributor not started: %s missing\n",
         !m_Services.m_Inbound ? "the inbound queue" : !m_Services.m_IDTable ? "the element-ID table"
                                                                             : "the dummy element collection");
    return false;
}

bool CDistributor::Start()
{
    if (IsRunning())
        return true;
    if (!ResolveServices())
        return false;
    m_Thread.reset(new (std::nothrow) CThread(c_ThreadName));
    if (!m_Thread)
        return false;
    m_Running.store(true, std::memory_order_release);
    const int32_t mask = GetPrivateProfileInt("Affinity", c_ThreadName, c_DefaultAffinity, c_ClientIni);
    if (!m_Thread->Start([this] { return ThreadBody(); }, static_cast<uint32_t>(mask)))
    {
        GLog(lmCore, lsSevere, "Distributor thread %s could not be created\n", c_ThreadName);
        m_Running.store(false, std::memory_order_release);
        m_Thread.reset();
        return false;
    }
    return true;
}

void CDistributor::Stop()
{
    if (!m_Running.exchange(false, std::memory_order_acq_rel))
        return;
    // The thread may be waiting on an empty queue: wake it so it sees the flag.
    m_Services.m_Inbound->GetEvent().Set();
    if (m_Thread)
    {
        m_ExitCode = m_Thread->Join();
        m_Thread.reset();
    }
}

bool CDistributor::IsDistributorThread() const
{
    return m_Thread && m_Thread->IsCurrentThread();
}

uint32_t CDistributor::ThreadBody()
{
    CInboundQueue& inbound = *m_Services.m_Inbound;
    while (IsRunning())
    {
        if (inbound.GetEvent().Wait(c_InfiniteWait) != wrSignalled)
        {
            if (!IsRunning())
                break;
            GLog(lmCore, lsSevere, "Distributor got a non message wakeup\n");
            continue;
        }
        // Everything queued in one operation, then routed one message at a time in order.
        TInboundChain taken = inbound.TakeAll();
        if (taken.IsEmpty())
        {
            if (!IsRunning())
                break;
            GLog(lmCore, lsSevere, "Distributor poped a NULL message from queue check how this happend\n");
            continue;
        }
        // While the table is small its slots and elements stay in the caches, and looking
        // ahead would only add work.
        const CIDToPointerConverter& table = *m_Services.m_IDTable;
        TRouteLookAhead ahead(table, table.GetBucketCount() >= CDistributor::c_LookAheadBuckets ? taken.m_Head : nullptr);
        // Each step reads the chain ahead, so it comes before the message leaves the chain.
        for (ahead.Step(); CMsg* msg = taken.PopFront(); ahead.Step())
        {
            Dispatch(msg);
            inbound.NoteDispatched();
            if (!IsRunning())
                break;
        }
        // Stopped with messages in hand: they stay queued, in front of what came since.
        inbound.PushFront(taken);
    }
    GLog(lmCore, lsDebug9, "Distributor thread terminated\n");
    return 0;
}

void CDistributor::Dispatch(CMsg* msg)
{
    const uint16_t type = msg->GetType();
    const TUniqueID target = GetTargetElementID(*msg);
    if (!IsConsistencyType(type))
        GLogRecord(lmCore, lsDebug8, clDistributorPopMessageClient, type, msg->GetSerial(), msg->GetSeq(),
                   target.Get64(), msg->GetSourceServer());

    if (TMsgHandler handler = GetHandler(type); handler && handler(msg))
    {
        CMsg_delete(msg);
        return;
    }

    CLowLevelTimer* timer = m_Services.m_Timer;
    if (IsTimerHaltMsg(*msg))
    {
        GLog(lmCore, lsSevere, "Timer Halted\n");
        if (timer)
            timer->Halt();
        CMsg_delete(msg);
        return;
    }

    // Server data: a message that nobody took and that names no element is dropped.
    if (target == NullElementID)
    {
        LogRecoverable(lmCore, "Message %s (type %d) id %d(%d) has no target element and no handler; dropped\n",
                       msg->GetName(), type, msg->GetSerial(), msg->GetSeq());
        CMsg_delete(msg);
        return;
    }

    const bool halted = timer && timer->IsTimerHalted();
    CLowLevelElement* element = ElementCast<CLowLevelElement>(m_Services.m_IDTable->FindElement(target));
    if (!element || element->GetElementState() < esPresent || (element->IsInRevPos() && !element->IsInActiveSquare()))
    {
        QV_ASSERT_TEXT(!halted || !target.SamePartsAs(WorldElementID),
                       "(!((CLowLevelTimer&)CoreGlobals->GetTimer()).IsTimerHalted()) || "
                       "(Message->GetElementID()!=WorldElementID)",
                       lmCore);
        GLog(lmCore, lsDebug8, "Putting Message in Dummy Element ID - %I64X msg type(%s - %d) msg id %d(%d)\n",
             target.Get64(), msg->GetName(), type, msg->GetSerial(), msg->GetSeq());
        m_Services.m_PushToDummy(m_Services.m_Dummy, msg);
        return;
    }

    if (halted)
    {
        GLog(lmCore, lsDebug8, "Distributor(TimerHalted): Received Msg(%s) id %d(%d)\n", msg->GetName(),
             msg->GetSerial(), msg->GetSeq());
        if (target.SamePartsAs(WorldElementID))
        {
            CElementLock held(*element);
            (void)element->HandleMessage(msg);
            held.Unlock();
            CMsg_delete(msg);
            return;
        }
        GLog(lmCore, lsDebug8, "Distributor(TimerHalted): Received Msg(%s) id %d(%d) placing it in queue of element %I64X\n",
             msg->GetName(), msg->GetSerial(), msg->GetSeq(), target.Get64());
    }
    else if (!IsConsistencyType(type))
        GLogRecord(lmCore, lsDebug8,
                   msg->GetSerial() != 0 ? clDistributorPopMessageProccessRegularMsgFromAck
                                         : clDistributorPopMessageProccessRegularMsgFromServer,
                   type, msg->GetSerial(), msg->GetSeq(), target.Get64());
    element->PushMessage(msg);
}
