#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include "bedrock/distributor/CDistributor.h"
#include "bedrock/elements/CIDToPointerConverter.h"
#include "bedrock/timer/CLowLevelTimer.h"
#include "platform/clock/CClock.h"
#include "platform/threads/CEvent.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CLoopbackTransport.h"

namespace
{
constexpr uint16_t c_TickType = 16;
constexpr uint16_t c_OrderType = 200;
constexpr uint16_t c_FenceType = 201;
constexpr uint32_t c_Batch = 10000;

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
    CLoopbackTransport* m_Loopback = nullptr;        // owned by m_Comm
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
}  // namespace

BENCHMARK(BM_LoopbackToElementQueues)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TickHandleMessage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
