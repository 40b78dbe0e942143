/*
 * Times a mineral's Gather per trader and, as a floor for it, the rectangle query alone on the
 * same kind of world. Each benchmark builds its own TMineWorld, whose constructor stops at the
 * first failure and leaves m_Ready false, so the benchmark has to test that flag before it touches
 * the mineral. The query run repeats one fixed question, while the gather run changes the world as
 * it goes: it advances the tick before each gather and empties the traders at intervals with the
 * clock stopped.
 */
#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/map/CRevPosHTSquare.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "bench/rulebook/TBenchPlayersWorld.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CTraderUnit.h"
#include "rulebook/world/CWorldMap.h"

namespace
{
constexpr int32_t c_Centre = 200;

// The bench world, a working mineral of the client's avatar at (200, 200) and `count` traders
// of the avatar in the 33 x 33 cells around it, each with room for every gather of the run
// (cells of 255).
class TMineWorld : public TBenchPlayersWorld
{
public:
    explicit TMineWorld(int64_t count)
    {
        if (!BuildPlayers())
            return;
        CCoreGlobals& core = m_Install.Core();
        CAllocator& chunks = *core.GetElementsAllocator();
        m_Mineral = CreateElementInChunk<CMineralElement>(chunks, TUniqueID::FromParts(0x2800, 0), false);
        if (!m_Mineral)
            return;
        // Recorded right after creation, before the rest of the setup, so the destructor also
        // deletes it when a later trader cannot be made and the constructor returns early.
        m_Elements.push_back(m_Mineral);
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
            auto* trader =
                CreateElementInChunk<CTraderUnit>(chunks, TUniqueID::FromParts(0x100000u + uint32_t(i), 0), false);
            if (!trader)
                return;
            m_Elements.push_back(trader);
            static_cast<CBTreeElement&>(*m_Avatar).InsertChild(*trader);
            trader->SetOwner(m_Avatar);
            trader->SetElementState(esThinking);
            trader->ChangeControllerOfSubTree(*m_Avatar, false, false);
            trader->SetCorporealState(1);
            trader->SetCellCap(255);
            // Columns run from -15 to 15 and rows are 3 cells apart from -15 upwards, so no two
            // traders share a cell. Trader 99 gets dx = 99 % 31 - 15 = -9 and dy = 3 * 3 - 15 =
            // -6. The rows stay within 16 cells of the centre up to 341 traders; a larger count
            // would put some outside the queried rectangle.
            const int32_t dx = static_cast<int32_t>(i % 31) - 15;
            const int32_t dy = static_cast<int32_t>(i / 31) * 3 - 15;
            trader->SetPosition(CMapLocation(m_Map, c_Centre + dx, c_Centre + dy));
            m_Traders.push_back(trader);
        }
        core.GetRevPosHT()->ProcessSquareDeactivations();
        m_Ready = true;
    }
    ~TMineWorld() { DeleteElements(m_Elements); }
    // Empties the cargo so the gathers keep landing.
    void Unload()
    {
        for (CTraderUnit* trader : m_Traders)
            for (int32_t cell = 0; cell < CTraderUnit::c_Cells; ++cell)
                trader->SetCell(cell, 0, 0);
    }
    CCoreGlobals& Core() { return m_Install.Core(); }

    bool m_Ready = false;
    CMineralElement* m_Mineral = nullptr;
    // The same pointers as in m_Elements, kept by their own type for Unload; the deletion goes
    // through m_Elements alone.
    std::vector<CTraderUnit*> m_Traders;

private:
    std::vector<CMapLocatedElement*> m_Elements;  // the mineral, then the traders
};

void PerTrader(benchmark::State& state)
{
    // The inverted rate is the measured time divided by iterations times traders. The value is in
    // seconds, so an iteration of 5 us over 100 traders gives 5e-8, printed as 50n.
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
        // One list serves the whole run, so it is cleared first and each query starts from an
        // empty one.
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
        // The increment comes first, so the gathers run at ticks 1, 2, 3 and so on, and no two
        // share a tick.
        world.Core().GetTimer()->SetCurrentTimeTick(++tick);
        world.m_Mineral->Gather();
        // After the 100th gather the cells are zeroed outside the measured time, and gather 101
        // starts with empty traders again.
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
