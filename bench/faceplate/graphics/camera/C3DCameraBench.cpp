// One pick over flat terrain whose ray crosses 5, 25 or 100 squares before it lands, and the
// 33 picks of a frame (32 border points and the hover point). The baseline reads what the
// walk cannot avoid reading (the highest point of every square crossed and the cells of the
// landing square) from the same terrain, so "ratio" shows the walk's own cost per square.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "faceplate/graphics/camera/C3DCamera.h"

namespace
{
CMapLocatedElement* const c_Map = reinterpret_cast<CMapLocatedElement*>(0x1000);

class CFlatTerrain final : public C3DTerrainSource
{
public:
    uint32_t GetCellWord(const CMapLocation& where) override { return uint32_t(where.x ^ where.y) & 0x0300u; }
    uint32_t GetHighestHeight(const CMapLocation&) override { return 0; }
    int32_t GetSquareStatus(const CMapLocation&) override { return 4; }
};

struct TScene
{
    CFlatTerrain m_Terrain;
    C3DCamera m_Camera;

    TScene()
    {
        // Without a device the viewport is the default 640 x 480.
        m_Camera.Attach(nullptr, &m_Terrain);
        m_Camera.SetFieldOfView(2.8f);
        m_Camera.SetProjection(640, 480);
        m_Camera.SetElevation(0.7f, true);
        m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 40000, 40000), 0.5f, 0.5f));
    }

    // The viewport row whose ray (in the middle column) lands after `squares` squares.
    float RowFor(int32_t squares) const
    {
        const float drop = m_Camera.GetEye().z + 128.f / 6.f;
        const float run = float(squares) * 16.f;
        float low = 0.f;
        float high = 240.f;
        for (int32_t i = 0; i < 60; ++i)
        {
            const float mid = (low + high) / 2.f;
            const TGfxVector3 d = m_Camera.ScreenToRay(320.f, mid);
            const float slope = -d.z / std::max(std::fabs(d.x), std::fabs(d.y));
            (slope > drop / run ? high : low) = mid;
        }
        return (low + high) / 2.f;
    }
};

// Nanoseconds per pick of `count` picks at a row, timed here.
double TimePicks(TScene& scene, float row, int32_t count)
{
    AccurateLocation at;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < count; ++i)
    {
        scene.m_Camera.PickLocation(320.f, row, true, at, nullptr);
        benchmark::DoNotOptimize(at);
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / count;
}

void BM_PickLocation(benchmark::State& state)
{
    TScene scene;
    const int32_t squares = int32_t(state.range(0));
    const float row = scene.RowFor(squares);
    AccurateLocation at;
    for (auto _ : state)
    {
        scene.m_Camera.PickLocation(320.f, row, true, at, nullptr);
        benchmark::DoNotOptimize(at);
    }
    state.counters["squares"] = double(squares);
    // What each square beyond the first adds: the landing (cell walk and refinement) is the
    // same at every distance, so a pick that lands in its first square is the baseline.
    if (squares > 1)
    {
        const double landing = TimePicks(scene, scene.RowFor(1), 20000);
        const double far = TimePicks(scene, row, 20000);
        state.counters["ns_per_further_square"] = (far - landing) / double(squares - 1);
        state.counters["ratio_to_landing"] = far / landing;
    }
    state.counters["ns_per_square"] =
        benchmark::Counter(double(state.iterations()) * squares, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PickLocation)->Arg(1)->Arg(5)->Arg(25)->Arg(100)->Unit(benchmark::kNanosecond);

void BM_PickLocationBaseline(benchmark::State& state)
{
    TScene scene;
    const int32_t squares = int32_t(state.range(0));
    C3DTerrainSource* terrain = &scene.m_Terrain;
    benchmark::DoNotOptimize(terrain);
    uint32_t sum = 0;
    for (auto _ : state)
    {
        for (int32_t n = 0; n < squares; ++n)
            sum += terrain->GetHighestHeight(CMapLocation(c_Map, 40000, 40000 + n * 16));
        for (int32_t c = 0; c < 16; ++c)
            sum += terrain->GetCellWord(CMapLocation(c_Map, 40000, 40000 + squares * 16 + c));
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_square"] =
        benchmark::Counter(double(state.iterations()) * squares, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PickLocationBaseline)->Arg(5)->Arg(25)->Arg(100)->Unit(benchmark::kNanosecond);

// The picks of one frame: 8 points along each edge of the viewport and the hover point.
void BM_FramePicks(benchmark::State& state)
{
    TScene scene;
    float points[33][2];
    int32_t n = 0;
    for (int32_t i = 0; i < 8; ++i)
    {
        const float t = float(i) / 8.f;
        points[n][0] = t * 640.f, points[n++][1] = 0.f;
        points[n][0] = 640.f, points[n++][1] = t * 480.f;
        points[n][0] = (1.f - t) * 640.f, points[n++][1] = 480.f;
        points[n][0] = 0.f, points[n++][1] = (1.f - t) * 480.f;
    }
    points[n][0] = 320.f, points[n++][1] = 300.f;
    AccurateLocation at;
    for (auto _ : state)
        for (const auto& p : points)
        {
            scene.m_Camera.PickLocation(p[0], p[1], false, at, nullptr);
            benchmark::DoNotOptimize(at);
        }
}
BENCHMARK(BM_FramePicks)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
