/*
 * Checks the timer that adds the AI decide and translate loops to the low-level tick. Some tests
 * start the real threads and push them along by advancing a virtual clock. Others call the batch
 * functions directly with a cursor, which makes quotas, rounds and waiting times exact. The cursor
 * carries the position from one batch to the next and has to be released at the end.
 */
#include <gtest/gtest.h>
#include <thread>
#include "bedrock/elements/tests/THighLevelFixture.h"
#include "bedrock/timer/CHighLevelTimer.h"

namespace
{
class CHighLevelTimerTest : public THighLevelFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because it provides the timer that receives the World root
        // here.
        THighLevelFixture::SetUp();
        m_Root = Make(0, 0x1, nullptr);
        m_Timer->SetWorldRoot(m_Root);
    }
    // Advances the virtual clock whenever an AI thread waits, until `done` holds.
    template <class TDone>
    void DriveUntil(TDone done)
    {
        // The limit on rounds turns a stuck loop into a test failure instead of an endless wait.
        for (int guard = 0; guard < 200000 && !done(); ++guard)
        {
            // Time moves only while some thread waits on the clock, so a busy loop is not charged
            // with time it did not use.
            if (m_Clock.GetWaiterCount() > 0)
                m_Clock.Advance(50);
            std::this_thread::yield();
        }
        // A failed assertion returns from this helper only; the calling test goes on.
        ASSERT_TRUE(done());
    }
    // The counter arrives as the registered parameter. It is atomic because the AI loops increment
    // it while the test thread reads it.
    static void CountCallback(void* counter, uint32_t) { ++*static_cast<std::atomic<int>*>(counter); }

    CBaseElement* m_Root = nullptr;
};
}  // namespace

TEST_F(CHighLevelTimerTest, AIThreadsStartOnlyWithTheAIFlag)
{
    struct TCase
    {
        const char* m_Name;
        bool m_AIFlag;
        int32_t m_Threads;
    };
    const TCase cases[] = {{"AI off: the low-level timer only", false, 1}, {"AI on: two loop threads more", true, 3}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The same timer is started twice with different flags, so the second row also proves that
        // a stopped timer can start again.
        m_Core.m_AIActive = c.m_AIFlag;
        m_Timer->Start();
        EXPECT_EQ(m_Timer->AreAIThreadsRunning(), c.m_AIFlag);
        if (c.m_AIFlag)
            DriveUntil([&] { return m_Timer->GetDecidePasses() > 0 && m_Timer->GetTranslatePasses() > 0; });
        else
            EXPECT_EQ(m_Timer->GetRunningThreadCount(), c.m_Threads);
        m_Timer->Stop();
        EXPECT_FALSE(m_Timer->AreAIThreadsRunning());
        EXPECT_EQ(m_Timer->GetRunningThreadCount(), 0);
        m_Timer->Stop();  // stopping a stopped timer does nothing
    }
}

TEST_F(CHighLevelTimerTest, LoopsDecideWithStubMachinesAndStopAndJoinCleanly)
{
    m_Source.m_CostMs = 5;
    std::vector<CBaseElement*> units;
    for (uint32_t i = 0; i < 6; ++i)
        units.push_back(Thinking(0x2001 + i));
    std::atomic<int> callbacks{0};
    m_Timer->RegisterAICallback(&CountCallback, &callbacks);
    m_Timer->Start();
    DriveUntil([&] {
        for (CBaseElement* unit : units)
            if (Machine(*unit, 0)->m_Decisions.load() < 3)
                return false;
        // Waiting for more than two callbacks as well as three decisions per unit shows that the
        // loops keep coming round.
        return callbacks.load() > 2;
    });
    // An element stops thinking while the loops run; the other goes away entirely.
    units[2]->Lock();
    // The state changes under the element's lock, since the loops may be working on this unit at
    // the same moment.
    units[2]->SetThinkingState(eaitsNotThinking);
    units[2]->Unlock();
    // The lock keeps the loops off the unit during deletion. There is no Unlock because the
    // element no longer exists afterwards.
    units[3]->Lock();
    delete static_cast<CEngineElement*>(units[3]);
    // Drops the fixture's entry for the deleted unit, which would otherwise be a dangling pointer.
    m_Elements.erase(std::find(m_Elements.begin(), m_Elements.end(), units[3]));
    // Counted after the removals, so further decisions prove that the loops survived both of them.
    const int32_t before = Machine(*units[0], 0)->m_Decisions.load();
    DriveUntil([&] { return Machine(*units[0], 0)->m_Decisions.load() > before + 2; });
    m_Timer->Stop();
    EXPECT_EQ(m_Timer->GetRunningThreadCount(), 0);
    EXPECT_TRUE(m_Timer->UnregisterAICallback(&CountCallback, &callbacks));
    EXPECT_FALSE(m_Timer->UnregisterAICallback(&CountCallback, &callbacks));
}

