#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <vector>
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bench/rulebook/TBenchPlayersWorld.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/skills/CContentSkills.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/skills/CSummoningSkills.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/world/CWorldMap.h"

namespace
{
constexpr int32_t c_MergeState = 25;  // inside the sample merge skill's 20..30

// The bench world with `count` non-corporeal race units of the client's avatar on the map,
// one per cell, in the merge window, and a race unit prototype for the summoning power's
// place search.
class TContentWorld : public TBenchPlayersWorld
{
public:
    explicit TContentWorld(int64_t count)
    {
        if (!BuildPlayers())
            return;
        CCoreGlobals& core = m_Install.Core();
        CSkillSystem& skills = *m_Install.Content().GetSkillSystem();
        m_Merge = dynamic_cast<CMergeSkill*>(skills.GetSkill(skills.GetSkillIndexByName("Merge")));
        m_Summon = dynamic_cast<CSummoningPower*>(
            skills.GetAvatarPower(skills.GetAvatarPowerIndexByName("Summon Guardian")));
        m_Prototype = CreateElementInChunk<CRaceUnit>(*core.GetElementsAllocator(), NullElementID, false);
        if (!m_Merge || !m_Summon || !m_Prototype)
            return;
        core.GetEngineElementTypeMngr()->RegisterPrototype(CRaceUnit::c_ElementType,
                                                           static_cast<uint8_t>(m_Summon->m_UnitSubType), m_Prototype,
                                                           "Bench Guardian");
        int64_t width = 1;
        while (width * width < count)
            ++width;
        for (int64_t i = 0; i < count; ++i)
        {
            auto* unit = CreateElementInChunk<CRaceUnit>(*core.GetElementsAllocator(),
                                                         TUniqueID::FromParts(0x100000u + uint32_t(i), 0), false);
            if (!unit)
                return;
            static_cast<CBTreeElement*>(m_Avatar)->InsertChild(*unit);
            unit->SetOwner(m_Avatar);
            unit->SetElementState(static_cast<TElementState>(c_MergeState));
            unit->ChangeControllerOfSubTree(*m_Avatar, false, false);
            unit->SetPosition(CMapLocation(m_Map, static_cast<int32_t>(16 + i % width),
                                           static_cast<int32_t>(16 + i / width)));
            unit->ChangeCorporealFlag(_NON_CORPOREAL_);
            m_Units.push_back(unit);
        }
        core.GetRevPosHT()->ProcessSquareDeactivations();
        // A merge that finds nobody on the cell would measure its refusal line instead.
        m_Ready = m_Units.size() >= 2 &&
                  m_Merge->CanActivate(*m_Units[0], 1, CVariant(static_cast<CMapLocatedElement*>(m_Units[1]))) ==
                      srAllowed;
    }
    ~TContentWorld() { DeleteElements(m_Units); }
    bool IsReady() const { return m_Ready; }
    CRevPosHTQueries& Hash() { return *m_Install.Core().GetRevPosHT(); }

    using TBenchPlayersWorld::m_Avatar;
    CMergeSkill* m_Merge = nullptr;
    CSummoningPower* m_Summon = nullptr;
    CRaceUnit* m_Prototype = nullptr;  // the registry's
    std::vector<CRaceUnit*> m_Units;
    bool m_Ready = false;
};

// `body` (world, unit index) once per iteration over the units in turn. Unit: ns per query.
template <class TBody>
void OverTheUnits(benchmark::State& state, TBody body)
{
    TContentWorld world(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the world");
        return;
    }
    size_t next = 0;
    for (auto _ : state)
    {
        body(world, next);
        next = next + 1 == world.m_Units.size() ? 0 : next + 1;
    }
}

// The merge check on each unit's cell, from its neighbour.
void BM_MergeCheck(benchmark::State& state)
{
    OverTheUnits(state, [](TContentWorld& world, size_t i) {
        CRaceUnit& caster = *world.m_Units[i == 0 ? 1 : i - 1];
        benchmark::DoNotOptimize(
            world.m_Merge->CanActivate(caster, 1, CVariant(static_cast<CMapLocatedElement*>(world.m_Units[i]))));
    });
}
BENCHMARK(BM_MergeCheck)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kNanosecond);

// The baseline: the engine's cell query alone on the same cells.
void BM_GetElementsOnCell(benchmark::State& state)
{
    OverTheUnits(state, [](TContentWorld& world, size_t i) {
        TSquareElementList onCell;
        benchmark::DoNotOptimize(world.Hash().GetElementsOnCell(world.m_Units[i]->GetPosition(), onCell, 1u));
    });
}
BENCHMARK(BM_GetElementsOnCell)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kNanosecond);

// The summoning power's place check at each unit's cell.
void BM_SummonIsPlaceFree(benchmark::State& state)
{
    OverTheUnits(state, [](TContentWorld& world, size_t i) {
        benchmark::DoNotOptimize(world.m_Summon->IsPlaceFree(CVariant(world.m_Units[i]->GetPosition()), *world.m_Avatar));
    });
}
BENCHMARK(BM_SummonIsPlaceFree)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kNanosecond);

// The baseline: the engine's place search alone for the same prototype and cells.
void BM_FindNearestPlace(benchmark::State& state)
{
    OverTheUnits(state, [](TContentWorld& world, size_t i) {
        CMapLocation found;
        benchmark::DoNotOptimize(world.Hash().FindNearestPlace(found, *world.m_Prototype, world.m_Units[i]->GetPosition(),
                                                               CSummoningPower::c_PlaceSearchLimit, false));
    });
}
BENCHMARK(BM_FindNearestPlace)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kNanosecond);
}  // namespace
