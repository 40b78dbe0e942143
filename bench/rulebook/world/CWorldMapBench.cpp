/*
 * Times terrain generation cell by cell through static functions, and square by square through a
 * map element's cache fill. The benchmarks write the static map constants before their timed
 * loops, because those statics are shared by the whole process and would otherwise hold what ran
 * earlier. The square benchmarks also start a world, take squares from its spatial hash and pass
 * them with two lambdas to one comparison loop, which reports its results as counters.
 */
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>
#include "bedrock/map/CRevPosHTCached.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "bedrock/math/CMathLib.h"
#include "bench/rulebook/world/TStartedWorld.h"
#include "rulebook/world/CPregenWorldMap.h"
#include "rulebook/world/CRegionalSystem.h"
#include "rulebook/world/CWorldMap.h"

namespace
{
// Four waves in each direction, as the sample map has.
void SetSampleConstants()
{
    TWorldMapConstants& c = CWorldMap::s_Constants;
    // Clears the whole struct first, so nothing set by an earlier benchmark or by a world's
    // start-up stays in the fields not written below.
    c = TWorldMapConstants();
    const int32_t freq[4] = {8192, 16384, 32768, 65536};
    for (int i = 0; i < 4; ++i)
    {
        c.m_FreqX[i] = freq[i];
        c.m_FreqY[i] = freq[i];
        // The amplitude halves with each step of i + j, rounded down before scaling: 90 * 1024 =
        // 92160 at 0, 45 * 1024 = 46080 at 1, and 1 * 1024 at 6, so none is zero.
        for (int j = 0; j < 4; ++j)
            c.m_Amp[i][j] = (90 >> (i + j)) * 1024;
    }
    CWorldMap::s_WaterLevel = 100;
    c.m_ShoreLevel = 104;
    c.m_DesertLevel = 5 * 1024;
}

const CMathLib& Math()
{
    // Built on the first call and kept until the process ends; later calls only check that the
    // static is initialised.
    static CMathLib* math = [] {
        auto* built = new CMathLib();
        built->BuildTables();
        return built;
    }();
    return *math;
}

// Range 0: squares of 16 x 16 cells, laid out in a row.
void BM_WorldMapTerrainPerCell(benchmark::State& state)
{
    SetSampleConstants();
    const int32_t squares = static_cast<int32_t>(state.range(0));
    // With 1024 squares x runs from 0 to 16383, while y stays within 4000 to 4015.
    for (auto _ : state)
        for (int32_t s = 0; s < squares; ++s)
            for (int32_t dx = 0; dx < 16; ++dx)
                for (int32_t dy = 0; dy < 16; ++dy)
                    benchmark::DoNotOptimize(CWorldMap::ComputeTerrain(Math(), s * 16 + dx, 4000 + dy));
    // A square has 16 * 16 = 256 cells, so the reported item rate is cells per second.
    state.SetItemsProcessed(state.iterations() * squares * 256);
}
BENCHMARK(BM_WorldMapTerrainPerCell)->Arg(1)->Arg(64)->Arg(1024);

// Fills the pregenerated map's statics with one made-up segment, so sampling needs no map file.
// Call it before any SampleTerrain.
void SetOneSegment()
{
    CPregenWorldMap::s_SegmentCount = 1;
    CPregenWorldMap::s_Segments.assign(CPregenWorldMap::c_SegmentBytes, 0);
    // Writes the first two bytes of each group of four; the other two keep the 0 from assign. At
    // offset 4096 they are 28672 >> 10 = 28 and 1. The casts keep the low 8 bits, so larger values
    // wrap.
    for (size_t at = 0; at < CPregenWorldMap::s_Segments.size(); at += 4)
    {
        CPregenWorldMap::s_Segments[at] = static_cast<uint8_t>(at * 7 >> 10);
        CPregenWorldMap::s_Segments[at + 1] = static_cast<uint8_t>(at >> 12);
    }
    // A linear ramp from 1024 at 0 through 512 at 128 to 0 at 256; both ends are included, so the
    // table needs 257 entries.
    for (int i = 0; i <= 256; ++i)
        CPregenWorldMap::s_Weights[i] = 1024 - 4 * i;
    // The cells sampled around (3000, 5000) are about 5831 from this center, far below the radius
    // of 100000.
    CPregenWorldMap::s_MapCenter = CMapLocation(nullptr, 0, 0);
    CPregenWorldMap::s_ContinentRadius = 100000;
}

// The baseline of a square's cache fill: its 18 x 18 cells sampled once.
void BM_PregenSample18x18(benchmark::State& state)
{
    SetSampleConstants();
    SetOneSegment();
    // From -1 to 16 is the 16 cells of a square plus a margin of one on both sides, 324 samples
    // per iteration.
    for (auto _ : state)
        for (int32_t i = -1; i < 17; ++i)
            for (int32_t j = -1; j < 17; ++j)
                benchmark::DoNotOptimize(CPregenWorldMap::SampleTerrain(3000 + i, 5000 + j));
    state.SetItemsProcessed(state.iterations() * 18 * 18);
}
BENCHMARK(BM_PregenSample18x18);

// A cell with its cliff test, as GetTerrainAt samples it: nine samples.
void BM_PregenCellWithCliffTest(benchmark::State& state)
{
    SetSampleConstants();
    SetOneSegment();
    // Moves on by one per iteration, so successive iterations do not ask for the very same cell.
    int32_t x = 3000;
    for (auto _ : state)
    {
        const TTerrain cell = CPregenWorldMap::SampleTerrain(x, 5000);
        uint8_t heights[8];
        for (int n = 0; n < 8; ++n)
            heights[n] = TerrainHeight(CPregenWorldMap::SampleTerrain(x + (n % 3) - 1, 5000 + (n / 3) - 1));
        benchmark::DoNotOptimize(CPregenWorldMap::ApplyCliff(cell, heights));
        ++x;
    }
}
BENCHMARK(BM_PregenCellWithCliffTest);

using TBenchClock = std::chrono::steady_clock;

double NsBetween(TBenchClock::time_point from, TBenchClock::time_point to)
{
    return std::chrono::duration<double, std::nano>(to - from).count();
}

// `count` squares of `map` in a row from cell (0, 4000), taken from the engine's spatial
// hash with their cells left unfilled.
std::vector<CRevPosHTCachedSquare*> SquaresOf(TStartedWorld& world, CMapLocatedElement* map, int64_t count)
{
    // Holds plain pointers; nothing here deletes the squares, so the world must outlive the
    // vector.
    std::vector<CRevPosHTCachedSquare*> squares;
    auto* hash = static_cast<CRevPosHTCached*>(world.Core().GetRevPosHT());
    for (int64_t s = 0; s < count; ++s)
        squares.push_back(hash->GetCachedSquare(CMapLocation(map, static_cast<int32_t>(s * 16), 4000), true));
    return squares;
}

// The measured and the baseline work of one square alternate, so a machine busy with other
// work slows both; the counters give each per square and their ratio.
template <class TMeasured, class TBaseline>
void CompareSquares(benchmark::State& state, const std::vector<CRevPosHTCachedSquare*>& squares,
                    TMeasured measured, TBaseline baseline)
{
    double measuredNs = 0;
    double baselineNs = 0;
    // The benchmark's own time covers both halves and the clock reads, so the counters are the
    // figures to compare.
    for (auto _ : state)
        for (CRevPosHTCachedSquare* square : squares)
        {
            const auto start = TBenchClock::now();
            measured(square);
            // One reading ends the first interval and starts the second, leaving no gap between
            // them.
            const auto middle = TBenchClock::now();
            baseline(square);
            const auto end = TBenchClock::now();
            measuredNs += NsBetween(start, middle);
            baselineNs += NsBetween(middle, end);
        }
    // The lower bound of 1 avoids dividing by zero iterations; `squares` must not be empty. For
    // 100 iterations over 64 squares the count is 6400, and 6400000 ns then give 1000 ns per
    // square: 1 us, or about 3.9 ns per cell.
    const double count = double(std::max<int64_t>(1, state.iterations())) * double(squares.size());
    state.counters["fill_us"] = measuredNs / count / 1000;
    state.counters["baseline_us"] = baselineNs / count / 1000;
    state.counters["fill_ns_per_cell"] = measuredNs / count / 256;
    state.counters["ratio"] = baselineNs > 0 ? measuredNs / baselineNs : 0;
}

// Range 0: squares. A world-map square's cache fill against the 256 plain terrain calls of
// its cells.
void BM_WorldMapSquareFillAgainstPlainCalls(benchmark::State& state)
{
    // Declared first, so it is torn down after everything below that points into it.
    TStartedWorld world;
    CWorldMap* map = world.IsReady() ? world.Make<CWorldMap>(CRegionalSystem::c_WorldMapID) : nullptr;
    if (!map)
    {
        state.SkipWithError("cannot start the world");
        return;
    }
    // Set once the world is up, so these values hold even if start-up writes the same statics.
    SetSampleConstants();
    CBaseMap* base = map;
    TTerrain cells[256];
    // The temporary vector of squares lives until CompareSquares returns, and so does `cells`,
    // which the second lambda captures by reference.
    CompareSquares(
        state, SquaresOf(world, map, state.range(0)), [base](CRevPosHTCachedSquare* square) { base->FillMapSquareCacheData(square); },
        [base, &cells](CRevPosHTCachedSquare* square) {
            const CMapLocation first = square->GetSquareLocation();
            // Cells are stored with dx as the slow index: (2, 3) goes to 2 * 16 + 3 = 35.
            for (int32_t dx = 0; dx < 16; ++dx)
                for (int32_t dy = 0; dy < 16; ++dy)
                    (void)base->GetTerrainAt(first.Offset(dx, dy), cells[dx * 16 + dy]);
            benchmark::DoNotOptimize(cells);
        });
}
BENCHMARK(BM_WorldMapSquareFillAgainstPlainCalls)->Arg(1)->Arg(64);

// Range 0: squares. A pregenerated square's cache fill (18 x 18 samples and 256 cliff
// tests) against sampling its 18 x 18 cells once.
void BM_PregenSquareFillAgainstOneSampling(benchmark::State& state)
{
    TStartedWorld world;
    CPregenWorldMap* map = world.IsReady() ? world.Make<CPregenWorldMap>(TUniqueID(0x5000, 0)) : nullptr;
    if (!map)
    {
        state.SkipWithError("cannot start the world");
        return;
    }
    SetSampleConstants();
    SetOneSegment();
    CBaseMap* base = map;
    TTerrain block[18][18];
    CompareSquares(
        state, SquaresOf(world, map, state.range(0)), [base](CRevPosHTCachedSquare* square) { base->FillMapSquareCacheData(square); },
        [&block](CRevPosHTCachedSquare* square) {
            const CMapLocation first = square->GetSquareLocation();
            // Index 0 is the cell just before the square and index 17 the one just after it, hence
            // the - 1 on both axes.
            for (int32_t i = 0; i < 18; ++i)
                for (int32_t j = 0; j < 18; ++j)
                    block[i][j] = CPregenWorldMap::SampleTerrain(first.x + i - 1, first.y + j - 1);
            benchmark::DoNotOptimize(block);
        });
}
BENCHMARK(BM_PregenSquareFillAgainstOneSampling)->Arg(1)->Arg(64);
}  // namespace

// Defines main, which runs the benchmarks registered in all sources linked into the program, so
// only one of those sources may have this line.
BENCHMARK_MAIN();
