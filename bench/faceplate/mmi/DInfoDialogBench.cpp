// The per-tick refresh of the info dialog's open page (buy and sell at a store, trade with
// another trader, the town hall) in worlds of 1,000 and 100,000 further elements. A page
// reads its element, its partner and their children only, so the figure must not grow with
// the world. "us_per_refresh" is one refresh; "ratio" is that over the page base's refresh
// (the cancel checks alone) in the same world, the run's baseline.
#include <benchmark/benchmark.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bench/faceplate/mmi/TContentBenchWorld.h"
#include "faceplate/mmi/CMMIGlobals.h"
#include "faceplate/mmi/DDialogPage.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CMonsterPlayer.h"
#include "rulebook/place/CStoreElement.h"
#include "rulebook/place/CStoreStock.h"
#include "rulebook/city/CSmithium.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/CTraderUnit.h"

namespace
{
constexpr int64_t c_LargeWorld = 100000;

enum TPage
{
    bpBase,
    bpBuySell,
    bpTrade,
    bpTownHall,
    bpEquip,
};

// The sample content, the client's avatar with a trader, a monster player with a trader, a
// working store and a town hall, `filler` fighting elements of a third player, and the
// controller without its thread with the info dialog from the window factory.
class TDialogWorld final : public TContentBenchWorld
{
public:
    explicit TDialogWorld(int64_t filler) : TContentBenchWorld(filler)
    {
        if (!StartContent())
            return;
        CCoreGlobals& core = m_Install.Core();
        auto* root = static_cast<CBTreeElement*>(core.GetGlobalRoot());
        m_Avatar = MakeClientAvatar();
        m_Avatar->SetShortAttributeLong(0, 100000);
        m_Monsters = Make<CMonsterPlayer>(*root);
        m_Monsters->SetOwner(m_Monsters);
        CMonsterPlayer* crowd = Make<CMonsterPlayer>(*root);
        const auto unit = [&](auto* type, CPlayerElement& owner, int32_t state) {
            auto* element = Make<std::remove_pointer_t<decltype(type)>>(owner);
            element->SetOwner(&owner);
            element->SetElementState(static_cast<TElementState>(state));
            return element;
        };
        m_Trader = unit(static_cast<CTraderUnit*>(nullptr), *m_Avatar, esThinking);
        m_Trader->SetCellCap(10);
        m_Trader->SetCell(0, 8, 2);
        m_Other = unit(static_cast<CTraderUnit*>(nullptr), *m_Monsters, esThinking);
        m_Other->SetCell(0, 4, 2);
        m_Store = unit(static_cast<CStoreElement*>(nullptr), *m_Monsters, 26);
        m_Store->SetStoreMaxTypes(4);
        m_Store->SetStoreMaxCapacity(100);
        m_Store->SetMFU(1000);
        auto* stock = Make<CStoreStock>(*m_Store);
        stock->SetElementState(static_cast<TElementState>(20));
        stock->SetResourceType(0, 1);
        stock->SetAmount(0, 20);
        stock->SetSellPrice(0, 10);
        stock->SetBuyPrice(0, 6);
        m_Hall = unit(static_cast<CTownHall*>(nullptr), *m_Monsters, 32);
        m_Smithium = unit(static_cast<CSmithium*>(nullptr), *m_Monsters, 32);
        m_Smithium->SetNormalState(32);
        for (int j = 0; j < 16; ++j)
            m_Smithium->SetStock(j, 100);
        m_Smithium->SetBaseValues(100, 100);
        m_RaceUnit = unit(static_cast<CRaceUnit*>(nullptr), *m_Avatar, esThinking);
        m_RaceUnit->SetCharAttribute(CRaceUnit::c_WeaponAttribute, 0);
        for (int64_t i = 0; i < filler; ++i)
            (void)unit(static_cast<CFightingElement*>(nullptr), *crowd, esThinking);
        if (!MakeController())
            return;
        m_Dialog.reset(dynamic_cast<DInfoDialog*>(m_Controller->CreateWndFromDat(u"Info Dialog", nullptr, 0)));
        m_Ready = m_Dialog != nullptr;
    }
    // The dialog goes before the globals that made it.
    ~TDialogWorld() override { m_Dialog.reset(); }
    // Opens the page; false when it did not open.
    bool Open(TPage page)
    {
        (void)m_Dialog->Hide();
        switch (page)
        {
        case bpBase:
            return m_Dialog->OpenFor(m_Trader, m_Store, dtStorePrice, 0, 0, 0) && m_Dialog->IsOpen();
        case bpBuySell:
            return m_Dialog->OpenFor(m_Trader, m_Store, -1, 0, 0, 0) && m_Dialog->IsOpen();
        case bpTrade:
            m_Dialog->SetTradeState(0);
            return m_Dialog->OpenFor(m_Trader, m_Other, dtTrade, 0, 0, 0) && m_Dialog->IsOpen();
        case bpTownHall:
            return m_Dialog->OpenFor(m_Trader, m_Hall, -1, 0, 0, 0) && m_Dialog->IsOpen();
        case bpEquip:
            return m_Dialog->OpenFor(m_RaceUnit, m_Smithium, -1, 0, 0, 0) && m_Dialog->IsOpen();
        }
        return false;
    }
    // Microseconds per refresh over `count` refreshes.
    double Time(int32_t count)
    {
        return MicrosecondsPer(count, [&] { m_Dialog->RefreshPages(0); });
    }
    void Refresh() { m_Dialog->RefreshPages(0); }
    bool StillOpen() const { return m_Dialog->IsOpen(); }

private:
    std::unique_ptr<DInfoDialog> m_Dialog;
    CAvatarPlayer* m_Avatar = nullptr;
    CMonsterPlayer* m_Monsters = nullptr;
    CTraderUnit* m_Trader = nullptr;
    CTraderUnit* m_Other = nullptr;
    CStoreElement* m_Store = nullptr;
    CTownHall* m_Hall = nullptr;
    CSmithium* m_Smithium = nullptr;
    CRaceUnit* m_RaceUnit = nullptr;
};

void BM_RefreshPages(benchmark::State& state, TPage page)
{
    TDialogWorld& world = WorldOf<TDialogWorld>(state.range(0));
    if (!world.IsReady() || !world.Open(bpBase))
    {
        state.SkipWithError("the dialog world did not start");
        return;
    }
    const double baseline = world.Time(200);
    if (!world.Open(page))
    {
        state.SkipWithError("the page did not open");
        return;
    }
    for (auto _ : state)
        world.Refresh();
    if (!world.StillOpen())
    {
        state.SkipWithError("the page closed itself");
        return;
    }
    const double perRefresh = world.Time(200);
    state.counters["us_per_refresh"] = perRefresh;
    state.counters["ratio"] = baseline > 0 ? perRefresh / baseline : 0;
    state.counters["elements"] = double(state.range(0));
    if (page == bpTownHall && state.range(0) == c_LargeWorld)
        TheWorld<TDialogWorld>().reset();
}
}  // namespace

BENCHMARK_CAPTURE(BM_RefreshPages, BuySell, bpBuySell)->Arg(1000)->Arg(c_LargeWorld)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RefreshPages, Trade, bpTrade)->Arg(1000)->Arg(c_LargeWorld)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RefreshPages, Equip, bpEquip)->Arg(1000)->Arg(c_LargeWorld)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RefreshPages, TownHall, bpTownHall)->Arg(1000)->Arg(c_LargeWorld)->Unit(benchmark::kMicrosecond);
