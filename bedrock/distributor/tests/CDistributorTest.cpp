/*
 * Runs a real distributor thread against a real communication object, timer and ID table, with the
 * loopback transport in place of the server. Messages are injected as frames, the distributor
 * takes them from the inbound queue, and test elements and a pending-message double write what
 * reaches them into one shared trace. That trace has no lock: the tests read it only after a fence
 * message has passed through the same queue, which proves everything sent earlier was dispatched.
 * Expected traces therefore check both the routing and the exact order. The later tests pack many
 * frames into one read to check that order survives batching, stopping and element replacement.
 */
#include <gtest/gtest.h>
#include "bedrock/elements/CLowLevelElement.h"
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "bedrock/distributor/CDistributor.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/timer/CLowLevelTimer.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"
#include "platform/threads/CEvent.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CLoopbackTransport.h"

namespace
{
// SetUp registers each of these types, and Send and PayloadOf build a four-byte body for every one
// of them. A type added here needs a registration there too.
constexpr uint16_t c_TickType = 16;
constexpr uint16_t c_TimerType = 31;
constexpr uint16_t c_ConsistencyType = 37;
constexpr uint16_t c_OrderType = 200;
constexpr uint16_t c_FenceType = 201;
constexpr uint16_t c_RefusedType = 202;  // its handler never consumes

// Upper case without prefix or padding, so 0x2000 becomes "2000", the form the expected traces
// use.
std::string Hex(uint32_t value)
{
    return StrPrintf("%X", value);
}

// Keeps lines and records from every thread.
class TCaptureLogger : public CLogger
{
public:
    struct TRecord
    {
        uint32_t m_Id;
        std::vector<uint64_t> m_Args;
    };
    void SetLogFileName(const char*) override {}
    // Called from the distributor thread as well as the test thread, hence the lock. Module and
    // severity are dropped because the tests look lines up by their opening text only.
    void WriteLine(int, int, const char* text) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back(text);
    }
    // Copies the arguments, since the array belongs to the caller. Records of modules other than
    // lmCore are left out.
    void WriteRecord(int module, int, uint32_t id, uint32_t count, const uint64_t* args) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (module == lmCore)
            m_Records.push_back({id, std::vector<uint64_t>(args, args + count)});
    }
    bool Start() override { return true; }
    bool Poll() override { return true; }
    void Flush(int, int) override {}
    int GetThreshold(int) const override { return lsDebug; }

    size_t CountLines(const std::string& start)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        size_t count = 0;
        // rfind with position 0 can match only at the start of the line, so this is a prefix test
        // and text further along a line does not count.
        for (const std::string& line : m_Lines)
            count += line.rfind(start, 0) == 0 ? 1 : 0;
        return count;
    }
    // The distributor's records of one message type.
    std::vector<TRecord> RecordsOf(uint16_t type, std::initializer_list<uint32_t> ids)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<TRecord> found;
        // The outer loop runs over the records, so the result keeps the order of logging whatever
        // the order of the ids. The first argument of a record is compared with the type, which
        // also keeps the fence's own records out.
        for (const TRecord& record : m_Records)
            for (uint32_t id : ids)
                if (record.m_Id == id && !record.m_Args.empty() && record.m_Args[0] == type)
                    found.push_back(record);
        return found;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.clear();
        m_Records.clear();
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
    std::vector<TRecord> m_Records;
};

class CDistributorTest;
// Handlers are plain function pointers and cannot carry a context, so they and the test elements
// reach the running fixture through this pointer. It is set before the distributor starts and
// cleared after its thread has ended.
CDistributorTest* s_Test = nullptr;

// An element that writes its ticks and handled messages into the test's trace; the
// standard tick step drains its queue.
class TRoutedElement : public CLowLevelElement
{
public:
    TRoutedElement(TUniqueID id, CIDToPointerConverter* table, TElementState state)
        : CLowLevelElement(id, table, nullptr)
    {
        SetElementStateValue(state);
    }
    void SetState(TElementState state) { SetElementStateValue(state); }
    bool HandleMessage(CMsg* msg) override;
    bool ProcessTick() override;
};

