/*
 * Times GetUsedUnitSlots on an avatar with a chosen number of fighting elements below it, and a
 * bare lock and unlock for scale. The timer's tick separates the two slot benchmarks: one moves it
 * before every call, the other sets it once and makes an untimed call before the loop. Each
 * benchmark owns a TAvatarTree and has to check IsReady first, because Avatar and SetTick
 * dereference pointers that stay null when the setup stops early.
 */
#include <benchmark/benchmark.h>
#include <cstdint>
#include "bedrock/timer/CHighLevelTimer.h"
#include "bench/rulebook/world/TStartedWorld.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CFightingElement.h"

// The used unit slots of an avatar whose sub-tree holds `count` live fighting elements: the
// first call of a tick walks the tree, a second call in the same tick reads the cache; the
// baseline is one uncontended lock and unlock of the avatar's critical section.
namespace
{
class TAvatarTree
{
public:
    explicit TAvatarTree(int64_t count)
    {
        if (!m_World.IsReady())
            return;
        m_Avatar = m_World.Make<CAvatarPlayer>(TUniqueID::FromParts(0x2000, 0));
        if (!m_Avatar)
            return;
        for (int64_t i = 0; i < count; ++i)
        {
            auto* unit = CreateElementInChunk<CFightingElement>(*m_World.Core().GetElementsAllocator(),
                                                                TUniqueID::FromParts(0x100000 + static_cast<uint32_t>(i), 0),
                                                                false);
            if (!unit)
                return;
            static_cast<CBTreeElement*>(m_Avatar)->InsertChild(*unit);
            unit->SetElementState(esThinking);
        }
        m_Timer = m_World.Core().GetTimer();
        // Reached only when the avatar and all the requested units exist, so a ready tree holds
        // exactly `count` units.
        m_Ready = m_Timer != nullptr;
    }
    bool IsReady() const { return m_Ready; }
    CAvatarPlayer& Avatar() { return *m_Avatar; }
    void SetTick(uint32_t tick) { m_Timer->SetCurrentTimeTick(tick); }

private:
    TStartedWorld m_World;
    CAvatarPlayer* m_Avatar = nullptr;
    CHighLevelTimer* m_Timer = nullptr;
    bool m_Ready = false;
};

void BM_UsedUnitSlotsFirstCallOfATick(benchmark::State& state)
{
    TAvatarTree tree(state.range(0));
    if (!tree.IsReady())
    {
        state.SkipWithError("the world or its elements could not be made");
        return;
    }
    uint32_t tick = 1;
    for (auto _ : state)
    {
        // Incrementing before use makes the first timed tick 2, and every iteration gets a new
        // one; a repeated tick would measure the second-call case instead.
        tree.SetTick(++tick);
        benchmark::DoNotOptimize(tree.Avatar().GetUsedUnitSlots());
    }
    // Set after the loop, when the iteration count is final. Time is divided by iterations times
    // elements: 20 us a call over 1000 elements gives 20 ns.
    state.counters["ns_per_element"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UsedUnitSlotsFirstCallOfATick)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_UsedUnitSlotsSecondCallOfATick(benchmark::State& state)
{
    TAvatarTree tree(state.range(0));
    if (!tree.IsReady())
    {
        state.SkipWithError("the world or its elements could not be made");
        return;
    }
    // The tick stays at 5 from here on, so the untimed call below is the first of that tick and
    // all the timed ones follow it.
    tree.SetTick(5);
    (void)tree.Avatar().GetUsedUnitSlots();
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.Avatar().GetUsedUnitSlots());
}
BENCHMARK(BM_UsedUnitSlotsSecondCallOfATick)->Arg(100)->Arg(10000);

void BM_BaselineAvatarLockUnlock(benchmark::State& state)
{
    // With a count of 0 the unit loop is skipped, yet the avatar and the timer are still set up,
    // so the tree can be ready.
    TAvatarTree tree(0);
    if (!tree.IsReady())
    {
        state.SkipWithError("the world could not be made");
        return;
    }
    for (auto _ : state)
    {
        tree.Avatar().Lock();
        tree.Avatar().Unlock();
    }
}
BENCHMARK(BM_BaselineAvatarLockUnlock);
}  // namespace

BENCHMARK_MAIN();
