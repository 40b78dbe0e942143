#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <list>
#include <type_traits>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/distributor/CDistributor.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "bench/rulebook/TBenchPlayersWorld.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CMonsterPlayer.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/world/CWorldMap.h"
#include "platform/threads/CEvent.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/CMsgRegistry.h"
#include "wirebus/transport/CLoopbackTransport.h"

namespace
{
constexpr int16_t c_Life = 30000;
constexpr int32_t c_TicksPerCleanUp = 200;
constexpr uint16_t c_ServerTickMsg = 16;
constexpr uint16_t c_FenceMsg = 1020;  // the bench's own: the distributor got this far
// Frames per socket read: a 64 KiB read of the bench's frames.
constexpr size_t c_FramesPerRead = 1000;
CEvent* s_Fence = nullptr;

// The content library on the sample tree, the world map (id 4), the client's avatar and a
// monster player, and `count` elements of class T on the map, one per cell, rows of an even
// width so that element 2k (the avatar's) stands beside 2k + 1 (the monster's).
template <class T>
class TFightWorld : public TBenchPlayersWorld
{
public:
    explicit TFightWorld(int64_t count)
    {
        if (!BuildPlayers())
            return;
        CCoreGlobals& core = m_Install.Core();
        int64_t width = 2;
        while (width * width < count)
            width += 2;
        m_Elements.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i)
        {
            CPlayerElement& owner = i % 2 == 0 ? static_cast<CPlayerElement&>(*m_Avatar) : *m_Monsters;
            auto* element = CreateElementInChunk<T>(*core.GetElementsAllocator(),
                                                    TUniqueID::FromParts(0x100000u + uint32_t(i), 0), false);
            if (!element)
                return;
            static_cast<CBTreeElement&>(owner).InsertChild(*element);
            element->SetOwner(&owner);
            element->SetElementState(esThinking);
            element->ChangeControllerOfSubTree(owner, false, false);
            element->SetPosition(CMapLocation(m_Map, static_cast<int32_t>(16 + i % width),
                                              static_cast<int32_t>(16 + i / width)));
            m_Elements.push_back(element);
        }
        core.GetRevPosHT()->ProcessSquareDeactivations();
        m_Ready = m_Elements.size() >= 2 && m_Elements.back()->IsInActiveSquare();
    }
    ~TFightWorld()
    {
        CCoreGlobals& core = m_Install.Core();
        if (m_Loopback && core.GetDistributor())
            core.GetDistributor()->Stop();
        s_Fence = nullptr;
        DeleteElements(m_Elements);
    }
    bool IsReady() const { return m_Ready; }
    // Server messages from here on come from the loopback transport through the engine's
    // distributor thread, which also runs the server's ticks.
    bool UseLoopback()
    {
        CCoreGlobals& core = m_Install.Core();
        CComm& comm = *core.GetComm();
        comm.Stop();
        auto loopback = std::make_unique<CLoopbackTransport>();
        m_Loopback = loopback.get();
        if (!comm.SetTransport(std::move(loopback)) ||
            !comm.GetRegistry().RegisterMsg(c_FenceMsg, 4, 0, 0, false, false, 0, 0, 0, "Fence") || !comm.Start())
            return false;
        s_Fence = &m_Fenced;
        (void)core.GetDistributor()->RegisterHandler(c_FenceMsg, [](CMsg*) {
            s_Fence->Set();
            return true;
        });
        return core.GetDistributor()->Start();
    }
    // Hands `frames` over read by read, then a tick and a fence; returns once the tick ran.
    void DeliverAndTick(const std::vector<std::vector<uint8_t>>& frames)
    {
        for (size_t from = 0; from < frames.size(); from += c_FramesPerRead)
        {
            const auto to = frames.begin() + static_cast<std::ptrdiff_t>(std::min(frames.size(), from + c_FramesPerRead));
            (void)m_Loopback->InjectRead(std::vector<std::vector<uint8_t>>(frames.begin() + static_cast<std::ptrdiff_t>(from), to));
        }
        const uint8_t word[4] = {};
        (void)m_Loopback->Inject(0, 0, NullElementID.Get64(), c_ServerTickMsg, word, 4);
        (void)m_Loopback->Inject(0, 0, NullElementID.Get64(), c_FenceMsg, word, 4);
        (void)m_Fenced.Wait(c_InfiniteWait);
    }
    std::vector<T*>& Elements() { return m_Elements; }
    CHighLevelTimer& Timer() { return *m_Install.Core().GetTimer(); }
    // What a renderer would take away (the queued actions) and the life the blows took.
    void CleanUp()
    {
        for (T* element : m_Elements)
        {
            std::list<CAnimationAction*> actions;
            element->GetAnimationActionsAndClear(actions);
            for (CAnimationAction* action : actions)
                delete action;
            if constexpr (std::is_base_of_v<CFightingElement, T>)
                element->SetLife(c_Life);
        }
    }

private:
    std::vector<T*> m_Elements;
    bool m_Ready = false;
    CLoopbackTransport* m_Loopback = nullptr;  // owned by the communication object
    CEvent m_Fenced{false, false};
};