// The dummy collection's part the distributor and the stage walk use: each message is filed
// under the stage its first body byte names.
class TPendingMessages : public CTickPendingMessages
{
public:
    // Takes ownership of the message, which is later freed by HandleCurrentMsg or the destructor
    // unless TakeCurrentMsg hands it out. A first body byte of 3 files it under stage 3; an empty
    // body or a byte outside the stage range falls back to stage 7. There is no lock, because
    // pushing and the tick walk both happen on the distributor thread.
    static void Push(void* self, CMsg* msg)
    {
        TPendingMessages& pending = *static_cast<TPendingMessages*>(self);
        const int stage = msg->GetDataLen() > 0 && msg->GetBody()[0] < c_TickStageCount ? msg->GetBody()[0] : 7;
        pending.m_Queues[stage].push_back(msg);
    }
    // Leaves the queue as it is. A message already made current is returned first, whatever stage
    // is asked for; null means nothing waits at that stage.
    CMsg* PeekCurrentMsg(int32_t stage) override
    {
        if (m_Current)
            return m_Current;
        return m_Queues[stage].empty() ? nullptr : m_Queues[stage].front();
    }
    // Repeated calls give the same message until it is taken or handled, so the walk cannot
    // dequeue two by asking twice. The stage is remembered for the trace entry that
    // HandleCurrentMsg writes.
    CMsg* MakeCurrentMsg(int32_t stage) override
    {
        if (!m_Current && !m_Queues[stage].empty())
        {
            m_Current = m_Queues[stage].front();
            m_Queues[stage].pop_front();
            m_CurrentStage = stage;
        }
        return m_Current;
    }
    // Hands the message to the caller, who owns it from then on; null when none waits.
    CMsg* TakeCurrentMsg(int32_t stage) override
    {
        CMsg* msg = MakeCurrentMsg(stage);
        m_Current = nullptr;
        return msg;
    }
    void HandleCurrentMsg(CMsg* msg) override;
    // Reads without a lock, so call it only after a fence, when the distributor has nothing left
    // to push.
    size_t Count(int stage) const { return m_Queues[stage].size(); }
    ~TPendingMessages() override
    {
        for (auto& queue : m_Queues)
            for (CMsg* msg : queue)
                CMsg_delete(msg);
    }

private:
    std::deque<CMsg*> m_Queues[c_TickStageCount];
    CMsg* m_Current = nullptr;
    int32_t m_CurrentStage = 0;
};

// A communication object over the loopback transport feeding a running distributor, with a
// timer of its own (World root, pending-message double) and elements in an ID table. Messages
// go in as the server sends them; a fence message (handled on the distributor thread) tells
// when everything injected before it was dispatched.
class CDistributorTest : public ::testing::Test
{
protected:
    // The order matters: s_Test and the logger must be in place before any thread can use them,
    // message types are registered before the communication object starts, and the distributor
    // gets its services and handlers before its own start, which comes last because messages may
    // be routed from that moment.
    void SetUp() override
    {
        s_Test = this;
        m_PreviousLogger = GLogger;
        GLogger = &m_Logger;
        CComm* raw = nullptr;
        ASSERT_TRUE(CommCreate(nullptr, &raw));
        m_Comm.reset(raw);
        auto loopback = std::make_unique<CLoopbackTransport>();
        // The raw pointer is kept for injecting frames, as the unique_ptr is moved into the
        // communication object on the next line.
        m_Loopback = loopback.get();
        ASSERT_TRUE(m_Comm->SetTransport(std::move(loopback)));
        CMsgRegistry& registry = m_Comm->GetRegistry();
        ASSERT_TRUE(registry.RegisterMsg(c_TickType, 4, 0, 0, false, false, 0, 0, 0, "CTickDoneMsg"));
        ASSERT_TRUE(registry.RegisterMsg(c_TimerType, 4, 0, 0, false, false, 0, 0, 0, "Timer"));
        ASSERT_TRUE(registry.RegisterMsg(c_ConsistencyType, 4, 0, 0, false, false, 0, 0, 0, "Consistency"));
        ASSERT_TRUE(registry.RegisterMsg(c_OrderType, 4, 0, 0, false, false, 0, 0, 0, "Order"));
        ASSERT_TRUE(registry.RegisterMsg(c_FenceType, 4, 0, 0, false, false, 0, 0, 0, "Fence"));
        ASSERT_TRUE(registry.RegisterMsg(c_RefusedType, 4, 0, 0, false, false, 0, 0, 0, "Refused"));
        ASSERT_TRUE(m_Comm->Start());

        m_Timer = std::make_unique<CLowLevelTimer>(&m_Clock);
        m_Root = std::make_unique<TRoutedElement>(WorldElementID, &m_Table, esPresent);
        m_Timer->SetWorldRoot(m_Root.get());
        m_Timer->SetPendingMessages(m_Pending.get());
        m_Timer->Start();

        m_Distributor = std::make_unique<CDistributor>();
        TDistributorServices services;
        services.m_Inbound = &m_Comm->GetInboundQueue();
        services.m_Timer = m_Timer.get();
        services.m_IDTable = &m_Table;
        services.m_PushToDummy = &TPendingMessages::Push;
        services.m_Dummy = m_Pending.get();
        m_Distributor->SetServices(services);
        (void)m_Distributor->RegisterHandler(c_TickType, [](CMsg*) { return s_Test->m_Timer->HandleServerTick(); });
        (void)m_Distributor->RegisterHandler(c_FenceType, [](CMsg*) {
            s_Test->m_Fenced.Set();
            return true;
        });
        (void)m_Distributor->RegisterHandler(c_RefusedType, [](CMsg*) { return false; });
        ASSERT_TRUE(m_Distributor->Start());
    }

