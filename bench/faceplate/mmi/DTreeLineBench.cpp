// The unit tree's lines and the sanctuary page's walk. BM_TreeLines fills 50 full lines
// bound to the client's units (SetText and the invalidation that reads each unit): "us" is
// one pass over the 50, "ratio" that over the same pass with lines bound to nothing (the
// run's baseline). BM_SanctuaryWalk rebuilds the sanctuary page's list over a client player
// owning 1,000, 10,000 and 50,000 units, 20 of them inside the sanctuary: "ns_per_element"
// must stay flat as the player grows; "ratio" is the walk over a bare depth-first walk of the
// same subtree that only counts its units.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "bench/faceplate/mmi/TContentBenchWorld.h"
#include "faceplate/mmi/CMMIGlobals.h"
#include "faceplate/mmi/DDialogSanctuary.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DTreeLine.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/place/CSanctuary.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CRaceUnit.h"

namespace
{
constexpr int32_t c_Lines = 50;
constexpr int32_t c_Inside = 20;
constexpr int64_t c_LargestPlayer = 50000;

// The sample content, the client's avatar owning `units` race units (the first 20 inside a
// sanctuary of its own), and the controller without its thread with the info dialog and 50
// tree lines from the window factory.
class TLineWorld final : public TContentBenchWorld
{
public:
    explicit TLineWorld(int64_t units) : TContentBenchWorld(units)
    {
        if (!StartContent())
            return;
        CCoreGlobals& core = m_Install.Core();
        m_Avatar = MakeClientAvatar();
        m_Sanctuary = Make<CSanctuary>(*m_Avatar);
        m_Sanctuary->SetOwner(m_Avatar);
        m_Sanctuary->SetElementState(esThinking);
        for (int64_t i = 0; i < units; ++i)
        {
            CRaceUnit* unit = Make<CRaceUnit>(*m_Avatar);
            unit->SetOwner(m_Avatar);
            unit->SetElementState(esThinking);
            unit->SetMaxLife(100);
            unit->SetLife(int16_t(40 + i % 60));
            if (i < c_Inside)
                unit->SetPosition(CMapLocation(m_Sanctuary, int32_t(1 + i), 1));
            if (i < c_Lines)
                m_LineUnits.push_back(unit->GetUniqueID());
        }
        if (!MakeController())
            return;
        m_Dialog.reset(dynamic_cast<DInfoDialog*>(m_Controller->CreateWndFromDat(u"Info Dialog", nullptr, 0)));
        for (int32_t i = 0; i < c_Lines; ++i)
            if (auto* line = dynamic_cast<DTreeLineSingle*>(
                    m_Controller->CreateWndFromDat(u"Tree Unit Line Window", nullptr, 0)))
                m_Lines.emplace_back(line);
        m_Ready = m_Dialog && int32_t(m_Lines.size()) == c_Lines && int64_t(m_LineUnits.size()) == std::min<int64_t>(units, c_Lines);
        if (!m_Ready)
            return;
        CTickLockScope tick(*core.GetTimer(), tlhNone);
        m_Ready = m_Dialog->OpenFor(m_Sanctuary, m_Sanctuary, dtSanctuary, 0, 0, 0);
    }
    // The windows go before the globals that made them.
    ~TLineWorld() override
    {
        m_Lines.clear();
        m_Dialog.reset();
    }
    CHighLevelTimer& Timer() { return *m_Install.Core().GetTimer(); }

    // One pass: each line bound to its unit (or to nothing) and filled.
    void FillLines(bool bound)
    {
        for (size_t i = 0; i < m_Lines.size(); ++i)
        {
            TTreeLineData record;
            record.m_Element = bound ? m_LineUnits[i % m_LineUnits.size()] : NullElementID;
            record.m_Depth = 1;
            record.m_InTree = 1;
            m_Lines[i]->SetText(record, 1);
            m_Lines[i]->Invalidate();
        }
    }
    DDialogSanctuary& Page() { return *static_cast<DDialogSanctuary*>(m_Dialog->GetPage(dtSanctuary)); }
    // The baseline walk: the client player's subtree, counting its units.
    int64_t CountUnits() const
    {
        int64_t count = 0;
        const CBTreeElement* end = m_Avatar->GetNextTreeElementDFSAfterSubTree();
        for (CBTreeElement* node = m_Avatar->GetNextTreeElementDFS(); node && node != end;
             node = node->GetNextTreeElementDFS())
        {
            auto* element = dynamic_cast<CBaseElement*>(node);
            count += element && element->IsElementOfType(cetUnitElement) ? 1 : 0;
        }
        return count;
    }

private:
    std::unique_ptr<DInfoDialog> m_Dialog;
    std::vector<std::unique_ptr<DTreeLineSingle>> m_Lines;
    std::vector<TUniqueID> m_LineUnits;
    CAvatarPlayer* m_Avatar = nullptr;
    CSanctuary* m_Sanctuary = nullptr;
};

void BM_TreeLines(benchmark::State& state)
{
    TLineWorld& world = WorldOf<TLineWorld>(1000);
    if (!world.IsReady())
    {
        state.SkipWithError("the line world did not start");
        return;
    }
    CTickLockScope tick(world.Timer(), tlhNone);
    const double baseline = MicrosecondsPer(200, [&] { world.FillLines(false); });
    for (auto _ : state)
        world.FillLines(true);
    const double perPass = MicrosecondsPer(200, [&] { world.FillLines(true); });
    state.counters["us"] = perPass;
    state.counters["ratio"] = baseline > 0 ? perPass / baseline : 0;
    state.counters["lines"] = c_Lines;
}
BENCHMARK(BM_TreeLines)->Unit(benchmark::kMicrosecond);

void BM_SanctuaryWalk(benchmark::State& state)
{
    TLineWorld& world = WorldOf<TLineWorld>(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("the line world did not start");
        return;
    }
    {
        CTickLockScope tick(world.Timer(), tlhNone);
        const int32_t passes = state.range(0) >= 10000 ? 20 : 200;
        int64_t counted = 0;
        const double baseline = MicrosecondsPer(passes, [&] { counted += world.CountUnits(); });
        for (auto _ : state)
            world.Page().BuildList();
        if (world.Page().GetElementCount() != c_Inside)
        {
            state.SkipWithError("the walk did not find the sanctuary's units");
            return;
        }
        const double perWalk = MicrosecondsPer(passes, [&] { world.Page().BuildList(); });
        state.counters["us_per_walk"] = perWalk;
        state.counters["ns_per_element"] = perWalk * 1000.0 / double(state.range(0));
        state.counters["ratio"] = baseline > 0 ? perWalk / baseline : 0;
        state.counters["elements"] = double(state.range(0));
        benchmark::DoNotOptimize(counted);
    }
    if (state.range(0) == c_LargestPlayer)
        TheWorld<TLineWorld>().reset();
}
BENCHMARK(BM_SanctuaryWalk)->Arg(1000)->Arg(10000)->Arg(c_LargestPlayer)->Unit(benchmark::kMicrosecond);
}  // namespace
