#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/math/CMathLib.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "rulebook/framework/Dice.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/framework/tests/TTickHookElement.h"

namespace
{
constexpr uint32_t c_Tick = 100;
constexpr int32_t c_X = 10;
constexpr int32_t c_Y = 20;
constexpr uint32_t c_Low = 0x12345678;
constexpr uint32_t c_Step = 34;

// The measured loop runs inside one tick of the engine's timer, with the element ticking, so
// the dice find their current element. `body` draws `state.range(0)` dice per iteration.
template <class TBody>
void InsideATick(benchmark::State& state, TBody body)
{
    TContentInstall install;
    if (!install.Prepare(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles") || !install.Start(prNoCommClient))
    {
        state.SkipWithError("cannot start the content library");
        return;
    }
    CIDToPointerConverter table;
    TTickHookElement element(TUniqueID(c_Low, 0), &table);
    element.SetPosition(CMapLocation(nullptr, c_X, c_Y));
    element.TickAt(*install.Core().GetTimer(), c_Tick, [&] { body(install.Core()); });
    state.counters["per_die"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// RollDice of 1, 4 and 16 six-sided dice. Unit: time per die.
void BM_RollDice(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    InsideATick(state, [&](CCoreGlobals&) {
        for (auto _ : state)
            benchmark::DoNotOptimize(RollDice(6, count, c_Step));
    });
}
BENCHMARK(BM_RollDice)->Arg(1)->Arg(4)->Arg(16);

// The baseline: HashRandom alone on the same inputs (tick, position, id bits, salts).
void BM_HashRandom(benchmark::State& state)
{
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    InsideATick(state, [&](CCoreGlobals& core) {
        CMathLib& math = *core.GetMathLib();
        for (auto _ : state)
            for (uint32_t k = 1; k <= count; ++k)
                benchmark::DoNotOptimize(math.HashRandom(c_Tick, c_X, c_Y, c_Low & 0x00FFFFFFu, k * c_Step));
    });
}
BENCHMARK(BM_HashRandom)->Arg(1)->Arg(4)->Arg(16);
}  // namespace