    // Resetting the distributor first joins its thread, so nothing routes or ticks while the rest
    // is taken apart. Elements leave the tick list before they are destroyed, and the timer goes
    // before the root and the pending messages it points to. The logger is restored last, since
    // the objects may still log while they go down.
    void TearDown() override
    {
        m_Distributor.reset();
        for (auto& element : m_Elements)
            m_Timer->RemoveFromTickList(*element);
        m_Elements.clear();
        m_Timer.reset();
        m_Root.reset();
        m_Pending.reset();
        // By now the element queues and the pending double are gone, so every inbound chunk should
        // be back. This checks ownership in each test of the fixture: a message that was dropped,
        // consumed or left queued without being freed shows up here.
        const CMsgAllocatorSet& inbound = m_Comm->GetRegistry().GetInboundAllocator();
        EXPECT_EQ(inbound.GetAvailableChunks(), inbound.GetTotalChunks()) << "a message was lost, not freed";
        m_Comm.reset();
        GLogger = m_PreviousLogger;
        s_Test = nullptr;
    }

    // Elements below esPresent enter the ID table but not the tick list. A test that raises the
    // state later has to call InsertIntoTickList itself, as the stage test does.
    TRoutedElement* Add(uint32_t low, TElementState state = esPresent)
    {
        m_Elements.push_back(std::make_unique<TRoutedElement>(TUniqueID(low, 0), &m_Table, state));
        if (state >= esPresent)
            m_Timer->InsertIntoTickList(*m_Elements.back());
        return m_Elements.back().get();
    }
    void Send(uint16_t type, TUniqueID target, uint32_t word, uint32_t serial = 0, uint32_t seq = 0, uint64_t source = 0)
    {
        // Low byte first, so a word below 256 is exactly what GetBody()[0] yields. That byte
        // appears in the "msg" trace entries and also picks the stage in the pending double.
        const uint8_t body[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
        ASSERT_TRUE(m_Loopback->Inject(serial, source, target.Get64(), type, body, sizeof(body), seq));
    }
    // Waits until the distributor dispatched everything sent so far.
    void Fence()
    {
        Send(c_FenceType, NullElementID, 0);
        ASSERT_EQ(m_Fenced.Wait(20000), wrSignalled);
    }
    std::vector<std::string> TakeTrace()
    {
        Fence();
        std::vector<std::string> trace;
        // Swapping leaves the trace empty, so each call returns only what happened since the one
        // before. The distributor is idle after the fence and cannot be writing meanwhile.
        trace.swap(m_Trace);
        return trace;
    }

public:
    CVirtualClock m_Clock;
    TCaptureLogger m_Logger;
    CLogger* m_PreviousLogger = nullptr;
    std::unique_ptr<CComm> m_Comm;
    CLoopbackTransport* m_Loopback = nullptr;  // owned by m_Comm
    CIDToPointerConverter m_Table;
    std::unique_ptr<TPendingMessages> m_Pending = std::make_unique<TPendingMessages>();
    std::unique_ptr<CLowLevelTimer> m_Timer;
    std::unique_ptr<TRoutedElement> m_Root;
    std::vector<std::unique_ptr<TRoutedElement>> m_Elements;
    std::unique_ptr<CDistributor> m_Distributor;
    // Nothing in the fixture resets this event, so a successful wait has to consume the signal;
    // otherwise the next fence would return before its message was dispatched.
    CEvent m_Fenced{false, false};
    // Written on the distributor thread only; read after a fence.
    std::vector<std::string> m_Trace;
    // Sticky: every handler and tick ORs its own check in, so a single call from a wrong thread
    // stays visible until the test ends.
    bool m_OffThread = false;
};

// Only the low part of the id is shown, so two ids that differ in the high part alone would look
// the same in a trace.
std::string NameOf(const TUniqueID& id)
{
    return id == WorldElementID ? std::string("root") : Hex(id.GetLowPart());
}

bool TRoutedElement::HandleMessage(CMsg* msg)
{
    s_Test->m_OffThread |= !s_Test->m_Distributor->IsDistributorThread();
    s_Test->m_Trace.push_back("msg:" + NameOf(GetUniqueID()) + ":" + std::to_string(msg->GetBody()[0]));
    return true;
}

// Writes "tick:root" or "tick:<stage>:<id>", for example "tick:7:2000". The entry goes in before
// the base class drains the queue, which is why an element's "tick" stands ahead of its "msg"
// entries.
bool TRoutedElement::ProcessTick()
{
    s_Test->m_OffThread |= !s_Test->m_Distributor->IsDistributorThread();
    s_Test->m_Trace.push_back(GetUniqueID() == WorldElementID
                                  ? std::string("tick:root")
                                  : "tick:" + std::to_string(s_Test->m_Timer->GetCurrentStage()) + ":" +
                                        NameOf(GetUniqueID()));
    return CLowLevelElement::ProcessTick();
}

void TPendingMessages::HandleCurrentMsg(CMsg* msg)
{
    s_Test->m_OffThread |= !s_Test->m_Distributor->IsDistributorThread();
    s_Test->m_Trace.push_back("dummy:" + std::to_string(m_CurrentStage) + ":" +
                              NameOf(TUniqueID::From64(msg->GetElementID())));
    // Clears the current message before freeing it, so the next PeekCurrentMsg looks at the queue
    // instead of returning a freed pointer.
    m_Current = nullptr;
    CMsg_delete(msg);
}
}  // namespace

