// Writing a screenshot's PNG (alpha dropped, compressed, written beside the target and
// renamed) against one libpng write to memory of the same pixels already in B, G, R rows.
// Each round times both back to back and reports "ratio", the writer's time over the
// baseline's, so the figure comes from the same run. The pixels are the README's world
// picture, tiled to each size; a ratio near 1 means the pixels are compressed once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image/ImageFile.h"
#include "platform/image/PngWriter.h"
#include "platform/image/tests/PlainPngWrite.h"

namespace
{
struct TPicture
{
    uint32_t m_Width = 0, m_Height = 0;
    std::vector<uint8_t> m_Bgra;  // pitch m_Width * 4
    std::vector<uint8_t> m_Bgr;   // pitch m_Width * 3
};

TPicture Picture(uint32_t width, uint32_t height)
{
    static TImage source;
    static const bool read = ReadImageFile(QV_SOURCE_DIR "/docs/world.png", source);
    TPicture p;
    if (!read)
        return p;
    p.m_Width = width;
    p.m_Height = height;
    p.m_Bgra.resize(size_t(width) * height * 4);
    p.m_Bgr.resize(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint8_t* from =
                &source.m_Pixels[(size_t(y % source.m_Height) * source.m_Width + x % source.m_Width) * 4];
            std::memcpy(&p.m_Bgra[(size_t(y) * width + x) * 4], from, 4);
            std::memcpy(&p.m_Bgr[(size_t(y) * width + x) * 3], from, 3);
        }
    return p;
}

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

template <class TWrite>
void RunAgainstPlain(benchmark::State& state, TWrite&& write)
{
    const TPicture p = Picture(uint32_t(state.range(0)), uint32_t(state.range(1)));
    if (p.m_Bgra.empty())
        return state.SkipWithError("docs/world.png could not be read");
    std::vector<uint8_t> plain;
    double ours = 0, base = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        if (!write(p))
        {
            state.SkipWithError("the writer refused");
            return;
        }
        ours += Seconds(start);
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PlainPngWriteBgr(p.m_Bgr.data(), p.m_Width, p.m_Height, size_t(p.m_Width) * 3, plain));
        base += Seconds(start);
        state.ResumeTiming();
    }
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    state.counters["png_KiB"] = double(plain.size()) / 1024;
}

void BM_EncodePng(benchmark::State& state)
{
    std::vector<uint8_t> out;
    std::string why;
    RunAgainstPlain(state, [&](const TPicture& p) {
        return EncodePng(p.m_Bgra.data(), p.m_Width, p.m_Height, size_t(p.m_Width) * 4, false, out, why);
    });
}

void BM_WritePngFile(benchmark::State& state)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qv-png-bench";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "shot.png").string();
    RunAgainstPlain(state, [&](const TPicture& p) {
        return WritePngFile(path, p.m_Bgra.data(), p.m_Width, p.m_Height, size_t(p.m_Width) * 4, false);
    });
    std::filesystem::remove_all(dir);
}

void BM_PlainPngWrite(benchmark::State& state)
{
    const TPicture p = Picture(uint32_t(state.range(0)), uint32_t(state.range(1)));
    if (p.m_Bgra.empty())
        return state.SkipWithError("docs/world.png could not be read");
    std::vector<uint8_t> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainPngWriteBgr(p.m_Bgr.data(), p.m_Width, p.m_Height, size_t(p.m_Width) * 3, out));
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({256, 192})->Args({1024, 768})->Args({2048, 1536})->Unit(benchmark::kMillisecond);
}
}  // namespace

BENCHMARK(BM_EncodePng)->Apply(Sizes);
BENCHMARK(BM_WritePngFile)->Apply(Sizes);
BENCHMARK(BM_PlainPngWrite)->Apply(Sizes);
BENCHMARK_MAIN();
