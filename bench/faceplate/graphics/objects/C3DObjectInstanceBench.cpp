// N instances of the sample unit figure (about 300 triangles) drawn through the content
// database on the OpenGL device headless at 1024 x 768, against the same mesh at the same
// places drawn with plain OpenGL 3.3 calls in the same context. Each frame ends when its
// drawing is finished. BM_InstancesDevice alternates its frames with baseline frames, so
// the ratio comes from the same run; BM_InstancesPlainGl times the baseline alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DMeshObject.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/objects/K3OModel.h"
#include "faceplate/graphics/objects/K3OQuietLogger.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/gl/CGlGfxDevice.h"
#include "bench/faceplate/graphics/SampleUnitMesh.h"
#include "bench/faceplate/graphics/TGlContentScene.h"
#include "platform/device/gl/tests/PlainGlMeshScene.h"
#include "platform/image/ImageFile.h"

namespace
{
constexpr uint32_t c_Width = 1024;
constexpr uint32_t c_Height = 768;
constexpr float c_Spacing = 1.5f;
// Used by both the device light and the plain OpenGL baseline, so the two sides are lit from the
// same direction.
const TGfxVector3 c_LightDirection{0.3f, 0.6f, -0.75f};
// Only an identity for map locations; there is no object at this address, so it must not be
// dereferenced.
CMapLocatedElement* const c_Map = reinterpret_cast<CMapLocatedElement*>(uintptr_t(0x1000));

// Supplies the definition lines for the two models the scene needs, the placeholder as 14/0 and
// the sample unit as 30/1. Any other type gets an empty line, names are empty and every link
// subtype is -1.
class CUnitLines final : public CResManager
{
public:
    std::u16string GetName(uint8_t, uint8_t, uint32_t) override { return u""; }
    std::string GetObjectDefinitionLine(uint8_t type, uint8_t subType) override
    {
        if (type == 14 && subType == 0)
            return "SamplePlaceholder.k3o 1.0";
        return type == 30 && subType == 1 ? "SampleUnit.k3o 1.0" : "";
    }
    int32_t GetLinkClassSubtype(uint8_t, uint8_t, uint32_t) override { return -1; }
};

// The content database on the OpenGL device with `count` units in a square grid, all in view.
struct TInstanceScene : TGlContentScene<CUnitLines>
{
    std::vector<std::unique_ptr<C3DObjectInstance>> m_Units;

    TInstanceScene() : TGlContentScene(c_Width, c_Height) {}
    // The units are released here, before the base class takes down the content database and
    // device they were drawn with.
    ~TInstanceScene() { m_Units.clear(); }

    bool Start(int32_t count)
    {
        // StartContent returns an error text or null, so a non-null result means that the scene
        // can't run.
        if (StartContent())
            return false;
        CGfxDevice& device = *m_Manager.GetDevice();
        // The smallest square that holds them all: 400 units give a side of 20, and 1000 would
        // give 32 with the last row part filled.
        const int32_t side = int32_t(std::ceil(std::sqrt(double(count))));
        m_Camera.Attach(&device, nullptr);
        m_Camera.SetProjection(c_Width, c_Height);
        m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 100, 100), 0.5f, 0.5f));
        // The camera backs off as the grid grows, to keep it in view: a side of 20 gives 20 * 1.5
        // * 1.3 + 4 = 43.
        m_Camera.SetDistance(float(side) * c_Spacing * 1.3f + 4.0f);
        m_Camera.Apply(true);
        m_Manager.SetCamera(&m_Camera);
        TGfxLight sun;
        sun.m_Diffuse = {1, 1, 1, 1};
        sun.m_Direction = {c_LightDirection.x, c_LightDirection.y, c_LightDirection.z};
        m_Manager.SetLight(0, sun);
        m_Manager.EnableLight(0, true);
        TGfxMaterial material;
        material.m_Diffuse = {1, 1, 1, 1};
        material.m_Ambient = {1, 1, 1, 1};
        (void)device.SetMaterial(material);
        (void)device.SetRenderState(grsAmbient, 0xff404040);
        (void)device.SetRenderState(grsCullMode, gcNone);
        for (int32_t i = 0; i < count; ++i)
        {
            auto unit = std::make_unique<C3DObjectInstance>();
            unit->SetType(30, 1, gaStand);
            CMovement* movement = unit->GetMovement(mkStatic);
            // Each unit starts from the camera's centre and is moved to its column (i % side) and
            // row (i / side). With a side of 20 the offsets run from -15 to 13.5, so the grid sits
            // half a spacing off centre.
            AccurateLocation where = m_Camera.GetCenterLocation();
            where.AddOffset((float(i % side) - float(side) / 2) * c_Spacing, (float(i / side) - float(side) / 2) * c_Spacing);
            movement->SetLocation(where);
            movement->SetHeight(0);
            m_Units.push_back(std::move(unit));
        }
        // If the sample unit's definition is just the default one, the benchmark would time the
        // wrong mesh, so that counts as a failed start.
        return m_Content->GetDefinition(30, 1) != m_Content->GetDefaultDefinition();
    }

    // One frame through the database; the number of units in view.
    int32_t Frame()
    {
        CGfxDevice& device = *m_Manager.GetDevice();
        // Held until the function returns, so the clear, all the draws and the final wait happen
        // under one lock.
        CGfxDeviceLock hold(device);
        (void)device.Clear(GCLEAR_TARGET | GCLEAR_ZBUFFER, 0xff1a334d, 1.0f, 0);
        (void)device.BeginScene();
        int32_t visible = 0;
        for (const auto& unit : m_Units)
        {
            unit->Draw(&m_Camera, 1, -1, 0);
            // Read after Draw, so that it reflects this frame.
            visible += unit->IsVisible() ? 1 : 0;
        }
        (void)device.EndScene();
        // Waits until OpenGL has completed the frame; without it the timing would cover little
        // more than handing over the commands.
        m_Gl->Finish();
        return visible;
    }

    // The worlds the database draws the mesh with, and the mesh itself.
    std::vector<TGfxMatrix> MeshWorlds()
    {
        const C3DObjectDefinition* definition = m_Content->GetDefinition(30, 1);
        std::vector<TGfxMatrix> worlds;
        for (const auto& unit : m_Units)
        {
            // Called before the render data is read, so that the data is worked out for this
            // camera even though no frame has been drawn yet.
            unit->ComputeScreenRect(m_Camera);
            const C3DRenderData* data = unit->GetCurrentRenderData();
            // Units without a world matrix are left out, so the list can be shorter than m_Units.
            // The model's normalisation is multiplied in because the baseline draws the mesh as
            // read from its file.
            if (data && data->GetKind() == rdWorldMatrix)
                worlds.push_back(MatrixMultiply(definition->m_Model->m_Normalisation,
                                                static_cast<const C3DWorldMatrixData*>(data)->m_World));
        }
        return worlds;
    }
};