// Needs no services or thread, because the handler table works on a distributor that was never
// started. Registering twice shows that the previous handler comes back, and 1023 and 1024 sit on
// either side of the limit.
TEST(CDistributorHandlerTest, TheTableTakesEveryTenBitType)
{
    CDistributor distributor;
    const TMsgHandler first = [](CMsg*) { return true; };
    const TMsgHandler second = [](CMsg*) { return false; };
    for (uint32_t type : {0u, 16u, 1022u, 1023u})
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(distributor.RegisterHandler(type, first), nullptr);
        EXPECT_EQ(distributor.RegisterHandler(type, second), first);
        EXPECT_EQ(distributor.GetHandler(type), second);
    }
    EXPECT_EQ(distributor.RegisterHandler(1024, first), nullptr);
    EXPECT_EQ(distributor.GetHandler(1024), nullptr);
    EXPECT_FALSE(distributor.IsRunning());
}

TEST_F(CDistributorTest, MessagesReachHandlersQueuesOrTheDummyByTargetAndState)
{
    TRoutedElement* present = Add(0x2000);
    TRoutedElement* creating = Add(0x3000, static_cast<TElementState>(23));
    Send(c_OrderType, present->GetUniqueID(), 1);
    Send(c_TimerType, present->GetUniqueID(), 1);    // not a halt: routed like any other
    Send(c_RefusedType, present->GetUniqueID(), 3);  // the handler declined it
    Send(c_OrderType, creating->GetUniqueID(), 7);
    Send(c_OrderType, TUniqueID(0x9000, 0), 7);  // not known yet
    Fence();
    // The three are the order, the timer message whose word 1 is no halt, and the message whose
    // handler returned false. The orders for the element in state 23 and for the unknown id 0x9000
    // both went to the pending double, under stage 7 from their word.
    EXPECT_EQ(present->GetMsgQueue().Size(), 3u);
    EXPECT_TRUE(creating->GetMsgQueue().IsEmpty());
    EXPECT_EQ(m_Pending->Count(7), 2u);

    creating->SetState(esPresent);
    Send(c_OrderType, creating->GetUniqueID(), 7);
    Fence();
    EXPECT_EQ(creating->GetMsgQueue().Size(), 1u);
    // Becoming present redirects new messages only. The two filed earlier stay where they are
    // until a tick walk fetches them.
    EXPECT_EQ(m_Pending->Count(7), 2u);
    EXPECT_TRUE(m_Trace.empty());  // nothing handled before a tick
}

