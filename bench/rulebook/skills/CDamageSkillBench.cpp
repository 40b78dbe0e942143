/*
 * Measures how fast race units handle a skill message aimed at a neighbour, compared with handling
 * their own update message. TSkillWorld adds a bench skill to the content, lays the units out on a
 * grid and offers CleanUp to undo what the messages leave behind. Both benchmarks prepare their
 * messages before the loop and pass them through Handle, so building a message is not timed. The
 * skill run patches a new target id into one reused message, while the update run keeps a message
 * for each unit.
 */
#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <list>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "bench/rulebook/TBenchPlayersWorld.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/world/CWorldMap.h"
#include "wirebus/CMsg.h"

namespace
{
// The section name has to match the one TSkillWorld looks up after BuildPlayers; otherwise the
// index comes back as 0 and the world never becomes ready.
constexpr const char* c_Bolt = "\n[Bench Bolt]\nSkill Type=TargetedDamageSkill\nValid Targets=FightingElement\n"
                               "Discipline=Polemics\nSunpower=0\nRange Factors=1, 0.0\nValid Buy Place=Academium\n"
                               "Action Points=4\nCooldown=2\nAuto Cast=0\nUse Before Battle=0\nUse After Battle=0\n"
                               "Damage Factors=-1, 0.0\n";
constexpr int16_t c_Life = 30000;
// Messages between two clean-ups of the queued actions (they would grow without a renderer).
constexpr int32_t c_MessagesPerCleanUp = 1000;

// The bench world plus a 1-damage skill, and `count` race units of the client's avatar on the
// map, one per cell, so every square is active.
class TSkillWorld : public TBenchPlayersWorld
{
public:
    explicit TSkillWorld(int64_t count)
    {
        if (!BuildPlayers("Content/Skills/Skills.dat", c_Bolt))
            return;
        CCoreGlobals& core = m_Install.Core();
        m_Bolt = m_Install.Content().GetSkillSystem()->GetSkillIndexByName("Bench Bolt");
        if (m_Bolt == 0)
            return;
        // Finds the smallest square grid that holds all units: 1000 need a width of 32, since 31 *
        // 31 is only 961. The counts used here give widths of 32, 100 and 224, all even, so units
        // 2k and 2k + 1 stand side by side in one row. An odd width would split some pairs across
        // two rows.
        int64_t width = 1;
        while (width * width < count)
            ++width;
        m_Units.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i)
        {
            auto* unit = CreateElementInChunk<CRaceUnit>(*core.GetElementsAllocator(),
                                                         TUniqueID::FromParts(0x100000u + uint32_t(i), 0), false);
            if (!unit)
                return;
            static_cast<CBTreeElement*>(m_Avatar)->InsertChild(*unit);
            unit->SetOwner(m_Avatar);
            unit->SetElementState(esThinking);
            unit->ChangeControllerOfSubTree(*m_Avatar, false, false);
            unit->SetMaxLife(c_Life);
            unit->SetLife(c_Life);
            unit->SetVulnerability(1);
            // Fills row by row from cell (16, 16): with a width of 32, unit 33 lands on (17, 17).
            unit->SetPosition(CMapLocation(m_Map, static_cast<int32_t>(16 + i % width),
                                           static_cast<int32_t>(16 + i / width)));
            m_Units.push_back(unit);
        }
        core.GetRevPosHT()->ProcessSquareDeactivations();
        // Two units are the least that make a pair; with fewer, the skill benchmark would index
        // past the end of the list. The last unit stands in as a sample for the active squares.
        m_Ready = m_Units.size() >= 2 && m_Units.back()->IsInActiveSquare();
    }
    ~TSkillWorld() { DeleteElements(m_Units); }
    bool IsReady() const { return m_Ready; }
    std::vector<CRaceUnit*>& Units() { return m_Units; }
    uint8_t Bolt() const { return m_Bolt; }
    // What a renderer would take away: the queued actions; and the life the hits took.
    void CleanUp()
    {
        // The actions move into a local list and are deleted here, so the unit must no longer hold
        // them after the call.
        for (CRaceUnit* unit : m_Units)
        {
            std::list<CAnimationAction*> actions;
            unit->GetAnimationActionsAndClear(actions);
            for (CAnimationAction* action : actions)
                delete action;
            unit->SetLife(c_Life);
        }
    }

private:
    std::vector<CRaceUnit*> m_Units;
    uint8_t m_Bolt = 0;
    bool m_Ready = false;
};

// Writes the low word and then the high word, lowest byte first, so the bytes do not depend on the
// host's byte order. A low part of 0x00100001 becomes 01 00 10 00, followed by four bytes of the
// high word. The body needs 8 bytes from `at` on.
void SetId(CMsg& msg, size_t at, const TUniqueID& id)
{
    const uint32_t words[2] = {id.GetLowPart(), id.GetHighWord()};
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 4; ++b)
            msg.GetBody()[at + 4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
}

// The message reaches `unit` through its handler, under its lock, as the tick does.
void Handle(CRaceUnit& unit, CMsg& msg)
{
    unit.Lock();
    benchmark::DoNotOptimize(unit.HandleMessage(&msg));
    unit.Unlock();
}

// A 269 with the targeted damage skill: unit 2k hits its neighbour 2k + 1, the pairs in turn.
// Unit: messages per second.
void BM_SkillActionOnElementMsg(benchmark::State& state)
{
    TSkillWorld world(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the world");
        return;
    }
    TMsgFactory factory;
    // The first 8 bytes are room for the target id that SetId fills in before each send. In the
    // word after them the skill index takes the low byte and 3 the next one, so index 5 would give
    // 0x305.
    CMsg* msg = factory.WithBody(smSkillActionOnElement, TBody().Zeros(8).U32(world.Bolt() | (3u << 8)));
    std::vector<CRaceUnit*>& units = world.Units();
    const size_t pairs = units.size() / 2;
    size_t pair = 0;
    int32_t sent = 0;
    for (auto _ : state)
    {
        // The clean-up comes before the 1000th message, so the first stretch has 999 messages and
        // later ones 1000. With the smallest world's 500 pairs, a target is therefore hit at most
        // twice between clean-ups.
        if (++sent == c_MessagesPerCleanUp)
        {
            state.PauseTiming();
            world.CleanUp();
            sent = 0;
            state.ResumeTiming();
        }
        SetId(*msg, 0, units[2 * pair + 1]->GetUniqueID());
        Handle(*units[2 * pair], *msg);
        pair = pair + 1 == pairs ? 0 : pair + 1;
    }
    state.counters["msgs"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    CMsg_delete(msg);
}
BENCHMARK(BM_SkillActionOnElementMsg)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The baseline: an Update Instance (the unit's own) handled by the same units in turn.
void BM_UpdateInstanceMsg(benchmark::State& state)
{
    TSkillWorld world(state.range(0));
    if (!world.IsReady())
    {
        state.SkipWithError("cannot set up the world");
        return;
    }
    std::vector<CRaceUnit*>& units = world.Units();
    std::vector<CMsg*> updates;
    // A null result is stored as well, which keeps updates[i] matched to units[i]; the loop and
    // the deletion below test for it.
    for (CRaceUnit* unit : units)
        updates.push_back(unit->BuildUpdateInstanceMsg());
    size_t next = 0;
    for (auto _ : state)
    {
        if (updates[next])
            Handle(*units[next], *updates[next]);
        next = next + 1 == units.size() ? 0 : next + 1;
    }
    state.counters["msgs"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    for (CMsg* update : updates)
        if (update)
            CMsg_delete(update);
}
BENCHMARK(BM_UpdateInstanceMsg)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
}  // namespace
