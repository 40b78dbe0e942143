// One view tick over N elements around the visible area (100, 1,000 and 10,000), each with
// two queued actions, on the recording device. The baseline is the spatial hash's rectangle
// query over the same area, which the tick cannot avoid; "ratio" is tick over query, and
// "us_per_element" the tick's microseconds per element.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/CGraphicElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bench/rulebook/framework/TSampleTree.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/graphics/objects/K3OQuietLogger.h"
#include "platform/device/CGfxWindow.h"

namespace
{
// An engine core with one map, one player and a block of elements, under a view whose device only
// records. Tick and Query then work on the same cells, so their times can be compared.
class TViewWorld
{
public:
    // Returns early when a step fails and leaves m_Ready false, so callers have to ask IsReady
    // before Tick or Query.
    explicit TViewWorld(int32_t count)
    {
        if (!m_Tree.IsReady())
            return;
        m_Core.m_ProcessRole = prNoCommClient;
        m_Engine = CoreGlobalsCreate(&m_Core, nullptr);
        if (!m_Engine)
            return;
        m_Core.m_EngineGlobals = m_Engine;
        // Engine code finds its core through this global, so it is set before any element or view
        // is made, and only one such world can be in use at a time.
        CoreGlobals = &m_Core;
        if (!m_Core.GetGraphicCore())
        {
            m_Graphics = std::make_unique<CGraphicCore>();
            m_Core.m_GraphicCore = m_Graphics.get();
        }
        // The map and the player come before the elements, whose positions name the one and whose
        // controller is the other.
        m_Map = Make<CBaseElement>(0x4000);
        m_Map->SetType(1);
        m_Player = Make<CBaseElement>(0x3000);
        m_Player->SetType(2);
        m_Core.GetRevPosHT()->m_HTController = m_Player;
        // A square block of cells centred on the visible area, one element a cell.
        int32_t side = 1;
        // The smallest square that holds the count: 10 for 100 elements, 32 for 1,000 (31 x 31 is
        // only 961) and 100 for 10,000. With 1,000 the last row holds just 8.
        while (side * side < count)
            ++side;
        for (int32_t i = 0; i < count; ++i)
        {
            // The identifiers start above those of the map and the player, so none is given twice.
            CGraphicElement* element = Make<CGraphicElement>(0x10000 + uint32_t(i));
            element->SetType(CGraphicElement::c_ElementType);
            element->ChangeController(*m_Player, false, false);
            element->SetPosition(CMapLocation(m_Map, 1000 + i % side, 1000 + i / side));
            for (int32_t a = 0; a < 2; ++a)
            {
                auto* action = new CAnimationAction;
                action->m_Type = 0;
                element->AddAnimationAction(action);
            }
            m_Placed.push_back(element);
        }
        m_Window = CGfxWindow::CreateHeadless(64, 64);
        m_View = std::make_unique<C3DGraphics>();
        // Has to be set before Init, which makes the device through it.
        m_View->SetDeviceFactory([](CGfxWindow& window, const TGfxPresentParams& params) {
            return CreateGfxDevice(gbkRecording, window, params, TGfxDeviceOptions{});
        });
        if (!m_View->Init(m_Window.get()))
            return;
        m_View->SetActive(true);
        // The margin of 16 cells reaches every element.
        m_Min = CMapLocation(m_Map, 1000 + 16, 1000 + 16);
        // The corners are drawn in by 16 cells, and the margin puts them back. With a side of 100,
        // 1016 to 1084 widens to 1000 to 1100. With a side of 10 the corners cross, 1016 and 994,
        // yet widened they still give 1000 to 1010 and cover the block.
        m_Max = CMapLocation(m_Map, 1000 + side - 16, 1000 + side - 16);
        m_View->SetVisibleCellRect(m_Min, m_Max);
        m_Ready = true;
    }
    // Takes things down in the reverse order of need: the view first, since it looks at the
    // elements, then the elements' places on the map, and the engine last. It also runs after a
    // constructor that stopped early, hence the tests for null.
    ~TViewWorld()
    {
        m_View.reset();
        m_Window.reset();
        // Takes the elements off the map, so that the squares they leave can be deactivated below
        // while the engine still runs.
        for (CGraphicElement* element : m_Placed)
            element->SetPosition(NULLPOINT);
        if (m_Engine)
        {
            m_Core.GetRevPosHT()->ProcessSquareDeactivations();
            m_Core.GetRevPosHT()->m_HTController = nullptr;
        }
        // Set only if the constructor made the graphic core itself; one that the core already had
        // is left alone.
        if (m_Graphics)
        {
            m_Graphics.reset();
            m_Core.m_GraphicCore = nullptr;
        }
        if (m_Engine)
            m_Engine->Shutdown();
        delete m_Engine;
    }
    bool IsReady() const { return m_Ready; }
    void Tick() { m_View->OnTick(); }
    // Widens the rectangle by the same 16 cells as the view's margin, so the baseline searches the
    // area that the tick covers.
    size_t Query()
    {
        TSquareElementList found;
        const CMapLocation lower(m_Map, m_Min.x - 16, m_Min.y - 16);
        const CMapLocation upper(m_Map, m_Max.x + 16, m_Max.y + 16);
        (void)m_Core.GetRevPosHT()->GetElementsInRect(found, lower, upper, CRevPosHTQueries::c_AllLists, 2);
        return found.Size();
    }
    size_t Visible() const { return m_View->GetVisibleElements().size(); }

private:
    template <class T>
    T* Make(uint32_t low)
    {
        // The element lives in the core's allocator and hangs under the global root, so callers
        // get a pointer they must not delete.
        T* element = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), TUniqueID{low, 0}, false);
        static_cast<CBTreeElement*>(m_Core.GetGlobalRoot())->InsertChild(*element);
        element->SetElementState(esPresent);
        return element;
    }

    CK3OQuietLogger m_Log;  // first: the world's lines are dropped
    TSampleTree m_Tree;
    CCoreGlobals m_Core;
    CEngineCoreGlobals* m_Engine = nullptr;
    std::unique_ptr<CGraphicCore> m_Graphics;
    CBaseElement* m_Map = nullptr;
    CBaseElement* m_Player = nullptr;
    // Kept only to take the elements off the map at the end.
    std::vector<CGraphicElement*> m_Placed;
    std::unique_ptr<CGfxWindow> m_Window;
    std::unique_ptr<C3DGraphics> m_View;
    CMapLocation m_Min, m_Max;
    bool m_Ready = false;
};

