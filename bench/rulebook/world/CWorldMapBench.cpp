#include <benchmark/benchmark.h>
#include <cstdint>
#include "bedrock/math/CMathLib.h"
#include "rulebook/world/CPregenWorldMap.h"
#include "rulebook/world/CWorldMap.h"

namespace
{
// Four waves in each direction, as the sample map has.
void SetSampleConstants()
{
    TWorldMapConstants& c = CWorldMap::s_Constants;
    c = TWorldMapConstants();
    const int32_t freq[4] = {8192, 16384, 32768, 65536};
    for (int i = 0; i < 4; ++i)
    {
        c.m_FreqX[i] = freq[i];
        c.m_FreqY[i] = freq[i];
        for (int j = 0; j < 4; ++j)
            c.m_Amp[i][j] = (90 >> (i + j)) * 1024;
    }
    CWorldMap::s_WaterLevel = 100;
    c.m_ShoreLevel = 104;
    c.m_DesertLevel = 5 * 1024;
}

const CMathLib& Math()
{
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
    for (auto _ : state)
        for (int32_t s = 0; s < squares; ++s)
            for (int32_t dx = 0; dx < 16; ++dx)
                for (int32_t dy = 0; dy < 16; ++dy)
                    benchmark::DoNotOptimize(CWorldMap::ComputeTerrain(Math(), s * 16 + dx, 4000 + dy));
    state.SetItemsProcessed(state.iterations() * squares * 256);
}
BENCHMARK(BM_WorldMapTerrainPerCell)->Arg(1)->Arg(64)->Arg(1024);

void SetOneSegment()
{
    CPregenWorldMap::s_SegmentCount = 1;
    CPregenWorldMap::s_Segments.assign(CPregenWorldMap::c_SegmentBytes, 0);
    for (size_t at = 0; at < CPregenWorldMap::s_Segments.size(); at += 4)
    {
        CPregenWorldMap::s_Segments[at] = static_cast<uint8_t>(at * 7 >> 10);
        CPregenWorldMap::s_Segments[at + 1] = static_cast<uint8_t>(at >> 12);
    }
    for (int i = 0; i <= 256; ++i)
        CPregenWorldMap::s_Weights[i] = 1024 - 4 * i;
    CPregenWorldMap::s_MapCenter = CMapLocation(nullptr, 0, 0);
    CPregenWorldMap::s_ContinentRadius = 100000;
}

// The baseline of a square's cache fill: its 18 x 18 cells sampled once.
void BM_PregenSample18x18(benchmark::State& state)
{
    SetSampleConstants();
    SetOneSegment();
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
}  // namespace

BENCHMARK_MAIN();
