// One frame of the 3D view over N units of the sample unit figure on flat ground, on the
// OpenGL device headless at 1024 x 768, against the same mesh at the same places drawn with
// plain OpenGL 3.3 calls in the same context. Each frame ends when its drawing is finished.
// BM_ViewFrame alternates its frames with baseline frames, so the ratio comes from the same
// run; BM_ViewFramePlainGl times the baseline alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/faceplate/graphics/SampleUnitMesh.h"
#include "bench/faceplate/graphics/view/TViewBenchWorld.h"
#include "platform/device/gl/tests/PlainGlMeshScene.h"

namespace
{
constexpr uint32_t c_Width = TViewBenchWorld::c_Width;
constexpr uint32_t c_Height = TViewBenchWorld::c_Height;
const TGfxVector3 c_LightDirection{0.3f, 0.6f, -0.75f};

bool PlainMesh(CPlainGlMeshScene::TMesh& mesh)
{
    return ReadSampleUnitMesh(std::string(QV_SOURCE_DIR) + "/DataFiles/Media", mesh);
}

// The view's world and the baseline on the same context.
struct TBothFrames
{
    TViewBenchWorld m_World;
    CPlainGlMeshScene m_Plain;
    std::vector<TGfxMatrix> m_Worlds;
    TGfxMatrix m_ViewProjection = MatrixIdentity();

    ~TBothFrames()
    {
        CGlGfxDevice* gl = m_World.Gl();
        if (!gl)
            return;
        CGfxDeviceLock hold(*gl);
        if (gl->MakeContextCurrent())
            m_Plain.Destroy();
        gl->InvalidateContextState();
    }
    const char* Start(int32_t count)
    {
        if (const char* error = m_World.Start({count}))
            return error;
        CPlainGlMeshScene::TMesh mesh;
        if (!PlainMesh(mesh))
            return "sample unit not read";
        m_Worlds = m_World.MeshWorlds(TViewBenchWorld::c_UnitType);
        m_ViewProjection = m_World.ViewProjection();
        CGlGfxDevice& gl = *m_World.Gl();
        CGfxDeviceLock hold(gl);
        if (!gl.MakeContextCurrent() || !m_Plain.Create(mesh, c_Width, c_Height))
            return "plain scene not created";
        gl.InvalidateContextState();
        return nullptr;
    }
    void PlainFrame()
    {
        CGlGfxDevice& gl = *m_World.Gl();
        CGfxDeviceLock hold(gl);
        if (!gl.MakeContextCurrent())
            return;
        m_Plain.DrawFrame(m_Worlds, m_ViewProjection, c_LightDirection);
        gl.InvalidateContextState();
    }
};

void BM_ViewFrame(benchmark::State& state)
{
    const int32_t count = int32_t(state.range(0));
    TBothFrames frames;
    if (const char* error = frames.Start(count))
        return state.SkipWithError(error);
    TimeAgainstBaseline(
        state, "view", [&] { frames.m_World.Frame(); }, [] {}, [&] { frames.PlainFrame(); });
    state.counters["drawn"] = double(frames.m_World.Drawn());
    state.counters["meshes"] = double(frames.m_Worlds.size());
}

void BM_ViewFramePlainGl(benchmark::State& state)
{
    TBothFrames frames;
    if (const char* error = frames.Start(int32_t(state.range(0))))
        return state.SkipWithError(error);
    frames.PlainFrame();
    for (auto _ : state)
        frames.PlainFrame();
    state.counters["meshes"] = double(frames.m_Worlds.size());
}
}  // namespace

BENCHMARK(BM_ViewFrame)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewFramePlainGl)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond)->UseRealTime();
