/*
 * Measures how long it takes to check a trade of one to six lines, first by the trader alone and
 * then together with a store. Both benchmarks build the same small world and the same order lines,
 * then repeat one call with unchanged arguments. Setup stays outside the timed loop, and the
 * result is reported per line so that different order lengths can be compared.
 */
#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/place/CStoreElement.h"
#include "rulebook/place/CStoreStock.h"
#include "rulebook/unit/CTraderUnit.h"

namespace
{
// The content library on the sample tree, a trader with half-filled cells and a working store
// with a cell for each traded resource of the sample market.
class TTradeWorld
{
public:
    TTradeWorld()
    {
        // Prepare has to succeed before Start is tried; on failure the element pointers stay null
        // and m_Ready stays false.
        if (!m_Install.Prepare(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles") || !m_Install.Start(prNoCommClient))
            return;
        CCoreGlobals& core = m_Install.Core();
        auto* root = static_cast<CBTreeElement*>(core.GetGlobalRoot());
        m_Trader = CreateElementInChunk<CTraderUnit>(*core.GetElementsAllocator(), TUniqueID::FromParts(0x9001, 0), false);
        m_Store = CreateElementInChunk<CStoreElement>(*core.GetElementsAllocator(), TUniqueID::FromParts(0x9002, 0), false);
        m_Stock = CreateElementInChunk<CStoreStock>(*core.GetElementsAllocator(), TUniqueID::FromParts(0x9003, 0), false);
        // Nothing is linked into the tree unless all three elements exist.
        if (!m_Trader || !m_Store || !m_Stock)
            return;
        root->InsertChild(*m_Trader);
        root->InsertChild(*m_Store);
        // The stock hangs under the store, not under the root like the other two.
        static_cast<CBTreeElement&>(*m_Store).InsertChild(*m_Stock);
        m_Trader->SetElementState(esThinking);
        m_Store->SetElementState(static_cast<TElementState>(26));
        m_Stock->SetElementState(static_cast<TElementState>(20));
        m_Trader->SetCellCap(100);
        // Cells 0 to 2 hold 50 of resources 1, 2 and 3, half of the cap of 100; later cells are
        // empty but already carry their resource number, so cell 3 is set to resource 4.
        for (int32_t cell = 0; cell < CTraderUnit::c_Cells; ++cell)
            m_Trader->SetCell(cell, cell < 3 ? 50 : 0, static_cast<uint8_t>(cell + 1));
        m_Store->SetStoreMaxTypes(7);
        m_Store->SetStoreMaxCapacity(30000);
        m_Store->SetMFU(100000);
        // Covers every resource that Lines picks. Resource 1 fills two cells and 5 has none.
        const uint8_t traded[7] = {1, 2, 3, 4, 6, 7, 1};
        for (int32_t cell = 0; cell < 7; ++cell)
        {
            m_Stock->SetResourceType(cell, traded[cell]);
            m_Stock->SetSellPrice(cell, 20);
            m_Stock->SetBuyPrice(cell, 10);
            // Seven cells of 1000 make 7000, well under the 30000 set above, and each cell far
            // exceeds the 5 units of a line.
            m_Stock->SetAmount(cell, 1000);
        }
        m_Ready = true;
    }
    bool m_Ready = false;
    CTraderUnit* m_Trader = nullptr;
    CStoreElement* m_Store = nullptr;
    CStoreStock* m_Stock = nullptr;

private:
    TContentInstall m_Install;
};

// Lines alternate between selling a held resource and buying another.
void Lines(uint8_t (&resources)[6], int16_t (&amounts)[6])
{
    // Even positions pick 1, 2 and 3, which the trader holds; odd ones pick 4, 6 and 7. A
    // three-line order is therefore sell 1, buy 4, sell 2.
    const uint8_t pick[6] = {1, 4, 2, 6, 3, 7};
    for (int32_t i = 0; i < 6; ++i)
    {
        resources[i] = pick[i];
        // A negative amount sells, a positive one buys.
        amounts[i] = static_cast<int16_t>(i % 2 == 0 ? -5 : 5);
    }
}

void PerLine(benchmark::State& state)
{
    // Four lines over 1,000,000 iterations in 0.4 s give 10,000,000 lines a second, inverted to
    // 100 ns per line.
    state.counters["ns per line"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

// The trader's own check: the baseline of the shop's.
void BM_TraderCanCarryTransaction(benchmark::State& state)
{
    TTradeWorld world;
    // Returning here matters, since the loop dereferences the trader, which may be null after a
    // failed setup.
    if (!world.m_Ready)
    {
        state.SkipWithError("cannot set up the trade world");
        return;
    }
    uint8_t resources[6];
    int16_t amounts[6];
    Lines(resources, amounts);
    // DoNotOptimize keeps the otherwise unused result, so the call cannot be dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(world.m_Trader->CanCarryTransaction(resources, amounts, static_cast<int32_t>(state.range(0))));
    PerLine(state);
}
// The argument is the number of lines passed, and six is the limit because both arrays have six
// entries.
BENCHMARK(BM_TraderCanCarryTransaction)->DenseRange(1, 6);

// The whole check against a store: the trader's, then the store's CanTrade.
void BM_TraderTradeWithStore(benchmark::State& state)
{
    TTradeWorld world;
    if (!world.m_Ready)
    {
        state.SkipWithError("cannot set up the trade world");
        return;
    }
    uint8_t resources[6];
    int16_t amounts[6];
    Lines(resources, amounts);
    int cost = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            world.m_Trader->TradeWithShop(resources, amounts, static_cast<int32_t>(state.range(0)), *world.m_Store, cost));
    PerLine(state);
}
// Same line counts as the trader's own check, so the gap between the two at equal length is what
// the store adds.
BENCHMARK(BM_TraderTradeWithStore)->DenseRange(1, 6);
}  // namespace
