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

#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CConnectionManagerElement.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/elements/EngineElementTypeMngr.h"
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bench/rulebook/framework/TSampleTree.h"
#include "faceplate/graphics/animation/C3DAnimation.h"
#include "faceplate/graphics/camera/C3DTerrainSource.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DMeshObject.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/objects/C3DRenderData.h"
#include "faceplate/graphics/objects/K3OModel.h"
#include "faceplate/graphics/objects/K3OQuietLogger.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/gl/CGlGfxDevice.h"
#include "bench/faceplate/graphics/SampleUnitMesh.h"
#include "platform/device/gl/tests/PlainGlMeshScene.h"
#include "platform/image/ImageFile.h"

namespace
{
constexpr uint32_t c_Width = 1024;
constexpr uint32_t c_Height = 768;
constexpr uint8_t c_UnitType = 33;
const TGfxVector3 c_LightDirection{0.3f, 0.6f, -0.75f};

class CFlatGround final : public C3DTerrainSource
{
public:
    uint32_t GetCellWord(const CMapLocation&) override { return 128u | (0x37u << 16); }
    uint32_t GetHighestHeight(const CMapLocation&) override { return 128u; }
    int32_t GetSquareStatus(const CMapLocation&) override { return 4; }
};

// The engine, a map, the client's player and `count` units in a square block, the view on
// the OpenGL device centred on them from high enough to see them all.
class TFrameWorld
{
public:
    const char* Start(int32_t count)
    {
        if (!m_Tree.IsReady())
            return "no sample install";
        m_Core.m_ProcessRole = prNoCommClient;
        m_Engine = CoreGlobalsCreate(&m_Core, nullptr);
        if (!m_Engine)
            return "no engine";
        m_Core.m_EngineGlobals = m_Engine;
        CoreGlobals = &m_Core;
        m_Core.m_MMIController = &m_MMI;
        if (!m_Core.GetGraphicCore()) {
            m_Graphics = std::make_unique<CGraphicCore>();
            m_Core.m_GraphicCore = m_Graphics.get();
        }
        m_Core.GetEngineElementTypeMngr()->RegisterElementClass(c_UnitType, CMovingElement::c_ElementType,
                                                                &ElementFactory<CMovingElement>, sizeof(CMovingElement),
                                                                0, "Unit", "", 0.f, nullptr, esPresent, false);
        (void)m_MMI.SetResourceData(11, 14, 0, "SamplePlaceholder.k3o 1.0", 0);
        (void)m_MMI.SetResourceData(11, c_UnitType, 1, "SampleUnit.k3o 1.0", 0);
        m_Map = Make<CBaseElement>(0x4000);
        m_Map->SetType(1);
        m_Player = Make<CBaseElement>(0x3000);
        m_Player->SetType(2);
        m_Core.GetRevPosHT()->m_HTController = m_Player;
        m_Side = 1;
        while (m_Side * m_Side < count)
            ++m_Side;
        for (int32_t i = 0; i < count; ++i) {
            CMovingElement* unit = Make<CMovingElement>(0x10000 + uint32_t(i));
            unit->SetType(c_UnitType);
            unit->ChangeController(*m_Player, false, false);
            unit->SetPosition(CMapLocation(m_Map, 1000 + i % m_Side, 1000 + i / m_Side));
            unit->SetGraphicType(c_UnitType, 1, 0);
            m_Units.push_back(unit);
        }
        m_Window = CGfxWindow::CreateHeadless(c_Width, c_Height);
        m_View = std::make_unique<C3DGraphics>();
        m_View->SetDeviceFactory([this](CGfxWindow& window, const TGfxPresentParams& params) {
            TGfxDeviceOptions options;
            options.m_NoMultisample = true;
            std::unique_ptr<CGlGfxDevice> device = CGlGfxDevice::Create(window, params, options);
            m_Gl = device.get();
            return std::unique_ptr<CGfxDevice>(std::move(device));
        });
        if (!m_View->Init(m_Window.get()) || !m_Gl)
            return "no OpenGL device";
        m_View->GetContentDatabase()->SetMediaDirectory(std::string(QV_SOURCE_DIR) + "/DataFiles/Media");
        if (m_View->GetContentDatabase()->GetDefinition(c_UnitType, 1) ==
            m_View->GetContentDatabase()->GetDefaultDefinition())
            return "no sample unit";
        m_View->GetCamera().Attach(m_Gl, &m_Ground);
        m_View->SetActive(true);
        m_View->SetCenterLocation(CMapLocation(m_Map, 1000 + m_Side / 2, 1000 + m_Side / 2));
        // Climb until the whole block is in view.
        m_View->SetTargetHeight(float(m_Side) * 1.3f + 8.f);
        for (int32_t i = 0; i < m_Side * 2 + 40; ++i)
            Frame();
        return nullptr;
    }
    ~TFrameWorld()
    {
        m_View.reset();
        m_Window.reset();
        for (CMovingElement* unit : m_Units)
            unit->SetPosition(NULLPOINT);
        if (m_Engine) {
            m_Core.GetRevPosHT()->ProcessSquareDeactivations();
            m_Core.GetRevPosHT()->m_HTController = nullptr;
        }
        if (m_Graphics) {
            m_Graphics.reset();
            m_Core.m_GraphicCore = nullptr;
        }
        m_Core.m_MMIController = nullptr;
        if (m_Engine)
            m_Engine->Shutdown();
        delete m_Engine;
    }
    void Frame()
    {
        m_View->Render(0.016f);
        CGfxDeviceLock hold(*m_Gl);
        m_Gl->Finish();
    }
    size_t Drawn() const { return m_View->GetDrawnElements().size(); }
    // The worlds the view drew the mesh with.
    std::vector<TGfxMatrix> MeshWorlds()
    {
        const C3DObjectDefinition* definition = m_View->GetContentDatabase()->GetDefinition(c_UnitType, 1);
        std::vector<TGfxMatrix> worlds;
        for (CMapLocatedElement* element : m_View->GetDrawnElements()) {
            CDrawableElement* drawable = dynamic_cast<CDrawableElement*>(element);
            C3DAnimation* record = drawable ? dynamic_cast<C3DAnimation*>(drawable->GetAnimations()) : nullptr;
            const C3DRenderData* data = record ? record->GetInstance().GetCurrentRenderData() : nullptr;
            if (data && data->GetKind() == rdWorldMatrix)
                worlds.push_back(MatrixMultiply(definition->m_Model->m_Normalisation,
                                                static_cast<const C3DWorldMatrixData*>(data)->m_World));
        }
        return worlds;
    }
    TGfxMatrix ViewProjection() const
    {
        C3DCamera& camera = m_View->GetCamera();
        return MatrixMultiply(camera.GetViewMatrix(), camera.GetProjectionMatrix());
    }
    CGlGfxDevice* Gl() const { return m_Gl; }

private:
    template <class T>
    T* Make(uint32_t low)
    {
        T* element = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), TUniqueID{low, 0}, false);
        static_cast<CBTreeElement*>(m_Core.GetGlobalRoot())->InsertChild(*element);
        element->SetElementState(esPresent);
        return element;
    }

    CK3OQuietLogger m_Log;   // first: the world's lines are dropped
    TSampleTree m_Tree;
    CRecordingMMIHandler m_MMI;
    CCoreGlobals m_Core;
    CEngineCoreGlobals* m_Engine = nullptr;
    std::unique_ptr<CGraphicCore> m_Graphics;
    CBaseElement* m_Map = nullptr;
    CBaseElement* m_Player = nullptr;
    std::vector<CMovingElement*> m_Units;
    int32_t m_Side = 1;
    CFlatGround m_Ground;
    std::unique_ptr<CGfxWindow> m_Window;
    CGlGfxDevice* m_Gl = nullptr;
    std::unique_ptr<C3DGraphics> m_View;
};

