#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/elements/CIDToPointerConverter.h"
#include "bedrock/timer/CLowLevelTimer.h"
#include "platform/clock/CClock.h"

namespace
{
std::vector<std::string>* s_Trace = nullptr;

// Records each tick as "stage:id"; may take itself out of the tick list while ticking.
class TTickTestElement : public CLowLevelElement
{
public:
    TTickTestElement(TUniqueID id, CIDToPointerConverter* table, CLowLevelTimer& timer)
        : CLowLevelElement(id, table, nullptr), m_Timer(timer)
    {
        SetElementStateValue(esPresent);
    }
    bool ProcessTick() override
    {
        // The root ticks before stage 0, so its stage number means nothing.
        s_Trace->push_back(GetUniqueID() == WorldElementID ? std::string("root")
                                                           : std::to_string(m_Timer.GetCurrentStage()) + ":" +
                                                                 std::to_string(GetUniqueID().GetLowPart()));
        if (m_RemoveSelf)
            m_Timer.RemoveFromTickList(*this);
        return true;
    }
    bool m_RemoveSelf = false;
    CLowLevelTimer& m_Timer;
};

}  // namespace

// A timer with a World root of its own and no pending-message source.
class CLowLevelTimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Trace = &m_Trace;
        m_Timer = std::make_unique<CLowLevelTimer>(&m_Clock);
        m_Root = std::make_unique<TTickTestElement>(WorldElementID, &m_Table, *m_Timer);
        m_Timer->SetWorldRoot(m_Root.get());
        m_Timer->Start();
    }
    void TearDown() override
    {
        for (auto& element : m_Elements)
            m_Timer->RemoveFromTickList(*element);
        m_Elements.clear();
        m_Timer.reset();
        m_Root.reset();
        s_Trace = nullptr;
    }
    TTickTestElement* Add(uint32_t low)
    {
        m_Elements.push_back(std::make_unique<TTickTestElement>(TUniqueID(low, 0), &m_Table, *m_Timer));
        m_Timer->InsertIntoTickList(*m_Elements.back());
        return m_Elements.back().get();
    }
    std::vector<std::string> TickTrace()
    {
        m_Trace.clear();
        m_Timer->ProcessTick();
        return m_Trace;
    }

    CVirtualClock m_Clock;
    CIDToPointerConverter m_Table;
    std::vector<std::string> m_Trace;
    std::unique_ptr<CLowLevelTimer> m_Timer;
    std::unique_ptr<TTickTestElement> m_Root;
    std::vector<std::unique_ptr<TTickTestElement>> m_Elements;
};

TEST_F(CLowLevelTimerTest, StagesWalkForwardAndFlipEvery64Ticks)
{
    Add(0x3000);
    Add(0x2000);
    Add(0x4000);
    struct TCase
    {
        uint32_t m_Tick;
        std::vector<std::string> m_Trace;
    };
    const std::vector<TCase> cases = {
        {63, {"root", "7:8192", "7:12288", "7:16384"}},
        {64, {"root", "7:16384", "7:12288", "7:8192"}},
        {127, {"root", "7:16384", "7:12288", "7:8192"}},
        {128, {"root", "7:8192", "7:12288", "7:16384"}},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Tick);
        m_Timer->SetCurrentTimeTick(test.m_Tick);
        EXPECT_EQ(TickTrace(), test.m_Trace);
        EXPECT_EQ(m_Timer->GetCurrentTimeTick(), test.m_Tick + 1);
    }
}

TEST_F(CLowLevelTimerTest, AnElementRemovedDuringItsTickLetsTheWalkGoOn)
{
    Add(0x2000);
    Add(0x3000)->m_RemoveSelf = true;
    Add(0x4000);
    m_Timer->SetCurrentTimeTick(10);
    EXPECT_EQ(TickTrace(), (std::vector<std::string>{"root", "7:8192", "7:12288", "7:16384"}));
    EXPECT_EQ(m_Elements[1]->GetTickStage(), etsNotInList);
    EXPECT_EQ(TickTrace(), (std::vector<std::string>{"root", "7:8192", "7:16384"}));
    m_Timer->SetCurrentTimeTick(64);
    m_Elements[2]->m_RemoveSelf = true;
    EXPECT_EQ(TickTrace(), (std::vector<std::string>{"root", "7:16384", "7:8192"}));
}

TEST_F(CLowLevelTimerTest, AnEmptyTickStillRunsCallbacksAndCountsTheTick)
{
    static uint32_t s_Seen = 0;
    m_Timer->RegisterTickCallback([](void*, uint32_t tick) { s_Seen = tick + 1000; }, nullptr);
    m_Timer->SetCurrentTimeTick(5);
    EXPECT_EQ(TickTrace(), (std::vector<std::string>{"root"}));
    EXPECT_EQ(s_Seen, 1005u);
    EXPECT_EQ(m_Timer->GetCurrentTimeTick(), 6u);
    EXPECT_EQ(m_Timer->GetStartTick(), 5u);
}

TEST_F(CLowLevelTimerTest, TheTimerIsCreatedHaltedAndResumes)
{
    CLowLevelTimer timer(&m_Clock);
    EXPECT_TRUE(timer.IsTimerHalted());
    EXPECT_EQ(timer.WaitUntilHalted(0), wrSignalled);
    EXPECT_EQ(timer.WaitUntilRunning(0), wrTimeout);
    EXPECT_EQ(timer.GetTickPeriod(), 100u);
    timer.Resume(500, 250);
    EXPECT_FALSE(timer.IsTimerHalted());
    EXPECT_EQ(timer.WaitUntilRunning(0), wrSignalled);
    EXPECT_EQ(timer.WaitUntilHalted(0), wrTimeout);
    EXPECT_EQ(timer.GetCurrentTimeTick(), 500u);
    EXPECT_EQ(timer.GetTickPeriod(), 250u);
    timer.Halt();
    EXPECT_TRUE(timer.IsTimerHalted());
    EXPECT_EQ(timer.WaitUntilHalted(0), wrSignalled);
    timer.EnterTickLock(tlhViewTick);
    EXPECT_EQ(timer.GetLockHolder(), tlhViewTick);
    timer.LeaveTickLock();
    EXPECT_EQ(timer.GetLockHolder(), tlhNone);
}

// The connection logic may run a tick before Start has put the World root in the lists.
TEST(CLowLevelTimerBeforeStartTest, TicksWithEmptyListsRunInBothDirections)
{
    CVirtualClock clock;
    CLowLevelTimer timer(&clock);
    for (uint32_t tick : {10u, 64u})
    {
        SCOPED_TRACE(tick);
        timer.SetCurrentTimeTick(tick);
        timer.ProcessTick();
        EXPECT_EQ(timer.GetCurrentTimeTick(), tick + 1);
    }
}
