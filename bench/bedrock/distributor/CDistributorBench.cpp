#include <benchmark/benchmark.h>
#include "bedrock/elements/CLowLevelElement.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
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
    // Frees the queued messages in the order they came (round robin from the lowest id), as
    // the baseline does: the free list's order decides where the next round's messages land,
    // so both sides, at every size, start each round from the same.
    void FreeInArrivalOrder()
    {
        for (bool any = true; any;)
        {
            any = false;
            for (auto element = m_Elements.rbegin(); element != m_Elements.rend(); ++element)
                if (CMsg* msg = (*element)->GetMsgQueue().Pop())
                {
                    CMsg_delete(msg);
                    any = true;
                }
        }
    }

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

// The baseline, the same work done the plain way: each read's frames validated into the same
// chunks and handed to a second thread through a mutex-guarded vector (one push per read,
// one take per wake-up), which appends each message to its target's own vector. So both
// sides touch per-element state in the same order, and only the routing differs.
class TPlainDistributor
{
public:
    explicit TPlainDistributor(size_t elements) : m_Queues(elements)
    {
        m_Thread = std::thread([this] { Run(); });
    }
    ~TPlainDistributor()
    {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Stop = true;
        }
        m_Ready.notify_one();
        m_Thread.join();
        Free();
    }
    void Deliver(CMsgRegistry& registry, const std::vector<std::vector<uint8_t>>& payloads, size_t from, size_t to)
    {
        m_Read.clear();
        for (size_t i = from; i < to; ++i)
        {
            TFrameVerdict verdict = fvAccepted;
            uint16_t id = 0;
            if (CMsg* msg = CFrameCodec::Decode(payloads[i].data(), payloads[i].size(), registry, verdict, id))
                m_Read.push_back(msg);
        }
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Pending.insert(m_Pending.end(), m_Read.begin(), m_Read.end());
            m_Delivered += m_Read.size();
        }
        m_Ready.notify_one();
    }
    // Returns once everything delivered was routed.
    void WaitRouted()
    {
        std::unique_lock<std::mutex> hold(m_Lock);
        m_Done.wait(hold, [&] { return m_Routed == m_Delivered; });
    }
    // In the order the messages came (see FreeInArrivalOrder).
    void Free()
    {
        size_t most = 0;
        for (const std::vector<CMsg*>& queue : m_Queues)
            most = std::max(most, queue.size());
        for (size_t k = 0; k < most; ++k)
            for (std::vector<CMsg*>& queue : m_Queues)
                if (k < queue.size())
                    CMsg_delete(queue[k]);
        for (std::vector<CMsg*>& queue : m_Queues)
            queue.clear();
    }

private:
    void Run()
    {
        std::vector<CMsg*> taken;
        for (;;)
        {
            {
                std::unique_lock<std::mutex> hold(m_Lock);
                m_Ready.wait(hold, [&] { return m_Stop || !m_Pending.empty(); });
                if (m_Pending.empty())
                    return;
                taken.swap(m_Pending);
            }
            for (CMsg* msg : taken)
            {
                const uint64_t slot = msg->GetElementID() - 0x2000;
                if (slot < m_Queues.size())
                    m_Queues[slot].push_back(msg);
                else
                    CMsg_delete(msg);
            }
            {
                std::lock_guard<std::mutex> hold(m_Lock);
                m_Routed += taken.size();
            }
            m_Done.notify_one();
            taken.clear();
        }
    }

    std::vector<std::vector<CMsg*>> m_Queues;  // consumer's own
    std::vector<CMsg*> m_Read;                 // producer's own
    std::mutex m_Lock;
    std::condition_variable m_Ready, m_Done;
    std::vector<CMsg*> m_Pending;
    uint64_t m_Delivered = 0, m_Routed = 0;
    bool m_Stop = false;
    std::thread m_Thread;
};

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// One pass of the baseline over the payloads, read by read; the routed messages are freed
// untimed.
double PlainPass(TPlainDistributor& plain, CMsgRegistry& registry, const std::vector<std::vector<uint8_t>>& payloads)
{
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < payloads.size(); at += c_FramesPerRead)
        plain.Deliver(registry, payloads, at, std::min<size_t>(payloads.size(), at + c_FramesPerRead));
    plain.WaitRouted();
    const double seconds = Seconds(start);
    plain.Free();
    return seconds;
}

