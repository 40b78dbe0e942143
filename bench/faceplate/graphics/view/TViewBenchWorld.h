/*
 * Builds an engine core with a map, a client player and a block of units and houses, puts the 3D
 * view over it on a headless OpenGL device, and times its frames against a baseline. Start comes
 * first and has to return null before anything else is used. From then on Tick advances the
 * graphics tick and the view, and Frame draws and waits for the device. MeshWorlds and
 * ViewProjection read back what the last frame used, so that a baseline can draw the same. Grounds
 * stamp their cells with the tick that Tick advances, which keeps the land in sight.
 */
#pragma once
// The engine, a map, the client's player and a block of units of the sample figure, the 3D
// view on the OpenGL device headless over a ground the bench gives, for the view's frame
// benchmarks. QV_SOURCE_DIR names the repository.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/faceplate/graphics/BenchGlDevice.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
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

// The graphics tick, which the fog's sight stamps compare with.
inline uint32_t BenchViewTick()
{
    // Gives 0 while there is no core or graphic core yet, so a ground can be asked at any time.
    CGraphicCore* core = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr;
    return core ? uint32_t(core->m_LastTick.load()) : 0u;
}

// Level ground, seen at every tick.
class CFlatBenchGround final : public C3DTerrainSource
{
public:
    // Height 128 in the low byte, type 0 above it and the tick's low byte from bit 16: at tick 300
    // the stamp is 44 and the word 0x002C0080.
    uint32_t GetCellWord(const CMapLocation&) override { return 128u | ((BenchViewTick() & 0xFFu) << 16); }
    uint32_t GetHighestHeight(const CMapLocation&) override { return 128u; }
    int32_t GetSquareStatus(const CMapLocation&) override { return c_SightStatus; }
};

class TViewBenchWorld
{
public:
    static constexpr uint32_t c_Width = 1024;
    static constexpr uint32_t c_Height = 768;
    // These numbers serve both as element type and as graphic type, so the registration, the model
    // names and Place have to agree on them.
    static constexpr uint8_t c_UnitType = 33;
    static constexpr uint8_t c_HouseType = 30;
    // The corner cell of the block in x and y; units and houses are laid out from here towards
    // higher coordinates.
    static constexpr int32_t c_Origin = 1000;

    // Callers may write Start({count}), which fills the first field, so m_Units has to stay first.
    struct TOptions
    {
        int32_t m_Units = 0;
        int32_t m_Houses = 0;                  // the sample house, smoking, in rows of five across the block
        C3DTerrainSource* m_Ground = nullptr;  // null: flat
        bool m_Climb = true;                   // false: the default camera's height
    };

