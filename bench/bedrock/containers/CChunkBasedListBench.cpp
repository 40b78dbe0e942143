/*
 * Times a chunk-based pointer list under three loads: adding and erasing at the back, a full walk,
 * and a walk that erases as it goes. Every node points at the same item, so the figures reflect
 * the list's own work rather than scattered payloads. Each benchmark takes its allocator reference
 * before it builds its list.
 */
#include <benchmark/benchmark.h>
#include "bedrock/containers/CChunkBasedList.h"

namespace
{
struct TItem
{
    int m_Value;
};
using TList = CChunkBasedList<TItem*>;
using TData = TChunkBasedListData<TItem*>;

// Must be declared before the list: locals are destroyed in reverse order, so the reference is
// released only after the list is gone.
struct TAllocatorReference
{
    TAllocatorReference() { (void)TData::CreateOrReference(1024, 1024); }
    ~TAllocatorReference() { TData::Release(); }
};

// A node in and out at the back of a list of `count` (the tick lists' churn).
void BM_ListPushBackErase(benchmark::State& state)
{
    TAllocatorReference reference;
    TItem item{1};
    TList list;
    for (int64_t i = 0; i < state.range(0); ++i)
        list.PushBack(&item);
    for (auto _ : state)
    {
        TList::iterator it = list.PushBack(&item);
        list.Erase(it, true);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListPushBackErase)->Arg(1000)->Arg(100000);

void BM_ListIterate(benchmark::State& state)
{
    TAllocatorReference reference;
    TItem item{1};
    TList list;
    for (int64_t i = 0; i < state.range(0); ++i)
        list.PushBack(&item);
    for (auto _ : state)
    {
        int sum = 0;
        for (TList::iterator it = list.Begin(); it != list.End(); it.Next())
            sum += (*it)->m_Value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListIterate)->Arg(1000)->Arg(100000);

// Walking while every other node is erased under the walker, then refilled.
void BM_ListEraseWhileWalking(benchmark::State& state)
{
    TAllocatorReference reference;
    TItem item{1};
    TList list;
    for (auto _ : state)
    {
        for (int64_t i = 0; i < state.range(0); ++i)
            list.PushBack(&item);
        bool erase = false;
        for (TList::iterator it = list.Begin(); it != list.End();)
        {
            // The flag flips to true first, so nodes 1, 3, 5 and so on go: 500 of 1000.
            if ((erase = !erase))
            {
                TList::iterator victim = it;
                // Step on before erasing, while the node under the iterator is still in the list.
                it.Next();
                list.Erase(victim, true);
            }
            else
                it.Next();
        }
        // Drops the 500 survivors, so each round refills from empty.
        list.Clear();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListEraseWhileWalking)->Arg(1000);
}  // namespace
