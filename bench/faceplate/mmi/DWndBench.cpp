// One interface frame (RenderFrame) over a desktop of 10, 100 and 1000 windows on the
// OpenGL device headless, with every window clean and with every window dirty, beside the
// baseline of the same run: as many textured quads drawn straight through the device, one
// draw each. Windows come in groups of ten: a composed panel with a text child and a bar
// child drawn into the interface texture, and seven textured quads drawn to the screen.
// Each frame is finished before the next; the per-window cost leaves out the empty frame's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "faceplate/mmi/controls/tests/TWndFixture.h"
#include "platform/device/gl/CGlGfxDevice.h"

// The radar's benchmark host (DRadarBench.cpp), when it was made.
void EndRadarBench();
void EndChatBench();
// Ends this file's host, so that another host's engine can start (one engine at a time).
void EndWindowBench();

namespace
{
// The controller of the tests on the OpenGL device, kept for the whole run.
class TBenchHost final : public TWndFixture
{
public:
    bool Begin()
    {
        TMMIFixture::SetUp();
        MakeController();
        TMMIStartOptions options;
        options.m_Backend = wbHeadless;
        options.m_BuildWindowSet = false;
        options.m_DeviceFactory = [this](CGfxWindow& window, const TGfxPresentParams& params) {
            TGfxDeviceOptions deviceOptions;
            deviceOptions.m_NoMultisample = true;
            std::unique_ptr<CGfxDevice> device = CreateGfxDevice(gbkOpenGl, window, params, deviceOptions);
            m_Gl = dynamic_cast<CGlGfxDevice*>(device.get());
            return device;
        };
        options.m_ViewFactory = [this] {
            auto view = std::make_unique<CRecordingMMIView>();
            m_View = view.get();
            return std::unique_ptr<C3DGraphics>(std::move(view));
        };
        m_Controller->SetStartOptions(std::move(options));
        if (!m_Controller->Init(nullptr, 0) || !Input().PumpUntilIdle() || !m_Gl)
            return false;
        m_Desktop = m_Controller->GetGameDesktop();
        m_Controller->SetDesktop(m_Desktop);
        m_Texture = MakeTexture(64, 64, [](uint32_t x, uint32_t y) { return 0xFF000000u | (x * 4) << 16 | (y * 4); });
        return true;
    }
    void End() { TearDown(); }
    void TestBody() override {}

