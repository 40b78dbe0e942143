// The rubber-band selection on release over 50, 500 and 5000 own units in view, each with its
// screen rectangle inside the band. The view answers from those rectangles, so what is timed
// is the rectangle test plus the controller's own pass over what it caught. Beside it, the
// plain loop that only tests the same 500 rectangles against the band, in the same run. The
// selection is timed alone and, apart, with the window set's info screen showing the result.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "faceplate/graphics/objects/K3OQuietLogger.h"
#include "faceplate/mmi/tests/TInfoPanelFixture.h"

void EndWindowBench();
void EndRadarBench();
void EndChatBench();

namespace
{
struct TOnScreen
{
    TGfxRect m_Rect;
    CBaseElement* m_Element = nullptr;
};

bool CentreInside(const TGfxRect& r, const TViewRect& band)
{
    const int32_t x = (r.m_Left + r.m_Right) / 2;
    const int32_t y = (r.m_Top + r.m_Bottom) / 2;
    return x >= band.m_Left && x < band.m_Right && y >= band.m_Top && y < band.m_Bottom;
}

// A view whose drawn elements are the bench's units at their screen rectangles.
class TBandView final : public C3DGraphics
{
public:
    void GetElementsInRect(const TViewRect& rect, std::vector<CBaseElement*>& elements) override
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        for (const TOnScreen& shown : m_Shown)
            if (CentreInside(shown.m_Rect, rect))
                elements.push_back(shown.m_Element);
    }
    void Show(std::vector<TOnScreen> shown)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Shown = std::move(shown);
    }

private:
    std::mutex m_Lock;
    std::vector<TOnScreen> m_Shown;
};

class TSelectionBenchHost final : public TInfoPanelFixture
{
public:
    static constexpr int32_t c_Width = 1000;
    static constexpr int32_t c_Height = 700;

    bool Begin(bool windowSet)
    {
        SetUp();
        MakeController();
        TMMIStartOptions options;
        options.m_BuildWindowSet = windowSet;
        options.m_Backend = wbHeadless;
        options.m_DeviceFactory = [](CGfxWindow& window, const TGfxPresentParams& params) {
            return CreateGfxDevice(gbkRecording, window, params, TGfxDeviceOptions{});
        };
        options.m_ViewFactory = [this] {
            auto view = std::make_unique<TBandView>();
            m_BandView = view.get();
            return std::unique_ptr<C3DGraphics>(std::move(view));
        };
        m_Controller->SetStartOptions(std::move(options));
        if (!m_Controller->Init(nullptr, 0) || !Input().PumpUntilIdle())
            return false;
        m_Quiet.emplace();
        return m_BandView != nullptr && !HasFailure();
    }
    void End()
    {
        m_Quiet.reset();
        TearDown();
    }
    void TestBody() override {}
    // `count` own race units spread over the screen, all inside the band.
    std::vector<TOnScreen> Units(int32_t count)
    {
        while (int32_t(m_Units.size()) < count)
        {
            CRaceUnit* unit = Element<CRaceUnit>(0x20000 + uint32_t(m_Units.size()), CRaceUnit::c_ElementType, m_Client);
            m_Units.push_back(unit);
        }
        std::vector<TOnScreen> shown;
        const int32_t columns = 100;
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t x = (i % columns) * (c_Width / columns);
            const int32_t y = (i / columns) * 12 % c_Height;
            shown.push_back({TGfxRect{x, y, x + 8, y + 10}, m_Units[size_t(i)]});
        }
        return shown;
    }
    void Show(std::vector<TOnScreen> shown) { m_BandView->Show(std::move(shown)); }
    void Release() { m_Controller->RubberBandSelect(0, c_Width, c_Height); }
    int32_t Selected() const { return m_Controller->GetSelectionCount(); }

private:
    std::optional<CK3OQuietLogger> m_Quiet;  // in the fixture's log's place while it lives
    TBandView* m_BandView = nullptr;  // the controller's
    std::vector<CRaceUnit*> m_Units;
};

TSelectionBenchHost* s_Host = nullptr;
bool s_HostWindowSet = false;
bool s_OthersEnded = false;
// Nanoseconds per unit at 50 units, and per call of the plain loop over 500 rectangles.
std::map<bool, double> s_PerUnitAt50;
double s_PlainLoop500 = 0;

// One controller at a time: a host of the other kind is ended first.
TSelectionBenchHost* Host(bool windowSet)
{
    if (!s_OthersEnded)
    {
        s_OthersEnded = true;
        EndWindowBench();
        EndRadarBench();
        EndChatBench();
    }
    if (s_Host && s_HostWindowSet != windowSet)
    {
        s_Host->End();
        s_Host = nullptr;
    }
    if (!s_Host)
    {
        auto* host = new TSelectionBenchHost();
        s_Host = host->Begin(windowSet) ? host : nullptr;
        s_HostWindowSet = windowSet;
    }
    return s_Host;
}

template <class F>
double NanosPerIteration(benchmark::State& state, F&& body)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
           double(std::max<int64_t>(state.iterations(), 1));
}

void BM_RubberBandPlainLoop(benchmark::State& state)
{
    TSelectionBenchHost* host = Host(false);
    if (!host)
        return state.SkipWithError("the interface did not start");
    const std::vector<TOnScreen> shown = host->Units(int32_t(state.range(0)));
    const TViewRect band{0, 0, TSelectionBenchHost::c_Width, TSelectionBenchHost::c_Height};
    const double ns = NanosPerIteration(state, [&] {
        int32_t inside = 0;
        for (const TOnScreen& s : shown)
            inside += CentreInside(s.m_Rect, band) ? 1 : 0;
        benchmark::DoNotOptimize(inside);
    });
    s_PlainLoop500 = ns;
    state.counters["us_per_call"] = ns / 1000.0;
}

void BM_RubberBand(benchmark::State& state)
{
    const bool infoScreen = state.range(1) != 0;
    TSelectionBenchHost* host = Host(infoScreen);
    if (!host)
        return state.SkipWithError("the interface did not start");
    const int32_t units = int32_t(state.range(0));
    host->Show(host->Units(units));
    const double ns = NanosPerIteration(state, [&] { host->Release(); });
    const double perUnit = ns / double(units);
    if (units == 50)
        s_PerUnitAt50[infoScreen] = perUnit;
    state.counters["us_per_call"] = ns / 1000.0;
    state.counters["ns_per_unit"] = perUnit;
    state.counters["selected"] = double(host->Selected());
    if (s_PerUnitAt50.count(infoScreen))
        state.counters["per_unit_ratio_to_50"] = perUnit / s_PerUnitAt50[infoScreen];
    if (units == 500 && s_PlainLoop500 > 0)
        state.counters["ratio_to_plain_loop"] = ns / s_PlainLoop500;
}
}  // namespace

void EndSelectionBench()
{
    if (s_Host)
        s_Host->End();
    s_Host = nullptr;
}

BENCHMARK(BM_RubberBandPlainLoop)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RubberBand)
    ->ArgNames({"units", "info_screen"})
    ->Args({50, 0})
    ->Args({500, 0})
    ->Args({5000, 0})
    ->Args({50, 1})
    ->Args({500, 1})
    ->Args({5000, 1})
    ->Unit(benchmark::kMicrosecond);
