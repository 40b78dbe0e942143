// Text drawing cost per glyph once the atlas is warm: a frame of 100, 1000 or 10,000
// glyphs in lines of 50, drawn through the OpenGL device headless and finished.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/device/CGfxDevice.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxWindow.h"
#include "platform/font/CGfxFont.h"

namespace
{
void BM_FontGlyphs(benchmark::State& state)
{
    const int glyphs = static_cast<int>(state.range(0));
    std::unique_ptr<CGfxWindow> window = CGfxWindow::CreateHeadless(1024, 768);
    TGfxPresentParams params;
    std::unique_ptr<CGfxDevice> device = window ? CreateGfxDevice(gbkOpenGl, *window, params) : nullptr;
    if (!device)
        return state.SkipWithError("no OpenGL device");
    CGfxFont* raw = nullptr;
    if (CGfxFont::Create(*device, 16, 0, 500, 1, false, 0, 4, 0, 0, u"Arial", &raw) != grOk)
        return state.SkipWithError("no font");
    std::unique_ptr<CGfxFont, void (*)(CGfxFont*)> font(raw, [](CGfxFont* f) { f->Release(); });

    // 50 glyphs a line (spaces have no ink, so the line has none).
    const std::u16string line = u"TheQuickBrownFoxJumpsOverTheLazyDog0123456789ABCD";
    const int lines = glyphs / 50;
    auto frame = [&]() {
        CGfxDeviceLock lock(*device);
        device->Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
        device->BeginScene();
        for (int i = 0; i < lines; ++i)
        {
            TGfxRect rect{(i / 40) * 256, (i % 40) * 18, 1024, 768};
            font->DrawText(line, rect, DT_NOCLIP, 0xffffffff);
        }
        device->EndScene();
        device->Present();
    };
    frame();   // warms the atlas
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(state.iterations() * lines * 50);
    state.counters["ns_per_glyph"] =
        benchmark::Counter(static_cast<double>(lines) * 50, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_FontGlyphs)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
}
