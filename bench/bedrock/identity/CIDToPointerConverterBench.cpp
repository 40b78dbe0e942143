#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"

namespace
{
// A table holding `count` elements with ids spread as the server hands them out: several
// high parts, low parts in player-sized runs.
struct TFilledTable
{
    explicit TFilledTable(int64_t count)
    {
        m_Elements.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i)
            m_Elements.push_back(std::make_unique<CEngineElement>(IdOf(i), &m_Table));
    }
    static TUniqueID IdOf(int64_t i)
    {
        return TUniqueID::FromParts(static_cast<uint32_t>((i / 4) * 0x2000 + i % 0x1000 + 1), static_cast<uint8_t>(i % 4));
    }
    CIDToPointerConverter m_Table;
    std::vector<std::unique_ptr<CEngineElement>> m_Elements;
};

void BM_IDTableLookupHit(benchmark::State& state)
{
    static std::unique_ptr<TFilledTable> filled;
    if (state.thread_index() == 0)
        filled = std::make_unique<TFilledTable>(state.range(0));
    int64_t i = state.thread_index() * 7919;
    for (auto _ : state)
    {
        const TUniqueID id = TFilledTable::IdOf(i++ % state.range(0));
        benchmark::DoNotOptimize(filled->m_Table.GetPointer(id.GetLowPart(), id.GetHighPart()));
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        filled.reset();
}
BENCHMARK(BM_IDTableLookupHit)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(300000);
BENCHMARK(BM_IDTableLookupHit)->Arg(10000)->Threads(4)->UseRealTime();

void BM_IDTableLookupMiss(benchmark::State& state)
{
    TFilledTable filled(state.range(0));
    uint32_t low = 7;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(filled.m_Table.GetPointer(low, 200));  // no element has high part 200
        low += 0x2000;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IDTableLookupMiss)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(300000);

// One element entering and leaving a table that already holds `count` (what creating and
// destroying an element costs the table).
void BM_IDTableAddRemove(benchmark::State& state)
{
    TFilledTable filled(state.range(0));
    CEngineElement extra(NullElementID, &filled.m_Table);
    uint32_t round = 0;
    for (auto _ : state)
    {
        extra.ChangeUniqueID(TUniqueID::FromParts(0x40000000u + (round++ % 5000), 9));
        extra.ChangeUniqueID(NullElementID);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IDTableAddRemove)->Arg(1000)->Arg(10000)->Arg(100000);

// A plain unguarded walk of chained buckets that compares each element's own id: what a
// look-up costs with no guard and no key kept beside the element.
void BM_IDTableLookupUnguardedBaseline(benchmark::State& state)
{
    TFilledTable filled(state.range(0));
    std::vector<std::vector<CEngineElement*>> buckets(CIDToPointerConverter::c_InitialBucketCount);
    for (const auto& element : filled.m_Elements)
    {
        const TUniqueID& id = element->GetUniqueID();
        buckets[CIDToPointerConverter::GetBucket(id.GetLowPart(), id.GetHighPart())].push_back(element.get());
    }
    int64_t i = 0;
    for (auto _ : state)
    {
        const TUniqueID id = TFilledTable::IdOf(i++ % state.range(0));
        CEngineElement* found = nullptr;
        for (CEngineElement* element : buckets[CIDToPointerConverter::GetBucket(id.GetLowPart(), id.GetHighPart())])
            if (element->GetUniqueID().SamePartsAs(id))
            {
                found = element;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IDTableLookupUnguardedBaseline)->Arg(1000)->Arg(10000)->Arg(100000);
}  // namespace
