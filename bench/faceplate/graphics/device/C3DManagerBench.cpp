// The device manager on the OpenGL device headless (256 x 256). A state request the mirror
// skips against one that reaches the device (a stream binding that alternates between two
// offsets), both inside a frame, and the cost per quad of DrawQuads at 1, 100 and 10,000 quads a call: every
// frame draws the same 10,000 small quads, in calls of that size, and is finished before
// the next. The baseline is an empty frame timed between the measured ones of the same run,
// so the frame's own cost (clear, present, finish) drops out of ns_per_quad.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/faceplate/graphics/BenchGlDevice.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/gl/CGlGfxDevice.h"

namespace
{
struct TQuadVertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
};
constexpr uint32_t c_QuadFvf = GFVF_XYZRHW | GFVF_DIFFUSE;
constexpr int32_t c_MaxQuads = 10000;

// One manager on the OpenGL device with a buffer of c_MaxQuads small quads.
struct TBenchScene
{
    std::unique_ptr<CGfxWindow> m_Window = CGfxWindow::CreateHeadless(256, 256);
    CGlGfxDevice* m_Gl = nullptr;
    C3DManager m_Manager;
    TVertexBuffer m_Quads;

    bool Start()
    {
        if (!m_Window)
            return false;
        m_Manager.SetDeviceFactory(BenchGlDeviceFactory(m_Gl));
        if (!m_Manager.Create(*m_Window, 256, 256, 0))
            return false;
        std::vector<TQuadVertex> vertices;
        for (int32_t i = 0; i < c_MaxQuads; ++i)
        {
            const float x = float(i % 128) * 2, y = float(i / 128 % 128) * 2;
            vertices.push_back({x, y, 0.5f, 1, 0xff808080});
            vertices.push_back({x + 2, y, 0.5f, 1, 0xff808080});
            vertices.push_back({x, y + 2, 0.5f, 1, 0xff808080});
            vertices.push_back({x + 2, y + 2, 0.5f, 1, 0xff808080});
        }
        m_Manager.CreateVertexBuffer(&m_Quads, TVertexBuffer::bufStatic, c_QuadFvf, sizeof(TQuadVertex),
                                     int32_t(vertices.size()));
        m_Manager.FillVertexBuffer(&m_Quads, vertices.data(), int32_t(vertices.size()), 0);
        CGfxDevice& device = *m_Manager.GetDevice();
        device.SetRenderState(grsLighting, 0);
        device.SetRenderState(grsZEnable, 0);
        device.SetRenderState(grsCullMode, gcNone);
        m_Manager.ApplyNamedSetup(21);
        return true;
    }

    // c_MaxQuads quads in calls of `perCall`; none for 0.
    void Frame(int32_t perCall)
    {
        CGfxDevice& device = *m_Manager.GetDevice();
        CGfxDeviceLock lock(device);
        device.Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
        device.BeginScene();
        for (int32_t done = 0; perCall > 0 && done < c_MaxQuads; done += perCall)
            m_Manager.DrawQuads(&m_Quads, perCall, 4 * done);
        device.EndScene();
        device.Present();
        m_Gl->Finish();
    }
};

void BM_MirrorSkippedRequest(benchmark::State& state)
{
    TBenchScene scene;
    if (!scene.Start())
        return state.SkipWithError("no OpenGL device");
    // Inside a frame, where the drawing thread holds the device lock.
    CGfxDeviceLock frame(*scene.m_Manager.GetDevice());
    scene.m_Manager.SetStreamSource(scene.m_Quads.m_Buffer, sizeof(TQuadVertex), 0, 0);
    for (auto _ : state)
        scene.m_Manager.SetStreamSource(scene.m_Quads.m_Buffer, sizeof(TQuadVertex), 0, 0);
}

void BM_MirrorForwardedRequest(benchmark::State& state)
{
    TBenchScene scene;
    if (!scene.Start())
        return state.SkipWithError("no OpenGL device");
    CGfxDeviceLock frame(*scene.m_Manager.GetDevice());
    uint32_t offset = 0;
    for (auto _ : state)
    {
        offset ^= sizeof(TQuadVertex);
        scene.m_Manager.SetStreamSource(scene.m_Quads.m_Buffer, sizeof(TQuadVertex), 0, offset);
    }
}

void BM_DrawQuads(benchmark::State& state)
{
    const int32_t perCall = int32_t(state.range(0));
    TBenchScene scene;
    if (!scene.Start())
        return state.SkipWithError("no OpenGL device");
    scene.Frame(perCall);  // warm: index buffer, programs
    scene.Frame(0);
    using TClock = std::chrono::steady_clock;
    double measured = 0, baseline = 0;
    for (auto _ : state)
    {
        const auto t0 = TClock::now();
        scene.Frame(perCall);
        const auto t1 = TClock::now();
        state.PauseTiming();
        scene.Frame(0);
        const auto t2 = TClock::now();
        state.ResumeTiming();
        measured += std::chrono::duration<double, std::nano>(t1 - t0).count();
        baseline += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double frames = double(state.iterations());
    state.counters["ns_frame"] = measured / frames;
    state.counters["ns_empty_frame"] = baseline / frames;
    state.counters["ns_per_quad"] = (measured - baseline) / frames / double(c_MaxQuads);
}
}  // namespace

BENCHMARK(BM_MirrorSkippedRequest);
BENCHMARK(BM_MirrorForwardedRequest);
BENCHMARK(BM_DrawQuads)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
