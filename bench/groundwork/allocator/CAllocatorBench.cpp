/*
 * Measures how fast CAllocator hands out chunks and takes them back: on one thread in bursts, then
 * with one or four threads sharing an allocator, each returning its chunk before taking the next.
 */
#include <benchmark/benchmark.h>
#include <vector>
#include "groundwork/allocator/CAllocator.h"

// Chunks taken and returned per second, one at a time and in bursts of `range(0)`.
static void BM_ChunkGetFree(benchmark::State& state)
{
    const uint32_t burst = static_cast<uint32_t>(state.range(0));
    CAllocator allocator(64, burst, 0, 0, 0, "Bench");
    std::vector<TChunkRecord*> taken(burst);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < burst; ++i)
            taken[i] = allocator.GetChunk(0);
        for (uint32_t i = 0; i < burst; ++i)
            allocator.FreeChunk(taken[i]);
    }
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_ChunkGetFree)->Arg(1)->Arg(64)->Arg(4096);

static void BM_ChunkGetFreeThreads(benchmark::State& state)
{
    static CAllocator* s_Allocator = nullptr;
    // Thread 0 makes the shared allocator before the loop, where the benchmark library holds the
    // threads until all have arrived, and deletes it only after all have left.
    if (state.thread_index() == 0)
        s_Allocator = new CAllocator(64, 1024, 1024, 0, 0, "Bench shared");
    for (auto _ : state)
        s_Allocator->FreeChunk(s_Allocator->GetChunk(0));
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        delete s_Allocator;
        s_Allocator = nullptr;
    }
}
BENCHMARK(BM_ChunkGetFreeThreads)->Threads(1)->Threads(4);
