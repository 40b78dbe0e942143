// The terrain square build and the fog update on a hilly world with three terrain types,
// without a device (the meshes are built, no buffer is filled). Each is reported per square
// at 1, 16 and 64 squares, beside a baseline of the same run that only reads the squares'
// 20 x 20 cell words through the cell window, the read both of them start with.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bedrock/map/CMapLocation.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/camera/C3DTerrainSource.h"
#include "faceplate/graphics/objects/K3OQuietLogger.h"
#include "faceplate/graphics/terrain/C3DFogOfWar.h"
#include "faceplate/graphics/terrain/C3DTerrainBuilder.h"
#include "faceplate/graphics/view/C3DTerrainTables.h"

namespace
{
using namespace Graphics;

// Hills of three types; `m_Shift` moves the hills so that every build sees new data.
class CHillWorld final : public C3DTerrainSource
{
public:
    uint32_t GetCellWord(const CMapLocation& where) override
    {
        const int32_t x = where.x + m_Shift;
        const uint32_t height = uint32_t(128 + ((x * 7 + where.y * 3) % 23) - 11);
        const uint32_t type = uint32_t(((x / 5) + (where.y / 7)) % 3);
        const uint32_t stamp = uint32_t(m_Tick - uint32_t((x + where.y) % 5)) & 0xFFu;
        return (height & 0xFFu) | (type << 8) | (stamp << 16);
    }
    uint32_t GetHighestHeight(const CMapLocation&) override { return 140; }
    int32_t GetSquareStatus(const CMapLocation&) override { return c_SightStatus; }

    int32_t m_Shift = 0;
    uint32_t m_Tick = 10;
};

struct TScene
{
    CK3OQuietLogger m_Quiet;   // without a device every fog texture is refused with a line
    CHillWorld m_World;
    C3DTerrainTables m_Tables;
    C3DTerrainGrid m_Grid;
    C3DTerrainBuilder m_Builder{&m_World, m_Tables, m_Grid, nullptr};
    C3DFogOfWar m_Fog{&m_World};
    std::vector<std::unique_ptr<C3DTerrainSquare>> m_Squares;

    explicit TScene(int64_t count)
    {
        for (int64_t i = 0; i < count; ++i)
            m_Squares.push_back(std::make_unique<C3DTerrainSquare>());
    }
    // A map the readers only pass on (no square hash, no elements here): never dereferenced.
    static CMapLocatedElement* Map()
    {
        static char s_Map;
        return reinterpret_cast<CMapLocatedElement*>(&s_Map);
    }
    static CMapLocation Corner(size_t i) { return CMapLocation(Map(), int32_t(i % 8) * 16, int32_t(i / 8) * 16); }
};

void Report(benchmark::State& state, int64_t squares)
{
    state.SetItemsProcessed(state.iterations() * squares);
    state.counters["us_per_square"] = benchmark::Counter(
        double(state.iterations() * squares) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CellWindowRead(benchmark::State& state)
{
    TScene scene(state.range(0));
    for (auto _ : state)
        for (size_t i = 0; i < scene.m_Squares.size(); ++i)
        {
            const CMapLocation corner = TScene::Corner(i);
            const C3DCellWindow window(&scene.m_World, corner.Offset(-2, -2), 20, 20);
            uint32_t sum = 0;
            for (int32_t x = 0; x < 20; ++x)
                for (int32_t y = 0; y < 20; ++y)
                    sum += window.ReadCell(corner.x - 2 + x, corner.y - 2 + y, false, 0);
            benchmark::DoNotOptimize(sum);
        }
    Report(state, state.range(0));
}
BENCHMARK(BM_CellWindowRead)->Arg(1)->Arg(16)->Arg(64);

// range(1): 1 when the data change before every build, 0 when they stay (compared only).
void BM_TerrainSquareBuild(benchmark::State& state)
{
    TScene scene(state.range(0));
    for (size_t i = 0; i < scene.m_Squares.size(); ++i)
        scene.m_Builder.Build(TScene::Corner(i), *scene.m_Squares[i]);
    for (auto _ : state)
    {
        if (state.range(1))
            ++scene.m_World.m_Shift;
        for (size_t i = 0; i < scene.m_Squares.size(); ++i)
            benchmark::DoNotOptimize(scene.m_Builder.Build(TScene::Corner(i), *scene.m_Squares[i]));
    }
    Report(state, state.range(0));
}
BENCHMARK(BM_TerrainSquareBuild)->ArgsProduct({{1, 16, 64}, {0, 1}});

// Every iteration is the next view tick: the bits from the stamps and the ageing. Without a
// device no texture is made (the attempt is refused at once), so no texels are written.
void BM_FogUpdate(benchmark::State& state)
{
    TScene scene(state.range(0));
    uint32_t tick = 10;
    for (auto _ : state)
    {
        scene.m_World.m_Tick = ++tick;
        for (size_t i = 0; i < scene.m_Squares.size(); ++i)
            scene.m_Fog.UpdateSquareFog(TScene::Corner(i), *scene.m_Squares[i], tick * 100, tick);
    }
    Report(state, state.range(0));
}
BENCHMARK(BM_FogUpdate)->Arg(1)->Arg(16)->Arg(64);
}  // namespace

BENCHMARK_MAIN();