TEST_F(CDistributorTest, AMessageWithoutTargetOrHandlerIsDroppedAsRecoverable)
{
    // Three ways to end up without a receiver: no handler at all, a handler that declines, and a
    // timer message that is not a halt. Each must log one line, be freed and leave the thread
    // running.
    Send(c_OrderType, NullElementID, 1);
    Send(c_RefusedType, NullElementID, 1);
    Send(c_TimerType, NullElementID, 5);
    Fence();
    EXPECT_EQ(m_Logger.CountLines("Recoverable error. Message "), 3u);
    EXPECT_EQ(m_Pending->Count(7), 0u);
    EXPECT_TRUE(m_Distributor->IsRunning());
}

TEST_F(CDistributorTest, ATimerHaltMessageHaltsTheTimer)
{
    TRoutedElement* element = Add(0x2000);
    // The timer starts out halted, so it must run first for the halt to change anything.
    m_Timer->Resume(100, 100);
    Send(c_TimerType, element->GetUniqueID(), 2);
    Fence();
    EXPECT_TRUE(m_Timer->IsTimerHalted());
    // A timeout of 0 only polls the two states. The empty queue checked below shows that the halt
    // message is consumed even though it names a present element.
    EXPECT_EQ(m_Timer->WaitUntilHalted(0), wrSignalled);
    EXPECT_EQ(m_Timer->WaitUntilRunning(0), wrTimeout);
    EXPECT_EQ(m_Logger.CountLines("Timer Halted"), 1u);
    EXPECT_TRUE(element->GetMsgQueue().IsEmpty());
}

TEST_F(CDistributorTest, WhileHaltedTheWorldRootHandlesAtOnceAndOthersQueue)
{
    TRoutedElement* element = Add(0x2000);
    ASSERT_TRUE(m_Timer->IsTimerHalted());
    Send(c_OrderType, WorldElementID, 4);
    Send(c_OrderType, element->GetUniqueID(), 5);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"msg:root:4"}));
    EXPECT_TRUE(m_Root->GetMsgQueue().IsEmpty());
    EXPECT_EQ(element->GetMsgQueue().Size(), 1u);
    EXPECT_FALSE(m_OffThread);

    // With the timer running, the root loses its special treatment: its message is queued like any
    // other and leaves no trace before a tick.
    m_Timer->Resume(10, 100);
    Send(c_OrderType, WorldElementID, 6);
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_EQ(m_Root->GetMsgQueue().Size(), 1u);
}

TEST_F(CDistributorTest, TickMessagesRunTheStagesWithPendingMessagesInterleaved)
{
    Add(0x2000);
    TRoutedElement* middle = Add(0x3000, static_cast<TElementState>(23));
    Add(0x4000);
    m_Timer->Resume(63, 100);
    // The server sends a stage's messages in the order of the walk.
    Send(c_OrderType, TUniqueID(0x100, 0), 3);
    Send(c_OrderType, TUniqueID(0x2800, 0), 7);
    Send(c_OrderType, middle->GetUniqueID(), 7);  // pending: the element is being created
    Fence();
    middle->SetState(esPresent);
    m_Timer->InsertIntoTickList(*middle);
    Send(c_OrderType, middle->GetUniqueID(), 1);  // its own queue now
    Send(c_TickType, NullElementID, 0);
    // A forward walk: stage 3 comes before stage 7, and within stage 7 ids ascend, so the message
    // for 0x2800 falls between elements 0x2000 and 0x3000. The message that waited for 0x3000
    // while it was being created comes ahead of that element's tick and its own queue, which keeps
    // the order of sending.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"tick:root", "dummy:3:100", "tick:7:2000", "dummy:7:2800",
                                                     "dummy:7:3000", "tick:7:3000", "msg:3000:1", "tick:7:4000"}));
    EXPECT_EQ(m_Timer->GetCurrentTimeTick(), 64u);

    // Tick 64 walks backward.
    Send(c_OrderType, TUniqueID(0x5000, 0), 7);
    Send(c_OrderType, TUniqueID(0x3800, 0), 7);
    Send(c_TickType, NullElementID, 0);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"tick:root", "dummy:7:5000", "tick:7:4000", "dummy:7:3800",
                                                     "tick:7:3000", "tick:7:2000"}));
    EXPECT_EQ(m_Timer->GetCurrentTimeTick(), 65u);
    EXPECT_EQ(m_Timer->GetLockHolder(), tlhNone);
    EXPECT_FALSE(m_OffThread);
}

