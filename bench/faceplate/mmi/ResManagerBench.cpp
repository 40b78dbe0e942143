// The resource manager's name and icon look-ups under its reader-writer lock, at 100 and
// 10,000 records, from 1 and 8 reading threads. Each thread then makes the same look-ups in
// an unguarded map of the same records (the manager's code without the lock); "ratio" is the
// guarded time over that baseline, "ns_per_lookup" the guarded time of one look-up.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "faceplate/mmi/ResManager.h"

namespace
{
constexpr size_t c_KeyCount = 4096;
// Look-ups per benchmark iteration, so the cost of the library's own loop is spread over 256 of
// them.
constexpr int c_Batch = 256;

// The unguarded copy: the same record fields, fallback and rectangle rule.
struct TPlainRecord
{
    int32_t m_IconIndex = 0;
    std::array<std::u16string, 5> m_Names{u"UNKNOWN", u"UNKNOWN", u"UNKNOWN", u"UNKNOWN", u"UNKNOWN"};
};

// Filled once in the constructor and only read afterwards, which is what lets several threads
// search m_Plain with no lock.
struct TTables
{
    explicit TTables(int64_t records)
    {
        m_Resources.SetSheet(3, ResManager::ParseIconSheet(u"bmpWidth=37 bmpHeight=37 bmpStartHeight=252 "
                                                           u"bmpIconsPerRow=26"));
        // Key 0 holds the fallback that Find returns for a class without a record. It must exist,
        // as Find dereferences it unchecked; records leave it alone because their types start at
        // 1.
        m_Plain.emplace(0, TPlainRecord());
        for (int64_t i = 0; i < records; ++i)
        {
            // 150 subtypes to a type: record 9999 gets type 67, subtype 99. Type 200 must stay
            // unused for the missing-class keys below, so the scheme holds for up to 29,850
            // records.
            const uint8_t type = uint8_t(1 + i / 150);
            const uint8_t subType = uint8_t(i % 150);
            const int32_t icon = int32_t(i % 400);
            (void)m_Resources.Store(6, type, subType, u"Spearman", 0);
            (void)m_Resources.Store(4, type, subType, &icon, 0);
            // Type in the high byte, subtype in the low one: type 2, subtype 1 gives 0x0201.
            TPlainRecord& plain = m_Plain[uint16_t(type << 8 | subType)];
            plain.m_Names[0] = u"Spearman";
            plain.m_IconIndex = icon;
        }
        // Spread over the records, one in 16 a class without a record (the fallback).
        uint32_t seed = 12345;
        for (size_t k = 0; k < c_KeyCount; ++k)
        {
            // A fixed seed and wrapping 32-bit arithmetic give the same keys in every run.
            seed = seed * 1664525u + 1013904223u;
            // The low bits of such a generator repeat in short cycles, so the record is picked
            // from the higher ones.
            const int64_t i = int64_t(seed >> 8) % records;
            m_Keys[k] = (seed & 15) == 0 ? std::array<uint8_t, 2>{200, uint8_t(k)}
                                         : std::array<uint8_t, 2>{uint8_t(1 + i / 150), uint8_t(i % 150)};
        }
    }
    const TPlainRecord& Find(uint8_t type, uint8_t subType) const
    {
        // A search with find rather than operator[], which would insert missing keys and so write
        // to a map other threads are reading.
        auto it = m_Plain.find(uint16_t(type << 8 | subType));
        return it != m_Plain.end() ? it->second : m_Plain.find(0)->second;
    }
    TGfxRect PlainIconRect(uint8_t type, uint8_t subType) const
    {
        const ResManager::TIconSheet& sheet = m_Resources.GetSheet(3);
        const int32_t icon = Find(type, subType).m_IconIndex;
        // Column, then row, of the icon: with 26 icons per row, icon 30 lies in column 4 of row 1.
        const int32_t left = (icon % sheet.m_IconsPerRow) * (sheet.m_CellWidth + sheet.m_GapX);
        const int32_t top = sheet.m_StartRow + (icon / sheet.m_IconsPerRow) * (sheet.m_CellHeight + sheet.m_GapY);
        return TGfxRect{left, top, left + sheet.m_CellWidth, top + sheet.m_CellHeight};
    }

