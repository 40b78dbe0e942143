/*
 * Exercises CChunkBasedList together with the node allocator its lists share. The fixture takes
 * the allocator reference before a test body builds its list, and checks after the body that the
 * lists and iterators have given their nodes back. Most checks compare the order seen by Forward
 * and Backward, or the number of chunks InUse reports while iterators still stand on erased nodes.
 * The last test uses another pointed-to type, and so an allocator of its own that it can run dry.
 */
#include <gtest/gtest.h>
#include <vector>
#include "bedrock/containers/CChunkBasedList.h"

namespace
{
struct TValue
{
    int m_Number;
};
using TList = CChunkBasedList<TValue*>;
using TData = TChunkBasedListData<TValue*>;

// Each test owns the node allocator of TValue* lists: a few chunks, growing by a few.
class CChunkBasedListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown drops the last reference, so each test starts with a new allocator of 4 chunks.
        ASSERT_TRUE(TData::CreateOrReference(4, 4));
        for (int i = 0; i < 8; ++i)
            m_Values[i].m_Number = i;
    }
    void TearDown() override
    {
        // The test body's lists and iterators are destroyed by now, so a chunk still missing is a
        // leaked node. The check must precede Release, which deletes the allocator.
        ASSERT_EQ(TData::c_ListAllocator->GetAvailableChunks(), TData::c_ListAllocator->GetTotalChunks())
            << "a node was never returned";
        TData::Release();
    }

    static std::vector<int> Forward(TList& list)
    {
        std::vector<int> numbers;
        for (TList::iterator it = list.Begin(); it != list.End(); it.Next())
            numbers.push_back((*it)->m_Number);
        return numbers;
    }
    static std::vector<int> Backward(TList& list)
    {
        std::vector<int> numbers;
        TList::iterator it = list.End();
        // The walk starts at the sentinel and ends when Previous comes round to it again; on an
        // empty list the first step already does.
        for (it.Previous(); it != list.End(); it.Previous())
            numbers.push_back((*it)->m_Number);
        return numbers;
    }
    // A living list's sentinel is a chunk too, so one empty list counts as 1.
    static uint32_t InUse() { return TData::c_ListAllocator->GetTotalChunks() - TData::c_ListAllocator->GetAvailableChunks(); }

    TValue m_Values[8];
};

TEST_F(CChunkBasedListTest, AllocatorIsSharedAndDeletedByTheLastOwner)
{
    CAllocator* shared = TData::c_ListAllocator;
    EXPECT_EQ(shared->ChunkSize(), sizeof(CChunkBasedListNode<TValue*>));
    EXPECT_STREQ(shared->GetName(), "Chunk Based List Allocator");
    // The sizes 100 and 100 have no effect, because the allocator already exists; only the count
    // goes from 1 to 2.
    ASSERT_TRUE(TData::CreateOrReference(100, 100));
    EXPECT_EQ(TData::c_ListAllocator, shared) << "a second owner must not create another";
    EXPECT_EQ(TData::c_AllocatorRef, 2u);
    TData::Release();
    EXPECT_EQ(TData::c_ListAllocator, shared);
    EXPECT_EQ(TData::c_AllocatorRef, 1u);
}

TEST_F(CChunkBasedListTest, PushInsertAndEraseKeepOrderAndFirst)
{
    TList list;
    list.PushBack(&m_Values[2]);
    list.PushBack(&m_Values[3]);
    TList::iterator first = list.PushFront(&m_Values[1]);
    EXPECT_EQ(list.Begin(), first);
    TList::iterator front = list.Insert(list.Begin(), &m_Values[0]);
    EXPECT_EQ(list.Begin(), front) << "inserting before the first node makes it first";
    TList::iterator three = list.Begin();
    // The list is 0, 1, 2, 3 here, so three steps from the front reach 3, and 7 goes in before it.
    three.Next().Next().Next();
    list.Insert(three, &m_Values[7]);
    EXPECT_EQ(Forward(list), (std::vector<int>{0, 1, 2, 7, 3}));
    EXPECT_EQ(Backward(list), (std::vector<int>{3, 7, 2, 1, 0}));
    EXPECT_EQ(list.Size(), 5u);

    TList::iterator head = list.Begin();
    TList::iterator next = list.Erase(head, true);
    EXPECT_EQ(head, list.End()) << "the erasing iterator is left on the sentinel";
    EXPECT_EQ((*next)->m_Number, 1);
    EXPECT_EQ(list.Begin(), next) << "erasing the first node moves first to the next live node";

    TList::iterator end = list.End();
    TList::iterator result = list.Erase(end, true);
    EXPECT_EQ(result, list.End());
    EXPECT_EQ(list.Size(), 4u) << "Erase(End()) changes nothing";

    TList::iterator seven = list.Begin();
    seven.Next().Next();
    // With false, Erase returns the previous live node: from 1, 2, 7, 3 it drops 7 and gives 2.
    TList::iterator previous = list.Erase(seven, false);
    EXPECT_EQ((*previous)->m_Number, 2);
    EXPECT_EQ(Forward(list), (std::vector<int>{1, 2, 3}));
}

