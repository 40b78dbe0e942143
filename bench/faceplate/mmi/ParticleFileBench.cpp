// The particle files' lines: every emitter line of Gfx.ini read and written (16, 64 and 255
// lines), every slot line of particles.ini read and written (4, 16 and 64 groups of ten
// slots), and one line added to the test window's log with 100 and 100,000 lines added before
// it (the cap of the newest 2000 in place). The cost per line is reported in microseconds, with
// its ratio to the smallest size of the same run: the readers stay flat, the log's cap keeps
// a long session's line as cheap as an early one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "faceplate/graphics/particles/C3DParticleStore.h"
#include "faceplate/graphics/particles/CEmitter.h"
#include "faceplate/mmi/DParticlesGrpWnd.h"
#include "faceplate/mmi/DParticlesWnd.h"
#include "faceplate/mmi/DTestWnd.h"
#include "groundwork/logger/CLogger.h"

namespace
{
std::map<std::string, double> s_FirstMicros;

// Micros per item and the ratio to the smallest size of `name`, `smallest` its argument. The
// library calls each size again with more iterations: the last call of the smallest counts.
void Report(benchmark::State& state, const std::string& name, int64_t smallest, double seconds, int64_t items)
{
    const double micros = seconds * 1e6 / double(items);
    if (state.range(0) == smallest)
        s_FirstMicros[name] = micros;
    state.counters["us_per_line"] = micros;
    state.counters["ratio_to_first"] = micros / s_FirstMicros[name];
}

std::vector<std::string> EmitterLines(int64_t count)
{
    std::vector<std::string> lines;
    for (int64_t i = 1; i <= count; ++i)
    {
        CEmitter e;
        e.m_Tag = int32_t(i);
        e.m_ParticleType = 16 + int32_t(i % 2);
        e.m_Interval = 20 + int32_t(i);
        e.m_Speed = 0.5f + float(i) / 10.f;
        e.m_Life = 500 + int32_t(i) * 3;
        e.m_Colors = {0x80FF0000u + uint32_t(i), 0x4000FF00u, 0x200000FFu, 0x00FFFFFFu};
        lines.push_back(DParticlesWnd::FormatEmitterLine(e) + DParticlesWnd::DescriptionPart(u"Sparks"));
    }
    return lines;
}

std::vector<std::string> SlotLines(int64_t groups)
{
    std::vector<std::string> lines;
    for (int64_t g = 0; g < groups; ++g)
        for (int32_t n = 0; n < CEmitterGroup::c_MaxSlots; ++n)
        {
            TEmitterSlot s;
            s.m_EmitterIndex = int32_t((g * 10 + n) % 255 + 1);
            s.m_Enabled = n % 2;
            s.m_Delay = n * 100;
            s.m_Angles = {0.f, 1.5707963f, 0.f};
            s.m_Colors = {0xFFFFFFFFu, 0xFF000000u, 0u, 0u};
            lines.push_back(DParticlesGrpWnd::FormatSlotLine(s));
        }
    return lines;
}

void BM_EmitterFileRead(benchmark::State& state)
{
    const std::vector<std::string> lines = EmitterLines(state.range(0));
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& line : lines)
        {
            CEmitter e;
            e.Parse(line.c_str());
            benchmark::DoNotOptimize(e.m_Interval);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, "EmitterFileRead", 16, seconds, int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EmitterFileRead)->Arg(16)->Arg(64)->Arg(255);

void BM_EmitterFileWrite(benchmark::State& state)
{
    std::vector<CEmitter> emitters;
    for (const std::string& line : EmitterLines(state.range(0)))
    {
        emitters.emplace_back();
        emitters.back().Parse(line.c_str());
    }
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (const CEmitter& e : emitters)
        {
            std::string line = DParticlesWnd::FormatEmitterLine(e) + DParticlesWnd::DescriptionPart(e.m_Description);
            benchmark::DoNotOptimize(line.data());
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, "EmitterFileWrite", 16, seconds, int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EmitterFileWrite)->Arg(16)->Arg(64)->Arg(255);

void BM_GroupFileRead(benchmark::State& state)
{
    const std::vector<std::string> lines = SlotLines(state.range(0));
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& line : lines)
        {
            TEmitterSlot s;
            benchmark::DoNotOptimize(ParseEmitterSlotLine(line.c_str(), s));
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, "GroupFileRead", 4, seconds, int64_t(state.iterations()) * int64_t(lines.size()));
}
BENCHMARK(BM_GroupFileRead)->Arg(4)->Arg(16)->Arg(64);

void BM_GroupFileWrite(benchmark::State& state)
{
    std::vector<TEmitterSlot> slots;
    for (const std::string& line : SlotLines(state.range(0)))
    {
        slots.emplace_back();
        (void)ParseEmitterSlotLine(line.c_str(), slots.back());
    }
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (const TEmitterSlot& s : slots)
        {
            std::string line = DParticlesGrpWnd::FormatSlotLine(s);
            benchmark::DoNotOptimize(line.data());
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, "GroupFileWrite", 4, seconds, int64_t(state.iterations()) * int64_t(slots.size()));
}
BENCHMARK(BM_GroupFileWrite)->Arg(4)->Arg(16)->Arg(64);

void BM_TestWndLog(benchmark::State& state)
{
    DTestWnd window;
    for (int64_t i = 0; i < state.range(0); ++i)
        window.AddLogLine(uint8_t(lmMMI), lsSevere, u"MMIThread: a line of the log");
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        window.AddLogLine(uint8_t(lmMMI), lsSevere, u"MMIThread: a line of the log");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, "TestWndLog", 100, seconds, int64_t(state.iterations()));
}
BENCHMARK(BM_TestWndLog)->Arg(100)->Arg(100000);
}  // namespace
