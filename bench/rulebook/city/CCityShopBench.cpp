/*
 * Times the market's price calculations: one unit, a run of units, one weapon's four entries and
 * the whole equipment list. Each benchmark builds a TShopWorld, which adds a weapon of a chosen
 * cost to the content, starts the library and stocks a market place. The first three divide their
 * time by the units priced, so a per_unit that stays level as the argument grows means the cost
 * rises in step with the amount.
 */
#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/market/CContentCityEconomy.h"
#include "rulebook/market/CMarketSystem.h"

namespace
{
// The sample content with one more weapon whose level-0 Constrix cost is `units` (its higher
// masterwork levels cost 1.5, 2 and 2.5 times that), and a market place that can sell it all.
class TShopWorld
{
public:
    explicit TShopWorld(int64_t units)
    {
        if (!m_Install.Prepare(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles"))
            return;
        // The weapon has to be written between Prepare and Start: the data folder must exist
        // first, and the content must find the entry when it loads.
        m_Install.AppendDataFile("Content/Equipment/weapons.dat",
                                 "\n[Bench Blade]\nRadius=0\nRange=1\nDamage=5\nAction Points=1\n"
                                 "Damage Type=Slashing\nConstrix=" +
                                     std::to_string(units) + "\n");
        if (!m_Install.Start(prNoCommClient))
            return;
        CCoreGlobals& core = m_Install.Core();
        m_Market = static_cast<CContentCityEconomy*>(m_Install.Content().GetCityEconomy())->GetMarketSystem();
        m_Shop = CreateElementInChunk<CMarketPlace>(*core.GetElementsAllocator(), TUniqueID::FromParts(0x5801, 0),
                                                    false);
        if (!m_Market || !m_Shop)
            return;
        static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*m_Shop);
        m_Shop->SetBaseValues(100, 100);
        m_Shop->SetCommition(10);
        // The same large stock in all 16 slots, 32767 being the top of a signed 16-bit number.
        for (int j = 0; j < 16; ++j)
            m_Shop->SetStock(j, 32767);
        // The bench blade's four entries follow the two sample weapons' eight.
        for (int entry = 8; entry < 12; ++entry)
            for (int j = 0; j < m_Market->GetResourceCount(); ++j)
                m_BladeUnits += m_Market->GetEquipment(entry).m_Costs[j];
        // Confirms that entry 8 really is the bench blade, with its Constrix cost in column 1. If
        // the sample data gains or loses a weapon, the entries shift and the benchmarks are
        // skipped instead of pricing something else. Every earlier return leaves m_Ready false
        // too.
        m_Ready = m_Market->GetEquipment(8).m_Costs[1] == units;
    }
    ~TShopWorld()
    {
        // Tests the pointer and not m_Ready, since a shop can exist although a later step of the
        // setup failed.
        if (m_Shop)
        {
            m_Shop->RemoveSubTree();
            delete m_Shop;
        }
    }
    bool IsReady() const { return m_Ready; }
    CMarketSystem& Market() { return *m_Market; }
    CMarketPlace& Shop() { return *m_Shop; }
    int64_t BladeUnits() const { return m_BladeUnits; }

private:
    TContentInstall m_Install;
    CMarketSystem* m_Market = nullptr;
    CMarketPlace* m_Shop = nullptr;
    int64_t m_BladeUnits = 0;
    bool m_Ready = false;
};

void PerUnit(benchmark::State& state, int64_t units)
{
    // Yields time per unit: 1,000 iterations of 100 units in 1 ms come out as 10 ns.
    state.counters["per_unit"] = benchmark::Counter(static_cast<double>(units),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// Baseline: the price of one unit.
void BM_SellPrice(benchmark::State& state)
{
    TShopWorld world(10);
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the shop");
        return;
    }
    int k = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(world.Shop().GetSellPrice(1, k, 50));
        // Runs the second argument through 0 to 1023 and back to 0 (1024 & 1023 is 0), so that the
        // calls do not all repeat one input.
        k = (k + 1) & 1023;
    }
    PerUnit(state, 1);
}
BENCHMARK(BM_SellPrice)->Unit(benchmark::kNanosecond);

// The total selling price of N units of one resource.
void BM_TotalSellPrice(benchmark::State& state)
{
    TShopWorld world(10);
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the shop");
        return;
    }
    const int amount = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Shop().GetTotalSellPrice(1, amount, 50, -1));
    // Dividing by the amount puts this on the same scale as BM_SellPrice, where an iteration
    // prices a single unit.
    PerUnit(state, amount);
}
BENCHMARK(BM_TotalSellPrice)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The four masterwork entries of a weapon costing N units at level 0.
void BM_EquipmentPrice(benchmark::State& state)
{
    TShopWorld world(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the shop");
        return;
    }
    for (auto _ : state)
        for (int entry = 8; entry < 12; ++entry)
        {
            // Fresh zeros for each entry, so nothing carries over from the one before.
            int base = 0, markup = 0;
            benchmark::DoNotOptimize(world.Market().GetEquipmentPrice(world.Shop(), entry, 50, base, markup));
        }
    // The divisor is the sum over all four entries, not the argument: by the multiples given at
    // TShopWorld, 10 units of Constrix become 10 + 15 + 20 + 25 = 70.
    PerUnit(state, world.BladeUnits());
}
BENCHMARK(BM_EquipmentPrice)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Every entry of the catalogue, as a buy page prices it.
void BM_WholeEquipmentList(benchmark::State& state)
{
    TShopWorld world(10);
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the shop");
        return;
    }
    const int count = world.Market().GetEquipmentCount();
    for (auto _ : state)
        for (int entry = 0; entry < count; ++entry)
        {
            int base = 0, markup = 0;
            benchmark::DoNotOptimize(world.Market().GetEquipmentPrice(world.Shop(), entry, 50, base, markup));
        }
    // A plain count: the reported time is for the whole list and has to be divided by this to get
    // the time per entry.
    state.counters["entries"] = count;
}
BENCHMARK(BM_WholeEquipmentList)->Unit(benchmark::kMicrosecond);
}  // namespace

// Defines the program's main, which runs the benchmarks of every file linked with it. A program
// can have just one, so no other linked file may use this macro.
BENCHMARK_MAIN();