    // Replaces the windows with `count` of them.
    void Populate(int count)
    {
        for (DWnd* window : m_Windows)
        {
            window->Destroy();
            delete window;
        }
        m_Windows.clear();
        for (int i = 0; i < count; i += 10)
        {
            const int32_t x = (i / 10 % 16) * 38, y = (i / 160 % 12) * 38;
            DWnd* panel = Make(TGfxRect{x, y, x + 36, y + 36},
                               DS_VISIBLE | DS_RENDERTARGET | DS_REND2TEXTR | DS_SHOWBACK);
            panel->SetTexture(m_Texture, nullptr);
            m_Windows.push_back(panel);
            DWnd* text = Make(TGfxRect{2, 2, 34, 18}, DS_VISIBLE | DS_REND2TEXTR | DS_SHOWTEXT, panel);
            text->SetText(u"Label");
            DWnd* bar = Make(TGfxRect{2, 20, 34, 30}, DS_VISIBLE | DS_REND2TEXTR | DS_SHOWBACK | DS_NOTEXTURE, panel);
            bar->SetBackColors(0xFFC03020, DWnd::c_NoColour, DWnd::c_NoColour, DWnd::c_NoColour);
            for (int k = 0; k < 7 && i + 3 + k < count + 7; ++k)
            {
                DWnd* quad = Make(TGfxRect{x + 2 + k * 4, y + 31, x + 6 + k * 4, y + 35},
                                  DS_VISIBLE | DS_RENDERTARGET | DS_SHOWBACK);
                quad->SetTexture(m_Texture, nullptr);
                m_Windows.push_back(quad);
            }
        }
    }
    void Dirty()
    {
        for (DWnd* window : m_Windows)
            window->InvalidateGeometry();
    }
    // Wall time of one finished frame, in ns.
    double Frame()
    {
        const auto start = std::chrono::steady_clock::now();
        (void)m_Controller->RenderFrame(1);
        m_Gl->Finish();
        const auto end = std::chrono::steady_clock::now();
        return double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
    }
    // The mean wall time of a frame over the desktop without windows of its own.
    double EmptyFrame()
    {
        Populate(0);
        double total = 0;
        for (int i = 0; i < c_EmptyFrames; ++i)
            total += Frame();
        return total / c_EmptyFrames;
    }
    static constexpr int c_EmptyFrames = 50;
    // `count` textured quads straight through the device, one draw each.
    double StraightQuads(int count)
    {
        const auto start = std::chrono::steady_clock::now();
        CGfxDevice& device = *m_Controller->GetManager()->GetDevice();
        C3DManager& manager = Manager();
        manager.SetBlendMode(1);
        manager.SetVertexFormat(DWnd::c_VertexFormat, C3DManager::NoVertexDeclaration);
        (void)manager.SetTexture(m_Texture, 0);
        std::array<TMMIVertex, 6> quad{};
        for (int i = 0; i < count; ++i)
        {
            const float x = float(i % 160) * 4, y = float(i / 160 % 120) * 4;
            quad[0] = {x, y, 0, 1, 0xFFFFFFFF, 0, 0};
            quad[1] = {x + 4, y, 0, 1, 0xFFFFFFFF, 1, 0};
            quad[2] = {x, y + 4, 0, 1, 0xFFFFFFFF, 0, 1};
            quad[3] = quad[2];
            quad[4] = quad[1];
            quad[5] = {x + 4, y + 4, 0, 1, 0xFFFFFFFF, 1, 1};
            (void)device.DrawPrimitiveUP(gptTriangleList, 2, quad.data(), sizeof(TMMIVertex));
        }
        manager.SetStreamSource(nullptr, 0, 0, 0);
        m_Gl->Finish();
        const auto end = std::chrono::steady_clock::now();
        return double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
    }
    int WindowCount() const { return int(m_Windows.size()); }

private:
    CGlGfxDevice* m_Gl = nullptr;
    int32_t m_Texture = -1;
    std::vector<DWnd*> m_Windows;
};

TBenchHost* s_Host = nullptr;
bool s_HostMade = false;

TBenchHost* Host()
{
    if (!s_HostMade)
    {
        s_HostMade = true;
        auto* host = new TBenchHost();
        s_Host = host->Begin() ? host : nullptr;
    }
    return s_Host;
}

// ms_frame: wall time of a frame; us_window: the frame less an empty one (timed in the same
// benchmark), per window.
void Report(benchmark::State& state, double measured, double emptyFrame, int count)
{
    const double frames = double(state.iterations());
    state.counters["windows"] = count;
    state.counters["ms_frame"] = measured / frames / 1e6;
    state.counters["ms_empty_frame"] = emptyFrame / 1e6;
    state.counters["us_window"] = (measured / frames - emptyFrame) / double(count) / 1e3;
}

void BM_RenderFrame(benchmark::State& state)
{
    TBenchHost* host = Host();
    if (!host)
        return state.SkipWithError("no OpenGL device");
    const int count = int(state.range(0));
    const bool dirty = state.range(1) != 0;
    const double empty = host->EmptyFrame();
    host->Populate(count);
    (void)host->Frame();
    double measured = 0;
    for (auto _ : state)
    {
        if (dirty)
            host->Dirty();
        measured += host->Frame();
    }
    Report(state, measured, empty, count);
}

void BM_StraightQuads(benchmark::State& state)
{
    TBenchHost* host = Host();
    if (!host)
        return state.SkipWithError("no OpenGL device");
    const int count = int(state.range(0));
    host->Populate(0);
    double empty = 0;
    for (int i = 0; i < TBenchHost::c_EmptyFrames; ++i)
        empty += host->StraightQuads(0);
    double measured = 0;
    for (auto _ : state)
        measured += host->StraightQuads(count);
    Report(state, measured, empty / TBenchHost::c_EmptyFrames, count);
}
}  // namespace

void EndWindowBench()
{
    if (s_Host)
        s_Host->End();
    s_Host = nullptr;
}

BENCHMARK(BM_RenderFrame)->ArgsProduct({{10, 100, 1000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StraightQuads)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void EndInfoBenchHost();
void EndTreeBench();
void EndSelectionBench();

// Every controller host, before a content world of its own starts: the element globals
// (the one dummy element among them) allow no second.
void EndControllerBenchHosts()
{
    EndInfoBenchHost();
    EndTreeBench();
    EndWindowBench();
    EndRadarBench();
    EndChatBench();
    EndSelectionBench();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // One engine at a time: the info screen's goes first.
    EndInfoBenchHost();
    EndTreeBench();
    EndWindowBench();
    EndRadarBench();
    EndChatBench();
    benchmark::Shutdown();
    return 0;
}
