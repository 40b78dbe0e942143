/*
 * Measures how fast CFileConfiguration finds a string by file, section and key, in a table written
 * to a temporary folder and loaded before the timing starts.
 */
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "groundwork/config/CFileConfiguration.h"

namespace
{
// A string table of `keys` entries in one section, loaded once per run.
struct TTable
{
    explicit TTable(int keys)
    {
        char pattern[] = "/tmp/gw_bench_XXXXXX";
        m_Dir = mkdtemp(pattern);
        m_File = m_Dir + "/DataFiles/Strings/Bench.ini";
        std::filesystem::create_directories(m_Dir + "/DataFiles/Strings");
        std::ofstream out(m_File);
        out << "[Text]\n";
        for (int i = 0; i < keys; ++i)
            out << "Key" << i << "=Some text number " << i << "\n";
        // Closing flushes the buffered text to the file; without it the load below could read a
        // table cut short.
        out.close();
        (void)m_Config.AddIniFile(m_File.c_str());
    }
    ~TTable() { std::filesystem::remove_all(m_Dir); }

    std::string m_Dir, m_File;
    CFileConfiguration m_Config;
};
}  // namespace

// Look-ups per second by (file, section, key), the way the engine's getters ask.
static void BM_ConfigurationLookUp(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    TTable table(keys);
    std::vector<std::string> names;
    // Asks for the keys out of file order: with 100 keys, 7919 % 100 is 19, so it runs Key0,
    // Key19, Key38. As 7919 shares no factor with 100 or 10000, each key comes up once per round.
    for (int i = 0; i < keys; ++i)
        names.push_back("Key" + std::to_string((i * 7919) % keys));
    size_t at = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(table.m_Config.ReadStringEntry("../DataFiles/Strings/Bench.ini", "Text",
                                                                names[at].c_str()));
        at = at + 1 == names.size() ? 0 : at + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConfigurationLookUp)->Arg(100)->Arg(10000);
