// Text drawing cost per glyph once the atlas is warm: frames of 100, 1000 or 10,000
// glyphs in lines of 50, drawn through the OpenGL device headless (1024 x 768), each frame
// finished before the next. The baseline is a frame drawing one glyph, timed between the
// measured frames of the same run, so the frame's own cost (clear, present, finish, the
// driver's set-up of a frame with draws) drops out: ns_per_glyph is what the other glyphs
// add, per glyph.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/gl/CGlGfxDevice.h"
#include "platform/font/CGfxFont.h"

namespace
{
void BM_FontGlyphs(benchmark::State& state)
{
    const int glyphs = static_cast<int>(state.range(0));
    std::unique_ptr<CGfxWindow> window = CGfxWindow::CreateHeadless(1024, 768);
    TGfxPresentParams params;
    params.m_BackBufferWidth = 1024;
    params.m_BackBufferHeight = 768;
    std::unique_ptr<CGlGfxDevice> device = window ? CGlGfxDevice::Create(*window, params, {}) : nullptr;
    if (!device)
        return state.SkipWithError("no OpenGL device");
    CGfxFont* raw = nullptr;
    if (CGfxFont::Create(*device, 16, 0, 500, 1, false, 0, 4, 0, 0, u"Arial", &raw) != grOk)
        return state.SkipWithError("no font");
    std::unique_ptr<CGfxFont, void (*)(CGfxFont*)> font(raw, [](CGfxFont* f) { f->Release(); });

    // 50 glyphs with ink a line.
    const std::u16string line = u"TheQuickBrownFoxJumpsOverTheLazyDog0123456789ABCD";
    auto frame = [&](int lines, std::u16string_view text) {
        CGfxDeviceLock lock(*device);
        device->Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
        device->BeginScene();
        for (int i = 0; i < lines; ++i)
        {
            TGfxRect rect{(i / 40) * 200 % 1000, (i % 40) * 18, 1024, 768};
            font->DrawText(text, rect, DT_NOCLIP, 0xffffffff);
        }
        device->EndScene();
        device->Present();
        device->Finish();
    };
    using TClock = std::chrono::steady_clock;
    auto timed = [&](int lines, std::u16string_view text) {
        const TClock::time_point start = TClock::now();
        frame(lines, text);
        return std::chrono::duration<double, std::nano>(TClock::now() - start).count();
    };
    const int lines = glyphs / 50;
    frame(lines, line);  // warms the atlas and the programs
    frame(1, u"T");

    double base = 0, measured = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        base += timed(1, u"T");
        state.ResumeTiming();
        measured += timed(lines, line);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * lines * 50);
    state.counters["base_frame_us"] = base / iterations / 1000;
    state.counters["ns_per_glyph"] = (measured - base) / iterations / (lines * 50 - 1);
}
BENCHMARK(BM_FontGlyphs)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace
