// The radar's update pass with its map redrawn, over 64 seen squares holding 0, 1000 and
// 10,000 elements, beside the baseline of the same run: a memcpy of the 64 KiB pixel buffer.
// The pass with no elements is the terrain part; (pass(n) - pass(0)) / n the cost of one dot.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/faceplate/mmi/TFixtureBenchHost.h"
#include "faceplate/mmi/tests/TRadarFixture.h"

void EndWindowBench();

namespace
{
// The radar fixture of the tests, kept for the whole run: 10,000 elements of the client and
// of two other players, the first n of them inside the radar's area.
class TRadarBenchHost final : public TFixtureBenchHost<TRadarFixture>
{
public:
    static constexpr int c_MaxElements = 10000;
    static constexpr uint8_t c_Tick = 100;

    bool Begin()
    {
        // The pass logs its render time each time: the log drops it.
        StartHost();
        (void)MakeRadar();
        m_Others[0] = Make<CPlayerElement>(0x2100);
        m_Others[1] = Make<CPlayerElement>(0x2200);
        SetHostility(*m_Others[0], 150);
        for (int i = 0; i < c_MaxElements; ++i)
        {
            CEngineElement* owner = i % 3 == 0 ? static_cast<CEngineElement*>(m_Client) : m_Others[i % 3 - 1];
            m_Elements.push_back(Place(0x10000 + uint32_t(i), 40, owner, Outside(i).x, Outside(i).y));
        }
        for (int32_t sx = 192; sx < 336; sx += 16)
            for (int32_t sy = 192; sy < 336; sy += 16)
                Fill(sx, sy, true, Word(uint32_t((sx + sy) / 8), 7, c_Tick));
        m_Core.GetTimer()->SetCurrentTimeTick(c_Tick);
        m_Radar->Refresh();
        return HasFailure() == false;
    }
    // Elements 0 .. n - 1 inside the area, the others far away.
    void Populate(int n)
    {
        for (int i = 0; i < c_MaxElements; ++i)
            m_Elements[size_t(i)]->SetPosition(i < n ? Inside(i) : Outside(i));
        // Their squares were marked unseen when the elements came in.
        for (int32_t sx = 192; sx < 336; sx += 16)
            for (int32_t sy = 192; sy < 336; sy += 16)
                Fill(sx, sy, true, Word(uint32_t((sx + sy) / 8), 7, c_Tick));
    }
    void Pass()
    {
        m_Radar->InvalidateMap();
        m_Radar->Refresh();
    }
    const uint32_t* Pixels() const { return m_Radar->GetPixels(); }

private:
    CMapLocation Inside(int i) const { return At(192 + (i * 7) % 128, 192 + (i * 13 / 128) % 128); }
    CMapLocation Outside(int i) const { return At(5000 + (i % 100), 5000 + i / 100); }

    CPlayerElement* m_Others[2] = {};
    std::vector<CMapLocatedElement*> m_Elements;
};

TRadarBenchHost* s_Host = nullptr;
bool s_HostMade = false;

TRadarBenchHost* Host()
{
    if (!s_HostMade)
    {
        s_HostMade = true;
        EndWindowBench();
        auto* host = new TRadarBenchHost();
        s_Host = host->Begin() ? host : nullptr;
    }
    return s_Host;
}

void BM_RadarUpdate(benchmark::State& state)
{
    TRadarBenchHost* host = Host();
    if (!host)
        return state.SkipWithError("the radar fixture did not start");
    const int count = int(state.range(0));
    host->Populate(count);
    host->Pass();
    for (auto _ : state)
    {
        host->Pass();
        benchmark::DoNotOptimize(host->Pixels()[64 * 128 + 64]);
    }
    state.counters["elements"] = count;
}

void BM_RadarMemcpy(benchmark::State& state)
{
    std::vector<uint32_t> from(DRadar::c_PixelBytes / 4, 0xFF204080u), to(DRadar::c_PixelBytes / 4);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), DRadar::c_PixelBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * DRadar::c_PixelBytes);
}
}  // namespace

void EndRadarBench()
{
    if (s_Host)
        s_Host->End();
    s_Host = nullptr;
}

BENCHMARK(BM_RadarUpdate)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RadarMemcpy)->Unit(benchmark::kMicrosecond);
