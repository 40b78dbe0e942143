/*
 * Times two jobs of the town hall: the periodic pulse of up to 1,000 cities, sent through
 * HandleMessage, and ChangePopulation for 10 to 1,000 inhabitants. TCities starts the content
 * library, then builds the halls and one ready-made pulse message for each. Since a population
 * change draws a hash per inhabitant, HashRandom is timed as well, once as a benchmark and once by
 * hand, so that the change can be given as a multiple of one draw.
 */
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/math/CMathLib.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/market/CMarketSystem.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr int c_Inhabitants = 1000;

// `count` town halls of the top level, each of a player of its own, with 1,000 inhabitants
// spread over the races and commodity stocks between their bounds: a pulse then books money,
// pays interest and lets the balancer's inhabitants migrate, and leaves the city as it was.
class TCities
{
public:
    explicit TCities(int64_t count)
    {
        if (!m_Install.Prepare(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles") || !m_Install.Start(prNoCommClient))
            return;
        CCoreGlobals& core = m_Install.Core();
        const CMarketSystem* market = ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr;
        if (!market)
            return;
        for (int64_t i = 0; i < count; ++i)
        {
            // Spaces the ids 0x2000 apart: the first hall gets 0x2010, the second 0x4010. The
            // shift binds tighter than the bitwise or.
            const TUniqueID id = TUniqueID::FromParts(static_cast<uint32_t>((i + 1) << 13 | 0x10), 0);
            auto* hall = CreateElementInChunk<CTownHall>(*core.GetElementsAllocator(), id, false);
            if (!hall || !hall->GetCityData())
                return;
            static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*hall);
            hall->SetElementState(esThinking);
            hall->SetCityLevel(static_cast<uint8_t>(CTownHall::s_MaxCityLevel));
            hall->SetPatronId(TUniqueID::FromParts(0x777, 0));
            // A reference, so the assignments below write straight into the hall's own record.
            TCityDataRecord& r = hall->Data();
            for (int race = 0; race < TCityDataRecord::c_NumOfRaces; ++race)
            {
                r.m_RaceDistribution[race] = race < 2 ? 16 : 17;
                r.m_PopulationOfRace[race] = static_cast<uint16_t>(c_Inhabitants / TCityDataRecord::c_NumOfRaces);
            }
            r.m_PopulationOfRace[0] = static_cast<uint16_t>(r.m_PopulationOfRace[0] + c_Inhabitants % 7);
            r.m_TotalPopulation = c_Inhabitants;
            r.m_PatronAccount = 1000;
            // Starts each commodity halfway between its bounds, with room to move either way;
            // bounds of 100 and 401 would give 250, the half being dropped.
            for (int c = 1; c <= 5; ++c)
                r.m_ResourceStock[c] =
                    static_cast<int16_t>((market->GetStockRule(c).m_Min + market->GetStockRule(c).m_Max) / 2);
            m_Halls.push_back(hall);
            // The body is the hall's 64-bit id, lowest byte first: a value of 0x2010 is stored as
            // 0x10, 0x20 and six zeros.
            std::vector<uint8_t> body(8);
            for (int b = 0; b < 8; ++b)
                body[b] = static_cast<uint8_t>(id.Get64() >> (8 * b));
            // Pushed together with the hall, so m_Pulses[i] always belongs to m_Halls[i]; the
            // pulse benchmark relies on the shared index.
            m_Pulses.push_back(m_Msgs.WithBody(CTownHall::c_PulseMsg, body));
        }
        // Reached only when every hall was built. After an early return the flag stays false, and
        // the destructor still frees the halls and messages already listed.
        m_Ready = true;
    }
    ~TCities()
    {
        // The messages are made once and handed over again in each iteration, so the handler must
        // neither free them nor use them up. They are released here.
        for (CMsg* msg : m_Pulses)
            CMsg_delete(msg);
        for (CTownHall* hall : m_Halls)
        {
            hall->RemoveSubTree();
            delete hall;
        }
    }
    bool IsReady() const { return m_Ready; }
    std::vector<CTownHall*>& Halls() { return m_Halls; }
    std::vector<CMsg*>& Pulses() { return m_Pulses; }

private:
    TContentInstall m_Install;
    std::vector<CTownHall*> m_Halls;
    TMsgFactory m_Msgs;
    std::vector<CMsg*> m_Pulses;
    bool m_Ready = false;
};

// The server's pulse (282) of every city, through the town hall's message handler.
void BM_TownHallPulse(benchmark::State& state)
{
    TCities cities(state.range(0));
    if (!cities.IsReady())
    {
        state.SkipWithError("cannot set up the cities");
        return;
    }
    for (auto _ : state)
        for (size_t i = 0; i < cities.Halls().size(); ++i)
            benchmark::DoNotOptimize(cities.Halls()[i]->HandleMessage(cities.Pulses()[i]));
    state.counters["per_city"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_TownHallPulse)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Nanoseconds of one hash draw, timed apart from the benchmark library for the ratio below.
double HashRandomNs(CMathLib& math)
{
    // 1,048,576 draws between two clock readings, so the cost of reading the clock hardly counts
    // in the average.
    constexpr uint32_t c_Draws = 1u << 20;
    int32_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < c_Draws; ++i)
        sink += math.HashRandom(7, 800, 200, 0x2010, i);
    const auto end = std::chrono::steady_clock::now();
    // Using the sum keeps the compiler from dropping the draws; it comes after the second clock
    // reading and so is not timed.
    benchmark::DoNotOptimize(sink);
    return std::chrono::duration<double, std::nano>(end - start).count() / c_Draws;
}

// Baseline: one hash draw, which each inhabitant of a population change takes.
void BM_HashRandom(benchmark::State& state)
{
    TCities cities(1);
    // Must follow the construction of cities, which starts the library that CoreGlobals belongs
    // to. The city itself is not used in this benchmark.
    CMathLib* math = CoreGlobals ? CoreGlobals->GetMathLib() : nullptr;
    if (!cities.IsReady() || !math)
    {
        state.SkipWithError("cannot set up the city");
        return;
    }
    uint32_t seed = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(math->HashRandom(7, 800, 200, 0x2010, seed++));
}
BENCHMARK(BM_HashRandom)->Unit(benchmark::kNanosecond);

// N newcomers by race distribution, then N leaving by population share; per_inhabitant over
// the 2N, and its ratio to one hash draw measured in the same run.
void BM_PopulationChange(benchmark::State& state)
{
    TCities cities(1);
    CMathLib* math = CoreGlobals ? CoreGlobals->GetMathLib() : nullptr;
    if (!cities.IsReady() || !math)
    {
        state.SkipWithError("cannot set up the city");
        return;
    }
    CTownHall& hall = *cities.Halls()[0];
    const int n = static_cast<int>(state.range(0));
    // Measured before the clock below starts, so the draws do not count towards the population
    // change.
    const double hashNs = HashRandomNs(*math);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // As many leave as came, so the total does not climb from one iteration to the next and
        // the last one works on a city of about the same size as the first.
        hall.ChangePopulation(n);
        hall.ChangePopulation(-n);
    }
    const auto end = std::chrono::steady_clock::now();
    // Each iteration moves 2n inhabitants. With n = 100 and 5,000 iterations that is 1,000,000, so
    // 20 ms give 20 ns each; if a hash draw takes 5 ns, vs_hash is 4.
    const double perInhabitant = std::chrono::duration<double, std::nano>(end - start).count() /
                                 (static_cast<double>(state.iterations()) * 2.0 * n);
    state.counters["ns_per_inhabitant"] = perInhabitant;
    // Avoids dividing by zero should the clock show no time for the draws.
    state.counters["vs_hash"] = hashNs > 0 ? perInhabitant / hashNs : 0;
}
BENCHMARK(BM_PopulationChange)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
}  // namespace