TEST_F(CDistributorTest, PopRecordsTellServerFromAcknowledgedMessages)
{
    TRoutedElement* element = Add(0x2000);
    m_Timer->Resume(10, 100);
    const uint64_t target = element->GetUniqueID().Get64();
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Type;
        uint32_t m_Serial;
        std::vector<uint32_t> m_Records;
    };
    const TCase cases[] = {
        {"from the server", c_OrderType, 0, {24, 27}},
        {"acknowledged", c_OrderType, 9, {24, 26}},
        {"consistency", c_ConsistencyType, 0, {}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The first two cases share a type, so the fence makes sure nothing of the previous case
        // is still being logged when the records are cleared.
        Fence();
        m_Logger.Clear();
        Send(c.m_Type, element->GetUniqueID(), 0, c.m_Serial, 77, 0x10);
        Fence();
        const auto records = m_Logger.RecordsOf(c.m_Type, {24, 26, 27});
        ASSERT_EQ(records.size(), c.m_Records.size());
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(records[i].m_Id, c.m_Records[i]);
        if (!records.empty())
        {
            // Record 24 carries type, serial, sequence, target and source; the one after it
            // carries the same without the source. A serial of 0 gives record 27, a serial of 9
            // gives record 26, and the consistency type gives none of them.
            EXPECT_EQ(records[0].m_Args, (std::vector<uint64_t>{c.m_Type, c.m_Serial, 77, target, 0x10}));
            EXPECT_EQ(records[1].m_Args, (std::vector<uint64_t>{c.m_Type, c.m_Serial, 77, target}));
        }
    }
}

TEST_F(CDistributorTest, StopWakesAndJoinsTheThreadAndStartRunsItAgain)
{
    m_Distributor->Stop();
    EXPECT_FALSE(m_Distributor->IsRunning());
    EXPECT_EQ(m_Distributor->GetExitCode(), 0u);
    // The thread was blocked on an empty queue when Stop woke it. That wake-up must not be
    // reported as a null message, and the exit code must stay 0.
    EXPECT_EQ(m_Logger.CountLines("Distributor poped a NULL"), 0u);
    EXPECT_EQ(m_Logger.CountLines("Distributor thread terminated"), 1u);
    m_Distributor->Stop();  // a second stop does nothing

    TRoutedElement* element = Add(0x2000);
    Send(c_OrderType, element->GetUniqueID(), 1);  // waits in the inbound queue
    ASSERT_TRUE(m_Distributor->Start());
    Fence();
    EXPECT_EQ(element->GetMsgQueue().Size(), 1u);
}

