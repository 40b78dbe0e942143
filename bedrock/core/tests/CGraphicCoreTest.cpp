/*
 * Drives the graphics core through a virtual clock, so that frame times, sleeps and pass counts
 * can be checked to the millisecond. Test views are added to a core, passes run, and the counters
 * and times that the views and the core keep are compared with worked-out values. The earlier
 * tests call the pass directly; the later ones start the graphics thread and step it by moving the
 * clock, always waiting for it to sleep before reading results. The last tests cover views leaving
 * during a render, removal from another thread and the order of shutdown.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/graphics/C3DGraphicsServices.h"
#include "bedrock/graphics/tests/TTestGraphicView.h"
#include "bedrock/timer/CLowLevelTimer.h"
#include "groundwork/allocator/CAllocator.h"
#include "platform/clock/CClock.h"

namespace
{
// Adds one to an outside counter when it is destroyed, which lets a test tell a single deletion
// from none or two. It holds the counter by reference, so the counter has to outlive the object.
class TCountingContent : public C3DContentServices
{
public:
    explicit TCountingContent(std::atomic<int>& deletions) : m_Deletions(deletions) {}
    ~TCountingContent() override { m_Deletions.fetch_add(1); }
    void ReleaseAnimation(CAnimation*) override {}

private:
    std::atomic<int>& m_Deletions;
};

// The core on a virtual clock and a timer of its own. Passes run either on the test thread
// (GraphicsPass) or on the graphics thread, which then sleeps on the virtual clock until the
// test advances it by exactly the sleep the thread asked for.
class CGraphicCoreTest : public ::testing::Test
{
protected:
    // Not zero on purpose: a view's last render time begins at 0, so at tick 1000 its first frame
    // is long overdue and the first pass draws it.
    static constexpr uint32_t c_Start = 1000;

    uint32_t Pass() { return m_Core->GraphicsPass(m_LastReport); }

    // Both conditions are needed. The pass count alone may be reached before the thread has gone
    // to sleep, and an advance made then would come too early for its deadline. The waiter count
    // alone may still show the previous sleep, before the thread has woken.
    void WaitUntilAsleepAfter(uint32_t passes)
    {
        while (m_Core->GetPassCount() < passes || m_Clock.GetWaiterCount() != 1)
            std::this_thread::yield();
    }
    // The thread is asleep: wake it at its deadline and wait until it sleeps again.
    void RunThreadPass()
    {
        // Read before the clock moves, because the thread may finish its next pass as soon as
        // Advance wakes it, and the wait would then ask for one pass too many.
        const uint32_t passes = m_Core->GetPassCount();
        m_Clock.Advance(m_Core->GetLastSleep());
        WaitUntilAsleepAfter(passes + 1);
    }
    void StartThread()
    {
        // A failed assertion returns from this helper at once, which keeps it out of a wait for a
        // thread that does not exist.
        ASSERT_NE(m_Core->Start(), 0);
        WaitUntilAsleepAfter(1);
    }

    // The order of these members matters: the core points at the timer and the clock, and members
    // are destroyed in reverse, so the core goes first.
    CVirtualClock m_Clock{c_Start};
    CLowLevelTimer m_Timer{&m_Clock};
    std::unique_ptr<CGraphicCore> m_Core = std::make_unique<CGraphicCore>(&m_Clock, &m_Timer);
    // Handed to every Pass of a test, so its value carries over from one pass to the next.
    uint32_t m_LastReport = 0;
};

TEST_F(CGraphicCoreTest, WithoutViewsAPassTicksNothingAndSleepsASecond)
{
    m_Timer.SetCurrentTimeTick(4);
    EXPECT_EQ(Pass(), 1000u);
    // The tick number is taken over even when no view is there to be told about it.
    EXPECT_EQ(m_Core->m_LastTick.load(), 4);
    EXPECT_EQ(Pass(), 1000u);
}

TEST_F(CGraphicCoreTest, AViewKeepsItsFrameRhythmAndRestartsItAfterFallingBehind)
{
    // One pass at m_Now and what it must leave behind. The frame's seconds are the gap to the
    // previous m_LastRenderTime: at 1000 that is 1000 - 980 = 20 ms. The render time then moves by
    // one period, 980 + 16 = 996, not to the present, which keeps the rhythm. After a long gap it
    // is set to one period before now, 1200 - 16 = 1184. The sleep runs to the next due time, 996
    // + 16 - 1000 = 12, but is never below 3 in these steps.
    struct TStep
    {
        uint32_t m_Now;
        bool m_Renders;
        float m_Seconds;
        uint32_t m_LastRenderTime;
        uint32_t m_Sleep;
    };
    // 60 frames per second: a period of 16 ms.
    const TStep steps[] = {
        {996, true, 0.996f, 980, 3},  // the first frame counts from 0
        {1000, true, 0.02f, 996, 12},
        {1010, false, 0.0f, 996, 3},    // due at 1012
        {1200, true, 0.204f, 1184, 3},  // fell behind: no catch-up frames
        {1201, true, 0.017f, 1200, 15},
    };
    CVirtualClock clock(0);
    CGraphicCore core(&clock, &m_Timer);
    TTestGraphicView view(60);
    core.AddView(&view);
    uint32_t lastReport = 0;
    uint32_t renders = 0;
    for (const TStep& step : steps)
    {
        SCOPED_TRACE(step.m_Now);
        clock.Advance(step.m_Now - clock.GetTickCount());
        EXPECT_EQ(core.GraphicsPass(lastReport), step.m_Sleep);
        renders += step.m_Renders ? 1 : 0;
        EXPECT_EQ(view.m_Renders.load(), renders);
        if (step.m_Renders)
        {
            EXPECT_FLOAT_EQ(view.m_LastSeconds.load(), step.m_Seconds);
        }
        EXPECT_EQ(view.GetLastRenderTime(), step.m_LastRenderTime);
    }
    core.RemoveView(&view);
}

TEST_F(CGraphicCoreTest, RenderTimeFeedsTheStatisticsAndDelaysTheNextView)
{
    TTestGraphicView slow(60);
    TTestGraphicView next(15);
    // Moving the clock inside the render makes the frame take 5 ms. The views are called in the
    // order they were added, so the second one sees 1005 as its present time.
    slow.m_OnRender = [this] { m_Clock.Advance(5); };
    m_Core->AddView(&slow);
    m_Core->AddView(&next);
    (void)Pass();
    EXPECT_EQ(slow.GetAverageRenderTime(), 5);
    EXPECT_EQ(slow.GetLastFrameEnd(), c_Start + 5);
    EXPECT_FLOAT_EQ(next.m_LastSeconds.load(), (c_Start + 5) / 1000.0f);
    EXPECT_EQ(next.GetAverageRenderTime(), -1);  // took no time
    // A rate of 15 gives a period of 1000 / 15 = 66 ms, and a first frame is booked one period
    // before its start: 1005 - 66 = 939.
    EXPECT_EQ(next.GetLastRenderTime(), c_Start + 5 - 66);
    m_Core->RemoveView(&slow);
    m_Core->RemoveView(&next);
}

TEST_F(CGraphicCoreTest, AViewSlowerThanItsCapStillPausesAPeriodAfterEachFrame)
{
    // Against a 16 ms cap: frames that end past the next due time (40, 17, 16 ms; a frame
    // starts 3 ms after its due time, since a pass at exactly that time does not draw) rest
    // a whole period after each frame instead of drawing back to back; 10 ms frames keep
    // their 16 ms rhythm.
    struct TCase
    {
        uint32_t m_RenderMs;
        uint32_t m_Renders;   // in one second of passes
        uint32_t m_MinSleep;  // after each frame
    };
    // The divisors are the lengths of one cycle in ms: render time, rest of 16 and start delay of
    // 3, so 40 + 16 + 3 = 59 and 1000 / 59 + 1 = 17 frames. With 10 ms frames the period itself is
    // the cycle, which gives 63.
    const TCase cases[] = {{40, 1000 / 59 + 1, 16}, {17, 1000 / 36 + 1, 16}, {16, 1000 / 35 + 1, 16}, {10, 1000 / 16 + 1, 3}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_RenderMs);
        CVirtualClock clock(c_Start);
        CGraphicCore core(&clock, &m_Timer);
        TTestGraphicView view(60);
        view.m_OnRender = [&] { clock.Advance(c.m_RenderMs); };
        core.AddView(&view);
        uint32_t lastReport = 0;
        while (clock.GetTickCount() - c_Start < 1000)
        {
            // Comparing the count before and after tells whether this pass drew; only then does
            // the minimum rest apply, since other passes may sleep for a shorter remainder.
            const uint32_t renders = view.m_Renders.load();
            const uint32_t sleep = core.GraphicsPass(lastReport);
            if (view.m_Renders.load() != renders)
            {
                EXPECT_GE(sleep, c.m_MinSleep);
            }
            clock.Advance(sleep);
        }
        EXPECT_NEAR(view.m_Renders.load(), c.m_Renders, 1);
        core.RemoveView(&view);
    }
}

TEST_F(CGraphicCoreTest, EachViewRendersAtItsOwnRate)
{
    // The second span crosses the wrap of the millisecond counter.
    for (const uint32_t start : {c_Start, 0xFFFFFC18u})
    {
        SCOPED_TRACE(start);
        CVirtualClock clock(start);
        CGraphicCore core(&clock, &m_Timer);
        TTestGraphicView fast(60);
        TTestGraphicView standard(15);
        TTestGraphicView medium(25);
        for (CGraphicView* view : {static_cast<CGraphicView*>(&fast), static_cast<CGraphicView*>(&standard),
                                   static_cast<CGraphicView*>(&medium)})
            core.AddView(view);
        const uint32_t span = 2000;
        uint32_t passes = 0;
        uint32_t lastReport = 0;
        // Unsigned subtraction keeps the elapsed time right across the wrap. The second start lies
        // 1000 ms before it, so the counter passes through 0 halfway into the span.
        while (clock.GetTickCount() - start < span)
        {
            clock.Advance(core.GraphicsPass(lastReport));
            ++passes;
        }
        // The periods are 16, 66 and 40 ms, so about 125, 30 and 50 frames fit into 2000 ms. That
        // makes 205 frames, and the limit on passes below is twice as many.
        EXPECT_NEAR(fast.m_Renders.load(), span / 16, 2);
        EXPECT_NEAR(standard.m_Renders.load(), span / 66, 2);
        EXPECT_NEAR(medium.m_Renders.load(), span / 40, 2);
        // Sleeping until the next frame, not spinning.
        EXPECT_LT(passes, 2 * (span / 16 + span / 66 + span / 40));
        core.RemoveView(&fast);
        core.RemoveView(&standard);
        core.RemoveView(&medium);
    }
}

TEST_F(CGraphicCoreTest, OnTickOncePerAdvanceOfTheTickNumber)
{
    struct TStep
    {
        uint32_t m_Tick;
        uint32_t m_Ticks;
        int32_t m_LastTick;
    };
    // A jump from 0 to 5 gives one call, not five, and a repeated 5 gives none. When the number
    // falls back to 7 nothing is called and 9 stays the mark, so the next call comes at 10.
    const TStep steps[] = {{0, 0, 0}, {5, 1, 5}, {5, 1, 5}, {9, 2, 9}, {7, 2, 9}, {10, 3, 10}};
    TTestGraphicView view;
    m_Core->AddView(&view);
    for (const TStep& step : steps)
    {
        SCOPED_TRACE(step.m_Tick);
        m_Timer.SetCurrentTimeTick(step.m_Tick);
        (void)Pass();
        EXPECT_EQ(view.m_Ticks.load(), step.m_Ticks);
        EXPECT_EQ(m_Core->m_LastTick.load(), step.m_LastTick);
    }
    m_Core->RemoveView(&view);
}

TEST_F(CGraphicCoreTest, AViewAddedTwiceIsCalledTwiceUntilRemoved)
{
    TTestGraphicView view(1000);
    TTestGraphicView other(1000);
    m_Core->AddView(&view);
    m_Core->AddView(&other);
    m_Core->AddView(&view);
    // The list keeps duplicates: every entry gets its own call, which is why the counts for the
    // doubled view below are twice those of the other.
    EXPECT_EQ(m_Core->GetViewCount(), 3u);
    m_Timer.SetCurrentTimeTick(1);
    (void)Pass();
    EXPECT_EQ(view.m_Ticks.load(), 2u);
    EXPECT_EQ(view.m_Renders.load(), 1u);  // the second call found the frame done
    m_Core->TerrainChanged(CMapLocation(nullptr, 7, 8));
    EXPECT_EQ(view.m_TerrainChanges.load(), 2u);
    EXPECT_EQ(other.m_TerrainChanges.load(), 1u);
    EXPECT_EQ(other.m_LastTerrainX.load(), 7);
    // Counted once per change reported to the core, not once per view that is told.
    EXPECT_EQ(m_Core->GetTerrainChangedCount(), 1u);
    m_Core->AddGraphicElement(nullptr);
    m_Core->RemoveGraphicElement(nullptr);
    EXPECT_EQ(view.m_ElementsAdded.load(), 2u);
    EXPECT_EQ(other.m_ElementsRemoved.load(), 1u);

    m_Core->RemoveView(&view);
    // One RemoveView drops both entries of the view. If one were left, the core would go on
    // calling a view whose owner believes it gone.
    EXPECT_EQ(m_Core->GetViewCount(), 1u);
    m_Timer.SetCurrentTimeTick(2);
    m_Clock.Advance(10);
    (void)Pass();
    EXPECT_EQ(view.m_Ticks.load(), 2u);
    EXPECT_EQ(other.m_Ticks.load(), 2u);
    m_Core->RemoveView(&other);
}

TEST_F(CGraphicCoreTest, AViewLeavingInsideItsRenderIsNotTouchedAgain)
{
    TTestGraphicView leaving(60);
    TTestGraphicView staying(60);
    // The list shrinks while the pass is walking it. The pass must neither wait for its own render
    // to end nor skip the view that follows.
    leaving.m_OnRender = [&] { m_Core->RemoveView(&leaving); };
    m_Core->AddView(&leaving);
    m_Core->AddView(&staying);
    (void)Pass();
    EXPECT_EQ(leaving.m_Renders.load(), 1u);
    EXPECT_EQ(leaving.GetLastFrameEnd(), 0u);  // no statistics after it left
    EXPECT_EQ(staying.m_Renders.load(), 1u);
    m_Clock.Advance(100);
    (void)Pass();
    EXPECT_EQ(leaving.m_Renders.load(), 1u);
    EXPECT_EQ(staying.m_Renders.load(), 2u);
    m_Core->RemoveView(&staying);
}

TEST_F(CGraphicCoreTest, StopDeletesTheEffectElementAndTheContentDatabaseOnce)
{
    std::atomic<int> deletions{0};
    CAllocator elements(static_cast<uint32_t>(sizeof(CBaseElement)), 4, 4, 0, 0, "Test Elements");
    // Declared after the allocator and the counter, so the core is gone before the things it uses.
    auto core = std::make_unique<CGraphicCore>(&m_Clock, &m_Timer, &elements);
    EXPECT_NE(core->m_EffectElement, nullptr);
    // Ownership passes to the core with this call: the test never deletes the object and expects
    // Stop to do so.
    core->SetContentDatabase(new TCountingContent(deletions));
    core->Stop();
    EXPECT_TRUE(core->IsStopped());
    EXPECT_EQ(core->m_EffectElement, nullptr);
    EXPECT_EQ(core->GetContentDatabase(), nullptr);
    EXPECT_EQ(deletions.load(), 1);
    // Neither a second Stop nor the destructor may delete again, so the counter has to stay at 1.
    core->Stop();
    core.reset();
    EXPECT_EQ(deletions.load(), 1);
}

TEST_F(CGraphicCoreTest, TheThreadTicksAndRendersOnVirtualTime)
{
    TTestGraphicView fast(60);
    TTestGraphicView standard;
    m_Core->AddView(&fast);
    m_Core->AddView(&standard);
    m_Timer.SetCurrentTimeTick(20);
    StartThread();  // the tick before Start is not news
    EXPECT_TRUE(m_Core->IsGraphicsThreadRunning());
    EXPECT_EQ(m_Core->Start(), 0);  // one thread only
    EXPECT_EQ(fast.m_Ticks.load(), 0u);
    EXPECT_EQ(fast.m_Renders.load(), 1u);

    m_Timer.SetCurrentTimeTick(23);
    // The tick number went from 20 to 23 just before, and however many passes follow, each view
    // hears of it once.
    while (m_Clock.GetTickCount() - c_Start < 1000)
        RunThreadPass();
    EXPECT_EQ(fast.m_Ticks.load(), 1u);
    EXPECT_EQ(standard.m_Ticks.load(), 1u);
    EXPECT_NEAR(fast.m_Renders.load(), 1 + 1000 / 16, 2);
    EXPECT_NEAR(standard.m_Renders.load(), 1 + 1000 / 66, 2);
    m_Core->Stop();
    EXPECT_FALSE(m_Core->IsGraphicsThreadRunning());
}

TEST_F(CGraphicCoreTest, ViewsComeAndGoWhileTheThreadRuns)
{
    TTestGraphicView steady(1000);
    m_Core->AddView(&steady);
    StartThread();
    std::atomic<bool> done{false};
    // Adds and removes views as fast as it can while the test thread keeps the passes going. Each
    // round leaves the steady view listed exactly once: it is added a second time, one removal
    // drops both entries, and it is added again.
    std::thread churn([&] {
        for (int round = 0; round < 300; ++round)
        {
            auto view = std::make_unique<TTestGraphicView>(1000);
            m_Core->AddView(view.get());
            m_Core->AddView(&steady);
            m_Core->TerrainChanged(CMapLocation(nullptr, round, 0));
            m_Core->RemoveView(view.get());
            m_Core->RemoveView(&steady);
            m_Core->AddView(&steady);
            // RemoveView returned: the thread is done with the view, which goes now.
        }
        done.store(true);
    });
    uint32_t passes = 0;
    // At least 20 passes run even if the other thread finishes early, and passes continue until it
    // is done, since a removal may have to wait for the graphics thread.
    while (!done.load() || passes < 20)
    {
        RunThreadPass();
        ++passes;
    }
    churn.join();
    EXPECT_EQ(m_Core->GetViewCount(), 1u);
    // With the other thread joined nothing else changes the list, so one pass has to give exactly
    // one more frame.
    const uint32_t before = steady.m_Renders.load();
    RunThreadPass();
    EXPECT_EQ(steady.m_Renders.load(), before + 1);
    m_Core->Stop();
}

TEST_F(CGraphicCoreTest, AViewRemovesItselfFromInsideItsRenderOnTheThread)
{
    TTestGraphicView leaving(60);
    TTestGraphicView staying(60);
    leaving.m_OnRender = [&] { m_Core->RemoveView(&leaving); };
    m_Core->AddView(&leaving);
    m_Core->AddView(&staying);
    StartThread();
    for (int pass = 0; pass < 10; ++pass)
        RunThreadPass();
    EXPECT_EQ(leaving.m_Renders.load(), 1u);
    EXPECT_GT(staying.m_Renders.load(), 5u);
    EXPECT_EQ(m_Core->GetViewCount(), 1u);
    m_Core->Stop();
}

TEST_F(CGraphicCoreTest, RemoveViewWaitsForTheRenderInProgressOnAnotherThread)
{
    auto view = std::make_unique<TTestGraphicView>(60);
    std::promise<void> entered;
    std::promise<void> release;
    std::promise<void> ended;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> removed{false};
    std::atomic<bool> removedBeforeRenderEnded{false};
    view->m_OnRender = [&, released] {
        // The render count is raised before this callback runs, so 1 means the first frame. A
        // promise can be set only once, so a later frame must not get past this line.
        if (view->m_Renders.load() != 1)
            return;
        entered.set_value();
        released.wait();
        removedBeforeRenderEnded.store(removed.load());
        ended.set_value();
    };
    m_Core->AddView(view.get());
    ASSERT_NE(m_Core->Start(), 0);  // the first pass renders at once
    entered.get_future().wait();
    std::thread remover([&] {
        m_Core->RemoveView(view.get());
        removed.store(true);
    });
    // The view leaves the list before RemoveView returns, so a count of 0 shows that the remover
    // has got as far as the wait under test.
    while (m_Core->GetViewCount() != 0)
        std::this_thread::yield();
    // Room for a remover that does not wait to return before the render ends.
    for (int i = 0; i < 1000 && !removed.load(); ++i)
        std::this_thread::yield();
    release.set_value();
    ended.get_future().wait();
    remover.join();
    EXPECT_FALSE(removedBeforeRenderEnded.load());
    view.reset();  // the thread must not touch it any more
    WaitUntilAsleepAfter(1);
    RunThreadPass();
    m_Core->Stop();
}

TEST_F(CGraphicCoreTest, StopEndsASleepingThreadAndLeavesTheViewsRegistered)
{
    TTestGraphicView first;
    TTestGraphicView second;
    m_Core->AddView(&first);
    m_Core->AddView(&second);
    StartThread();
    RunThreadPass();
    // The thread sleeps on the virtual clock, which nobody advances: Stop wakes it.
    m_Core->Stop();
    EXPECT_FALSE(m_Core->IsGraphicsThreadRunning());
    EXPECT_EQ(m_Core->GetViewCount(), 2u);
    const uint32_t renders = first.m_Renders.load();
    m_Clock.Advance(1000);
    EXPECT_EQ(first.m_Renders.load(), renders);
    m_Core->Stop();
    // The views are locals of the test and still alive here, but the core has to let go of its
    // list without needing them.
    m_Core.reset();  // views still listed: dropped, not called
}
}  // namespace
