/*
 * Checks the circular decide list that the AI loops walk with cursors. A marker entry without an
 * element closes the round, and a cursor holds a reference on the entry it stands on, so removal
 * has two steps: the entry is marked first and erased once no cursor refers to it. The first tests
 * drive a list of their own; the last two check the order and the clean-up in the fixture timer's
 * list as elements start and stop thinking.
 */
#include <gtest/gtest.h>
#include <thread>
#include "bedrock/elements/tests/THighLevelFixture.h"
#include "bedrock/timer/CDecideList.h"

namespace
{
using CDecideListTest = THighLevelFixture;

// Lists the elements a loop would still work on: the marker has no element, and entries marked as
// removed may still be linked in.
std::vector<CHighLevelElement*> Order(CDecideList& list)
{
    std::vector<CHighLevelElement*> order;
    for (CDecideList::TEntry& entry : list.GetEntries())
        if (entry.m_Element && !entry.m_Removed)
            order.push_back(entry.m_Element);
    return order;
}
}  // namespace

TEST_F(CDecideListTest, ACursorWrapsThroughTheMarkerAndHoldsOneReference)
{
    CDecideList list(&m_Clock);
    CBaseElement* a = Make(c_UnitType, 0x2001, nullptr);
    CBaseElement* b = Make(c_UnitType, 0x2002, nullptr);
    CDecideList::TPosition ea = list.InsertAfter(list.GetMarker(), *a);
    // Both entries go in after the marker, yet the walk below meets a before b: an insertion at
    // the marker appends to the end of the round.
    CDecideList::TPosition eb = list.InsertAfter(list.GetMarker(), *b);
    EXPECT_EQ(list.GetElementCount(), 2u);
    CDecideList::TPosition cursor = list.Begin();
    EXPECT_TRUE(list.IsMarker(cursor));
    const CHighLevelElement* expected[] = {a, b, nullptr, a};
    for (const CHighLevelElement* element : expected)
    {
        list.Next(cursor);
        EXPECT_EQ(cursor->m_Element, element);
        // A count of 1 after the step shows that Next takes the new entry's reference once. The
        // zeros after Release show that the entries left behind gave theirs back.
        EXPECT_EQ(cursor->m_RefCount, 1);
    }
    list.Release(cursor);
    EXPECT_EQ(ea->m_RefCount, 0);
    EXPECT_EQ(eb->m_RefCount, 0);
    EXPECT_EQ(list.GetMarker()->m_RefCount, 0);
}

TEST_F(CDecideListTest, RemovingTheEntryUnderACursorWaitsUntilTheCursorMovesOn)
{
    CDecideList list(&m_Clock);
    CBaseElement* a = Make(c_UnitType, 0x2001, nullptr);
    CBaseElement* b = Make(c_UnitType, 0x2002, nullptr);
    CDecideList::TPosition ea = list.InsertAfter(list.GetMarker(), *a);
    (void)list.InsertAfter(list.GetMarker(), *b);
    CDecideList::TPosition cursor = list.Begin();
    list.Next(cursor);  // on a
    // Marking leaves the entry linked, so the cursor on it can still find its successor.
    list.MarkRemoved(ea);
    EXPECT_TRUE(list.IsRemoved(ea));
    std::atomic<bool> erased{false};
    // The erase blocks until the entry has no references. It needs a thread of its own, because
    // this thread holds the cursor that keeps it waiting.
    std::thread eraser([&] {
        list.EraseWhenUnreferenced(ea);
        erased = true;
    });
    // The eraser sleeps in 1 ms steps on the virtual clock while the cursor holds the entry.
    while (m_Clock.GetSleepCount() < 3)
        std::this_thread::yield();
    EXPECT_FALSE(erased.load());
    list.Next(cursor);  // on b: a is free
    // Joining first makes sure that the erase has finished before the flag and the element count
    // are checked.
    eraser.join();
    EXPECT_TRUE(erased.load());
    EXPECT_EQ(cursor->m_Element, b);
    EXPECT_EQ(list.GetElementCount(), 1u);
    list.Next(cursor);
    EXPECT_TRUE(list.IsMarker(cursor));  // a is gone from the walk
    list.Release(cursor);
}

TEST_F(CDecideListTest, AnEntryInsertedAtTheCursorIsReachedInTheSameRound)
{
    CDecideList list(&m_Clock);
    CBaseElement* a = Make(c_UnitType, 0x2001, nullptr);
    CBaseElement* b = Make(c_UnitType, 0x2002, nullptr);
    CDecideList::TPosition ea = list.InsertAfter(list.GetMarker(), *a);
    CDecideList::TPosition cursor = list.Begin();
    list.Next(cursor);               // on a
    (void)list.InsertAfter(ea, *b);  // right behind the cursor's entry
    list.Next(cursor);
    EXPECT_EQ(cursor->m_Element, b);
    list.Next(cursor);
    EXPECT_TRUE(list.IsMarker(cursor));
    list.Release(cursor);
}

TEST_F(CDecideListTest, ChildrenFollowTheirThinkingParentInDecideOrder)
{
    CBaseElement* army = Thinking(0x2001);
    CBaseElement* other = Thinking(0x2002);
    CBaseElement* soldier = Thinking(0x2003, army);
    CBaseElement* late = Thinking(0x2004);
    CBaseElement* second = Thinking(0x2005, army);
    // A child goes in directly behind its parent, so the later child 0x2005 comes before 0x2003.
    // Elements without a parent are appended in the order they began to think.
    const std::vector<CHighLevelElement*> expected = {m_Player, army, second, soldier, other, late};
    EXPECT_EQ(Order(m_Timer->GetDecideList()), expected);
}

TEST_F(CDecideListTest, AnElementThatStopsThinkingIsMarkedAndErasedByTheTranslateBatch)
{
    CBaseElement* a = Thinking(0x2001);
    CBaseElement* b = Thinking(0x2002);
    CDecideList& list = m_Timer->GetDecideList();
    // The position is copied while the registration is valid, since stopping to think invalidates
    // it and the entry is still examined afterwards.
    CDecideList::TPosition entry = a->GetThinkingRegistration().m_Entry;
    a->Lock();
    a->SetThinkingState(eaitsNotThinking);
    a->Unlock();
    EXPECT_TRUE(list.IsRemoved(entry));
    EXPECT_FALSE(a->GetThinkingRegistration().m_Valid);
    // The three entries are the player, a and b; the marker does not count.
    EXPECT_EQ(list.GetElementCount(), 3u);  // still there for the loops
    CDecideList::TPosition cursor = list.Begin();
    (void)m_Timer->RunTranslateBatch(cursor);
    list.Release(cursor);
    EXPECT_EQ(list.GetElementCount(), 2u);
    EXPECT_EQ(Order(list), (std::vector<CHighLevelElement*>{m_Player, b}));
}