namespace
{
// One step of a delivery: a message ("o<target>:<word>" for an order, "t" a tick, "h" the
// timer halt) or, as "R", the timer resumed at tick 63 once everything before has been
// dispatched.
std::vector<uint8_t> PayloadOf(const std::string& step)
{
    uint16_t type = c_OrderType;
    TUniqueID target = NullElementID;
    uint32_t word = 0;
    if (step == "t")
        type = c_TickType;
    else if (step == "h")
    {
        type = c_TimerType;
        target = WorldElementID;
        word = 2;
    }
    else
    {
        const size_t colon = step.find(':');
        const std::string who = step.substr(1, colon - 1);
        target = who == "root" ? WorldElementID : TUniqueID(static_cast<uint32_t>(std::stoul(who, nullptr, 16)), 0);
        word = static_cast<uint32_t>(std::stoul(step.substr(colon + 1)));
    }
    const uint8_t body[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    return CLoopbackTransport::MakePayload(0, 0, target.Get64(), type, body, sizeof(body));
}
}  // namespace

// However the frames of a delivery fall into socket reads, and however many reads the
// distributor finds queued at once, handlers, element queues and ticks see them in the
// order they came: the same trace as when every message is dispatched before the next one
// arrives.
TEST_F(CDistributorTest, BatchedHandOverKeepsTheOrderOfDelivery)
{
    Add(0x2000);
    Add(0x3000);
    struct TCase
    {
        const char* m_Name;
        std::vector<std::string> m_Steps;
        std::vector<std::string> m_Trace;
    };
    const TCase cases[] = {
        {"ticks between element messages",
         {"R", "o2000:1", "o3000:2", "t", "o3000:3", "o2000:4", "oroot:5", "t"},
         {"tick:root", "tick:7:2000", "msg:2000:1", "tick:7:3000", "msg:3000:2", "tick:root", "msg:root:5",
          "tick:7:3000", "msg:3000:3", "tick:7:2000", "msg:2000:4"}},
        {"World-root messages while the timer is halted",
         {"oroot:1", "o2000:2", "oroot:3", "o3000:4", "oroot:5", "R", "t"},
         {"msg:root:1", "msg:root:3", "msg:root:5", "tick:root", "tick:7:2000", "msg:2000:2", "tick:7:3000",
          "msg:3000:4"}},
        {"the timer-halt message",
         {"R", "oroot:1", "o2000:2", "h", "oroot:3", "o2000:4", "oroot:5", "R", "t"},
         {"msg:root:3", "msg:root:5", "tick:root", "msg:root:1", "tick:7:2000", "msg:2000:2", "msg:2000:4",
          "tick:7:3000"}},
        {"messages for the dummy between ticks",
         {"R", "o2000:1", "o9000:7", "t", "o2800:7", "o3000:6", "t"},
         {"tick:root", "tick:7:2000", "msg:2000:1", "tick:7:3000", "dummy:7:9000", "tick:root", "tick:7:3000",
          "msg:3000:6", "dummy:7:2800", "tick:7:2000"}},
    };
    // Frames per read; 0: each message dispatched before the next is sent.
    const size_t splits[] = {0, 1, 2, 3, 100};
    uint32_t run = 0;
    for (const TCase& c : cases)
        for (size_t split : splits)
        {
            // Ticks of their own per run (an element ticks once per tick number), forward first.
            const uint32_t firstTick = 63 + 128 * run++;
            SCOPED_TRACE(std::string(c.m_Name) + ", frames per read " + std::to_string(split));
            // The previous run left the timer running, but the second case needs its first root
            // messages to meet a halted one.
            m_Timer->Halt();
            std::vector<std::vector<uint8_t>> read;
            const auto deliver = [&] {
                if (!read.empty())
                {
                    ASSERT_TRUE(m_Loopback->InjectRead(read));
                }
                read.clear();
            };
            for (const std::string& step : c.m_Steps)
            {
                if (step == "R")
                {
                    // Resume is called directly from the test thread, so earlier frames are sent
                    // and dispatched first, even if the read is not yet full. Otherwise a message
                    // could meet the wrong timer state and the trace would depend on thread
                    // timing.
                    deliver();
                    Fence();
                    m_Timer->Resume(firstTick, 100);
                    continue;
                }
                read.push_back(PayloadOf(step));
                if (split == 0)
                {
                    deliver();
                    Fence();
                }
                else if (read.size() == split)
                    deliver();
            }
            deliver();
            EXPECT_EQ(TakeTrace(), c.m_Trace);
            EXPECT_FALSE(m_OffThread);
        }
}

// Stop finishes the message in hand; the rest of what the distributor took stays queued in
// order, ahead of what came later, and a new start dispatches it.
TEST_F(CDistributorTest, StoppingWithAReadInHandKeepsTheRestQueued)
{
    // Static because a handler without captures can still use them. They outlive a single run, so
    // both are reset before use.
    static CEvent s_Entered(true, false);
    static CEvent s_Release(true, false);
    s_Entered.Reset();
    s_Release.Reset();
    (void)m_Distributor->RegisterHandler(c_RefusedType, [](CMsg*) {
        s_Entered.Set();
        (void)s_Release.Wait(20000);
        return true;
    });
    TRoutedElement* element = Add(0x2000);
    std::vector<std::vector<uint8_t>> read;
    const uint8_t body[4] = {};
    read.push_back(CLoopbackTransport::MakePayload(0, 0, 0, c_RefusedType, body, sizeof(body)));
    for (uint32_t word = 1; word <= 3; ++word)
        read.push_back(PayloadOf("o2000:" + std::to_string(word)));
    ASSERT_TRUE(m_Loopback->InjectRead(read));
    ASSERT_EQ(s_Entered.Wait(20000), wrSignalled);
    // Stop waits for the thread, which is held inside the handler until s_Release is set. Calling
    // it here directly would block until the handler's own wait ran out.
    std::thread stopper([this] { m_Distributor->Stop(); });
    // Once IsRunning is false the stop request is in place, so the thread cannot go on to the next
    // message when the handler returns.
    while (m_Distributor->IsRunning())
        std::this_thread::yield();
    Send(c_OrderType, element->GetUniqueID(), 4);
    s_Release.Set();
    stopper.join();
    EXPECT_TRUE(element->GetMsgQueue().IsEmpty());
    // Three orders given back from the interrupted read plus the one sent during the stop. The
    // trace below proves that they went back in front of it.
    EXPECT_EQ(m_Comm->GetInboundQueue().GetCount(), 4u);

    ASSERT_TRUE(m_Distributor->Start());
    m_Timer->Resume(63, 100);
    Send(c_TickType, NullElementID, 0);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"tick:root", "tick:7:2000", "msg:2000:1", "msg:2000:2",
                                                     "msg:2000:3", "msg:2000:4"}));
}

