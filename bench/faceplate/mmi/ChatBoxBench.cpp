// One line added to the chat box with 100, 1000 and 100,000 lines added before it, the cap of
// the newest 1000 lines in place: the cost per line stays flat however long the game runs.
// The ratio to the first size is reported beside each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench/faceplate/mmi/TFixtureBenchHost.h"
#include "faceplate/mmi/tests/TGameWindowsFixture.h"

void EndWindowBench();
void EndRadarBench();

namespace
{
// The top bar of the tests' window set, kept for the whole run.
class TChatBenchHost final : public TFixtureBenchHost<TGameWindowsFixture>
{
public:
    bool Begin()
    {
        StartHost();
        return !HasFailure();
    }
    void Fill(int64_t lines)
    {
        m_Chat->ClearChannels();
        for (int64_t i = 0; i < lines; ++i)
            Add();
    }
    void Add() { m_Chat->AddLine(u"Somebody: a line of chat", NullElementID, nullptr, 0xFFFFFFFF); }
    size_t Kept() const { return m_Chat->GetChannel(0).m_Lines.size(); }
};

TChatBenchHost* s_Host = nullptr;
bool s_HostMade = false;
double s_FirstMicros = 0;
constexpr int64_t c_BaselineLines = 100;

TChatBenchHost* Host()
{
    if (!s_HostMade)
    {
        s_HostMade = true;
        EndWindowBench();
        EndRadarBench();
        auto* host = new TChatBenchHost();
        s_Host = host->Begin() ? host : nullptr;
    }
    return s_Host;
}

void BM_ChatAddLine(benchmark::State& state)
{
    TChatBenchHost* host = Host();
    if (!host)
        return state.SkipWithError("the chat fixture did not start");
    host->Fill(state.range(0));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        host->Add();
    const double micros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
        double(std::max<int64_t>(state.iterations(), 1));
    // The last run of the smallest size is the baseline (the library runs each size more than once).
    if (state.range(0) == c_BaselineLines || s_FirstMicros == 0)
        s_FirstMicros = micros;
    state.counters["added_before"] = double(state.range(0));
    state.counters["kept"] = double(host->Kept());
    state.counters["ratio_to_100"] = micros / s_FirstMicros;
}
}  // namespace

void EndChatBench()
{
    if (s_Host)
        s_Host->End();
    s_Host = nullptr;
}

BENCHMARK(BM_ChatAddLine)->Arg(c_BaselineLines)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