template <class TCall>
double SecondsOf(TCall&& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ViewTick(benchmark::State& state)
{
    const int32_t count = int32_t(state.range(0));
    TViewWorld world(count);
    if (!world.IsReady())
    {
        state.SkipWithError("the view did not start");
        return;
    }
    // The first tick stays out of the timing, as it also does the work of meeting the elements for
    // the first time.
    world.Tick();
    double tick = 0, query = 0;
    int64_t rounds = 0;
    for (auto _ : state)
    {
        tick += SecondsOf([&] { world.Tick(); });
        state.PauseTiming();
        // The library's clock is paused here, so its own figure covers the tick alone, while the
        // query is timed by SecondsOf.
        query += SecondsOf([&] { benchmark::DoNotOptimize(world.Query()); });
        state.ResumeTiming();
        ++rounds;
    }
    // A tick that missed elements would look too fast, so the run is reported as an error and not
    // as a result.
    if (world.Visible() != size_t(count))
        state.SkipWithError("not every element was visited");
    // Seconds to microseconds per element: 0.5 s over 100 rounds of 1,000 elements gives 5.
    state.counters["us_per_element"] = tick / double(rounds) / double(count) * 1e6;
    state.counters["baseline_us_per_element"] = query / double(rounds) / double(count) * 1e6;
    state.counters["ratio"] = query > 0 ? tick / query : 0;
}
BENCHMARK(BM_ViewTick)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
}  // namespace

// Provides the program's main, which also runs the benchmarks registered by other sources linked
// with it, so none of those may define a main.
BENCHMARK_MAIN();