// A handler may replace or remove elements while later messages of the same read wait
// behind it: each message reaches what its target names when its own turn comes, with a
// small table and with one large enough for the thread to look ahead.
TEST_F(CDistributorTest, MessagesBehindAHandlerThatReplacesElementsReachTheNewOnes)
{
    constexpr uint32_t c_Count = 10;
    // Every element goes; all but the last come back under their ids as new objects.
    (void)m_Distributor->RegisterHandler(c_RefusedType, [](CMsg*) {
        for (auto& element : s_Test->m_Elements)
            s_Test->m_Timer->RemoveFromTickList(*element);
        s_Test->m_Elements.clear();
        for (uint32_t i = 0; i + 1 < c_Count; ++i)
        {
            s_Test->m_Elements.push_back(
                std::make_unique<TRoutedElement>(TUniqueID(0x2000 + i, 0), &s_Test->m_Table, esPresent));
            s_Test->m_Timer->InsertIntoTickList(*s_Test->m_Elements.back());
        }
        return true;
    });
    std::vector<std::unique_ptr<CEngineElement>> filler;
    for (const bool large : {false, true})
    {
        SCOPED_TRACE(large ? "large table" : "small table");
        // The fillers have a high id part of 1 and so never collide with the test's elements. They
        // only grow the table until the bucket count reaches the look-ahead limit.
        while (large && m_Table.GetBucketCount() < CDistributor::c_LookAheadBuckets)
            filler.push_back(std::make_unique<CEngineElement>(TUniqueID(uint32_t(filler.size()), 1), &m_Table));
        for (auto& element : m_Elements)
            m_Timer->RemoveFromTickList(*element);
        m_Elements.clear();
        for (uint32_t i = 0; i < c_Count; ++i)
            Add(0x2000 + i);
        // The small-table pass leaves two messages for 0x2009 under stage 2, so the second pass
        // compares with this count and not with zero.
        const size_t pending = m_Pending->Count(2);

        std::vector<std::vector<uint8_t>> read;
        const auto orders = [&](uint32_t word) {
            for (uint32_t round = 0; round < 2; ++round)
                for (uint32_t i = 0; i < c_Count; ++i)
                    read.push_back(PayloadOf(StrPrintf("o%X:%u", 0x2000 + i, word)));
        };
        // One read holds 41 frames: twenty orders with word 1, the replacing message, and twenty
        // with word 2. The first twenty go down with the old elements, so each new element must
        // hold exactly its two orders with word 2; anything else means a target was resolved too
        // early.
        orders(1);
        const uint8_t body[4] = {};
        read.push_back(CLoopbackTransport::MakePayload(0, 0, 0, c_RefusedType, body, sizeof(body)));
        orders(2);
        ASSERT_TRUE(m_Loopback->InjectRead(read));
        Fence();
        ASSERT_EQ(m_Elements.size(), c_Count - 1);
        for (uint32_t i = 0; i + 1 < c_Count; ++i)
        {
            EXPECT_EQ(m_Table.FindElement(TUniqueID(0x2000 + i, 0)), m_Elements[i].get());
            ASSERT_EQ(m_Elements[i]->GetMsgQueue().Size(), 2u) << i;
            EXPECT_EQ(m_Elements[i]->GetMsgQueue().Peek()->GetBody()[0], 2);
        }
        EXPECT_EQ(m_Pending->Count(2), pending + 2) << "the removed element's messages wait for it";
    }
}
