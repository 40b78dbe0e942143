#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>
#include "bench/rulebook/world/TStartedWorld.h"
#include "rulebook/players/CCityPlayer.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/world/CRegionalSystem.h"
#include "rulebook/world/CWorldMap.h"

namespace
{
constexpr int64_t c_BaselineEntries = 100;
constexpr size_t c_Queries = 1024;

// `entries` county blocks laid out on a square of blocks from (0, 0), each given an entry
// by a city that lies in it; the first corner of every block, in a scrambled order.
std::vector<CMapLocation> FillGrid(CRegionalSystem& regions, CMapLocatedElement* map, const TUniqueID& city,
                                   int64_t entries)
{
    const int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(double(entries))));
    const int32_t shift = CCountyPlayer::s_CountyLogSize;
    std::vector<CMapLocation> blocks;
    for (int64_t i = 0; i < entries; ++i)
    {
        const CMapLocation where(map, static_cast<int32_t>(i % side) << shift, static_cast<int32_t>(i / side) << shift);
        (void)regions.AddCity(city, where);
        blocks.push_back(where);
    }
    std::vector<CMapLocation> queries;
    uint32_t seed = 12345;
    for (size_t q = 0; q < c_Queries; ++q)
    {
        seed = seed * 1664525u + 1013904223u;
        queries.push_back(blocks[(seed >> 8) % blocks.size()]);
    }
    return queries;
}

// Range 0: county entries. Look-ups in a grid of that many entries and in one of 100
// alternate in batches; the counters give ns per look-up of each and their ratio.
void BM_RegionalCountyIdAt(benchmark::State& state)
{
    TStartedWorld world;
    CWorldMap* map = world.IsReady() ? world.Make<CWorldMap>(CRegionalSystem::c_WorldMapID) : nullptr;
    CCityPlayer* city = map ? world.Make<CCityPlayer>(TUniqueID(0x6000, 0)) : nullptr;
    if (!city)
    {
        state.SkipWithError("cannot start the world");
        return;
    }
    CRegionalSystem measured;
    CRegionalSystem baseline;
    const std::vector<CMapLocation> queries = FillGrid(measured, map, city->GetUniqueID(), state.range(0));
    const std::vector<CMapLocation> baselineQueries = FillGrid(baseline, map, city->GetUniqueID(), c_BaselineEntries);
    using TClock = std::chrono::steady_clock;
    double measuredNs = 0;
    double baselineNs = 0;
    for (auto _ : state)
    {
        const auto start = TClock::now();
        for (const CMapLocation& where : queries)
            benchmark::DoNotOptimize(measured.GetCountyIdAt(where));
        const auto middle = TClock::now();
        for (const CMapLocation& where : baselineQueries)
            benchmark::DoNotOptimize(baseline.GetCountyIdAt(where));
        const auto end = TClock::now();
        measuredNs += std::chrono::duration<double, std::nano>(middle - start).count();
        baselineNs += std::chrono::duration<double, std::nano>(end - middle).count();
    }
    const double lookUps = double(std::max<int64_t>(1, state.iterations())) * double(c_Queries);
    state.counters["ns_per_lookup"] = measuredNs / lookUps;
    state.counters["ns_per_lookup_at_100"] = baselineNs / lookUps;
    state.counters["ratio_to_100"] = baselineNs > 0 ? measuredNs / baselineNs : 0;
}
BENCHMARK(BM_RegionalCountyIdAt)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}  // namespace
