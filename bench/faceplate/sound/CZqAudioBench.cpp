// The sound layer's cost beside plain OpenAL on the capture output: a play of a cached file
// against alSourcePlay of a prepared buffer, and one second of mixing with 1, 16 and 48
// voices against one second of silence. Each benchmark reports its ratio to its baseline,
// measured in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "faceplate/sound/CZqAudioSegment.h"
#include "faceplate/sound/TSoundPosition.h"
#include "platform/audio/CAudioOutput.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/tests/BareOpenAL.h"

namespace
{
using TClock = std::chrono::steady_clock;
constexpr uint32_t c_Second = CAudioOutput::c_MixRate;

// A folder of tones of the given lengths and three players on the capture output.
class CSoundBench
{
public:
    CSoundBench()
    {
        char pattern[] = "/tmp/qv-sound-bench-XXXXXX";
        if (mkdtemp(pattern))
            m_Folder = pattern;
        CZqAudio::SetOutputKinds({aokCapture});
        for (auto& player : m_Players)
        {
            player = std::make_unique<CZqAudioSegment>();
            m_Ready = player->Init() == 0 && m_Ready;
        }
        CZqAudioSegment::SetSearchDirectory((m_Folder + "/").c_str());
    }
    ~CSoundBench()
    {
        for (auto& player : m_Players)
            player->Close();
        std::error_code error;
        std::filesystem::remove_all(m_Folder, error);
    }
    std::string Tone(uint32_t frames)
    {
        const std::string name = "tone" + std::to_string(frames) + ".wav";
        std::vector<int16_t> samples(frames);
        for (uint32_t i = 0; i < frames; ++i)
            samples[i] = static_cast<int16_t>(6000.0 * std::sin(i * 0.031));
        (void)WriteWavFile(m_Folder + "/" + name, 1, c_Second, samples);
        return name;
    }
    CZqAudioSegment& Player(size_t i) { return *m_Players[i]; }
    CAudioOutput& Output() { return *CZqAudio::GetOutput(); }
    bool IsReady() const { return m_Ready && CZqAudio::GetOutput(); }

    // Seconds per call of `step`, over `count` calls.
    template <class TStep>
    static double Time(int count, TStep step)
    {
        const auto start = TClock::now();
        for (int i = 0; i < count; ++i)
            step();
        return std::chrono::duration<double>(TClock::now() - start).count() / count;
    }

private:
    std::string m_Folder;
    std::unique_ptr<CZqAudioSegment> m_Players[3];
    bool m_Ready = true;
};

void BM_AudioPlayFileCached(benchmark::State& state)
{
    CSoundBench bench;
    if (!bench.IsReady())
    {
        state.SkipWithError("no capture output");
        return;
    }
    const uint32_t frames = static_cast<uint32_t>(state.range(0));
    const std::string file = bench.Tone(frames);
    const TSoundPosition at{2, 3.0f, 0.0f, 4.0f};
    (void)bench.Player(0).AudioPlayFile(file.c_str(), 0, &at, 0);  // decoded once, then cached
    CBareOpenALPlayer bare(bench.Output(), frames);
    const double bareSeconds = CSoundBench::Time(20000, [&] { bare.Play(); });
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.Player(0).AudioPlayFile(file.c_str(), 0, &at, 0));
    const double playSeconds =
        CSoundBench::Time(20000, [&] { (void)bench.Player(0).AudioPlayFile(file.c_str(), 0, &at, 0); });
    state.counters["us_per_play"] = playSeconds * 1e6;
    state.counters["bare_us_per_play"] = bareSeconds * 1e6;
    state.counters["ratio_to_bare"] = playSeconds / bareSeconds;
}
BENCHMARK(BM_AudioPlayFileCached)->Arg(4410)->Arg(44100)->Unit(benchmark::kMicrosecond);

void BM_BarePlay(benchmark::State& state)
{
    CSoundBench bench;
    if (!bench.IsReady())
    {
        state.SkipWithError("no capture output");
        return;
    }
    CBareOpenALPlayer bare(bench.Output(), static_cast<uint32_t>(state.range(0)));
    for (auto _ : state)
        bare.Play();
}
BENCHMARK(BM_BarePlay)->Arg(4410)->Arg(44100)->Unit(benchmark::kMicrosecond);

// One second of the mix with `voices` positioned voices looping over three players (0: the
// silent case), beside one second of silence rendered on the same output first.
void BM_RenderSecond(benchmark::State& state)
{
    CSoundBench bench;
    if (!bench.IsReady())
    {
        state.SkipWithError("no capture output");
        return;
    }
    std::vector<float> mixed(static_cast<size_t>(c_Second) * 2);
    (void)bench.Output().Render(mixed.data(), c_Second);  // the mixer's first update is slower
    const double silentSeconds =
        CSoundBench::Time(20, [&] { (void)bench.Output().Render(mixed.data(), c_Second); });
    const std::string file = bench.Tone(c_Second);
    const int voices = static_cast<int>(state.range(0));
    for (int i = 0; i < voices; ++i)
    {
        const TSoundPosition at{2, float(i % 7) * 5.0f - 15.0f, 0.0f, float(i / 7) * 6.0f};
        (void)bench.Player(static_cast<size_t>(i / 16)).AudioPlayFile(file.c_str(), 0, &at, 999);
    }
    for (auto _ : state)
        (void)bench.Output().Render(mixed.data(), c_Second);
    const double seconds = CSoundBench::Time(5, [&] { (void)bench.Output().Render(mixed.data(), c_Second); });
    state.counters["ms_per_second_of_audio"] = seconds * 1e3;
    state.counters["silent_ms"] = silentSeconds * 1e3;
    state.counters["ratio_to_silence"] = seconds / silentSeconds;
    state.counters["realtime_fraction"] = seconds;
}
// The voices loop for 1000 s of audio: the iterations stay below that.
BENCHMARK(BM_RenderSecond)->Arg(0)->Arg(1)->Arg(16)->Arg(48)->Iterations(300)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
