#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include "bedrock/ai/CBaseAIMachine.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "platform/clock/CClock.h"

namespace
{
// Machines that decide nothing: what is measured is the loops' own cost per element
// (cursor, element lock, decision cycle, the machines' calls).
class CIdleMachineSource : public CAIMachineSource
{
public:
    CBaseAIMachine* CreateMachine(int32_t machineClass) override
    {
        m_Machines.push_back(std::make_unique<CBaseAIMachine>(machineClass, nullptr));
        return m_Machines.back().get();
    }
    void ReleaseMachine(CBaseAIMachine* machine) override { machine->m_DecideElement = nullptr; }
    CBaseAIMachine* GetMachineByIndex(uint32_t) override { return nullptr; }
    const char* GetMachineClassName(int32_t) override { return "Idle"; }
    std::vector<std::unique_ptr<CBaseAIMachine>> m_Machines;
};

constexpr uint8_t c_UnitType = 5;

// N thinking elements of the client, each with two machines, in one decide list.
class TThinkingWorld
{
public:
    explicit TThinkingWorld(uint32_t count)
    {
        CoreGlobals = &m_Core;
        m_Core.m_EngineElementTypeMngr = &m_Types;
        m_Core.m_IDToPointerConverter = &m_IDs;
        m_Core.m_AIActive = true;
        m_Timer = std::make_unique<CHighLevelTimer>(&m_Clock, TAILoadSettings{});
        m_Core.m_Timer = m_Timer.get();
        SetAIMachineSource(&m_Source);
        for (uint8_t type : {uint8_t(eetPlayer), c_UnitType})
        {
            m_Types.RegisterElementClass(type, 0, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 0, "Kind", "",
                                         0.f, nullptr, 24, type == eetPlayer);
            TPrototypeEntry* entry = m_Types.GetDefaultEntry(type);
            entry->m_AIMachines[0] = 1;
            entry->m_AIMachines[1] = 2;
        }
        m_Player = Make(eetPlayer, 0x2000, esPresent);
        m_Core.m_ClientPlayerElement = reinterpret_cast<CPlayerElement*>(m_Player);
        m_Player->ChangeController(*m_Player, false, false);
        m_Player->SetThinkingState(eaitsClientElement);
        for (uint32_t i = 0; i < count; ++i)
        {
            CBaseElement* unit = Make(c_UnitType, 0x2001 + i, esThinking);
            unit->Lock();
            unit->ChangeController(*m_Player, false, false);
            unit->Unlock();
        }
    }
    ~TThinkingWorld()
    {
        m_Core.m_Timer = nullptr;
        m_Timer.reset();
        for (auto it = m_Elements.rbegin(); it != m_Elements.rend(); ++it)
            delete static_cast<CEngineElement*>(*it);
        SetAIMachineSource(nullptr);
        CoreGlobals = nullptr;
    }
    CBaseElement* Make(uint8_t type, uint32_t low, TElementState state)
    {
        CBaseElement* element = new CBaseElement(TUniqueID::FromParts(low, 0), false);
        element->SetType(type);
        element->SetStateAndTicking(state);
        m_Elements.push_back(element);
        return element;
    }

    CCoreGlobals m_Core;
    EngineElementTypeMngr m_Types{nullptr, nullptr};
    CIDToPointerConverter m_IDs;
    CVirtualClock m_Clock;
    std::unique_ptr<CHighLevelTimer> m_Timer;
    CIdleMachineSource m_Source;
    std::vector<CBaseElement*> m_Elements;
    CBaseElement* m_Player = nullptr;
};

// One decide batch per iteration over the whole list (quota = every element); the time per
// item is the loop's overhead per thinking element. The counter gives the revisit interval
// of one element at the default quota (20 a batch, one batch per 100 ms period, one extra
// batch at the wrap-around).
void BM_DecideBatchPerElement(benchmark::State& state)
{
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    TThinkingWorld world(count);
    const int64_t everyone = count + 1;
    world.m_Timer->GetLoad().SetQuotas(everyone, everyone, 50);
    CDecideList::TPosition cursor = world.m_Timer->GetDecideList().Begin();
    for (auto _ : state)
    {
        int64_t decided = world.m_Timer->RunDecideBatch(cursor);
        if (decided == 0)
            decided = world.m_Timer->RunDecideBatch(cursor);  // the wrap-around batch
        benchmark::DoNotOptimize(decided);
    }
    world.m_Timer->GetDecideList().Release(cursor);
    state.SetItemsProcessed(state.iterations() * everyone);
    const TAILoadSettings defaults;
    const double batches = static_cast<double>((everyone + defaults.m_ThinkQuota - 1) / defaults.m_ThinkQuota + 1);
    state.counters["revisit_s_at_default_quota"] = batches * 0.1;
}

// The translate batch when nothing is due: the cost of walking the list between translations.
void BM_TranslateBatchPerElement(benchmark::State& state)
{
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    TThinkingWorld world(count);
    const int64_t everyone = count + 1;
    world.m_Timer->GetLoad().SetQuotas(everyone, everyone, 50);
    CDecideList::TPosition cursor = world.m_Timer->GetDecideList().Begin();
    for (auto _ : state)
    {
        int64_t translated = world.m_Timer->RunTranslateBatch(cursor);
        benchmark::DoNotOptimize(translated);
    }
    world.m_Timer->GetDecideList().Release(cursor);
    state.SetItemsProcessed(state.iterations() * everyone);
}
}  // namespace

BENCHMARK(BM_DecideBatchPerElement)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TranslateBatchPerElement)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
