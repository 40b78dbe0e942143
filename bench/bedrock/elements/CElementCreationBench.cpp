#include <benchmark/benchmark.h>
#include "bedrock/elements/CLowLevelElement.h"
#include <memory>
#include <vector>
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/timer/CLowLevelTimer.h"
#include "platform/clock/CClock.h"

namespace
{
class TBenchElement : public CLowLevelElement
{
public:
    TBenchElement(TUniqueID id, CIDToPointerConverter* table) : CLowLevelElement(id, table, nullptr)
    {
        SetElementStateValue(esPresent);
    }
};

struct TWorld
{
    TWorld()
    {
        m_Timer.SetWorldRoot(&m_Root);
        m_Timer.Start();
    }
    CVirtualClock m_Clock;
    CIDToPointerConverter m_Table;
    TBenchElement m_Root{WorldElementID, &m_Table};
    CLowLevelTimer m_Timer{&m_Clock};  // goes first: its lists hold the root
};

// What a creation burst from the server costs per element: each new element enters the
// ID table, becomes a child of the World root and joins the ticking list, ids ascending.
void BM_CreateElementsAscending(benchmark::State& state)
{
    const auto count = static_cast<uint32_t>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto world = std::make_unique<TWorld>();
        std::vector<std::unique_ptr<TBenchElement>> elements;
        elements.reserve(count);
        state.ResumeTiming();

        for (uint32_t i = 0; i < count; ++i)
        {
            elements.push_back(std::make_unique<TBenchElement>(TUniqueID(0x2000 + i, 0), &world->m_Table));
            world->m_Root.InsertChild(*elements.back(), false);
            world->m_Timer.InsertIntoTickList(*elements.back());
        }

        state.PauseTiming();
        benchmark::DoNotOptimize(world->m_Table.GetCount());
        for (auto& element : elements)
            world->m_Timer.RemoveFromTickList(*element);
        elements.clear();
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CreateElementsAscending)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The baseline: the same elements constructed and kept, without an id, a parent or a place
// in the ticking list (what creation costs before the three structures).
void BM_CreateElementsBareBaseline(benchmark::State& state)
{
    const auto count = static_cast<uint32_t>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto world = std::make_unique<TWorld>();
        std::vector<std::unique_ptr<TBenchElement>> elements;
        elements.reserve(count);
        state.ResumeTiming();

        for (uint32_t i = 0; i < count; ++i)
            elements.push_back(std::make_unique<TBenchElement>(NullElementID, &world->m_Table));

        state.PauseTiming();
        benchmark::DoNotOptimize(elements.back().get());
        elements.clear();
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CreateElementsBareBaseline)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}  // namespace
