#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bench/rulebook/TBenchPlayersWorld.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/world/CSunElement.h"
#include "wirebus/CMsg.h"

namespace
{
// Four effects that tick every tick, one for each slot kind (two good, one bad, one system).
constexpr const char* c_TickingEffects = R"(
[Bench Tick A]
Type=BonusEffect
Bad Effect=0
System Effect=0
Ticking Interval=1
Char Bonus0=FightingElementDefense(1, 0.0)
Ticking Short Bonus0=FightingElementLife(1, 0.0)

[Bench Tick B]
Type=BonusEffect
Bad Effect=0
System Effect=0
Ticking Interval=1
Ticking Short Bonus0=FightingElementLife(1, 0.0)

[Bench Tick C]
Type=BonusEffect
Bad Effect=1
System Effect=0
Ticking Interval=1
Ticking Short Bonus0=FightingElementLife(-1, 0.0)

[Bench Tick D]
Type=BonusEffect
Bad Effect=0
System Effect=1
Ticking Interval=1
Ticking Short Bonus0=FightingElementLife(1, 0.0)
)";
constexpr const char* c_EffectNames[] = {"Bench Tick A", "Bench Tick B", "Bench Tick C", "Bench Tick D"};
constexpr uint8_t c_LongTimer = 255;
// Steps before the timers are wound up again (they expire after 255).
constexpr int32_t c_StepsPerWinding = 200;

// The bench world plus the ticking effects, and `count` race units under the World root, off
// the map, each carrying the four effects.
class TUnitWorld : public TBenchPlayersWorld
{
public:
    explicit TUnitWorld(int64_t count)
    {
        if (!BuildPlayers("Content/Skills/Effects.dat", c_TickingEffects))
            return;
        CCoreGlobals& core = m_Install.Core();
        CSkillSystem* skills = m_Install.Content().GetSkillSystem();
        for (const char* name : c_EffectNames)
        {
            m_Effects.push_back(skills->GetEffectIndexByName(name));
            if (m_Effects.back() == 0)
                return;
        }
        m_Units.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i)
        {
            auto* unit = CreateElementInChunk<CRaceUnit>(*core.GetElementsAllocator(),
                                                         TUniqueID::FromParts(0x100000u + uint32_t(i), 0), false);
            if (!unit)
                return;
            static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*unit);
            unit->SetElementState(esThinking);
            unit->SetMaxActionPoints(6);
            unit->SetMaxLife(30000);
            unit->SetLife(10000);
            for (uint8_t effect : m_Effects)
                if (!unit->SetEffect(nullptr, effect, c_LongTimer, 0))
                    return;
            m_Units.push_back(unit);
        }
        // The four ticks move life by +1 +1 -1 +1: the effects do tick.
        CRaceUnit& probe = *m_Units.front();
        const int16_t before = probe.GetLife();
        probe.UpdateEffects();
        m_Ticking = probe.GetLife() == before + 2;
        m_Ready = true;
    }
    ~TUnitWorld() { DeleteElements(m_Units); }
    bool IsReady() const { return m_Ready; }
    bool EffectsTick() const { return m_Ticking; }
    // Every effect timer back at its start, so none expires while measured.
    void WindTimers()
    {
        for (CRaceUnit* unit : m_Units)
            for (int32_t slot = 0; slot < CUnitElement::UE_MAX_EFFECTS; ++slot)
                unit->SetCharAttributeUnchecked(CUnitElement::c_FirstEffectAttribute + 3 * slot + 1, c_LongTimer);
    }
    std::vector<CRaceUnit*>& Units() { return m_Units; }
    TContentInstall& Install() { return m_Install; }

private:
    std::vector<uint8_t> m_Effects;
    std::vector<CRaceUnit*> m_Units;
    bool m_Ready = false;
    bool m_Ticking = false;
};