// Each element attacks its partner: armed, the partner chased (unless `chase` is false),
// command 192.
void Arm(std::vector<CFightingElement*>& elements, bool chase = true)
{
    for (size_t i = 0; i < elements.size(); ++i)
    {
        CFightingElement& f = *elements[i];
        f.SetMaxLife(c_Life);
        f.SetLife(c_Life);
        f.SetVulnerability(1);
        f.SetAttack(20);
        f.SetDefense(10);
        f.SetAttackDamage(10);
        f.SetAttackRange(1);
        f.SetAttackType(atClose);
        f.SetAttackSpeed(5);
        f.SetMaxActionPoints(10);
        f.SetAttackCorporeality(63);
    }
    if (!chase)
        return;
    for (size_t i = 0; i + 1 < elements.size(); i += 2)
        for (size_t k = 0; k < 2; ++k)
        {
            CFightingElement& f = *elements[i + k];
            f.ChaseElement(elements[i + 1 - k], 1, 6);
            f.SetLastRecv(fcAttackElement);
            f.SetWantsToAct(1);
        }
}

void PerElement(benchmark::State& state)
{
    state.counters["per_element"] = benchmark::Counter(
        static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class T>
void RunTicks(benchmark::State& state, TFightWorld<T>& world)
{
    uint32_t tick = 1000;
    int32_t ticks = 0;
    for (auto _ : state)
    {
        if (++ticks == c_TicksPerCleanUp)
        {
            state.PauseTiming();
            world.CleanUp();
            ticks = 0;
            state.ResumeTiming();
        }
        world.Timer().SetCurrentTimeTick(++tick);
        world.Timer().ProcessTick();
    }
    PerElement(state);
}

// One server tick of N fighting elements in pairs striking each other. Unit: time per element.
void BM_FightingPairsTick(benchmark::State& state)
{
    TFightWorld<CFightingElement> world(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the world");
        return;
    }
    Arm(world.Elements());
    RunTicks(state, world);
}
BENCHMARK(BM_FightingPairsTick)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The baseline: the same number of idle moving elements ticked on the same map.
void BM_MovingElementsTick(benchmark::State& state)
{
    TFightWorld<CMovingElement> world(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the world");
        return;
    }
    RunTicks(state, world);
}
BENCHMARK(BM_MovingElementsTick)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void SetId(CMsg& msg, const TUniqueID& id)
{
    const uint32_t words[2] = {id.GetLowPart(), id.GetHighWord()};
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 4; ++b)
            msg.GetBody()[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
}

// A 194 (blow report of 1) from element 2k on 2k + 1, the pairs in turn, through the
// fighting handler under the element's lock. Unit: messages per second.
void BM_AttackEffectMsg(benchmark::State& state)
{
    TFightWorld<CFightingElement> world(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the world");
        return;
    }
    Arm(world.Elements());
    TMsgFactory factory;
    CMsg* msg = factory.WithBody(fmAttackElementBSEffect, TBody().Zeros(8).U16(1));
    std::vector<CFightingElement*>& elements = world.Elements();
    const size_t pairs = elements.size() / 2;
    size_t pair = 0;
    int32_t sent = 0;
    for (auto _ : state)
    {
        if (++sent == 1000)
        {
            state.PauseTiming();
            world.CleanUp();
            sent = 0;
            state.ResumeTiming();
        }
        SetId(*msg, elements[2 * pair + 1]->GetUniqueID());
        CFightingElement& sender = *elements[2 * pair];
        sender.Lock();
        benchmark::DoNotOptimize(sender.HandleMessage(msg));
        sender.Unlock();
        pair = pair + 1 == pairs ? 0 : pair + 1;
    }
    state.counters["msgs"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    CMsg_delete(msg);
}
BENCHMARK(BM_AttackEffectMsg)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The baseline: each element's own Update Instance through its handler, in turn.
void BM_FightingUpdateInstanceMsg(benchmark::State& state)
{
    TFightWorld<CFightingElement> world(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the world");
        return;
    }
    Arm(world.Elements());
    std::vector<CFightingElement*>& elements = world.Elements();
    std::vector<CMsg*> updates;
    for (CFightingElement* element : elements)
        updates.push_back(element->BuildUpdateInstanceMsg());
    size_t next = 0;
    for (auto _ : state)
    {
        if (CMsg* update = updates[next])
        {
            elements[next]->Lock();
            benchmark::DoNotOptimize(elements[next]->UpdateInstance(*update));
            elements[next]->Unlock();
        }
        next = next + 1 == elements.size() ? 0 : next + 1;
    }
    state.counters["msgs"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    for (CMsg* update : updates)
        CMsg_delete(update);
}
BENCHMARK(BM_FightingUpdateInstanceMsg)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Frames through the transport, the distributor and the elements' queues into their handlers
// in the tick that follows: N a round, `frameOf` one for each element, then the tick. Life and
// the queued actions are restored between rounds. Unit: messages per second.
template <class FrameOf>
void RunThroughDistributor(benchmark::State& state, FrameOf frameOf)
{
    TFightWorld<CFightingElement> world(state.range(0));
    if (!world.IsReady() || !world.UseLoopback())
    {
        state.SkipWithError("cannot set up the world");
        return;
    }
    std::vector<CFightingElement*>& elements = world.Elements();
    Arm(elements, false);
    std::vector<std::vector<uint8_t>> frames;
    frames.reserve(elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
        frames.push_back(frameOf(elements, i));
    for (auto _ : state)
    {
        world.DeliverAndTick(frames);
        state.PauseTiming();
        world.Timer().EnterTickLock(tlhServerTick);
        world.CleanUp();
        world.Timer().LeaveTickLock();
        state.ResumeTiming();
    }
    state.counters["msgs"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(frames.size()),
                                                benchmark::Counter::kIsRate);
}

// A 194 (blow report of 1) from each element on its partner, from the loopback transport.
void BM_AttackEffectMsgThroughDistributor(benchmark::State& state)
{
    RunThroughDistributor(state, [](std::vector<CFightingElement*>& elements, size_t i) {
        const std::vector<uint8_t> body = TBody().Id(elements[i ^ 1]->GetUniqueID()).U16(1);
        return CLoopbackTransport::MakePayload(0, 0, elements[i]->GetUniqueID().Get64(), fmAttackElementBSEffect,
                                               body.data(), body.size());
    });
}
BENCHMARK(BM_AttackEffectMsgThroughDistributor)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline on the same path: each element's own Update Instance.
void BM_UpdateInstanceMsgThroughDistributor(benchmark::State& state)
{
    RunThroughDistributor(state, [](std::vector<CFightingElement*>& elements, size_t i) {
        CMsg* update = elements[i]->BuildUpdateInstanceMsg();
        if (!update)
            return std::vector<uint8_t>();
        std::vector<uint8_t> frame = CLoopbackTransport::MakePayload(0, 0, elements[i]->GetUniqueID().Get64(),
                                                                     emUpdateInstance, update->GetBody(), update->GetDataLen());
        CMsg_delete(update);
        return frame;
    });
}
BENCHMARK(BM_UpdateInstanceMsgThroughDistributor)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
