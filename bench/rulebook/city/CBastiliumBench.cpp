/*
 * Times CBastilium::RecountMilitia on city sub-trees of 100, 1,000 and 10,000 elements, beside a
 * bare depth-first walk over the same kind of tree. TCityTree starts the content library, builds
 * the tree and keeps the number of live militia it put in. The recount benchmark runs only if
 * RecountMilitia returns that number. Both report per_element, so their figures compare directly.
 */
#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "rulebook/city/CBastilium.h"
#include "rulebook/city/CMilitiaUnit.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/players/CCityPlayer.h"

namespace
{
// A city player whose sub-tree holds the bastilium and `size` - 1 more elements: every
// other one a live militia unit, one in ten of those dead, the rest plain units.
class TCityTree
{
public:
    explicit TCityTree(int64_t size)
    {
        if (!m_Install.Prepare(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles") || !m_Install.Start(prNoCommClient))
            return;
        CCoreGlobals& core = m_Install.Core();
        uint32_t low = 0x10000;
        m_City = CreateElementInChunk<CCityPlayer>(*core.GetElementsAllocator(), TUniqueID::FromParts(low++, 0), false);
        static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*m_City);
        m_City->SetSubTreeController(m_City);
        m_Fortress = Add<CBastilium>(core, low++, *m_City);
        for (int64_t i = 1; i < size; ++i)
        {
            // Every third element goes below the fortress and the rest beside it, directly under
            // the city, so live militia stand in both places.
            CBTreeElement& parent = i % 3 == 0 ? static_cast<CBTreeElement&>(*m_Fortress) : *m_City;
            CUnitElement* element = i % 2 ? static_cast<CUnitElement*>(Add<CMilitiaUnit>(core, low++, parent))
                                          : Add<CUnitElement>(core, low++, parent);
            // Only odd i can leave 1 here, so the dead are all militia. With size 100, i runs from
            // 1 to 99 and makes 50 militia; 1, 21, 41, 61 and 81 die, and m_Live ends at 45.
            if (i % 20 == 1)
                element->SetElementState(esDead);
            else
                m_Live += i % 2;
        }
    }
    ~TCityTree()
    {
        // m_City is null if the install failed. This body runs before m_Install is destroyed, so
        // the core still exists while the city leaves the tree.
        if (m_City)
        {
            m_City->RemoveSubTree();
            delete m_City;
        }
    }
    bool IsReady() const { return m_Fortress != nullptr; }
    CBastilium& Fortress() { return *m_Fortress; }
    CCityPlayer& City() { return *m_City; }
    int64_t Live() const { return m_Live; }

private:
    template <class T>
    T* Add(CCoreGlobals& core, uint32_t low, CBTreeElement& parent)
    {
        T* element = CreateElementInChunk<T>(*core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
        parent.InsertChild(*element);
        element->SetElementState(esThinking);
        element->SetSubTreeController(m_City);
        return element;
    }
    TContentInstall m_Install;
    CCityPlayer* m_City = nullptr;
    CBastilium* m_Fortress = nullptr;
    int64_t m_Live = 0;
};

void PerElement(benchmark::State& state)
{
    // Inverting the rate gives seconds per element: 2,000 iterations over 1,000 elements in 10 ms
    // make 5 ns.
    state.counters["per_element"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

// Baseline: the bare walk over the same sub-tree.
void BM_SubTreeWalk(benchmark::State& state)
{
    TCityTree tree(state.range(0));
    if (!tree.IsReady())
    {
        state.SkipWithError("cannot set up the city");
        return;
    }
    // The walk starts after the city itself and stops at the first element outside its sub-tree.
    // That may be null when nothing follows, hence both tests in the loop.
    const CBTreeElement* end = tree.City().GetNextTreeElementDFSAfterSubTree();
    for (auto _ : state)
    {
        int64_t count = 0;
        for (const CBTreeElement* at = tree.City().GetNextTreeElementDFS(); at && at != end;
             at = at->GetNextTreeElementDFS())
            ++count;
        benchmark::DoNotOptimize(count);
    }
    PerElement(state);
}
BENCHMARK(BM_SubTreeWalk)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RecountMilitia(benchmark::State& state)
{
    TCityTree tree(state.range(0));
    // IsReady comes first because Fortress() dereferences a pointer that is null after a failed
    // setup.
    if (!tree.IsReady() || tree.Fortress().RecountMilitia() != tree.Live())
    {
        state.SkipWithError("the recount does not match the tree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.Fortress().RecountMilitia());
    PerElement(state);
}
BENCHMARK(BM_RecountMilitia)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
}  // namespace