void PerItem(benchmark::State& state, const char* name)
{
    state.counters[name] = benchmark::Counter(static_cast<double>(state.range(0)),
                                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One tick's effect step of every unit. Unit: time per unit.
void BM_UnitEffectStep(benchmark::State& state)
{
    TUnitWorld world(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the units");
        return;
    }
    if (!world.EffectsTick())
        state.SetLabel("the effects' Tick changed nothing");
    int32_t steps = 0;
    for (auto _ : state)
    {
        if (++steps == c_StepsPerWinding)
        {
            state.PauseTiming();
            world.WindTimers();
            steps = 0;
            state.ResumeTiming();
        }
        for (CRaceUnit* unit : world.Units())
            unit->UpdateEffects();
    }
    PerItem(state, "per_unit");
}
BENCHMARK(BM_UnitEffectStep)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The whole tick of every unit: regeneration under a sun, the fighting update, the four
// effects, the message queue, then the step of a pick order whose item is not reached yet
// (the unit waits for its walk). Units off the map: the tick's own square check skips the
// dependent action, so it is called after the tick. Unit: time per unit; compare with
// BM_UnitEffectStep at the same count.
void BM_UnitWholeTick(benchmark::State& state)
{
    TUnitWorld world(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the units");
        return;
    }
    CCoreGlobals& core = world.Install().Core();
    auto* sun = CreateElementInChunk<CSunElement>(*core.GetElementsAllocator(), TUniqueID::FromParts(0x0F0002u, 0),
                                                  false);
    auto* item = CreateElementInChunk<CItemElement>(*core.GetElementsAllocator(), TUniqueID::FromParts(0x0F0003u, 0),
                                                    false);
    if (!sun || !item)
    {
        state.SkipWithError("cannot make the sun or the item");
        return;
    }
    static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*sun);
    static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*item);
    item->SetElementState(esDead);
    // Off every map and away from the units, which stand at the null location.
    item->SetPosition(CMapLocation(nullptr, 5, 5));
    world.Install().Content().SetSunElement(sun);
    for (CRaceUnit* unit : world.Units())
    {
        unit->SetMaxSunpower(30000);
        unit->SetSunpower(100);
        unit->SetCharAttributeUnchecked(CUnitElement::c_EnlightmentAttribute, 10);
        unit->SetCharAttributeUnchecked(CUnitElement::c_EnvironmentalismAttribute, 10);
        unit->SetCommandItemID(item->GetUniqueID());
        unit->ChaseElement(item, 0, 0);
        unit->SetWantsToMove(false);
        unit->SetLastRecv(umPickItem);
        unit->SetWantsToAct(1);
    }
    int32_t steps = 0;
    bool pending = true;
    for (auto _ : state)
    {
        if (++steps == c_StepsPerWinding)
        {
            state.PauseTiming();
            world.WindTimers();
            for (CRaceUnit* unit : world.Units())
                unit->SetSunpower(100);
            steps = 0;
            state.ResumeTiming();
        }
        for (CRaceUnit* unit : world.Units())
        {
            (void)unit->ProcessTick();
            (void)unit->MakeUnitDependentTickAction();
        }
    }
    for (CRaceUnit* unit : world.Units())
        pending = pending && unit->GetLastRecv() == umPickItem && !item->IsContained();
    if (!pending)
        state.SetLabel("the pick order did not stay pending");
    world.Install().Content().SetSunElement(nullptr);
    item->RemoveSubTree();
    delete item;
    sun->RemoveSubTree();
    delete sun;
    PerItem(state, "per_unit");
}
BENCHMARK(BM_UnitWholeTick)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The baseline: the fighting layer's start-of-tick update alone on the same units.
void BM_FightingTickState(benchmark::State& state)
{
    TUnitWorld world(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the units");
        return;
    }
    for (auto _ : state)
        for (CRaceUnit* unit : world.Units())
            unit->CFightingElement::UpdateTickState();
    PerItem(state, "per_unit");
}
BENCHMARK(BM_FightingTickState)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A fighting element's Create Instance body, built by a unit that carries every field.
struct TCreateInstanceBodies
{
    explicit TCreateInstanceBodies(TUnitWorld& world)
    {
        CRaceUnit* sender = world.Units().front();
        sender->SetAttack(120);
        sender->SetDefense(17);
        sender->SetAttackRange(6);
        sender->SetRank(12);
        sender->SetExperience(4000);
        m_Msg = static_cast<CFightingElement*>(sender)->CFightingElement::BuildCreateInstanceMsg();
        CCoreGlobals& core = world.Install().Core();
        m_Receiver = CreateElementInChunk<CFightingElement>(*core.GetElementsAllocator(),
                                                            TUniqueID::FromParts(0x0F0001u, 0), false);
        static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*m_Receiver);
        m_Receiver->SetElementState(esThinking);
    }
    ~TCreateInstanceBodies()
    {
        CMsg_delete(m_Msg);
        if (m_Receiver)
        {
            m_Receiver->RemoveSubTree();
            delete m_Receiver;
        }
    }
    CMsg* m_Msg = nullptr;
    CFightingElement* m_Receiver = nullptr;
};

// `apply` on the fighting Create Instance body, again and again. Unit: messages per second.
template <class TApply>
void ApplyCreateInstance(benchmark::State& state, TApply apply)
{
    TUnitWorld world(1);
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the units");
        return;
    }
    TCreateInstanceBodies bodies(world);
    if (!bodies.m_Msg)
    {
        state.SkipWithError("no Create Instance body");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(apply(*bodies.m_Receiver, *bodies.m_Msg));
    state.counters["msgs"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The whole fighting element's apply.
void BM_FightingCreateInstanceApply(benchmark::State& state)
{
    ApplyCreateInstance(state, [](CFightingElement& element, CMsg& msg) { return element.InitInstance(msg); });
}
BENCHMARK(BM_FightingCreateInstanceApply);

// The baseline: the engine's moving layer alone on the same body and element.
void BM_MovingCreateInstanceApply(benchmark::State& state)
{
    ApplyCreateInstance(state,
                        [](CFightingElement& element, CMsg& msg) { return element.CMovingElement::InitInstance(msg); });
}
BENCHMARK(BM_MovingCreateInstanceApply);
}  // namespace

BENCHMARK_MAIN();
