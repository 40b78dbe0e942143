/*
 * Times two read paths of the class registry, the class test and the prototype look-up, on one
 * thread and on four. The threads of a run share one registry, which thread 0 builds before the
 * timed loop and deletes after it. The library holds the threads at the loop's start and end until
 * all have arrived, so none uses the pointer before it is set or after it is gone.
 */
#include <benchmark/benchmark.h>
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"

namespace
{
// A chain of classes 0 <- 1 <- ... <- 40, each with 16 prototype slots.
struct TFilledRegistry
{
    TFilledRegistry()
    {
        for (uint8_t type = 0; type <= 40; ++type)
            m_Registry.RegisterElementClass(type, type == 0 ? 0 : type - 1, &ElementFactory<CEngineElement>,
                                            sizeof(CEngineElement), 16, "Class", "", 0.0f, nullptr, 24, type % 6 == 0);
    }
    EngineElementTypeMngr m_Registry{nullptr, nullptr};
};

void BM_RegistryIsElementOfType(benchmark::State& state)
{
    static TFilledRegistry* filled = nullptr;
    if (state.thread_index() == 0)
        filled = new TFilledRegistry;
    uint8_t type = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(filled->m_Registry.IsElementOfType(type, 3));
        // Wraps from 40 to 0, so each type asked for is a registered one.
        type = static_cast<uint8_t>((type + 1) % 41);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        delete filled;
        filled = nullptr;
    }
}
BENCHMARK(BM_RegistryIsElementOfType);
BENCHMARK(BM_RegistryIsElementOfType)->Threads(4)->UseRealTime();

void BM_RegistryGetPrototype(benchmark::State& state)
{
    static TFilledRegistry* filled = nullptr;
    if (state.thread_index() == 0)
        filled = new TFilledRegistry;
    uint8_t sub = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(filled->m_Registry.GetPrototype(20, sub));
        // The mask wraps 15 to 0, within the 16 slots registered per class.
        sub = static_cast<uint8_t>((sub + 1) & 15);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        delete filled;
        filled = nullptr;
    }
}
BENCHMARK(BM_RegistryGetPrototype);
BENCHMARK(BM_RegistryGetPrototype)->Threads(4)->UseRealTime();
}  // namespace