TEST_F(CHighLevelTimerTest, WithOneThinkingElementEverySecondDecideBatchIsEmpty)
{
    // Only the unit is in the list: the player's entry goes.
    CBaseElement* unit = Thinking(0x2001);
    CDecideList::TPosition entry = m_Player->GetThinkingRegistration().m_Entry;
    m_Timer->DetachFromDecideList(*m_Player);
    // No cursor exists yet, so nothing holds the entry and the erase does not have to wait.
    m_Timer->GetDecideList().EraseWhenUnreferenced(entry);
    CDecideList::TPosition cursor = m_Timer->GetDecideList().Begin();
    std::vector<int64_t> batches;
    for (int i = 0; i < 4; ++i)
        batches.push_back(m_Timer->RunDecideBatch(cursor));
    m_Timer->GetDecideList().Release(cursor);
    // Four batches over a single element yield two decisions, in the fixed pattern 0, 1, 0, 1.
    EXPECT_EQ(batches, (std::vector<int64_t>{0, 1, 0, 1}));
    EXPECT_EQ(Machine(*unit, 0)->m_Decisions.load(), 2);
}

TEST_F(CHighLevelTimerTest, ADecideBatchStopsAtTheThinkQuotaAndGoesOnFromThere)
{
    // The list holds the player and five units. With a think quota of 3, two batches cover these
    // six exactly once.
    m_Timer->GetLoad().SetQuotas(3, 20, 50);
    std::vector<CBaseElement*> units;
    for (uint32_t i = 0; i < 5; ++i)
        units.push_back(Thinking(0x2001 + i));
    CDecideList::TPosition cursor = m_Timer->GetDecideList().Begin();
    EXPECT_EQ(m_Timer->RunDecideBatch(cursor), 3);  // player, units 0 and 1
    EXPECT_EQ(m_Timer->RunDecideBatch(cursor), 3);  // units 2 to 4, then the marker
    m_Timer->GetDecideList().Release(cursor);
    for (CBaseElement* unit : units)
        EXPECT_EQ(Machine(*unit, 0)->m_Decisions.load(), 1);
}

TEST_F(CHighLevelTimerTest, TranslateWaitsTheConfiguredTicksAfterTheLastOrder)
{
    CBaseElement* unit = Thinking(0x2001);
    CDecideList::TPosition cursor = m_Timer->GetDecideList().Begin();
    struct TCase
    {
        uint32_t m_Tick;
        int64_t m_Translated;
    };
    // Player and unit were last ordered at tick 0; five ticks must pass.
    const TCase cases[] = {{4, 0}, {5, 2}, {6, 0}, {10, 2}};
    // The rows build on each other. At tick 5 both elements are translated and their last order
    // becomes 5, so tick 6 is too early and tick 10 is due again, with 10 - 5 = 5.
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Tick);
        m_Timer->SetCurrentTimeTick(c.m_Tick);
        int64_t translated = 0;
        for (int pass = 0; pass < 2; ++pass)  // a whole round
            translated += m_Timer->RunTranslateBatch(cursor);
        EXPECT_EQ(translated, c.m_Translated);
    }
    m_Timer->GetDecideList().Release(cursor);
    EXPECT_EQ(unit->GetLastOrderTick(), 10);
}

TEST_F(CHighLevelTimerTest, ClockStatisticsAverageOverStops)
{
    // The average is -1 while no measurement has been stopped, and again after a reset. In between
    // it is (10 + 30) / 2 = 20.
    EXPECT_EQ(m_Timer->GetAverageClock(), -1);
    m_Timer->StartClock();
    m_Clock.Advance(10);
    EXPECT_EQ(m_Timer->StopClock(), 10);
    m_Timer->StartClock();
    m_Clock.Advance(30);
    EXPECT_EQ(m_Timer->StopClock(), 30);
    EXPECT_EQ(m_Timer->GetAverageClock(), 20);
    m_Timer->ResetClock();
    EXPECT_EQ(m_Timer->GetAverageClock(), -1);
}