// Inbound queue to element queues: this thread validates and queues frames read by read as
// the transport's reader does, the distributor thread routes them into their elements' queues.
// Each round also runs the baseline on the same frames, untimed, and "ratio" is the
// distributor's time over the baseline's, so load on the machine moves both alike.
void BM_InboundToElementQueues(benchmark::State& state)
{
    TWorld world(state.range(0));
    const auto payloads = OrderPayloads(c_HandOverMsgs, world.m_Elements.size());
    TPlainDistributor plain(world.m_Elements.size());
    CMsgRegistry& registry = world.m_Comm->GetRegistry();
    double ours = 0, base = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < payloads.size(); at += c_FramesPerRead)
            DeliverRead(*world.m_Comm, payloads, at, std::min<size_t>(payloads.size(), at + c_FramesPerRead));
        world.Fence();
        ours += Seconds(start);
        state.PauseTiming();
        world.FreeInArrivalOrder();
        base += PlainPass(plain, registry, payloads);
        state.ResumeTiming();
    }
    state.counters["msgs/s"] =
        benchmark::Counter(double(state.iterations()) * c_HandOverMsgs, benchmark::Counter::kIsRate);
    state.counters["ratio"] = base > 0 ? ours / base : 0;
}

// The baseline alone, for its absolute figures.
void BM_PlainQueue(benchmark::State& state)
{
    TWorld world(state.range(0));
    const auto payloads = OrderPayloads(c_HandOverMsgs, world.m_Elements.size());
    TPlainDistributor plain(world.m_Elements.size());
    CMsgRegistry& registry = world.m_Comm->GetRegistry();
    for (auto _ : state)
    {
        for (size_t at = 0; at < payloads.size(); at += c_FramesPerRead)
            plain.Deliver(registry, payloads, at, std::min<size_t>(payloads.size(), at + c_FramesPerRead));
        plain.WaitRouted();
        state.PauseTiming();
        plain.Free();
        state.ResumeTiming();
    }
    state.counters["msgs/s"] =
        benchmark::Counter(double(state.iterations()) * c_HandOverMsgs, benchmark::Counter::kIsRate);
}

// After the table: how far the distributor's ratio moves between sizes (the worst size's over
// the best's), from the medians when the run has repetitions.
class TSpreadReporter : public benchmark::ConsoleReporter
{
public:
    using ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred || run.run_name.function_name != "BM_InboundToElementQueues")
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.repetitions > 1 ? !median : run.run_type != Run::RT_Iteration)
                continue;
            const auto ratio = run.counters.find("ratio");
            if (ratio != run.counters.end() && ratio->second.value > 0)
                m_Ratios.emplace_back(run.run_name.args, ratio->second.value);
        }
    }
    void Finalize() override
    {
        if (m_Ratios.size() >= 2)
        {
            const auto [best, worst] = std::minmax_element(m_Ratios.begin(), m_Ratios.end(),
                                                           [](const auto& a, const auto& b) { return a.second < b.second; });
            GetOutputStream() << "BM_InboundToElementQueues ratio spread over sizes: " << worst->second / best->second
                              << " (worst " << worst->first << ": " << worst->second << ", best " << best->first
                              << ": " << best->second << ")\n";
        }
        ConsoleReporter::Finalize();
    }

private:
    std::vector<std::pair<std::string, double>> m_Ratios;
};
}  // namespace

BENCHMARK(BM_LoopbackToElementQueues)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TickHandleMessage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainQueue)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InboundToElementQueues)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Colour only on a terminal, as the library's own main does by default.
    TSpreadReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                   : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
