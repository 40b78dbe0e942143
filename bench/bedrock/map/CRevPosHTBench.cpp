/*
 * Measures what it costs the position hash to move units within a square or across squares, and to
 * find a square that is there or not. TWorld builds the registry, id table, hash and elements and
 * publishes the first two through the global CoreGlobals, so two worlds must not be alive at once.
 * Each membership iteration runs one Step over all units, and building the world stays outside the
 * timed loop.
 */
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/map/CRevPosHT.h"

namespace
{
// A world of n units on a 32 x 32 square block of one map, in a hash with the default pool.
struct TWorld
{
    enum TKind
    {
        wkInSquare,
        wkCrossSquare,
        wkOwnCrossSquare
    };

    TWorld(int64_t count, TKind kind) : m_Kind(kind), m_Hash(4096, 15, sizeof(CRevPosHTSquare))
    {
        CoreGlobals = &m_Core;
        m_Core.m_EngineElementTypeMngr = &m_Types;
        m_Core.m_IDToPointerConverter = &m_IDs;
        m_Types.RegisterElementClass(eetMap, 0, nullptr, sizeof(CLowLevelElement), 0, "Map", "", 0.f, nullptr, 24, true);
        (void)m_Hash.InitSquares();
        m_Map = New(1);
        m_Own = New(0x2000);
        m_Foreign = New(0x4000);
        m_Hash.m_HTController = m_Own;
        for (int64_t i = 0; i < count; ++i)
        {
            // Unit ids start above the three fixed ones, so they cannot collide with them.
            CLowLevelElement* unit = New(0x10000 + static_cast<uint32_t>(i));
            unit->ChangeController(kind == wkOwnCrossSquare ? *m_Own : *m_Foreign, false, false);
            // Units fill 30 x 30 squares, one per square and round, and each round sits one row
            // lower in its square. Unit 931 gets x = 16 + 16 + 4 = 36 and y = 16 + 16 + 1 + 2 =
            // 35.
            const int32_t x = 16 + 16 * static_cast<int32_t>(i % 30) + 4;
            const int32_t y = 16 + 16 * static_cast<int32_t>((i / 30) % 30) + static_cast<int32_t>((i / 900) % 12) + 2;
            unit->SetPosition(CMapLocation(m_Map, x, y));
            m_Units.push_back(unit);
        }
        m_Hash.ProcessSquareDeactivations();
    }
    ~TWorld()
    {
        // Newest first, so the units go before the controllers and the map they refer to, while
        // CoreGlobals is still set.
        for (auto it = m_All.rbegin(); it != m_All.rend(); ++it)
            delete static_cast<CEngineElement*>(*it);
        CoreGlobals = nullptr;
    }
    CLowLevelElement* New(uint32_t low)
    {
        CLowLevelElement* element = new CLowLevelElement(TUniqueID::FromParts(low, 0), &m_IDs, &m_Hash);
        element->SetType(low == 1 ? eetMap : 5);
        element->SetStateAndTicking(esPresent);
        m_All.push_back(element);
        return element;
    }
    // One tick's membership step: every unit moves once, back and forth.
    void Step()
    {
        // From x = 20, a step of 1 reaches 21, still in the square 16 to 31; a step of 16 reaches
        // 36, in the next one.
        const int32_t dx = m_Kind == wkInSquare ? 1 : 16;
        // Starts at -1, so the first step goes up and the second brings the units back; they never
        // drift off the block.
        m_Sign = -m_Sign;
        for (CLowLevelElement* unit : m_Units)
        {
            const CMapLocation p = unit->GetPosition();
            unit->Lock();
            m_Hash.MoveElement(*unit, CMapLocation(p.Map, p.x + (m_Sign > 0 ? dx : -dx), p.y));
            unit->Unlock();
        }
        m_Hash.ProcessSquareDeactivations();
    }

    TKind m_Kind;
    CCoreGlobals m_Core;
    EngineElementTypeMngr m_Types{nullptr, nullptr};
    CIDToPointerConverter m_IDs;
    CRevPosHT m_Hash;
    CLowLevelElement* m_Map = nullptr;
    CLowLevelElement* m_Own = nullptr;
    CLowLevelElement* m_Foreign = nullptr;
    std::vector<CLowLevelElement*> m_Units;
    // Owns every element in creation order; m_Units holds just the ones that move.
    std::vector<CLowLevelElement*> m_All;
    int m_Sign = -1;
};

void RunMembership(benchmark::State& state, TWorld::TKind kind)
{
    TWorld world(state.range(0), kind);
    for (auto _ : state)
        world.Step();
    // Counts unit moves, so the rate compares across world sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MembershipInSquare(benchmark::State& state) { RunMembership(state, TWorld::wkInSquare); }
void BM_MembershipCrossSquare(benchmark::State& state) { RunMembership(state, TWorld::wkCrossSquare); }
void BM_MembershipOwnSoldierCrossSquare(benchmark::State& state) { RunMembership(state, TWorld::wkOwnCrossSquare); }

void BM_FindSquare(benchmark::State& state)
{
    TWorld world(1000, TWorld::wkCrossSquare);
    const bool hit = state.range(0) != 0;
    int32_t i = 0;
    for (auto _ : state)
    {
        // Hits cycle through the 30 occupied squares of the row y = 16 to 31; misses lie far
        // beyond any unit.
        const int32_t x = hit ? 16 + 16 * (i % 30) : 100000 + 16 * (i % 30);
        benchmark::DoNotOptimize(world.m_Hash.FindSquare(CMapLocation(world.m_Map, x, 20)));
        ++i;
    }
    state.SetLabel(hit ? "hit" : "miss");
}
}  // namespace

BENCHMARK(BM_MembershipInSquare)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MembershipCrossSquare)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MembershipOwnSoldierCrossSquare)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindSquare)->Arg(1)->Arg(0);