    // Returns null when the view has elements in sight, otherwise the first step that failed. The
    // destructor copes with a start that ended halfway.
    const char* Start(const TOptions& options)
    {
        if (!m_Tree.IsReady())
            return "no sample install";
        m_Core.m_ProcessRole = prNoCommClient;
        m_Engine = CoreGlobalsCreate(&m_Core, nullptr);
        if (!m_Engine)
            return "no engine";
        m_Core.m_EngineGlobals = m_Engine;
        CoreGlobals = &m_Core;
        // Installed before the view is made, as the model names set below and the frame hook are
        // kept in this handler.
        m_Core.m_MMIController = &m_MMI;
        if (!m_Core.GetGraphicCore())
        {
            m_Graphics = std::make_unique<CGraphicCore>();
            m_Core.m_GraphicCore = m_Graphics.get();
        }
        // Both types have to be known before Place makes elements of them. The house is a moving
        // element too, so one Place serves both, though it never gets a move.
        for (const auto& [type, name] : {std::pair{c_UnitType, "Unit"}, std::pair{c_HouseType, "House"}})
            m_Core.GetEngineElementTypeMngr()->RegisterElementClass(type, CMovingElement::c_ElementType,
                                                                    &ElementFactory<CMovingElement>,
                                                                    sizeof(CMovingElement), 0, name, "", 0.f, nullptr,
                                                                    esPresent, false);
        (void)m_MMI.SetResourceData(11, 14, 0, "SamplePlaceholder.k3o 1.0", 0);
        (void)m_MMI.SetResourceData(11, c_UnitType, 1, "SampleUnit.k3o 1.0", 0);
        (void)m_MMI.SetResourceData(11, c_HouseType, 1, "SampleHouse.k3o 4.0 Static", 0);
        m_Map = Make<CBaseElement>(0x4000);
        m_Map->SetType(1);
        m_Map->SetStateAndTicking(esPresent);
        // The client's own elements open the squares they stand in: only those are drawn.
        m_Player = Make<CPlayerElement>(0x3000);
        m_Player->SetStateAndTicking(esPresent);
        m_Core.m_ClientPlayerElement = m_Player;
        m_Core.GetRevPosHT()->m_HTController = m_Player;
        // The side of the smallest square that holds the units: 20 for 400. Without units it stays
        // 1, and the camera then looks at the corner cell.
        m_Side = 1;
        while (m_Side * m_Side < options.m_Units)
            ++m_Side;
        for (int32_t i = 0; i < options.m_Units; ++i)
            m_Units.push_back(Place(c_UnitType, 0x10000 + uint32_t(i), c_Origin + i % m_Side, c_Origin + i / m_Side));
        // Every fourth cell in x and every eighth in y: ten houses stand at x = 1002 to 1018 and y
        // = 1004 and 1012, inside a block of 400 units. Their identifiers start 0x10000 after the
        // units', so the two ranges stay apart for up to 65,536 units.
        for (int32_t i = 0; i < options.m_Houses; ++i)
            m_Houses.push_back(Place(c_HouseType, 0x20000 + uint32_t(i), c_Origin + 2 + (i % 5) * 4,
                                     c_Origin + 4 + (i / 5) * 8));
        m_Window = CGfxWindow::CreateHeadless(c_Width, c_Height);
        m_View = std::make_unique<C3DGraphics>();
        // The factory fills m_Gl when Init makes the device. That is why the test after Init looks
        // at the pointer as well as at the result.
        m_View->SetDeviceFactory(BenchGlDeviceFactory(m_Gl));
        if (!m_View->Init(m_Window.get()) || !m_Gl)
            return "no OpenGL device";
        // Comes before the first GetDefinition, which needs the directory to find the model files.
        m_View->GetContentDatabase()->SetMediaDirectory(std::string(QV_SOURCE_DIR) + "/DataFiles/Media");
        C3DContentManager& content = *m_View->GetContentDatabase();
        // A model that cannot be had shows up as the default definition, and the benchmark would
        // then time the wrong mesh. The house is checked only if some are asked for.
        if (content.GetDefinition(c_UnitType, 1) == content.GetDefaultDefinition() ||
            (options.m_Houses > 0 && content.GetDefinition(c_HouseType, 1) == content.GetDefaultDefinition()))
            return "no sample model";
        m_View->SetTerrainSource(options.m_Ground ? options.m_Ground : &m_Ground);
        m_View->SetActive(true);
        m_View->SetCenterLocation(CMapLocation(m_Map, c_Origin + m_Side / 2, c_Origin + m_Side / 2));
        // Climb until the whole block is in view.
        if (options.m_Climb)
            m_View->SetTargetHeight(float(m_Side) * 1.3f + 8.f);
        // Larger blocks need a higher camera and so more frames to reach it: 400 units take 80
        // frames with 14 ticks. The tick at i = 0 lets the view collect its elements before the
        // first frame.
        for (int32_t i = 0; i < m_Side * 2 + 40; ++i)
        {
            if (i % 6 == 0)
                Tick();
            Frame();
        }
        return m_View->GetVisibleElements().empty() ? "no element in view" : nullptr;
    }
    // The view and window go first, while the elements they look at still exist. Then the elements
    // leave the map, the pointers to the player and the handler are cleared, and the engine shuts
    // down last.
    ~TViewBenchWorld()
    {
        m_View.reset();
        m_Window.reset();
        // Empties the squares, so that the deactivations below are worked off while the engine is
        // still there.
        for (std::vector<CMovingElement*>* list : {&m_Units, &m_Houses})
            for (CMovingElement* element : *list)
                element->SetPosition(NULLPOINT);
        if (m_Engine)
        {
            m_Core.GetRevPosHT()->ProcessSquareDeactivations();
            m_Core.GetRevPosHT()->m_HTController = nullptr;
            m_Core.m_ClientPlayerElement = nullptr;
        }
        // Only a graphic core made by Start is removed here.
        if (m_Graphics)
        {
            m_Graphics.reset();
            m_Core.m_GraphicCore = nullptr;
        }
        m_Core.m_MMIController = nullptr;
        if (m_Engine)
            m_Engine->Shutdown();
        delete m_Engine;
    }
    // The next tick of the graphics core and the view's.
    void Tick()
    {
        // Raised before OnTick, so the view and the cell stamps already agree on the new tick.
        ++m_Core.GetGraphicCore()->m_LastTick;
        m_View->OnTick();
    }
    void Frame()
    {
        // Every frame moves the view on by the same fixed step, however long it takes to draw.
        // Finish then waits until the device has done the work; without it a timing would cover
        // little more than handing over the commands.
        m_View->Render(0.016f);
        CGfxDeviceLock hold(*m_Gl);
        m_Gl->Finish();
    }
    size_t Drawn() const { return m_View->GetDrawnElements().size(); }
    // The worlds the view drew the model of `type` with, normalisation included.
    std::vector<TGfxMatrix> MeshWorlds(uint8_t type)
    {
        // Goes through the elements drawn in the last frame, so it is empty before the first one
        // and out of date after the next.
        const C3DObjectDefinition* definition = m_View->GetContentDatabase()->GetDefinition(type, 1);
        std::vector<TGfxMatrix> worlds;
        for (CMapLocatedElement* element : m_View->GetDrawnElements())
        {
            if (element->GetType() != type)
                continue;
            CDrawableElement* drawable = dynamic_cast<CDrawableElement*>(element);
            C3DAnimation* record = drawable ? dynamic_cast<C3DAnimation*>(drawable->GetAnimations()) : nullptr;
            const C3DRenderData* data = record ? record->GetInstance().GetCurrentRenderData() : nullptr;
            // The kind is tested first because the static_cast does not check it. The model's
            // normalisation is applied before the world, so a baseline can use the raw vertices of
            // the mesh file.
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
    // Null until Start has made the device, so cleanup code has to test it.
    CGlGfxDevice* Gl() const { return m_Gl; }
    C3DGraphics& View() { return *m_View; }
    CRecordingMMIHandler& MMI() { return m_MMI; }
    CBaseElement* Map() const { return m_Map; }
    const std::vector<CMovingElement*>& Units() const { return m_Units; }
    const std::vector<CMovingElement*>& Houses() const { return m_Houses; }

private:
    template <class T>
    T* Make(uint32_t low)
    {
        // Made in the core's allocator and hung under the global root; nothing here deletes it
        // singly.
        T* element = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), TUniqueID{low, 0}, false);
        static_cast<CBTreeElement*>(m_Core.GetGlobalRoot())->InsertChild(*element);
        element->SetElementState(esPresent);
        return element;
    }
    // Type, controller and owner are set before the position, so the element enters its square
    // already belonging to the client's player, which is what opens that square for drawing.
    CMovingElement* Place(uint8_t type, uint32_t low, int32_t x, int32_t y)
    {
        CMovingElement* element = Make<CMovingElement>(low);
        element->SetType(type);
        element->SetStateAndTicking(esPresent);
        element->ChangeController(*m_Player, false, false);
        element->SetOwner(m_Player);
        element->SetPosition(CMapLocation(m_Map, x, y));
        element->SetGraphicType(type, 1, 0);
        return element;
    }

