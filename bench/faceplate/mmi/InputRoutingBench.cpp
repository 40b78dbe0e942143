// A mouse move routed over a game desktop of 10, 100 and 1000 windows, with the hover window
// changing on every move and with it staying, beside the baseline of the same run: the same
// moves over the desktop alone. The window set's creation from the sample MMI/MMIWnd.dat is
// the interface's Init with it less one without it; the start to the login screen is set
// against the engine's own start without the interface, both timed in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"

namespace
{
using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// The controller of the tests with or without the sample window set; made and ended by
// each benchmark, so no two engines ever stand in one process.
class TBenchHost final : public TMMIFixture
{
public:
    ~TBenchHost() override
    {
        if (m_Up)
            TMMIFixture::TearDown();
    }
    // The engine's own start: the throw-away install and the engine globals.
    double StartEngine()
    {
        const auto start = TClock::now();
        TMMIFixture::SetUp();
        m_Up = true;
        return MsSince(start);
    }
    // The interface's start until it shows the login window (state 1): its globals object and
    // controller, then Init.
    double StartInterface(bool windowSet)
    {
        m_WindowSet = windowSet;
        if (windowSet)
        {
            std::ifstream sample(std::string(QV_SOURCE_DIR) + "/DataFiles/Lang/English/MMI/MMIWnd.dat");
            std::stringstream text;
            text << sample.rdbuf();
            WriteDataFile("MMI/MMIWnd.dat", text.str());
            (void)m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMIWnd.dat");
        }
        const auto made = TClock::now();
        MakeController();
        const double making = MsSince(made);
        const auto start = TClock::now();
        if (!m_Controller->Init(nullptr, 0) || !Input().PumpUntilIdle() ||
            m_Controller->GetState() != DMMIHandler::msLogin)
            return -1;
        m_InitMs = MsSince(start);
        return making + m_InitMs;
    }
    DMMIHandler& Controller() { return *m_Controller; }
    // Init alone of the last StartInterface.
    double InitMs() const { return m_InitMs; }
    void TestBody() override {}

private:
    bool m_Up = false;
    double m_InitMs = 0;
};

// Windows of 8 x 8 pixels in rows on the game desktop, the game desktop current.
void Populate(DMMIHandler& controller, int count)
{
    DWnd* desktop = controller.GetGameDesktop();
    controller.SetDesktop(desktop);
    for (int i = 0; i < count; ++i)
    {
        const TGfxRect rect{(i % 60) * 10, 20 + (i / 60) * 10, (i % 60) * 10 + 8, 20 + (i / 60) * 10 + 8};
        (void)(new DWnd())->Create(u"Bench Window", DS_VISIBLE | DS_ENABLED, &rect, desktop, 1);
    }
}

// Mean wall time in ns of a move alternating between the two points.
double TimeMoves(DMMIHandler& controller, int moves, std::pair<int32_t, int32_t> a, std::pair<int32_t, int32_t> b)
{
    const auto start = TClock::now();
    for (int i = 0; i < moves; ++i)
    {
        const auto& p = (i & 1) ? b : a;
        controller.HandleMouseMove(0, p.first, p.second);
    }
    return std::chrono::duration<double, std::nano>(TClock::now() - start).count() / moves;
}

// The figure of each kind at 10 windows, for the ratio of the larger desktops.
std::map<int, double>& AtTen()
{
    static std::map<int, double> s_Values;
    return s_Values;
}

void BM_RouteMouseMove(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool changing = state.range(1) != 0;
    auto host = std::make_unique<TBenchHost>();
    (void)host->StartEngine();
    if (host->StartInterface(false) < 0)
        return state.SkipWithError("the interface did not start");
    DMMIHandler& controller = host->Controller();
    // The baseline: the same moves over the bare desktop.
    Populate(controller, 0);
    constexpr int c_BaselineMoves = 2000;
    const double baseline = TimeMoves(controller, c_BaselineMoves, {3, 700}, {13, 700});
    Populate(controller, count);
    // The last two windows: every move that changes the hover window walks the whole list.
    const int last = count - 1;
    const std::pair<int32_t, int32_t> a{(last % 60) * 10 + 2, 20 + (last / 60) * 10 + 2};
    const std::pair<int32_t, int32_t> b{((last - 1) % 60) * 10 + 2, 20 + ((last - 1) / 60) * 10 + 2};
    const std::pair<int32_t, int32_t> near{a.first + 1, a.second + 1};
    double total = 0;
    int64_t moves = 0;
    for (auto _ : state)
    {
        total += TimeMoves(controller, 100, a, changing ? b : near) * 100;
        moves += 100;
    }
    const double perMove = total / double(moves);
    const double perWindow = (perMove - baseline) / count / 1e3;
    state.counters["windows"] = count;
    state.counters["us_event"] = perMove / 1e3;
    state.counters["us_baseline_event"] = baseline / 1e3;
    // A move that changes the hover window walks the desktop's list: its cost per window; one
    // that stays with the hover window asks that window alone: its cost per event.
    const double figure = changing ? perWindow : perMove / 1e3;
    if (changing)
        state.counters["us_window"] = perWindow;
    if (count == 10)
        AtTen()[int(changing)] = figure;
    else if (AtTen().count(int(changing)) && AtTen()[int(changing)] > 0)
        state.counters["vs_10_windows"] = figure / AtTen()[int(changing)];
}

void BM_CreateAllWindows(benchmark::State& state)
{
    double withSet = 0, without = 0;
    int64_t runs = 0;
    for (auto _ : state)
    {
        for (const bool windowSet : {false, true})
        {
            auto host = std::make_unique<TBenchHost>();
            (void)host->StartEngine();
            if (host->StartInterface(windowSet) < 0)
                return state.SkipWithError("the interface did not start");
            (windowSet ? withSet : without) += host->InitMs();
        }
        ++runs;
    }
    state.counters["ms_init_with_set"] = withSet / double(runs);
    state.counters["ms_init_without_set"] = without / double(runs);
    state.counters["ms_window_set"] = (withSet - without) / double(runs);
}

// Start to the login screen (engine and interface to state 1) against the engine's own start.
void BM_StartToLogin(benchmark::State& state)
{
    double engine = 0, login = 0;
    int64_t runs = 0;
    for (auto _ : state)
    {
        auto host = std::make_unique<TBenchHost>();
        const double engineMs = host->StartEngine();
        const double interfaceMs = host->StartInterface(true);
        if (interfaceMs < 0)
            return state.SkipWithError("the interface did not start");
        engine += engineMs;
        login += engineMs + interfaceMs;
        ++runs;
    }
    state.counters["ms_engine_start"] = engine / double(runs);
    state.counters["ms_start_to_login"] = login / double(runs);
    state.counters["ratio"] = login / engine;
}
}  // namespace

BENCHMARK(BM_RouteMouseMove)->ArgsProduct({{10, 100, 1000}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateAllWindows)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartToLogin)->Unit(benchmark::kMillisecond)->Iterations(5);
