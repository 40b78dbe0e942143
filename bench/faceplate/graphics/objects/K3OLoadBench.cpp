// Reading a unit model (about 300 triangles at size 1, six animations of frames, three
// links, an emitter and a root track) from a file image in memory, at 1, 4 and 16 times the
// triangles. The baseline is a plain copy of the same bytes, timed in the same run before
// the measured loop: "x_copy" is the reader's time over the copy's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>
#include "faceplate/graphics/objects/K3OModel.h"
#include "faceplate/graphics/objects/K3OWriter.h"
#include "faceplate/graphics/objects/K3OQuietLogger.h"

namespace
{
// A cylinder of `rows` x `columns` vertices, two triangles per grid cell, that sways per frame.
std::vector<uint8_t> UnitFile(int scale)
{
    const int rows = 11 * scale, columns = 16;
    const int vertices = rows * columns;
    std::vector<uint16_t> indices;
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c)
        {
            const uint16_t a = uint16_t(r * columns + c), b = uint16_t(a + 1), d = uint16_t(a + columns),
                           e = uint16_t(d + 1);
            indices.insert(indices.end(), {a, b, d, b, e, d});
        }
    std::vector<TK3OTexCoord> uv;
    for (int i = 0; i < vertices; ++i)
        uv.push_back({float(i % columns) / columns, float(i / columns) / rows});
    const std::vector<CK3OWriter::TAnim> anims = {{gaStand, 10, 900}, {gaWalk, 10, 800}, {gaAttack, 10, 700}, {gaDie, 10, 1200}, {gaDead, 1, 100}, {gaCast, 10, 900}};
    std::vector<std::vector<TK3OVertex>> frames;
    std::vector<std::vector<TGfxMatrix>> track;
    for (const CK3OWriter::TAnim& anim : anims)
    {
        frames.emplace_back();
        track.emplace_back();
        for (int f = 0; f < anim.m_Frames; ++f)
        {
            track.back().push_back(MatrixTranslation(0.1f * f, 0, 0));
            for (int i = 0; i < vertices; ++i)
            {
                const float angle = float(i % columns) / columns * 6.2831853f;
                const float sway = 0.05f * std::sin(0.3f * f + i / columns);
                frames.back().push_back({std::cos(angle) + sway, std::sin(angle), float(i / columns) / scale,
                                         std::cos(angle), std::sin(angle), 0});
            }
        }
    }
    CK3OWriter w;
    w.Animations(anims);
    w.Track(otTrack, "root", track);
    w.Track(otLink, "weapon", track);
    w.Track(otLink, "shield", track);
    w.Track(otLink, "firepos", track);
    w.Track(otEmitter, "smoke", track);
    w.Mesh("unit", "unit", indices, int16_t(vertices), uv, frames);
    w.End();
    return w.Bytes();
}

void BM_K3OLoad(benchmark::State& state)
{
    CK3OQuietLogger quiet;
    const std::vector<uint8_t> file = UnitFile(int(state.range(0)));

    constexpr int c_CopyRounds = 200;
    std::vector<uint8_t> copy(file.size());
    const auto copyStart = std::chrono::steady_clock::now();
    for (int i = 0; i < c_CopyRounds; ++i)
    {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    const double copySeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - copyStart).count() / c_CopyRounds;

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        TK3OModel model;
        if (!ReadK3OModel(file.data(), file.size(), "unit.k3o", {1.0f, 0}, model))
        {
            state.SkipWithError("the unit file was refused");
            break;
        }
        benchmark::DoNotOptimize(model.m_Animations[gaStand].m_Vertices.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    state.counters["file_kb"] = double(file.size()) / 1024;
    state.counters["x_copy"] = copySeconds > 0 ? seconds / copySeconds : 0;
}
BENCHMARK(BM_K3OLoad)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
}  // namespace
