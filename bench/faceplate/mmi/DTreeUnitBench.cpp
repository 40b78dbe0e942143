// The unit tree's rebuild (walk, keys, stable sort, layout of the 50 row slots) for 100,
// 1000 and 10,000 own units, half of them subordinates of the other half, sorted by
// leadership with many equal keys. The figure to watch is the time divided by n log n,
// reported against the 100-unit run of the same process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "faceplate/mmi/DTreeUnit.h"
#include "faceplate/mmi/tests/TTreeFixture.h"

void EndWindowBench();
void EndRadarBench();
void EndChatBench();
void EndInfoBenchHost();
void EndSelectionBench();

namespace
{
class TTreeBenchHost final : public TTreeFixture
{
public:
    bool Begin()
    {
        SetUp();
        return !::testing::Test::HasFatalFailure() && m_Tree != nullptr;
    }
    void End() { TearDown(); }
    void TestBody() override {}
    // Grows the client's units to `count`: every even one a top unit, every odd one its
    // subordinate.
    void Grow(int count)
    {
        for (int i = int(m_Units.size()); i < count; ++i)
        {
            CBaseElement* parent = i % 2 == 1 ? m_Units[size_t(i - 1)] : nullptr;
            auto* unit = Unit(0x10000 + uint32_t(i), parent);
            unit->SetRank(uint8_t(i % 7));
            m_Units.push_back(unit);
        }
    }
    void RebuildOnce() { m_Tree->Rebuild(nullptr, 0, DTreeUnit::skLeadership); }

private:
    std::vector<CBaseElement*> m_Units;
};

TTreeBenchHost* s_Host = nullptr;
bool s_HostMade = false;
double s_BaselinePerNLogN = 0;

TTreeBenchHost* Host()
{
    if (!s_HostMade)
    {
        s_HostMade = true;
        EndWindowBench();
        EndRadarBench();
        EndChatBench();
        EndInfoBenchHost();
        EndSelectionBench();
        auto* host = new TTreeBenchHost();
        s_Host = host->Begin() ? host : nullptr;
    }
    return s_Host;
}

void BM_TreeRebuild(benchmark::State& state)
{
    TTreeBenchHost* host = Host();
    if (!host)
        return state.SkipWithError("the tree fixture did not start");
    const int n = int(state.range(0));
    host->Grow(n);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        host->RebuildOnce();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                      double(std::max<int64_t>(state.iterations(), 1));
    const double perNLogN = us / (double(n) * std::log2(double(n)));
    if (n == 100)
        s_BaselinePerNLogN = perNLogN;
    state.counters["us_per_rebuild"] = us;
    if (s_BaselinePerNLogN > 0)
        state.counters["nlogn_ratio_to_100"] = perNLogN / s_BaselinePerNLogN;
}
BENCHMARK(BM_TreeRebuild)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
}  // namespace

void EndTreeBench()
{
    if (s_Host)
        s_Host->End();
    s_Host = nullptr;
}