bool PlainMesh(CPlainGlMeshScene::TMesh& mesh)
{
    return ReadSampleUnitMesh(std::string(QV_SOURCE_DIR) + "/DataFiles/Media", mesh);
}

// The view's world and the baseline on the same context.
struct TBothFrames
{
    TFrameWorld m_World;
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
        if (const char* error = m_World.Start(count))
            return error;
        CPlainGlMeshScene::TMesh mesh;
        if (!PlainMesh(mesh))
            return "sample unit not read";
        m_Worlds = m_World.MeshWorlds();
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
    using TClock = std::chrono::steady_clock;
    double viewMs = 0;
    double plainMs = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        frames.m_World.Frame();
        const auto middle = TClock::now();
        state.PauseTiming();
        frames.PlainFrame();
        const auto end = TClock::now();
        viewMs += std::chrono::duration<double, std::milli>(middle - start).count();
        plainMs += std::chrono::duration<double, std::milli>(end - middle).count();
        state.ResumeTiming();
    }
    const double rounds = double(std::max<int64_t>(1, state.iterations()));
    state.counters["view_ms"] = viewMs / rounds;
    state.counters["plain_ms"] = plainMs / rounds;
    state.counters["ratio"] = plainMs > 0 ? viewMs / plainMs : 0;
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
