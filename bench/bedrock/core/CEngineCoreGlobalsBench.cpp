#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include "bedrock/core/CEngineCoreGlobals.h"
#include "platform/files/Profile.h"
#include "platform/process/Process.h"

namespace
{
// The engine's start-up to shutdown in the client role against the sample DataFiles: create,
// Start, one Poll, Shutdown, delete, as the host runs it. Works in a run folder beside a copy
// of the sample tree, so the repository stays clean. Unit: microseconds per whole cycle.
void BM_EngineStartUpToShutdownClient(benchmark::State& state)
{
    std::error_code error;
    char pattern[] = "/tmp/qv-bench-XXXXXX";
    if (!mkdtemp(pattern))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path root = pattern;
    std::filesystem::copy(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles", root / "DataFiles",
                          std::filesystem::copy_options::recursive, error);
    std::filesystem::create_directories(root / "run", error);
    const std::string previous = GetCurrentDirectory();
    if (error || !SetCurrentDirectory((root / "run").string()))
    {
        state.SkipWithError("cannot set up the sample tree");
        return;
    }
    FlushPrivateProfileCache();

    for (auto _ : state)
    {
        CCoreGlobals core;
        core.m_ProcessRole = prClient;
        CEngineCoreGlobals* engine = nullptr;
        if (!CoreGlobalsCreate(&core, &engine))
        {
            state.SkipWithError("engine start-up failed");
            break;
        }
        core.m_EngineGlobals = engine;
        engine->Start();
        engine->Poll();
        engine->Shutdown();
        delete engine;
        benchmark::DoNotOptimize(core.m_EngineGlobals);
    }

    (void)SetCurrentDirectory(previous);
    std::filesystem::remove_all(root, error);
}
BENCHMARK(BM_EngineStartUpToShutdownClient)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
