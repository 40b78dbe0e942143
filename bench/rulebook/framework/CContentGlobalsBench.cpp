/*
 * Measures a client's start-up and shutdown, with the engine alone and with the content library
 * added, and the writing of the History dump. RunCycle creates and destroys everything inside the
 * timed loop, while TDumpWorld is built once and only the dump, or the building of the same
 * elements' messages, is timed. All of them work in a TSampleTree, whose run folder is the working
 * directory meanwhile.
 */
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>
#include "bedrock/core/CBackUpSystem.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bench/rulebook/framework/TSampleTree.h"
#include "platform/files/Profile.h"
#include "platform/process/Process.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/market/CContentCityEconomy.h"
#include "rulebook/place/CMineralElement.h"
#include "wirebus/CMsg.h"

namespace
{
// One client-role cycle as the host runs it: create, Start, one Poll, Shutdown, delete.
bool RunCycle(bool withContent)
{
    // The core is a local that both libraries are given a pointer to, so it has to outlive them;
    // they are deleted before the function returns.
    CCoreGlobals core;
    core.m_ProcessRole = prClient;
    CEngineCoreGlobals* engine = CoreGlobalsCreate(&core, nullptr);
    if (!engine)
        return false;
    // Set before the content is created, since ContentGlobalsCreate receives only the core and can
    // reach the engine just through it.
    core.m_EngineGlobals = engine;
    CContentGlobals* content = nullptr;
    if (withContent)
    {
        ContentGlobalsCreate(&core, &content);
        core.m_ContentGlobals = content;
    }
    // content stays null when the engine runs alone, and the loop then passes over it.
    CBaseGlobal* libraries[] = {engine, content};
    for (CBaseGlobal* globals : libraries)
        if (globals)
        {
            globals->RegisterBackup();
            globals->Start();
            globals->Poll();
            globals->Shutdown();
        }
    // Reverse order of creation: the content goes while the engine still exists. Deleting a null
    // content does nothing.
    delete content;
    delete engine;
    return !withContent || content;
}

void StartUpToShutdown(benchmark::State& state, bool withContent)
{
    // Made outside the loop, so copying the sample files is not part of the measured time.
    TSampleTree tree;
    if (!tree.IsReady())
    {
        state.SkipWithError("cannot set up the sample tree");
        return;
    }
    for (auto _ : state)
        if (!RunCycle(withContent))
        {
            // After SkipWithError the loop has to be left by hand; the library does not end it.
            state.SkipWithError("start-up failed");
            break;
        }
}

// The engine alone: the baseline of the content start-up.
void BM_EngineStartUpToShutdownClient(benchmark::State& state)
{
    StartUpToShutdown(state, false);
}
BENCHMARK(BM_EngineStartUpToShutdownClient)->Unit(benchmark::kMillisecond);

void BM_EngineAndContentStartUpToShutdownClient(benchmark::State& state)
{
    StartUpToShutdown(state, true);
}
BENCHMARK(BM_EngineAndContentStartUpToShutdownClient)->Unit(benchmark::kMillisecond);

// A started client with `count` minerals under the World root and the History subsystem.
class TDumpWorld
{
public:
    explicit TDumpWorld(uint32_t count)
    {
        m_Core.m_ProcessRole = prClient;
        m_Engine = CoreGlobalsCreate(&m_Core, nullptr);
        if (!m_Engine)
            return;
        m_Core.m_EngineGlobals = m_Engine;
        ContentGlobalsCreate(&m_Core, &m_Content);
        if (!m_Content)
            return;
        m_Content->RegisterBackup();
        for (uint32_t i = 0; i < count; ++i)
        {
            // Ids lie 0x2000 apart from 0x10000 on: 0x10000, 0x12000, 0x14000. A 32-bit id has
            // room for about 524,000 of them, far more than the 21,000 used below.
            auto* mineral = CreateElementInChunk<CMineralElement>(*m_Core.GetElementsAllocator(),
                                                                  TUniqueID::FromParts(0x10000 + i * 0x2000, 0), false);
            if (!mineral)
                return;
            static_cast<CBTreeElement*>(m_Core.GetGlobalRoot())->InsertChild(*mineral);
            m_Elements.push_back(mineral);
        }
        // Demands exactly one registered subsystem, because History() takes index 0 without
        // looking further.
        m_Ready = m_Core.GetBackUpSystem()->GetBackupSubSysCount() == 1;
    }
    ~TDumpWorld()
    {
        // The engine is shut down while the content still exists, then both are deleted, content
        // first. m_Core is a member and outlives this body. The minerals are not deleted here:
        // m_Elements merely points at elements that hang in the tree.
        if (m_Engine)
            m_Engine->Shutdown();
        delete m_Content;
        delete m_Engine;
    }
    bool IsReady() const { return m_Ready; }
    TBackupSubSystem& History() { return m_Core.GetBackUpSystem()->GetBackupSubSys(0); }
    CContentGlobals& Content() { return *m_Content; }
    const std::vector<CMapLocatedElement*>& Elements() const { return m_Elements; }

private:
    CCoreGlobals m_Core;
    CEngineCoreGlobals* m_Engine = nullptr;
    CContentGlobals* m_Content = nullptr;
    std::vector<CMapLocatedElement*> m_Elements;
    bool m_Ready = false;
};

void PerRecord(benchmark::State& state)
{
    // Time per mineral: a pass of 50 ms over 10,000 of them shows as 5 microseconds.
    state.counters["per_record"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

// One History fill of every mineral. Unit: time per record (per_record).
void BM_HistoryDump(benchmark::State& state)
{
    // Declared before the world on purpose: the working directory is in place when the world is
    // built, and the world is destroyed before the folder is removed.
    TSampleTree tree;
    TDumpWorld world(static_cast<uint32_t>(state.range(0)));
    if (!tree.IsReady() || !world.IsReady())
    {
        state.SkipWithError("cannot set up the dump");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Content().WriteHistoryDump(world.History()));
    PerRecord(state);
}
BENCHMARK(BM_HistoryDump)->Arg(1000)->Arg(10000)->Arg(21000)->Unit(benchmark::kMillisecond);

// The same elements' Create Instance messages built and freed, nothing kept: the baseline.
void BM_BuildCreateInstance(benchmark::State& state)
{
    TSampleTree tree;
    TDumpWorld world(static_cast<uint32_t>(state.range(0)));
    if (!tree.IsReady() || !world.IsReady())
    {
        state.SkipWithError("cannot set up the elements");
        return;
    }
    for (auto _ : state)
        for (CMapLocatedElement* element : world.Elements())
        {
            CMsg* msg = element->BuildCreateInstanceMsg();
            benchmark::DoNotOptimize(msg);
            // Freed within the timed loop, so per_record covers both building and releasing a
            // message, and memory does not grow with the iterations.
            CMsg_delete(msg);
        }
    PerRecord(state);
}
BENCHMARK(BM_BuildCreateInstance)->Arg(1000)->Arg(10000)->Arg(21000)->Unit(benchmark::kMillisecond);
}  // namespace

// Supplies main for this program, so this file cannot be linked together with another that has the
// same macro.
BENCHMARK_MAIN();
