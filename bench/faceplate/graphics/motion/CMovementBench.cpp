// Taking and giving back a particle movement from its cache against constructing and deleting
// the same class, with 1,000 to 100,000 of them live (each round frees the oldest and makes a
// new one, so both sides reuse memory the way a particle stream does); and one update of N
// flying particles. Counters give ns per object.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "faceplate/graphics/motion/C3DObjectCaches.h"

namespace
{
// A made-up address that only gives the map locations a map to name; it points at no object, so
// nothing may read through it.
CMapLocatedElement* const c_Map = reinterpret_cast<CMapLocatedElement*>(0x1000);

// kIsRate divides the object count by the elapsed time and kInvert turns that into time per
// object. The raw value is in seconds: 1e9 objects in 5 s give 5e-9, which the console prints as
// 5n.
void PerObject(benchmark::State& state, double objectsPerIteration)
{
    state.counters["ns_per_object"] = benchmark::Counter(double(state.iterations()) * objectsPerIteration,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

TParticleLaunch Launch()
{
    TParticleLaunch launch;
    // The clock in BM_ParticleUpdate moves by 16 per iteration, so it takes 62.5 million
    // iterations to advance this far.
    launch.m_Life = 1000000000u;
    launch.m_VerticalSpeed = 1.f;
    launch.m_Gravity = -0.5f;
    launch.m_HorizontalSpeed = 0.001f;
    launch.m_Acceleration = 0.1f;
    launch.m_Rotation = 1.f;
    launch.m_FinalScale[0] = 2.f;
    launch.m_FadeIn = 100;
    launch.m_FadeOut = 200;
    launch.m_Colors[1] = 0xFF808080u;
    launch.m_Colors[2] = 0xFFFFFFFFu;
    return launch;
}

void BM_CacheTakeGiveBack(benchmark::State& state)
{
    const size_t live = size_t(state.range(0));
    C3DObjectCaches caches;
    std::vector<CMovement*> ring(live);
    // Filled before the timed loop, so that the loop runs with `live` movements from its first
    // round.
    for (CMovement*& movement : ring)
        movement = caches.CreateMovement(mkParticle);
    size_t oldest = 0;
    for (auto _ : state)
    {
        // Freed before the new one is taken, so the count drops to live - 1 and returns to `live`,
        // and the freed memory is there to reuse.
        caches.FreeMovement(ring[oldest]);
        CMovement* movement = caches.CreateMovement(mkParticle);
        benchmark::DoNotOptimize(movement);
        ring[oldest] = movement;
        // Steps round the ring without a division: with 1000 live, 998 goes to 999 and 999 goes to
        // 0.
        oldest = oldest + 1 == live ? 0 : oldest + 1;
    }
    PerObject(state, 1.0);
}
BENCHMARK(BM_CacheTakeGiveBack)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kNanosecond);

void BM_NewDelete(benchmark::State& state)
{
    const size_t live = size_t(state.range(0));
    std::vector<CMoveParticle*> ring(live);
    for (CMoveParticle*& movement : ring)
        movement = new CMoveParticle;
    size_t oldest = 0;
    for (auto _ : state)
    {
        delete ring[oldest];
        CMoveParticle* movement = new CMoveParticle;
        benchmark::DoNotOptimize(movement);
        ring[oldest] = movement;
        oldest = oldest + 1 == live ? 0 : oldest + 1;
    }
    // Each round refilled the slot it deleted, so every slot holds one live object here.
    for (CMoveParticle* movement : ring)
        delete movement;
    PerObject(state, 1.0);
}
BENCHMARK(BM_NewDelete)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kNanosecond);

void BM_ParticleUpdate(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    C3DObjectCaches caches;
    std::vector<CMoveParticle*> particles(count);
    const TParticleLaunch launch = Launch();
    for (size_t i = 0; i < count; ++i)
    {
        auto* particle = static_cast<CMoveParticle*>(caches.CreateMovement(mkParticle));
        // Rows of 256 cells, each particle at the middle of its own cell: i = 300 lands on cell
        // (44, 1).
        particle->SetLocation(AccurateLocation(CMapLocation(c_Map, int32_t(i % 256), int32_t(i / 256)), 0.5f, 0.5f));
        particle->SetFacingDirection(TFacing{0.6f, 0.8f}, 0);
        particle->InitParticleMovement(launch);
        particles[i] = particle;
    }
    uint32_t time = 1000;
    for (auto _ : state)
    {
        // The time carries on across iterations, so successive updates get different times.
        time += 16;
        for (CMoveParticle* particle : particles)
            particle->Update(time);
        // Makes the compiler treat the particles' writes as seen, so it can't drop the updates.
        benchmark::ClobberMemory();
    }
    PerObject(state, double(count));
}
BENCHMARK(BM_ParticleUpdate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kNanosecond);
}  // namespace
BENCHMARK_MAIN();
