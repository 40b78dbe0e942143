/*
 * Times UpdateTickState on many monsters at once, in one of two element states, so that the cost
 * of wasting can be read as the difference between the runs. A world object starts the content
 * install, creates the units under the root and gives them full life. The timed loop then ticks
 * every unit once per iteration. Life is refilled with the clock paused, because wasting units
 * would otherwise run out of it during a long run.
 */
#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <list>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/unit/CMonsterUnit.h"

namespace
{
// Divisible by twenty, so a twentieth is exactly 20 life; 15 ticks between windings take 300 and
// leave 100.
constexpr int16_t c_MaxLife = 400;
// A twentieth a tick: wound up again before the 20th kills them.
constexpr int32_t c_StepsPerWinding = 15;

// `count` units of one class under the World root, alive, in `state`.
template <class T>
class TMonsterWorld
{
public:
    TMonsterWorld(int64_t count, int32_t state)
    {
        // Any early return leaves m_Ready false, which the caller must test before ticking.
        if (!m_Install.Prepare(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles") || !m_Install.Start(prNoCommClient))
            return;
        CCoreGlobals& core = m_Install.Core();
        m_Units.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i)
        {
            auto* unit = CreateElementInChunk<T>(*core.GetElementsAllocator(),
                                                 TUniqueID::FromParts(0x200000u + uint32_t(i), 0), false);
            if (!unit)
                return;
            static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*unit);
            unit->SetElementState(static_cast<TElementState>(state));
            unit->SetMaxActionPoints(6);
            unit->SetVulnerability(1);
            m_Units.push_back(unit);
        }
        Wind();
        m_Ready = true;
    }
    ~TMonsterWorld()
    {
        // Units leave the tree before they are deleted. This body runs before m_Install is
        // destroyed, so the core they were created from still exists.
        for (auto it = m_Units.rbegin(); it != m_Units.rend(); ++it)
        {
            (*it)->RemoveSubTree();
            delete *it;
        }
    }
    // Full life again, and the shown life changes dropped.
    void Wind()
    {
        for (T* unit : m_Units)
        {
            unit->SetMaxLife(c_MaxLife);
            unit->SetLife(c_MaxLife);
            std::list<CAnimationAction*> actions;
            // The list takes over the actions, so they have to be deleted here.
            unit->GetAnimationActionsAndClear(actions);
            for (CAnimationAction* action : actions)
                delete action;
        }
    }
    bool IsReady() const { return m_Ready; }
    std::vector<T*>& Units() { return m_Units; }

private:
    TContentInstall m_Install;
    std::vector<T*> m_Units;
    bool m_Ready = false;
};

template <class T>
void RunTickState(benchmark::State& state, int32_t elementState)
{
    TMonsterWorld<T> world(state.range(0), elementState);
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the units");
        return;
    }
    int32_t steps = 0;
    for (auto _ : state)
    {
        // The winding comes before the tick of the same iteration, so the first one follows 14
        // ticks and later ones follow 15.
        if (++steps == c_StepsPerWinding)
        {
            state.PauseTiming();
            world.Wind();
            steps = 0;
            state.ResumeTiming();
        }
        for (T* unit : world.Units())
            unit->UpdateTickState();
    }
    // Inverted rate, giving time per unit: 1000 units over 10 iterations in 0.01 s is 1,000,000
    // units a second, hence 1 microsecond each.
    state.counters["per_unit"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// The baseline: monsters in the working state 32, which run the unit's start-of-tick update only.
void BM_MonsterTickStateWorking(benchmark::State& state) { RunTickState<CMonsterUnit>(state, 32); }
BENCHMARK(BM_MonsterTickStateWorking)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same units in state 33: each also loses a twentieth of its life through ChangeLife.
void BM_MonsterTickStateWasting(benchmark::State& state) { RunTickState<CMonsterUnit>(state, CMonsterUnit::c_WastingState); }
// Same counts as the baseline, so per_unit can be compared size by size.
BENCHMARK(BM_MonsterTickStateWasting)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
}  // namespace
