#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/elements/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/map/CRevPosHTSquare.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CTraderUnit.h"
#include "rulebook/world/CWorldMap.h"

namespace
{
constexpr int32_t c_Centre = 200;

// The content library on the sample tree, the world map, the client's avatar, a working
// mineral at (200, 200) and `count` traders of the avatar in the 33 x 33 cells around it,
// each with room for every gather of the run (cells of 255).
class TMineWorld
{
public:
    explicit TMineWorld(int64_t count)
    {
        if (!m_Install.Prepare(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles") || !m_Install.Start(prNoCommClient))
            return;
        CCoreGlobals& core = m_Install.Core();
        CAllocator& chunks = *core.GetElementsAllocator();
        auto* root = static_cast<CBTreeElement*>(core.GetGlobalRoot());
        m_Map = CreateElementInChunk<CWorldMap>(chunks, TUniqueID::FromParts(4, 0), false);
        m_Avatar = CreateElementInChunk<CAvatarPlayer>(chunks, TUniqueID::FromParts(0x2000, 0), false);
        m_Mineral = CreateElementInChunk<CMineralElement>(chunks, TUniqueID::FromParts(0x2800, 0), false);
        if (!m_Map || !m_Avatar || !m_Mineral || !core.GetRevPosHT())
            return;
        root->InsertChild(*m_Map);
        m_Map->SetElementState(static_cast<TElementState>(32));
        root->InsertChild(*m_Avatar);
        m_Avatar->SetOwner(m_Avatar);
        m_Avatar->SetElementState(static_cast<TElementState>(32));
        m_Avatar->ChangeControllerOfSubTree(*m_Avatar, false, false);
        core.m_ClientPlayerElement = m_Avatar;
        core.GetRevPosHT()->m_HTController = m_Avatar;
        static_cast<CBTreeElement&>(*m_Avatar).InsertChild(*m_Mineral);
        m_Mineral->SetOwner(m_Avatar);
        m_Mineral->SetElementState(static_cast<TElementState>(26));
        m_Mineral->ChangeControllerOfSubTree(*m_Avatar, false, false);
        m_Mineral->SetCharAttributeUnchecked(22, 2);
        m_Mineral->SetCharAttributeUnchecked(23, 3);
        m_Mineral->SetCharAttributeUnchecked(24, 50);
        m_Mineral->SetCurrentScore(30000);
        m_Mineral->SetPosition(CMapLocation(m_Map, c_Centre, c_Centre));
        for (int64_t i = 0; i < count; ++i)
        {
            auto* trader = CreateElementInChunk<CTraderUnit>(chunks, TUniqueID::FromParts(0x100000u + uint32_t(i), 0), false);
            if (!trader)
                return;
            static_cast<CBTreeElement&>(*m_Avatar).InsertChild(*trader);
            trader->SetOwner(m_Avatar);
            trader->SetElementState(static_cast<TElementState>(32));
            trader->ChangeControllerOfSubTree(*m_Avatar, false, false);
            trader->SetCorporealState(1);
            trader->SetCellCap(255);
            const int32_t dx = static_cast<int32_t>(i % 31) - 15;
            const int32_t dy = static_cast<int32_t>(i / 31) * 3 - 15;
            trader->SetPosition(CMapLocation(m_Map, c_Centre + dx, c_Centre + dy));
            m_Traders.push_back(trader);
        }
        core.GetRevPosHT()->ProcessSquareDeactivations();
        m_Ready = true;
    }
    ~TMineWorld()
    {
        for (CTraderUnit* trader : m_Traders)
            trader->SetPosition(NULLPOINT);
        if (m_Mineral)
            m_Mineral->SetPosition(NULLPOINT);
        if (m_Install.Core().GetRevPosHT())
        {
            m_Install.Core().GetRevPosHT()->ProcessSquareDeactivations();
            m_Install.Core().GetRevPosHT()->m_HTController = nullptr;
        }
        m_Install.Core().m_ClientPlayerElement = nullptr;
    }
    // Empties the cargo so the gathers keep landing.
    void Unload()
    {
        for (CTraderUnit* trader : m_Traders)
            for (int32_t cell = 0; cell < CTraderUnit::c_Cells; ++cell)
                trader->SetCell(cell, 0, 0);
    }
    CCoreGlobals& Core() { return m_Install.Core(); }

    bool m_Ready = false;
    CWorldMap* m_Map = nullptr;
    CAvatarPlayer* m_Avatar = nullptr;
    CMineralElement* m_Mineral = nullptr;
    std::vector<CTraderUnit*> m_Traders;

private:
    TContentInstall m_Install;
};

void PerTrader(benchmark::State& state)
{
    state.counters["ns per trader"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

// The baseline: the rectangle query alone, as the gather asks it.
void BM_MineralAreaQuery(benchmark::State& state)
{
    TMineWorld world(state.range(0));
    if (!world.m_Ready)
    {
        state.SkipWithError("cannot set up the mine");
        return;
    }
    CRevPosHTQueries& queries = *world.Core().GetRevPosHT();
    const CMapLocation centre = world.m_Mineral->GetPosition();
    TSquareElementList found;
    for (auto _ : state)
    {
        found.Clear();
        benchmark::DoNotOptimize(queries.GetElementsInRect(found, centre.Offset(-16, -16), centre.Offset(16, 16), 2,
                                                           SQUARE_ACTIVE));
    }
    PerTrader(state);
}
BENCHMARK(BM_MineralAreaQuery)->Arg(1)->Arg(10)->Arg(100);

// The whole gather: the query, two draws and a load for each trader.
void BM_MineralGather(benchmark::State& state)
{
    TMineWorld world(state.range(0));
    if (!world.m_Ready)
    {
        state.SkipWithError("cannot set up the mine");
        return;
    }
    uint32_t tick = 0;
    int32_t rounds = 0;
    for (auto _ : state)
    {
        world.Core().GetTimer()->SetCurrentTimeTick(++tick);
        world.m_Mineral->Gather();
        if (++rounds == 100)
        {
            state.PauseTiming();
            world.Unload();
            rounds = 0;
            state.ResumeTiming();
        }
    }
    PerTrader(state);
}
BENCHMARK(BM_MineralGather)->Arg(1)->Arg(10)->Arg(100);
}  // namespace