    ResManager m_Resources;
    std::map<uint16_t, TPlainRecord> m_Plain;
    std::array<std::array<uint8_t, 2>, c_KeyCount> m_Keys{};
};

// The first thread to ask builds the tables while the others wait on the mutex. The reference
// outlives the lock because entries are never erased.
TTables& TablesFor(int64_t records)
{
    static std::mutex lock;
    static std::map<int64_t, std::unique_ptr<TTables>> tables;
    std::lock_guard<std::mutex> hold(lock);
    std::unique_ptr<TTables>& made = tables[records];
    if (!made)
        made = std::make_unique<TTables>(records);
    return *made;
}

using TClock = std::chrono::steady_clock;

// The look-up is a template parameter, so the compiler can inline it and call overhead stays out
// of the figure.
template <class TLookup>
double SecondsOf(int64_t batches, size_t start, TLookup lookup)
{
    const auto begin = TClock::now();
    size_t k = start;
    for (int64_t b = 0; b < batches; ++b)
        for (int i = 0; i < c_Batch; ++i)
            lookup(k++ % c_KeyCount);
    return std::chrono::duration<double>(TClock::now() - begin).count();
}

template <class TGuarded, class TPlain>
void RunLookups(benchmark::State& state, TGuarded guarded, TPlain plain)
{
    TTables& tables = TablesFor(state.range(0));
    // Each thread starts at its own offset, thread 2 at key 1994 for example; the baseline reuses
    // it to visit the same keys in the same order.
    const size_t start = size_t(state.thread_index()) * 997;
    size_t k = start;
    const auto begin = TClock::now();
    for (auto _ : state)
        for (int i = 0; i < c_Batch; ++i)
            guarded(tables, k++ % c_KeyCount);
    const double guardedSeconds = std::chrono::duration<double>(TClock::now() - begin).count();
    const int64_t batches = state.iterations();
    const double plainSeconds = SecondsOf(batches, start, [&](size_t key) { plain(tables, key); });
    const double lookups = double(batches) * c_Batch;
    state.SetItemsProcessed(int64_t(lookups));
    // Counters are summed over threads by default; kAvgThreads divides by their number, so 8
    // threads still report the time of one look-up.
    state.counters["ns_per_lookup"] = benchmark::Counter(guardedSeconds * 1e9 / lookups, benchmark::Counter::kAvgThreads);
    state.counters["ns_unguarded"] = benchmark::Counter(plainSeconds * 1e9 / lookups, benchmark::Counter::kAvgThreads);
    state.counters["ratio"] = benchmark::Counter(guardedSeconds / plainSeconds, benchmark::Counter::kAvgThreads);
}

void BM_ResManagerName(benchmark::State& state)
{
    RunLookups(
        state,
        [](TTables& t, size_t k) { benchmark::DoNotOptimize(t.m_Resources.GetName(t.m_Keys[k][0], t.m_Keys[k][1], 0)); },
        [](TTables& t, size_t k) {
            // The name is copied, so the baseline pays for a string as well as for the search.
            std::u16string name = t.Find(t.m_Keys[k][0], t.m_Keys[k][1]).m_Names[0];
            benchmark::DoNotOptimize(name);
        });
}

void BM_ResManagerIcon(benchmark::State& state)
{
    RunLookups(
        state,
        [](TTables& t, size_t k) {
            benchmark::DoNotOptimize(t.m_Resources.GetTypeIconRect(t.m_Keys[k][0], t.m_Keys[k][1], 3));
        },
        [](TTables& t, size_t k) { benchmark::DoNotOptimize(t.PlainIconRect(t.m_Keys[k][0], t.m_Keys[k][1])); });
}

// Wall time, since a thread blocked on a lock uses hardly any CPU time.
BENCHMARK(BM_ResManagerName)->ArgName("records")->Arg(100)->Arg(10000)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_ResManagerIcon)->ArgName("records")->Arg(100)->Arg(10000)->Threads(1)->Threads(8)->UseRealTime();
}  // namespace
