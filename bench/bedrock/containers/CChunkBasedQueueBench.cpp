/*
 * Times a queue of chunk records by pushing a fixed set of preallocated records and popping until
 * none is left. Chunks are taken before the timed loop and freed after it, so allocation stays out
 * of the figures.
 */
#include <benchmark/benchmark.h>
#include <vector>
#include "bedrock/containers/CChunkBasedQueue.h"
#include "groundwork/allocator/CAllocator.h"

namespace
{
// Push and pop of message chunks through their records: `depth` queued at a time.
void BM_QueuePushPop(benchmark::State& state)
{
    const uint32_t depth = static_cast<uint32_t>(state.range(0));
    CAllocator allocator(64, depth, 0, 0, 0, "Queue Bench");
    std::vector<TChunkRecord*> records;
    for (uint32_t i = 0; i < depth; ++i)
        records.push_back(allocator.GetChunk(0));
    CChunkBasedQueue queue;
    for (auto _ : state)
    {
        for (TChunkRecord* record : records)
            queue.PushRecord(record);
        // A null record ends the drain, leaving the queue empty before the same records are pushed
        // again.
        while (TChunkRecord* record = queue.PopRecord())
            benchmark::DoNotOptimize(record);
    }
    state.SetItemsProcessed(state.iterations() * depth);
    for (TChunkRecord* record : records)
        allocator.FreeChunk(record);
}
BENCHMARK(BM_QueuePushPop)->Arg(1)->Arg(64);
}  // namespace
