// The web view's two costs. BM_LayoutAndPaint: a generated page of N characters of text
// (paragraphs, headings, bold words and links) parsed, laid out and drawn into a 600 x 400
// picture (the page before it put away untimed); the baseline is the 1000-character page
// timed between the measured runs, so ratio_to_1000 is the per-character cost against the
// smallest page's in the same run.
// BM_UploadPicture: the picture copied into a device texture of its size the way the
// window's runtime texture does it (device lock, LockRect, rows, UnlockRect, which uploads),
// headless on EGL, each upload finished; the baseline is a memcpy of the same bytes timed
// between the measured runs (ratio_to_memcpy). BM_Memcpy is that memcpy on its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxTexture.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/gl/CGlGfxDevice.h"
#include "platform/web/CWebDocumentContainer.h"
#include "platform/web/WebPicture.h"

namespace
{
using TClock = std::chrono::steady_clock;
const char* const c_Url = "http://web.example/bench/page.html";

double NanosecondsSince(TClock::time_point start)
{
    return std::chrono::duration<double, std::nano>(TClock::now() - start).count();
}

// Text of about `characters` characters: words from a fixed list, paragraphs of about
// 400 characters, a heading every ten paragraphs, every 7th word bold, every 13th a link.
std::string GeneratePage(size_t characters)
{
    static const char* const c_Words[] = {"the", "clan", "of", "northern", "riders", "holds", "three", "cities",
                                          "and", "a", "market", "where", "traders", "meet", "every", "season",
                                          "gold", "iron", "stone", "wood"};
    std::string page = "<html><head><title>Bench</title></head><body>";
    size_t text = 0, words = 0, paragraphs = 0;
    while (text < characters)
    {
        if (paragraphs % 10 == 0)
        {
            page += "<h2>Chapter " + std::to_string(paragraphs / 10) + "</h2>";
            text += 10;
        }
        page += "<p>";
        size_t inParagraph = 0;
        while (inParagraph < 400 && text < characters)
        {
            const std::string word = c_Words[(words * 7 + paragraphs) % 20];
            if (words % 7 == 3)
                page += "<b>" + word + "</b> ";
            else if (words % 13 == 5)
                page += "<a href=\"w" + std::to_string(words) + ".html\">" + word + "</a> ";
            else
                page += word + " ";
            inParagraph += word.size() + 1;
            text += word.size() + 1;
            ++words;
        }
        page += "</p>";
        ++paragraphs;
    }
    return page + "</body></html>";
}

void BM_LayoutAndPaint(benchmark::State& state)
{
    const size_t characters = size_t(state.range(0));
    const std::string page = GeneratePage(characters);
    const std::string baseline = GeneratePage(1000);
    CWebDocumentContainer container, baseContainer;
    container.SetViewSize(600, 400);
    baseContainer.SetViewSize(600, 400);
    TWebPicture picture;
    picture.Resize(600, 400);
    // The page before is put away outside the timing: what is measured is one page's
    // parse, layout and drawing.
    auto run = [&](CWebDocumentContainer& into, const std::string& html) {
        into.Clear();
        const TClock::time_point start = TClock::now();
        into.Load(html, c_Url);
        into.Draw(picture, 0, 0);
        return NanosecondsSince(start);
    };
    run(container, page);  // opens the faces and fills the glyph caches
    run(baseContainer, baseline);

    double base = 0, measured = 0;
    for (auto _ : state)
    {
        base += run(baseContainer, baseline);
        const double ns = run(container, page);
        measured += ns;
        state.SetIterationTime(ns / 1e9);
    }
    const double iterations = double(state.iterations());
    const double perCharacter = measured / iterations / double(characters);
    const double basePerCharacter = base / iterations / 1000.0;
    state.counters["ms_per_page"] = measured / iterations / 1e6;
    state.counters["ns_per_char"] = perCharacter;
    state.counters["base_ns_per_char"] = basePerCharacter;
    state.counters["ratio_to_1000"] = perCharacter / basePerCharacter;
    state.counters["page_height"] = container.DocumentHeight();
}
BENCHMARK(BM_LayoutAndPaint)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

struct TBenchDevice
{
    std::unique_ptr<CGfxWindow> m_Window;
    std::unique_ptr<CGlGfxDevice> m_Device;
};

TBenchDevice& SharedDevice()
{
    static TBenchDevice s_Bench = [] {
        TBenchDevice bench;
        bench.m_Window = CGfxWindow::CreateHeadless(64, 64);
        TGfxPresentParams params;
        params.m_BackBufferWidth = 64;
        params.m_BackBufferHeight = 64;
        if (bench.m_Window)
            bench.m_Device = CGlGfxDevice::Create(*bench.m_Window, params, {});
        return bench;
    }();
    return s_Bench;
}

// A page's picture of the size asked for, drawn once.
TWebPicture DrawnPicture(uint32_t width, uint32_t height)
{
    CWebDocumentContainer container;
    container.SetViewSize(int32_t(width), int32_t(height));
    container.Load(GeneratePage(10000), c_Url);
    TWebPicture picture;
    picture.Resize(width, height);
    container.Draw(picture, 0, 0);
    return picture;
}

void BM_UploadPicture(benchmark::State& state)
{
    const uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
    CGlGfxDevice* device = SharedDevice().m_Device.get();
    if (!device)
        return state.SkipWithError("no OpenGL device");
    CGfxTexture* texture = nullptr;
    if (device->CreateTexture(width, height, 1, 0, gfX8R8G8B8, gpManaged, &texture) != grOk)
        return state.SkipWithError("no texture");
    const TWebPicture picture = DrawnPicture(width, height);
    std::vector<uint8_t> copy(picture.m_Pixels.size());

    auto upload = [&] {
        const TClock::time_point start = TClock::now();
        {
            CGfxDeviceLock lock(*device);
            TGfxLockedRect locked;
            if (texture->LockRect(0, locked, nullptr, 0) == grOk)
            {
                for (uint32_t row = 0; row < height; ++row)
                    std::memcpy(static_cast<uint8_t*>(locked.m_Bits) + size_t(row) * size_t(locked.m_Pitch),
                                picture.m_Pixels.data() + size_t(row) * picture.Pitch(), picture.Pitch());
                (void)texture->UnlockRect(0);
            }
            device->Finish();
        }
        return NanosecondsSince(start);
    };
    auto memcpyOnce = [&] {
        const TClock::time_point start = TClock::now();
        std::memcpy(copy.data(), picture.m_Pixels.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        return NanosecondsSince(start);
    };
    upload();
    memcpyOnce();

    double base = 0, measured = 0;
    for (auto _ : state)
    {
        base += memcpyOnce();
        const double ns = upload();
        measured += ns;
        state.SetIterationTime(ns / 1e9);
    }
    const double iterations = double(state.iterations());
    state.counters["ms_upload"] = measured / iterations / 1e6;
    state.counters["ms_memcpy"] = base / iterations / 1e6;
    state.counters["ratio_to_memcpy"] = measured / base;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.m_Pixels.size()));
    texture->Release();
}
BENCHMARK(BM_UploadPicture)->Args({300, 200})->Args({600, 400})->Args({1200, 800})->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 4;
    const std::vector<uint8_t> source(bytes, 0x5A);
    std::vector<uint8_t> destination(bytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_Memcpy)->Args({300, 200})->Args({600, 400})->Args({1200, 800})->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