TEST_F(CChunkBasedListTest, ErasedNodeStaysUntilEveryIteratorMovedOn)
{
    TList list;
    for (int i = 0; i < 3; ++i)
        list.PushBack(&m_Values[i]);
    const uint32_t before = InUse();  // sentinel and three nodes
    TList::iterator eraser = list.Begin();
    eraser.Next();
    TList::iterator second = eraser;
    TList::iterator third = eraser;

    // Erase moves eraser to the sentinel, so only second and third still hold the erased node. Its
    // chunk can return after both have left.
    TList::iterator afterErase = list.Erase(eraser, true);
    EXPECT_EQ((*afterErase)->m_Number, 2);
    EXPECT_EQ(eraser, list.End());
    EXPECT_TRUE(second.IsErased());
    EXPECT_EQ((*second)->m_Number, 1) << "the erased node's value stays readable";
    EXPECT_EQ(InUse(), before) << "held by two iterators";

    second.Next();
    EXPECT_EQ((*second)->m_Number, 2) << "steps to the next live node";
    EXPECT_EQ(InUse(), before) << "one iterator still stands on it";

    third.Previous();
    EXPECT_EQ((*third)->m_Number, 0) << "and back to the previous live node";
    // Four chunks were in use, the sentinel and three nodes; now three are.
    EXPECT_EQ(InUse(), before - 1) << "the chunk returns once both moved on";
    EXPECT_EQ(Forward(list), (std::vector<int>{0, 2}));
}

TEST_F(CChunkBasedListTest, ChainOfErasedNodesIsSkippedAndReleased)
{
    TList list;
    for (int i = 0; i < 6; ++i)
        list.PushBack(&m_Values[i]);
    // A walker stands on 1 while the tick erases 1, 2 and 3 under it.
    TList::iterator walker = list.Begin();
    walker.Next();
    for (int i = 0; i < 3; ++i)
    {
        // The victim is always the node after 0, so the three rounds erase 1, 2 and 3 in turn
        // while walker holds the first of them.
        TList::iterator victim = list.Begin();
        victim.Next();
        list.Erase(victim, true);
    }
    walker.Next();
    EXPECT_EQ((*walker)->m_Number, 4);
    walker.Previous();
    EXPECT_EQ((*walker)->m_Number, 0);
    EXPECT_EQ(Forward(list), (std::vector<int>{0, 4, 5}));
}

TEST_F(CChunkBasedListTest, LongChainIsReleasedWithoutDeepRecursion)
{
    // Every erased node keeps the next one alive through its link; one release frees all.
    constexpr int c_Nodes = 300000;
    // The chain is long enough that a release using one nested call per node would risk running
    // out of stack.
    TList list;
    for (int i = 0; i < c_Nodes; ++i)
        list.PushBack(&m_Values[i % 8]);
    {
        // Standing on the first node, holder keeps the whole chain of erased nodes alive. The
        // inner block ends its life before the final count.
        TList::iterator holder = list.Begin();
        TList::iterator it = list.Begin();
        while (it != list.End())
            it = list.Erase(it, true);
        EXPECT_EQ(list.Size(), 0u);
        EXPECT_GT(InUse(), static_cast<uint32_t>(c_Nodes));
    }
    EXPECT_EQ(InUse(), 1u) << "only the sentinel is left";
}

TEST_F(CChunkBasedListTest, InsertAtAnErasedPositionGoesBeforeItsNextLiveNode)
{
    TList list;
    for (int i = 0; i < 3; ++i)
        list.PushBack(&m_Values[i]);
    // After eraser removes node 1, stale still stands on it. An insertion there lands before 2,
    // the next live node.
    TList::iterator stale = list.Begin();
    stale.Next();
    TList::iterator eraser = stale;
    list.Erase(eraser, true);
    list.Insert(stale, &m_Values[5]);
    EXPECT_EQ(Forward(list), (std::vector<int>{0, 5, 2}));
    EXPECT_EQ(Backward(list), (std::vector<int>{2, 5, 0}));

    TList::iterator again = stale;
    TList::iterator result = list.Erase(again, true);
    EXPECT_EQ(list.Size(), 3u) << "erasing an erased node twice must not count it twice";
    EXPECT_EQ((*result)->m_Number, 2);
}

TEST_F(CChunkBasedListTest, ClearAndDestructionReturnEveryNode)
{
    // Declared outside the block so that it outlives the list and holds its sentinel.
    TList::iterator survivor;
    {
        TList list;
        for (int i = 0; i < 5; ++i)
            list.PushBack(&m_Values[i]);
        list.Clear();
        EXPECT_EQ(list.Size(), 0u);
        EXPECT_EQ(list.Begin(), list.End());
        EXPECT_EQ(InUse(), 1u);
        list.PushBack(&m_Values[7]);
        EXPECT_EQ(list.Remove(&m_Values[7]), 1u);
        survivor = list.End();
    }
    EXPECT_EQ(InUse(), 1u) << "an iterator still holds the sentinel";
    survivor = TList::iterator();
}

TEST(CChunkBasedListExhaustedTest, RefusedInsertReturnsEnd)
{
    using TTiny = TChunkBasedListData<const char*>;
    // Two chunks and no growth: the sentinel takes one and "one" the other, so "two" must be
    // refused. The inner block destroys the list before Release deletes the allocator.
    ASSERT_TRUE(TTiny::CreateOrReference(2, 0));
    {
        CChunkBasedList<const char*> list;
        EXPECT_NE(list.PushBack("one"), list.End());
        EXPECT_EQ(list.PushBack("two"), list.End()) << "no chunk left and no growth";
        EXPECT_EQ(list.Size(), 1u);
    }
    TTiny::Release();
}
}  // namespace
