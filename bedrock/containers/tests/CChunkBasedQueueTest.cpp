/*
 * Checks the message queue with real messages built in chunks of a small allocator that cannot
 * grow. Counting the available chunks at the end shows whether each message was freed. The death
 * test covers the assertions that guard PushRecord.
 */
#include <gtest/gtest.h>
#include "bedrock/containers/CChunkBasedQueue.h"
#include "groundwork/allocator/CAllocator.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint32_t c_ChunkBytes = MsgChunkBytes(CMsg::c_HeaderSize + 8);

CMsg* NewMessage(CAllocator& allocator, uint16_t type)
{
    TChunkRecord* record = allocator.GetChunk(0);
    return record ? CMsg::Construct(record, c_ChunkBytes, type, 8, 0, "Test", 1) : nullptr;
}

TEST(CChunkBasedQueueTest, MessagesLeaveInArrivalOrder)
{
    CAllocator allocator(c_ChunkBytes, 4, 0, 0, 0, "Queue Test");
    CChunkBasedQueue queue;
    EXPECT_EQ(queue.Pop(), nullptr);
    CMsg* a = NewMessage(allocator, 5);
    CMsg* b = NewMessage(allocator, 6);
    CMsg* c = NewMessage(allocator, 7);
    queue.Push(a);
    queue.Push(b);
    // Popping between pushes makes the queue shrink and grow again; a returns behind c, which
    // leaves b, c, a.
    EXPECT_EQ(queue.Pop(), a);
    queue.Push(c);
    queue.Push(a);
    EXPECT_EQ(queue.Size(), 3u);
    EXPECT_EQ(queue.Peek(), b);
    EXPECT_EQ(queue.Pop(), b);
    EXPECT_EQ(queue.Pop(), c);
    EXPECT_EQ(queue.Pop(), a);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.Size(), 0u);
    // Popped records are unlinked, so they can be queued again or freed.
    queue.Push(b);
    EXPECT_EQ(queue.Pop(), b);
    for (CMsg* msg : {a, b, c})
        CMsg_delete(msg);
    EXPECT_EQ(allocator.GetAvailableChunks(), 4u);
}

TEST(CChunkBasedQueueTest, DeleteQueuedMessagesFreesEveryChunkAndMoveCarriesTheQueue)
{
    CAllocator allocator(c_ChunkBytes, 4, 0, 0, 0, "Queue Test");
    CChunkBasedQueue queue;
    for (int i = 0; i < 3; ++i)
        queue.Push(NewMessage(allocator, 9));
    // Constructing from the queue takes its chain over and leaves the source empty, so the three
    // messages are freed once.
    CChunkBasedQueue moved(std::move(queue));
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(moved.Size(), 3u);
    EXPECT_EQ(DeleteQueuedMessages(moved), 3u);
    EXPECT_TRUE(moved.IsEmpty());
    EXPECT_EQ(allocator.GetAvailableChunks(), 4u);
}

TEST(CChunkBasedQueueDeathTest, PushingALinkedRecordStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CAllocator allocator(c_ChunkBytes, 2, 0, 0, 0, "Queue Test");
    CChunkBasedQueue queue;
    CMsg* msg = NewMessage(allocator, 3);
    queue.Push(msg);
    // A sole queued record has a null m_Next, so it is the comparison with m_Tail that stops this
    // push. The death runs in a child process; here msg is still queued once and has to be popped
    // before it is freed.
    EXPECT_DEATH(queue.Push(msg), "Assertion on Condition");
    EXPECT_DEATH(queue.Push(nullptr), "Data");
    queue.Pop();
    CMsg_delete(msg);
}
}  // namespace
