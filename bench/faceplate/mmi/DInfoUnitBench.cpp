// The selection refresh the controller runs on every tick with the info screen open, with one
// and with twelve own units selected, in worlds of 1000, 10,000 and 100,000 further elements.
// The baseline of the same run is the cost at 1000 elements; the panel reads only the
// selected elements, their children and owners, so the ratio stays near 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "faceplate/mmi/DInfoUnit.h"
#include "faceplate/mmi/tests/TInfoPanelFixture.h"

namespace
{
// The controller of the tests with the info screen on its game desktop, kept for the run.
class TInfoBenchHost final : public TInfoPanelFixture
{
public:
    bool Begin()
    {
        SetUp();
        if (!Start())
            return false;
        m_Info = dynamic_cast<DInfoUnit*>(m_Controller->CreateWndFromDat(u"Info Screen", nullptr, 0));
        for (uint32_t i = 0; i < 12; ++i)
        {
            CRaceUnit* unit = Element<CRaceUnit>(0x10000 + i, CRaceUnit::c_ElementType, m_Client);
            unit->StoreShortAttribute(1, 50);
            unit->StoreShortAttribute(2, 40);
            unit->StoreShortAttribute(3, 8);
            unit->SetCharAttributeUnchecked(11, 1);
            unit->SetCharAttributeUnchecked(19, 2);
            m_Selected.push_back(unit);
        }
        return m_Info != nullptr;
    }
    void End() { TearDown(); }
    void TestBody() override {}
    // Grows the world to `count` further elements under the rival player.
    void GrowWorld(int count)
    {
        for (uint32_t i = uint32_t(m_World); i < uint32_t(count); ++i)
            (void)Element<CFightingElement>(0x100000 + i, CFightingElement::c_ElementType, m_Rival);
        m_World = std::max(m_World, count);
    }
    void SelectFirst(int count)
    {
        int32_t n = 0;
        auto& selection = m_Controller->EditSelection(n);
        selection.fill(NullElementID);
        for (int i = 0; i < count; ++i)
            selection[size_t(i)] = m_Selected[size_t(i)]->GetUniqueID();
        m_Controller->SetSelectionCount(count);
    }
    void Refresh() { m_Controller->RefreshSelectionInfo(false); }

private:
    DInfoUnit* m_Info = nullptr;
    std::vector<CRaceUnit*> m_Selected;
    int m_World = 0;
};

TInfoBenchHost* g_Host = nullptr;
// Nanoseconds per refresh at 1000 elements, by selection size.
std::map<int64_t, double> g_Baseline;

TInfoBenchHost* Host()
{
    if (!g_Host)
    {
        g_Host = new TInfoBenchHost();
        if (!g_Host->Begin())
        {
            delete g_Host;
            g_Host = nullptr;
        }
    }
    return g_Host;
}

void BM_TickRefresh(benchmark::State& state)
{
    TInfoBenchHost* host = Host();
    if (!host)
    {
        state.SkipWithError("the interface did not start");
        return;
    }
    const int world = int(state.range(0));
    const int selected = int(state.range(1));
    host->GrowWorld(world);
    host->SelectFirst(selected);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        host->Refresh();
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      double(std::max<int64_t>(state.iterations(), 1));
    if (world == 1000)
        g_Baseline[selected] = ns;
    state.counters["us_per_tick"] = ns / 1000.0;
    if (g_Baseline.count(selected))
        state.counters["ratio_to_1000"] = ns / g_Baseline[selected];
}
BENCHMARK(BM_TickRefresh)
    ->ArgNames({"world", "selected"})
    ->Args({1000, 1})
    ->Args({1000, 12})
    ->Args({10000, 1})
    ->Args({10000, 12})
    ->Args({100000, 1})
    ->Args({100000, 12})
    ->Unit(benchmark::kMicrosecond);
}  // namespace

// The engine the info screen's benchmark made, taken down before another host starts.
void EndInfoBenchHost()
{
    if (g_Host)
        g_Host->End();
    g_Host = nullptr;
}