    CK3OQuietLogger m_Log;  // first: the world's lines are dropped
    TSampleTree m_Tree;
    // Declared before m_Core, so it outlives the core that points to it.
    CRecordingMMIHandler m_MMI;
    CCoreGlobals m_Core;
    CEngineCoreGlobals* m_Engine = nullptr;
    std::unique_ptr<CGraphicCore> m_Graphics;
    CBaseElement* m_Map = nullptr;
    CPlayerElement* m_Player = nullptr;
    std::vector<CMovingElement*> m_Units;
    std::vector<CMovingElement*> m_Houses;
    int32_t m_Side = 1;
    CFlatBenchGround m_Ground;
    std::unique_ptr<CGfxWindow> m_Window;
    // Not owned: the view holds the device, and this pointer is of use only while the view exists.
    CGlGfxDevice* m_Gl = nullptr;
    std::unique_ptr<C3DGraphics> m_View;
};

// Times `measured` and `baseline` frame by frame in turn, so their ratio comes from the same
// run; `between` (untimed) readies the baseline. Reports "<name>_ms", "plain_ms" and "ratio".
template <class TMeasured, class TBetween, class TBaseline>
void TimeAgainstBaseline(benchmark::State& state, const char* name, TMeasured&& measured, TBetween&& between,
                         TBaseline&& baseline)
{
    using TClock = std::chrono::steady_clock;
    // Sums from the function's own clock, as the library can report only one time and the ratio
    // needs both.
    double measuredMs = 0;
    double plainMs = 0;
    for (auto _ : state)
    {
        // The library's clock runs only over the measured call; it is paused before the baseline
        // and resumed after it.
        const auto start = TClock::now();
        measured();
        const auto middle = TClock::now();
        state.PauseTiming();
        between();
        // Taken after `between`, so readying the baseline adds to neither sum.
        const auto plainStart = TClock::now();
        baseline();
        const auto end = TClock::now();
        measuredMs += std::chrono::duration<double, std::milli>(middle - start).count();
        plainMs += std::chrono::duration<double, std::milli>(end - plainStart).count();
        state.ResumeTiming();
    }
    // The mean per round; at least 1, so the divisions hold even if the loop never ran.
    const double rounds = double(std::max<int64_t>(1, state.iterations()));
    state.counters[std::string(name) + "_ms"] = measuredMs / rounds;
    state.counters["plain_ms"] = plainMs / rounds;
    // 0 stands for no baseline time. Otherwise 6 ms against 2 ms gives 3, so a lower figure is
    // better for the engine.
    state.counters["ratio"] = plainMs > 0 ? measuredMs / plainMs : 0;
}