bool PlainMesh(CPlainGlMeshScene::TMesh& mesh)
{
    return ReadSampleUnitMesh(std::string(QV_MEDIA_DIR), mesh);
}

// The scene, the baseline on the same context, and what the baseline draws.
struct TBothScenes
{
    TInstanceScene m_Device;
    CPlainGlMeshScene m_Plain;
    std::vector<TGfxMatrix> m_Worlds;
    TGfxMatrix m_ViewProjection = MatrixIdentity();

    // The baseline's OpenGL objects must be destroyed while the device's context still exists, so
    // this runs before the members go. If the start failed before there was a context, m_Gl is
    // null and there is nothing to destroy.
    ~TBothScenes()
    {
        if (m_Device.m_Gl)
            (void)m_Device.InPlainGl([&] {
                m_Plain.Destroy();
                return true;
            });
    }

    // Returns null on success, otherwise a text for SkipWithError. The device scene has to come
    // first, because the baseline needs its context, its camera and the places of its units.
    const char* Start(int32_t count)
    {
        if (!m_Device.Start(count))
            return "no OpenGL device or no sample unit";
        CPlainGlMeshScene::TMesh mesh;
        if (!PlainMesh(mesh))
            return "sample unit not read";
        // Taken once and reused for every plain frame, which holds only while the units and the
        // camera stay where Start put them.
        m_Worlds = m_Device.MeshWorlds();
        m_ViewProjection = MatrixMultiply(m_Device.m_Camera.GetViewMatrix(), m_Device.m_Camera.GetProjectionMatrix());
        if (!m_Device.InPlainGl([&] { return m_Plain.Create(mesh, c_Width, c_Height); }))
            return "plain scene not created";
        return nullptr;
    }

    void PlainFrame()
    {
        (void)m_Device.InPlainGl([&] {
            m_Plain.DrawFrame(m_Worlds, m_ViewProjection, c_LightDirection);
            return true;
        });
    }
};

// The benchmark's own timer covers just the device frame, so both halves are also timed by hand
// with a steady clock to get the ratio.
void BM_InstancesDevice(benchmark::State& state)
{
    const int32_t count = int32_t(state.range(0));
    TBothScenes scenes;
    if (const char* error = scenes.Start(count))
        return state.SkipWithError(error);
    using TClock = std::chrono::steady_clock;
    double deviceMs = 0;
    double plainMs = 0;
    // One untimed frame of each kind, so that first-use work stays out of the averages.
    int32_t visible = scenes.m_Device.Frame();
    scenes.PlainFrame();
    for (auto _ : state)
    {
        const auto start = TClock::now();
        visible = scenes.m_Device.Frame();
        const auto middle = TClock::now();
        // Keeps the baseline frame out of the reported time; the hand-kept clock goes on running.
        state.PauseTiming();
        scenes.PlainFrame();
        const auto end = TClock::now();
        deviceMs += std::chrono::duration<double, std::milli>(middle - start).count();
        plainMs += std::chrono::duration<double, std::milli>(end - middle).count();
        state.ResumeTiming();
    }
    // At least 1, so the averages never divide by zero.
    const double frames = double(std::max<int64_t>(1, state.iterations()));
    state.counters["device_ms"] = deviceMs / frames;
    state.counters["plain_ms"] = plainMs / frames;
    // Above 1 the device path is slower: 3 ms against 2 ms gives 1.5. It is 0 if no plain time was
    // measured.
    state.counters["ratio"] = plainMs > 0 ? deviceMs / plainMs : 0;
    state.counters["visible"] = visible;
}

// Starts the whole device scene too, because the baseline draws in its context and with its
// worlds, but no device frame is drawn.
void BM_InstancesPlainGl(benchmark::State& state)
{
    TBothScenes scenes;
    if (const char* error = scenes.Start(int32_t(state.range(0))))
        return state.SkipWithError(error);
    scenes.PlainFrame();
    for (auto _ : state)
        scenes.PlainFrame();
    // The number of meshes drawn per frame, to check against the unit count.
    state.counters["draws"] = double(scenes.m_Worlds.size());
}
}  // namespace

// Wall time is used because waiting for the graphics card need not show up as processor time.
BENCHMARK(BM_InstancesDevice)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InstancesPlainGl)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond)->UseRealTime();
