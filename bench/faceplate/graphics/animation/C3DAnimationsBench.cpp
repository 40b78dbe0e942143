// One view tick (StartTickActions with two actions each: a change of look and an attack) and
// one frame step (Process) of N element drivers, on the recording device. Counters give the
// microseconds per driver for each, and their ratio to the 100-driver figure of the same run
// (flat is the aim: a driver's work must not grow with the number of drivers).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "faceplate/graphics/animation/AnimationRandom.h"
#include "faceplate/graphics/animation/tests/AnimationTestSupport.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"

namespace
{
class TBenchWorld : public CAnimationFixture
{
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    void TestBody() override {}
    uint32_t TickLength() const { return m_View->m_TickLength; }

    void Populate(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            CMovingElement* unit = Unit(uint32_t(0x1000 + i), int32_t(10 + i % 100), int32_t(10 + i / 100));
            m_Drivers.push_back(Driver(unit));
        }
    }
    void QueueActions()
    {
        for (C3DAnimations* driver : m_Drivers)
        {
            CDrawableElement* element = driver->GetElement();
            auto* change = new CAnimationAction;
            change->m_Type = aaeUpdateGraphicType;
            change->m_GraphicType = c_ModelType;
            change->m_GraphicSubtype = 1;
            element->AddAnimationAction(change);
            element->AddAnimationAction(Aimed(7, nullptr));
            element->SetLastVisibleTick(m_View->m_Tick);
        }
    }
    void TickAll(uint32_t time)
    {
        for (C3DAnimations* driver : m_Drivers)
            driver->StartTickActions(time);
    }
    void FrameAll(uint32_t time)
    {
        for (C3DAnimations* driver : m_Drivers)
            driver->Process(time, 0, m_New);
        FreeNew();
    }

    std::vector<C3DAnimations*> m_Drivers;
};

double s_BaselineTick = 0;
double s_BaselineFrame = 0;

void BM_AnimationTickAndFrame(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    TBenchWorld world;
    world.Start();
    SeedAnimationRandom(7);
    world.Populate(count);
    uint32_t time = 10000;
    double tickSeconds = 0;
    double frameSeconds = 0;
    for (auto _ : state)
    {
        world.QueueActions();
        time += world.TickLength();
        const auto t0 = std::chrono::steady_clock::now();
        world.TickAll(time);
        const auto t1 = std::chrono::steady_clock::now();
        world.FrameAll(time);
        const auto t2 = std::chrono::steady_clock::now();
        tickSeconds += std::chrono::duration<double>(t1 - t0).count();
        frameSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double perTick = tickSeconds * 1e6 / (double(state.iterations()) * double(count));
    const double perFrame = frameSeconds * 1e6 / (double(state.iterations()) * double(count));
    if (count == 100)
    {
        s_BaselineTick = perTick;
        s_BaselineFrame = perFrame;
    }
    state.counters["us_per_driver_tick"] = perTick;
    state.counters["us_per_driver_frame"] = perFrame;
    if (s_BaselineTick > 0 && s_BaselineFrame > 0)
    {
        state.counters["tick_ratio_to_100"] = perTick / s_BaselineTick;
        state.counters["frame_ratio_to_100"] = perFrame / s_BaselineFrame;
    }
    world.Stop();
}
BENCHMARK(BM_AnimationTickAndFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
