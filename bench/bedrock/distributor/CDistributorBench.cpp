#include <benchmark/benchmark.h>
#include "bedrock/elements/CLowLevelElement.h"
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "bedrock/distributor/CDistributor.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/timer/CLowLevelTimer.h"
#include "platform/clock/CClock.h"
#include "platform/threads/CEvent.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CFrameCodec.h"
#include "wirebus/transport/CLoopbackTransport.h"

namespace
{
constexpr uint16_t c_TickType = 16;
constexpr uint16_t c_OrderType = 200;
constexpr uint16_t c_FenceType = 201;
constexpr uint32_t c_Batch = 10000;
// Frames per socket read in the hand-over benchmarks: a 64 KiB read of 53-byte frames.
constexpr uint32_t c_FramesPerRead = 1236;
constexpr uint32_t c_HandOverMsgs = 100000;

class TCountingElement : public CLowLevelElement
{
public:
    TCountingElement(TUniqueID id, CIDToPointerConverter* table) : CLowLevelElement(id, table, nullptr)
    {
        SetElementStateValue(esPresent);
    }
    bool HandleMessage(CMsg*) override
    {
        ++m_Handled;
        return true;
    }
    uint64_t m_Handled = 0;
};

void FreeInDummy(void*, CMsg* msg)
{
    CMsg_delete(msg);
}

// n ticking elements behind a running distributor fed by the loopback transport.
struct TWorld
{
    static TWorld* s_World;

    explicit TWorld(int64_t count)
    {
        s_World = this;
        CComm* raw = nullptr;
        (void)CommCreate(nullptr, &raw);
        m_Comm.reset(raw);
        auto loopback = std::make_unique<CLoopbackTransport>();
        m_Loopback = loopback.get();
        (void)m_Comm->SetTransport(std::move(loopback));
        CMsgRegistry& registry = m_Comm->GetRegistry();
        (void)registry.RegisterMsg(c_TickType, 4, 0, 0, false, false, 0, 0, 0, "CTickDoneMsg");
        (void)registry.RegisterMsg(c_OrderType, 8, 0, 0, false, false, 0, 0, 0, "Order");
        (void)registry.RegisterMsg(c_FenceType, 4, 0, 0, false, false, 0, 0, 0, "Fence");
        (void)m_Comm->Start();

        m_Timer = std::make_unique<CLowLevelTimer>(&m_Clock);
        m_Root = std::make_unique<TCountingElement>(WorldElementID, &m_Table);
        m_Timer->SetWorldRoot(m_Root.get());
        m_Timer->Start();
        m_Timer->Resume(10, 100);
        // Highest id first: each one goes in right after the root.
        for (int64_t i = count - 1; i >= 0; --i)
        {
            m_Elements.push_back(
                std::make_unique<TCountingElement>(TUniqueID(0x2000 + static_cast<uint32_t>(i), 0), &m_Table));
            m_Timer->InsertIntoTickList(*m_Elements.back());
        }

        TDistributorServices services;
        services.m_Inbound = &m_Comm->GetInboundQueue();
        services.m_Timer = m_Timer.get();
        services.m_IDTable = &m_Table;
        services.m_PushToDummy = &FreeInDummy;
        m_Distributor.SetServices(services);
        (void)m_Distributor.RegisterHandler(c_TickType, [](CMsg*) { return s_World->m_Timer->HandleServerTick(); });
        (void)m_Distributor.RegisterHandler(c_FenceType, [](CMsg*) {
            s_World->m_Fenced.Set();
            return true;
        });
        (void)m_Distributor.Start();
    }
    ~TWorld()
    {
        m_Distributor.Stop();
        for (auto& element : m_Elements)
            m_Timer->RemoveFromTickList(*element);
        m_Elements.clear();
        m_Timer.reset();
        m_Root.reset();
        m_Comm.reset();
        s_World = nullptr;
    }
    void Send(uint16_t type, uint64_t target)
    {
        const uint8_t body[8] = {};
        (void)m_Loopback->Inject(0, 0, target, type, body, type == c_OrderType ? 8 : 4);
    }
    // Returns once everything sent before was dispatched.
    void Fence()
    {
        Send(c_FenceType, 0);
        (void)m_Fenced.Wait(c_InfiniteWait);
    }
    uint64_t TargetOf(uint64_t i) const { return 0x2000 + i % m_Elements.size(); }

    CVirtualClock m_Clock;
    std::unique_ptr<CComm> m_Comm;
    CLoopbackTransport* m_Loopback = nullptr;  // owned by m_Comm
    CIDToPointerConverter m_Table;
    std::unique_ptr<CLowLevelTimer> m_Timer;
    std::unique_ptr<TCountingElement> m_Root;
    std::vector<std::unique_ptr<TCountingElement>> m_Elements;
    CDistributor m_Distributor;
    CEvent m_Fenced{false, false};
};
TWorld* TWorld::s_World = nullptr;

// Loopback frame in, validation, inbound queue, distributor thread, element queue.
void BM_LoopbackToElementQueues(benchmark::State& state)
{
    TWorld world(state.range(0));
    uint64_t next = 0;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < c_Batch; ++i)
            world.Send(c_OrderType, world.TargetOf(next++));
        world.Fence();
        state.PauseTiming();
        for (auto& element : world.m_Elements)
            (void)element->DeleteQueuedMessages();
        state.ResumeTiming();
    }
    state.counters["msgs/s"] = benchmark::Counter(double(state.iterations()) * c_Batch, benchmark::Counter::kIsRate);
}

