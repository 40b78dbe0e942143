/*
 * Checks the low-level timer's tick: the World root first, then the walk over the ticking list,
 * then the callbacks and the tick count. Test elements write their stage and id into a shared
 * trace, which makes the walk order and its change of direction visible. The ticking list's
 * indexed insertion is compared with a plain linear walk over many histories of insertions and
 * removals. The last part deletes real engine elements and checks that they leave the list in
 * time.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/tests/TEngineElementsFixture.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "bedrock/timer/CLowLevelTimer.h"
#include "platform/clock/CClock.h"

namespace
{
// Points at the running fixture's trace. SetUp sets it and TearDown clears it, so elements may
// tick only between the two.
std::vector<std::string>* s_Trace = nullptr;

// Records each tick as "stage:id"; may take itself out of the tick list while ticking.
class TTickTestElement : public CLowLevelElement
{
public:
    TTickTestElement(TUniqueID id, CIDToPointerConverter* table, CLowLevelTimer& timer)
        : CLowLevelElement(id, table, nullptr), m_Timer(timer)
    {
        // Sets the state value directly; the tests file the element in the list themselves through
        // InsertIntoTickList.
        SetElementStateValue(esPresent);
    }
    // The id is written in decimal, so element 0x2000 in the ticking stage appears as "7:8192".
    bool ProcessTick() override
    {
        // The root ticks before stage 0, so its stage number means nothing.
        s_Trace->push_back(GetUniqueID() == WorldElementID ? std::string("root")
                                                           : std::to_string(m_Timer.GetCurrentStage()) + ":" +
                                                                 std::to_string(GetUniqueID().GetLowPart()));
        // Removal comes after the trace entry, so an element still shows up in the tick in which
        // it takes itself out. It also happens in the middle of the walk, which then has to
        // continue from a node that is gone.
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
        // The order matters: the root keeps a reference to the timer, and the timer has to know
        // its root before Start files it in the lists.
        m_Timer = std::make_unique<CLowLevelTimer>(&m_Clock);
        m_Root = std::make_unique<TTickTestElement>(WorldElementID, &m_Table, *m_Timer);
        m_Timer->SetWorldRoot(m_Root.get());
        m_Timer->Start();
    }
    void TearDown() override
    {
        // Elements leave the lists while both they and the timer are alive. Slots can be null,
        // because the order test stores a placeholder for each removal step.
        for (auto& element : m_Elements)
            if (element)
                m_Timer->RemoveFromTickList(*element);
        m_Elements.clear();
        // The timer goes before the root, since it holds a plain pointer to it.
        m_Timer.reset();
        m_Root.reset();
        s_Trace = nullptr;
    }
    TTickTestElement* Add(uint32_t low)
    {
        m_Elements.push_back(std::make_unique<TTickTestElement>(TUniqueID(low, 0), &m_Table, *m_Timer));
        m_Timer->InsertIntoTickList(*m_Elements.back());
        // The pointer stays valid when the vector grows, because the vector moves the owning
        // pointers and not the elements.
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
    // The ids are inserted out of order, so the sorted traces below come from the list and not
    // from the order of the calls.
    Add(0x3000);
    Add(0x2000);
    Add(0x4000);
    struct TCase
    {
        uint32_t m_Tick;
        std::vector<std::string> m_Trace;
    };
    // Direction follows (tick / 64) % 2: 63 gives 0 and walks forward, 64 and 127 give 1 and walk
    // backward, 128 gives 0 again. The root is in the ticking list too but appears once, so the
    // stage walk does not tick it a second time.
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
    // The next tick, number 11, no longer meets the removed element.
    EXPECT_EQ(TickTrace(), (std::vector<std::string>{"root", "7:8192", "7:16384"}));
    m_Timer->SetCurrentTimeTick(64);
    // In a backward tick 0x4000 is the first of the three to be visited, so here the walk loses
    // its node right at the start and must still reach 0x2000.
    m_Elements[2]->m_RemoveSelf = true;
    EXPECT_EQ(TickTrace(), (std::vector<std::string>{"root", "7:16384", "7:8192"}));
}

TEST_F(CLowLevelTimerTest, AnEmptyTickStillRunsCallbacksAndCountsTheTick)
{
    // Static, because a lambda can become a plain function pointer only if it captures nothing.
    static uint32_t s_Seen = 0;
    m_Timer->RegisterTickCallback([](void*, uint32_t tick) { s_Seen = tick + 1000; }, nullptr);
    m_Timer->SetCurrentTimeTick(5);
    EXPECT_EQ(TickTrace(), (std::vector<std::string>{"root"}));
    // The callback receives tick 5, the tick that is ending; the counter moves on to 6 after that.
    // The added 1000 tells a real call from the initial 0.
    EXPECT_EQ(s_Seen, 1005u);
    EXPECT_EQ(m_Timer->GetCurrentTimeTick(), 6u);
    EXPECT_EQ(m_Timer->GetStartTick(), 5u);
}

TEST_F(CLowLevelTimerTest, TheTimerIsCreatedHaltedAndResumes)
{
    CLowLevelTimer timer(&m_Clock);
    EXPECT_TRUE(timer.IsTimerHalted());
    // A timeout of 0 just polls the event. The halted and running events are expected in opposite
    // states throughout this test.
    EXPECT_EQ(timer.WaitUntilHalted(0), wrSignalled);
    EXPECT_EQ(timer.WaitUntilRunning(0), wrTimeout);
    EXPECT_EQ(timer.GetTickPeriod(), 100u);
    // Resume replaces both the current tick and the default period of 100 ms.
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
    // Leaving the lock also clears the holder mark, so a stale mark cannot name a thread that has
    // already gone.
    EXPECT_EQ(timer.GetLockHolder(), tlhNone);
}

namespace
{
// One step of a ticking-list history: insert an element of this id in a tick of this
// direction, or (m_Remove) take out the element inserted at step m_Index.
struct TTickListStep
{
    uint32_t m_Low = 0;
    uint8_t m_High = 0;
    uint16_t m_Recycle = 0;
    bool m_Backward = false;
    bool m_Remove = false;
    // Counts steps and not insertions: in the sequence In, Out, In the second inserted element has
    // index 2.
    size_t m_Index = 0;
};

TTickListStep In(uint32_t low, uint8_t high = 0, uint16_t recycle = 0, bool backward = false)
{
    // The values are matched to the members by position, so a change in the order of the members
    // has to be repeated here and in Out.
    return {low, high, recycle, backward, false, 0};
}
TTickListStep InBack(uint32_t low, uint8_t high = 0, uint16_t recycle = 0) { return In(low, high, recycle, true); }
TTickListStep Out(size_t index) { return {0, 0, 0, false, true, index}; }

// The list's order as a walk from its head that stops at the first node whose id is not
// below the new one (and, in a backward tick, steps over one node of an equal id) makes it.
// Elements by their step number; the World root is -1.
int StepOf(const CLowLevelElement* element, const std::vector<std::unique_ptr<TTickTestElement>>& elements)
{
    // The position in the vector equals the step number because removal steps occupy a slot too.
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i].get() == element)
            return static_cast<int>(i);
    return -1;
}

std::vector<int> WalkedOrder(const std::vector<TTickListStep>& steps,
                             const std::vector<std::unique_ptr<TTickTestElement>>& elements,
                             const CLowLevelElement* root)
{
    // The root stands in the list from the start, since SetUp has already called Start.
    std::vector<const CLowLevelElement*> order{root};
    for (size_t i = 0; i < steps.size(); ++i)
    {
        if (steps[i].m_Remove)
        {
            // If the index names a step that was itself a removal, the pointer is null, matches
            // nothing and the order stays as it is. The same holds for an element that was taken
            // out before.
            std::erase(order, elements[steps[i].m_Index].get());
            continue;
        }
        const CLowLevelElement* element = elements[i].get();
        const TUniqueID id = element->GetUniqueID();
        auto at = order.begin();
        while (at != order.end() && (*at)->GetUniqueID() < id)
            ++at;
        // Steps over one equal node and no more. With equal ids 0 and 1 listed in that order, a
        // backward insertion of 2 gives 0, 2, 1, while a forward one gives 2, 0, 1.
        if (steps[i].m_Backward && at != order.end() && (*at)->GetUniqueID() == id)
            ++at;
        order.insert(at, element);
    }
    std::vector<int> numbered;
    for (const CLowLevelElement* element : order)
        numbered.push_back(StepOf(element, elements));
    return numbered;
}

std::vector<TTickListStep> ShuffledHistory()
{
    std::vector<TTickListStep> steps;
    // A fixed seed gives the same history in each run, so a failure can be reproduced. The
    // unsigned arithmetic wraps by definition.
    uint32_t seed = 12345;
    for (size_t i = 0; i < 600; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper half of the seed, because the low bits of such a generator repeat after
        // short periods.
        const uint32_t roll = seed >> 16;
        // About one step in five is a removal. The first step cannot be one: nothing is listed
        // yet, and the remainder by i would divide by zero. A roll of 10 at step 7 removes step 2.
        if (roll % 5 == 0 && i > 0)
            steps.push_back(Out((roll / 5) % i));
        else
            steps.push_back(In(roll % 97 + 2, static_cast<uint8_t>(roll % 3), static_cast<uint16_t>(roll % 2),
                               (roll / 7) % 2 == 0));
    }
    return steps;
}
}  // namespace

TEST_F(CLowLevelTimerTest, TheTickingListKeepsTheOrderOfAWalkFromItsHead)
{
    std::vector<TTickListStep> ascending;
    std::vector<TTickListStep> descending;
    for (uint32_t low = 2; low < 60; ++low)
    {
        ascending.push_back(In(low));
        descending.push_back(In(100 - low));
    }
    // The cases aim at the places where an index by id can drift from the list: equal ids in both
    // directions, ids around the root, and the loss of the node that the index points to. For
    // "equal ids backward" the expected order is -1, 3, 4, 0, 2, 1.
    const struct
    {
        const char* m_Name;
        std::vector<TTickListStep> m_Steps;
    } cases[] = {
        {"ascending", ascending},
        {"descending", descending},
        {"mixed", {In(10), In(5), In(20), In(15), In(7), In(30), In(6)}},
        {"at and below the World root", {In(10), In(1), In(0), In(1), InBack(1), InBack(0), In(3)}},
        {"equal ids forward", {In(10), In(10), In(10), In(9), In(11)}},
        {"equal ids backward", {InBack(10), InBack(10), InBack(10), In(10), InBack(10)}},
        {"recycle counters", {In(10, 0, 1), InBack(10, 0, 2), InBack(10, 0, 1), In(10, 0, 3), InBack(10, 0, 3)}},
        {"high parts", {In(5, 1), In(7), In(3, 2), In(9, 1), In(0xFFFFFFFFu), In(1, 1), InBack(5, 1)}},
        {"removing a key's first node",
         {In(10), In(10), In(10), Out(0), In(10), Out(1), InBack(10), Out(2), Out(4), In(10), In(11), Out(3),
          In(10)}},
        {"emptied and refilled", {In(10), In(20), Out(0), Out(1), In(20), In(10), InBack(20), In(30)}},
        {"shuffled", ShuffledHistory()},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        // The cases share one test body, so the fixture is rebuilt by hand to give each of them
        // empty lists and a new timer. The final TearDown by the framework then matches the last
        // SetUp.
        TearDown();
        SetUp();
        testing::internal::CaptureStderr();  // equal ids override each other in the ID table
        for (const TTickListStep& step : test.m_Steps)
        {
            // Tick 64 lies in a backward block and tick 0 in a forward one, which is how a step's
            // direction reaches the insertion.
            m_Timer->SetCurrentTimeTick(step.m_Backward ? 64 : 0);
            if (step.m_Remove)
            {
                // The slot is null when the index points at an earlier removal step. The element
                // itself stays owned after removal, so its id can still be read for the comparison
                // and it may be removed a second time.
                if (m_Elements[step.m_Index])
                    m_Timer->RemoveFromTickList(*m_Elements[step.m_Index]);
                // The placeholder keeps slot numbers and step numbers equal.
                m_Elements.push_back(nullptr);
                continue;
            }
            m_Elements.push_back(std::make_unique<TTickTestElement>(
                TUniqueID::FromParts(step.m_Low, step.m_High, step.m_Recycle), &m_Table, *m_Timer));
            m_Timer->InsertIntoTickList(*m_Elements.back());
        }
        (void)testing::internal::GetCapturedStderr();
        std::vector<int> listed;
        for (CLowLevelElement* element : m_Timer->GetTickList(c_TickingStage))
            listed.push_back(StepOf(element, m_Elements));
        EXPECT_EQ(listed, WalkedOrder(test.m_Steps, m_Elements, m_Root.get()));
    }
}

// The connection logic may run a tick before Start has put the World root in the lists.
TEST(CLowLevelTimerBeforeStartTest, TicksWithEmptyListsRunInBothDirections)
{
    CVirtualClock clock;
    CLowLevelTimer timer(&clock);
    // One tick for each direction: 10 / 64 is 0, forward, and 64 / 64 is 1, backward. Both must
    // cope with lists that have no node to begin at.
    for (uint32_t tick : {10u, 64u})
    {
        SCOPED_TRACE(tick);
        timer.SetCurrentTimeTick(tick);
        timer.ProcessTick();
        EXPECT_EQ(timer.GetCurrentTimeTick(), tick + 1);
    }
}

namespace
{
// Notes whether its own destructor still finds it in the ticking list.
class TListedAtDestruction : public CMovingElement
{
public:
    using CMovingElement::CMovingElement;
    // The most derived destructor runs before those of its base classes. Taking the element out in
    // a base destructor would therefore come too late and be counted here.
    ~TListedAtDestruction() override
    {
        for (CLowLevelElement* element : CoreGlobals->GetTimer()->GetTickList(c_TickingStage))
            s_Listed += element == this;
        s_Listed += GetTickStage() != etsNotInList;
    }
    // Shared by the class, because the count has to outlive the deleted elements; the test sets it
    // back to 0 for each case.
    static inline int s_Listed = 0;
};

// Engine elements in the timer's ticking list, taken out when deleted.
class CTickingElementDeletionTest : public TEngineElementsFixture
{
protected:
    CLowLevelTimer& Timer() { return *m_Core.GetTimer(); }
    std::vector<TUniqueID> TickingIDs()
    {
        std::vector<TUniqueID> ids;
        for (CLowLevelElement* element : Timer().GetTickList(c_TickingStage))
            ids.push_back(element->GetUniqueID());
        return ids;
    }
};
}  // namespace

TEST_F(CTickingElementDeletionTest, DeletedElementsLeaveTheTickingListInAnyOrder)
{
    const struct
    {
        const char* m_Name;
        std::vector<size_t> m_DeleteOrder;
        bool m_Players = false;  // else elements that check their own destruction
    } cases[] = {
        {"newest first", {5, 4, 3, 2, 1, 0}},
        {"oldest first", {0, 1, 2, 3, 4, 5}},
        {"interleaved", {1, 4, 0, 5, 2, 3}},
        {"players newest first", {5, 4, 3, 2, 1, 0}, true},
        {"players oldest first", {0, 1, 2, 3, 4, 5}, true},
        {"players interleaved", {1, 4, 0, 5, 2, 3}, true},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        // The list may already hold elements of the core object, so the end state is compared with
        // this copy and not with an empty list.
        const std::vector<TUniqueID> before = TickingIDs();
        std::vector<CEngineElement*> elements;
        for (uint32_t low = 0x5000; low < 0x5006; ++low)
        {
            // The casts give both branches of the conditional one common type.
            elements.push_back(test.m_Players ? static_cast<CEngineElement*>(Make<CPlayerElement>(low << 4))
                                              : static_cast<CEngineElement*>(Make<TListedAtDestruction>(low)));
            auto* ticking = ElementCast<CLowLevelElement>(elements.back());
            ticking->SetStateAndTicking(esPresent);
            ASSERT_EQ(ticking->GetTickStage(), c_TickingStage);
        }
        // The test deletes the elements itself below, so the fixture has to forget them first.
        m_Elements.clear();
        std::vector<TUniqueID> expected = TickingIDs();
        TListedAtDestruction::s_Listed = 0;
        for (size_t index : test.m_DeleteOrder)
        {
            // The id is read before the delete, while the element still exists.
            std::erase(expected, elements[index]->GetUniqueID());
            delete elements[index];
            // Compared after each deletion, so a wrong neighbour taken out or a changed order
            // shows at the step that caused it.
            EXPECT_EQ(TickingIDs(), expected);
        }
        EXPECT_EQ(TickingIDs(), before);
        EXPECT_EQ(TListedAtDestruction::s_Listed, 0) << "a layer's destructor ran while the element was listed";
    }
}