// One tick message: every element ticks and its queued message goes through HandleMessage.
void BM_TickHandleMessage(benchmark::State& state)
{
    TWorld world(state.range(0));
    const uint64_t count = world.m_Elements.size();
    for (auto _ : state)
    {
        state.PauseTiming();
        for (uint64_t i = 0; i < count; ++i)
            world.Send(c_OrderType, world.TargetOf(i));
        world.Fence();
        state.ResumeTiming();
        world.Send(c_TickType, 0);
        world.Fence();
    }
    state.counters["msgs/s"] = benchmark::Counter(double(state.iterations()) * double(count), benchmark::Counter::kIsRate);
}
// Payloads of Order frames (header bytes 4-40 and an 8-byte body), one per target, round
// robin over the elements, as the transport's reader hands them on.
std::vector<std::vector<uint8_t>> OrderPayloads(uint64_t count, uint64_t elements)
{
    std::vector<std::vector<uint8_t>> payloads(count);
    for (uint64_t i = 0; i < count; ++i)
    {
        std::vector<uint8_t>& p = payloads[i];
        p.assign(CFrameCodec::c_MinPayload + 8, 0);
        const uint64_t target = 0x2000 + i % elements;
        p[13] = static_cast<uint8_t>(c_OrderType);
        p[14] = static_cast<uint8_t>(c_OrderType >> 8);
        p[15] = 8;  // data length
        for (int b = 0; b < 8; ++b)
            p[29 + b] = static_cast<uint8_t>(target >> (8 * b));
    }
    return payloads;
}

// The receive side's work per read: validate each frame into an inbound chunk and queue it.
void DeliverRead(CComm& comm, const std::vector<std::vector<uint8_t>>& payloads, size_t from, size_t to)
{
    TInboundChain read;
    for (size_t i = from; i < to; ++i)
        (void)comm.OnFrameOfRead(payloads[i].data(), payloads[i].size(), read);
    comm.OnReadDone(read);
}

// Inbound queue to element queues: this thread validates and queues frames read by read as
// the transport's reader does, the distributor thread routes them into their elements' queues.
void BM_InboundToElementQueues(benchmark::State& state)
{
    TWorld world(state.range(0));
    const auto payloads = OrderPayloads(c_HandOverMsgs, world.m_Elements.size());
    for (auto _ : state)
    {
        for (size_t at = 0; at < payloads.size(); at += c_FramesPerRead)
            DeliverRead(*world.m_Comm, payloads, at, std::min<size_t>(payloads.size(), at + c_FramesPerRead));
        world.Fence();
        state.PauseTiming();
        for (auto& element : world.m_Elements)
            (void)element->DeleteQueuedMessages();
        state.ResumeTiming();
    }
    state.counters["msgs/s"] =
        benchmark::Counter(double(state.iterations()) * c_HandOverMsgs, benchmark::Counter::kIsRate);
}

// The baseline: the same frames validated into the same chunks, carried to a second thread
// by a plain mutex-and-condition-variable queue, one message per operation, and kept there.
void BM_PlainQueue(benchmark::State& state)
{
    TWorld world(state.range(0));
    const auto payloads = OrderPayloads(c_HandOverMsgs, world.m_Elements.size());
    CMsgRegistry& registry = world.m_Comm->GetRegistry();
    std::mutex lock;
    std::condition_variable ready;
    std::deque<CMsg*> queue;
    std::vector<CMsg*> kept;
    kept.reserve(c_HandOverMsgs);
    std::atomic<uint64_t> taken{0};
    bool stop = false;
    std::thread consumer([&] {
        for (;;)
        {
            std::unique_lock<std::mutex> hold(lock);
            ready.wait(hold, [&] { return stop || !queue.empty(); });
            if (queue.empty())
                return;
            CMsg* msg = queue.front();
            queue.pop_front();
            hold.unlock();
            kept.push_back(msg);
            taken.fetch_add(1, std::memory_order_release);
        }
    });
    uint64_t sent = 0;
    for (auto _ : state)
    {
        for (const auto& payload : payloads)
        {
            TFrameVerdict verdict = fvAccepted;
            uint16_t id = 0;
            CMsg* msg = CFrameCodec::Decode(payload.data(), payload.size(), registry, verdict, id);
            {
                std::lock_guard<std::mutex> hold(lock);
                queue.push_back(msg);
            }
            ready.notify_one();
        }
        sent += payloads.size();
        while (taken.load(std::memory_order_acquire) < sent)
            std::this_thread::yield();
        state.PauseTiming();
        for (CMsg* msg : kept)
            CMsg_delete(msg);
        kept.clear();
        state.ResumeTiming();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        stop = true;
    }
    ready.notify_one();
    consumer.join();
    state.counters["msgs/s"] =
        benchmark::Counter(double(state.iterations()) * c_HandOverMsgs, benchmark::Counter::kIsRate);
}
}  // namespace

BENCHMARK(BM_LoopbackToElementQueues)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TickHandleMessage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainQueue)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InboundToElementQueues)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->UseRealTime();
