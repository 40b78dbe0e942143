/*
 * Exercises the chunk allocator through its public calls and counters: first the plain free list,
 * then growth, waiting and the per-thread stocks, and last the assertions that stop misuse. The
 * expected counts follow from the constructor's initial count and growth and from the stock batch,
 * so changing one of those numbers means recomputing the checks below it. Tests with a helper
 * thread use a mutex and condition variables to fix the order of takes and frees where the counts
 * depend on it. A test that swaps the process clock puts it back before its local clock goes out
 * of scope.
 */
#include <gtest/gtest.h>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include "groundwork/allocator/CAllocator.h"
#include "platform/clock/CClock.h"

namespace
{
// Copies the word out instead of casting the pointer, because a guard can sit at an unaligned
// address: after a 41-byte chunk whose data is 16-byte aligned, it starts at offset 41.
uint32_t WordAt(const void* where)
{
    uint32_t value;
    std::memcpy(&value, where, sizeof(value));
    return value;
}

TEST(CAllocatorTest, ChunksAreAlignedGuardedAndFoundByTheirData)
{
    CAllocator allocator(41, 4, 0, 0, 0, "Messages");
    EXPECT_EQ(allocator.GetTotalChunks(), 4u);
    EXPECT_EQ(allocator.GetAvailableChunks(), 4u);
    std::vector<TChunkRecord*> taken;
    std::set<void*> data;
    for (int i = 0; i < 4; ++i)
    {
        TChunkRecord* record = allocator.GetChunk(0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_Owner, &allocator);
        EXPECT_EQ(record->m_Next, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(record->m_Chunk) % 16, 0u);
        const uint8_t* bytes = static_cast<const uint8_t*>(record->m_Chunk);
        EXPECT_EQ(WordAt(bytes - 4), CAllocator::c_GuardBefore);
        EXPECT_EQ(WordAt(bytes + allocator.ChunkSize()), CAllocator::c_GuardAfter);
        // Fills up to the last byte before the rear guard, so the guard check that follows proves
        // that the usable size does not overlap the guard.
        std::memset(record->m_Chunk, 0xA5, allocator.ChunkSize());  // the whole chunk is usable
        allocator.CheckChunkGuards(record);
        EXPECT_EQ(allocator.RecordOf(record->m_Chunk), record);
        // The lookup accepts only the exact start of a chunk's data; an address inside the chunk
        // gives null.
        EXPECT_EQ(allocator.RecordOf(bytes + 1), nullptr);
        data.insert(record->m_Chunk);
        taken.push_back(record);
    }
    EXPECT_EQ(data.size(), 4u);
    EXPECT_EQ(allocator.GetAvailableChunks(), 0u);
    // With growth 0 and no retries, an exhausted allocator answers null at once.
    EXPECT_EQ(allocator.GetChunk(0), nullptr);

    // Two kinds of foreign address must both miss: one on the stack and one that is a real chunk,
    // but in another allocator's block.
    int local = 0;
    CAllocator other(41, 1, 0, 0, 0, "Other");
    TChunkRecord* foreign = other.GetChunk(0);
    EXPECT_EQ(allocator.RecordOf(&local), nullptr);
    EXPECT_EQ(allocator.RecordOf(foreign->m_Chunk), nullptr);
    EXPECT_EQ(allocator.RecordOf(nullptr), nullptr);
    other.FreeChunk(foreign);

    for (TChunkRecord* record : taken)
        allocator.FreeChunk(record);
    EXPECT_EQ(allocator.GetAvailableChunks(), 4u);
}

TEST(CAllocatorTest, FreeListTakesFromTheHeadAndAppendsAtTheTail)
{
    CAllocator allocator(8, 3, 0, 0, 0, "Chunk Based List Allocator");
    TChunkRecord* a = allocator.GetChunk(0);
    TChunkRecord* b = allocator.GetChunk(0);
    // The third chunk is still on the list, so these frees leave the order third, a, b, and the
    // next three takes must return them in that order.
    allocator.FreeChunk(a);
    allocator.FreeChunk(b);
    EXPECT_EQ(allocator.m_LastAvilableChunk, b);
    TChunkRecord* c = allocator.GetChunk(0);  // the one never taken
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(allocator.GetChunk(0), a);
    EXPECT_EQ(allocator.GetChunk(0), b);
    allocator.FreeChunk(a);
    allocator.FreeChunk(b);
    allocator.FreeChunk(c);
}

TEST(CAllocatorTest, GrowsByItsGrowthWhenEmpty)
{
    CAllocator allocator(16, 2, 5, 0, 0, "Growing");
    std::vector<TChunkRecord*> taken;
    for (int i = 0; i < 8; ++i)
    {
        taken.push_back(allocator.GetChunk(0));
        ASSERT_NE(taken.back(), nullptr);
    }
    // Two initial chunks cover takes 1 and 2, take 3 adds five (7 in total) and take 8 adds five
    // more: 12 in total, with 4 left over after 8 takes.
    EXPECT_EQ(allocator.GetTotalChunks(), 12u);
    EXPECT_EQ(allocator.GetAvailableChunks(), 4u);
    for (TChunkRecord* record : taken)
    {
        // The chunks now come from three separately added blocks, so the lookup has to pick the
        // right block first.
        EXPECT_EQ(allocator.RecordOf(record->m_Chunk), record);
        allocator.FreeChunk(record);
    }
    EXPECT_EQ(allocator.GetAvailableChunks(), 12u);
}

TEST(CAllocatorTest, ExhaustedWithoutGrowthSleepsPerRetryThenGivesUp)
{
    CVirtualClock clock(500);
    SetPlatformClock(&clock);
    CAllocator allocator(32, 1, 0, 0, 0, "Fixed");
    TChunkRecord* only = allocator.GetChunk(0);
    ASSERT_NE(only, nullptr);
    // Three retries of 1 ms each give three sleeps and 3 ms in total on the virtual clock, so no
    // real time is spent. The call with 0 retries below must add none, and neither may a take that
    // finds a free chunk.
    EXPECT_EQ(allocator.GetChunk(3), nullptr);
    EXPECT_EQ(clock.GetSleepCount(), 3u);
    EXPECT_EQ(clock.GetSleptTotal(), 3u);
    EXPECT_EQ(allocator.GetChunk(0), nullptr);
    EXPECT_EQ(clock.GetSleepCount(), 3u);
    allocator.FreeChunk(only);
    EXPECT_EQ(allocator.GetChunk(3), only);
    EXPECT_EQ(clock.GetSleepCount(), 3u);
    allocator.FreeChunk(only);
    // The clock is a local object, so the platform must drop its pointer before the object is
    // destroyed.
    SetPlatformClock(nullptr);
}

TEST(CAllocatorTest, ThreadsShareOneAllocator)
{
    CAllocator allocator(24, 16, 16, 0, 0, "Shared");
    constexpr int c_Threads = 4, c_Rounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < c_Threads; ++t)
        threads.emplace_back([&allocator, t] {
            for (int i = 0; i < c_Rounds; ++i)
            {
                TChunkRecord* record = allocator.GetChunk(0);
                // A failed ASSERT inside the lambda leaves only this thread's function; the other
                // threads and the test body carry on.
                ASSERT_NE(record, nullptr);
                std::memset(record->m_Chunk, t, allocator.ChunkSize());
                ASSERT_EQ(allocator.RecordOf(record->m_Chunk), record);
                allocator.FreeChunk(record);
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Read only after the joins, when each thread has returned what it took, so free and total
    // must agree whether or not the allocator grew.
    EXPECT_EQ(allocator.GetAvailableChunks(), allocator.GetTotalChunks());
}

// With thread stocks a thread refills its stock a batch at a time and, holding twice the
// batch, gives one batch back; a thread's stock goes back when it ends. Free chunks in
// stocks count as available.
TEST(CAllocatorTest, ThreadStocksTakeAndGiveBackInBatches)
{
    CAllocator allocator(24, 16, 8, 0, 0, "Stocked");
    allocator.EnableThreadStocks(4);
    // Reads the field directly because GetAvailableChunks would add the chunks in the threads'
    // stocks. Batches that stocks gave back are counted here too, although they are not linked
    // into the free list.
    const auto onFreeList = [&allocator] {
        CCriticalSectionLock lock(allocator.m_Lock);
        return allocator.m_AvilableChunks;
    };
    std::vector<TChunkRecord*> taken;
    // The refill moves 4 of the 16 chunks into this thread's stock and hands one out, leaving 12
    // outside and 3 in the stock, hence 15 available.
    taken.push_back(allocator.GetChunk(0));
    EXPECT_EQ(onFreeList(), 12u) << "one batch taken for one chunk";
    EXPECT_EQ(allocator.GetAvailableChunks(), 15u);
    // The first three of these takes empty the stock and the fourth refills it: 8 chunks remain
    // outside and 3 in the stock. The five frees below then bring the stock to 8, twice the batch,
    // so 4 go back and 4 stay.
    for (int i = 0; i < 4; ++i)
        taken.push_back(allocator.GetChunk(0));
    EXPECT_EQ(onFreeList(), 8u);
    EXPECT_EQ(allocator.GetAvailableChunks(), 11u);
    for (TChunkRecord* record : taken)
    {
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_Next, nullptr);
        EXPECT_FALSE(record->m_Free);
        allocator.FreeChunk(record);
    }
    EXPECT_EQ(onFreeList(), 12u) << "a stock of 8 gives 4 back";
    EXPECT_EQ(allocator.GetAvailableChunks(), 16u);

    // Another thread's stock: taken from the free list, returned whole when it ends.
    std::thread other([&allocator] {
        TChunkRecord* record = allocator.GetChunk(0);
        ASSERT_NE(record, nullptr);
        allocator.FreeChunk(record);
    });
    // The other thread's stock goes back when the thread ends, so the counter is back at 12 only
    // after the join.
    other.join();
    EXPECT_EQ(onFreeList(), 12u);
    EXPECT_EQ(allocator.GetAvailableChunks(), allocator.GetTotalChunks());

    // An empty allocator grows by at least a batch.
    taken.clear();
    // This thread's stock holds 4 chunks and 12 are outside, so 16 takes use up everything and the
    // 17th adds the growth of 8, for 24 in total.
    for (int i = 0; i < 17; ++i)
        taken.push_back(allocator.GetChunk(0));
    EXPECT_EQ(allocator.GetTotalChunks(), 24u);
    for (TChunkRecord* record : taken)
        allocator.FreeChunk(record);
    EXPECT_EQ(allocator.GetAvailableChunks(), allocator.GetTotalChunks());
}

// A thread that keeps a stock of an allocator that dies forgets it: the chunks went with the
// allocator, and a new allocator at the same address starts with an empty stock.
TEST(CAllocatorTest, AThreadsStockForgetsAnAllocatorThatDies)
{
    // An optional keeps its value in place, so the second allocator is built at the address of the
    // first, which is the case a stock looked up by address could confuse.
    std::optional<CAllocator> allocator;
    allocator.emplace(24, 8, 8, 0, 0, "First");
    allocator->EnableThreadStocks(4);
    std::mutex lock;
    std::condition_variable turn;
    int step = 0;
    // The predicate is checked under the mutex before sleeping, so a step made before the wait
    // begins is not missed. Testing for equality works because the two threads take turns: neither
    // advances the step past a value the other still waits for.
    const auto waitFor = [&](int wanted) {
        std::unique_lock<std::mutex> hold(lock);
        turn.wait(hold, [&] { return step == wanted; });
    };
    const auto next = [&] {
        std::lock_guard<std::mutex> hold(lock);
        ++step;
        turn.notify_all();
    };
    std::thread worker([&] {
        allocator->FreeChunk(allocator->GetChunk(0));
        next();  // 1: the worker's stock holds chunks
        waitFor(2);
        TChunkRecord* record = allocator->GetChunk(0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_Owner, &*allocator);
        allocator->FreeChunk(record);
        next();  // 3
    });
    waitFor(1);
    EXPECT_EQ(allocator->GetAvailableChunks(), 8u);
    // The worker is past its first take and free and touches the allocator again only after step
    // 2, so the allocator can be replaced while the worker's old stock still exists.
    allocator.reset();
    allocator.emplace(24, 8, 8, 0, 0, "Second");
    allocator->EnableThreadStocks(4);
    next();  // 2
    waitFor(3);
    EXPECT_EQ(allocator->GetAvailableChunks(), allocator->GetTotalChunks());
    worker.join();
    // This thread never takes a chunk and so has no stock of its own; once the worker has ended,
    // all 8 chunks must be counted outside any stock.
    EXPECT_EQ(allocator->GetAvailableChunks(), 8u);
    CCriticalSectionLock hold(allocator->m_Lock);
    EXPECT_EQ(allocator->m_AvilableChunks, 8u) << "the worker's stock went back when it ended";
}

// The message pattern: one thread takes every chunk, another frees it.
TEST(CAllocatorTest, ChunksTakenOnOneThreadAndFreedOnAnother)
{
    CAllocator allocator(32, 64, 64, 0, 0, "Handed");
    allocator.EnableThreadStocks(16);
    constexpr int c_Chunks = 20000;
    std::mutex lock;
    std::condition_variable ready;
    std::condition_variable room;
    std::deque<TChunkRecord*> handed;
    std::thread consumer([&] {
        for (int i = 0; i < c_Chunks; ++i)
        {
            std::unique_lock<std::mutex> hold(lock);
            ready.wait(hold, [&] { return !handed.empty(); });
            TChunkRecord* record = handed.front();
            handed.pop_front();
            room.notify_one();
            // Releases the queue before freeing, so that the free can overlap the producer's next
            // take; that contention is what the test is after.
            hold.unlock();
            // The queue is first in, first out, so the i-th chunk must still carry i. A chunk
            // handed out twice or overwritten while queued would show up here.
            EXPECT_EQ(WordAt(record->m_Chunk), static_cast<uint32_t>(i));
            allocator.FreeChunk(record);
        }
    });
    for (int i = 0; i < c_Chunks; ++i)
    {
        TChunkRecord* record = allocator.GetChunk(0);
        ASSERT_NE(record, nullptr);
        const uint32_t word = static_cast<uint32_t>(i);
        std::memcpy(record->m_Chunk, &word, sizeof(word));
        std::unique_lock<std::mutex> hold(lock);
        // The cap bounds the chunks in flight: at most 256 queued, one in each thread's hands and
        // what the two stocks hold, which stays far below the limit of 2000 checked at the end.
        // Without it a slow consumer would let the producer grow the allocator at will.
        room.wait(hold, [&] { return handed.size() < 256; });
        handed.push_back(record);
        ready.notify_one();
    }
    consumer.join();
    EXPECT_EQ(allocator.GetAvailableChunks(), allocator.GetTotalChunks());
    EXPECT_LT(allocator.GetTotalChunks(), 2000u) << "freed chunks come back into use";
}

// Without growth, chunks that another thread freed come back to a taker as a whole batch
// once that thread holds two, and the rest when it ends; the taker's wait sees both.
TEST(CAllocatorTest, ChunksFreedOnAnotherThreadReachATakerWithoutGrowth)
{
    CAllocator allocator(24, 8, 0, 0, 0, "Fixed");
    allocator.EnableThreadStocks(4);
    std::vector<TChunkRecord*> taken;
    for (int i = 0; i < 8; ++i)
        taken.push_back(allocator.GetChunk(0));
    EXPECT_EQ(allocator.GetChunk(0), nullptr) << "every chunk is out";

    std::mutex lock;
    std::condition_variable turn;
    int step = 0;
    std::thread freer([&] {
        for (TChunkRecord* record : taken)
            allocator.FreeChunk(record);
        std::unique_lock<std::mutex> hold(lock);
        step = 1;
        turn.notify_all();
        // Keeps the freer alive, because its stock would go back as soon as it ended. Of its 8
        // frees, the eighth fills the stock to twice the batch and returns 4; the other 4 stay
        // with it until step 2.
        turn.wait(hold, [&] { return step == 2; });
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        turn.wait(hold, [&] { return step == 1; });
    }
    EXPECT_EQ(allocator.GetAvailableChunks(), 8u);
    taken.clear();
    for (int i = 0; i < 4; ++i)
    {
        taken.push_back(allocator.GetChunk(0));
        ASSERT_NE(taken.back(), nullptr) << i;
    }
    CVirtualClock clock(500);
    SetPlatformClock(&clock);
    EXPECT_EQ(allocator.GetChunk(3), nullptr) << "the freer's other batch is still in its stock";
    EXPECT_EQ(clock.GetSleepCount(), 3u) << "a stock waits per retry as the free list does";
    SetPlatformClock(nullptr);
    {
        std::lock_guard<std::mutex> hold(lock);
        step = 2;
        turn.notify_all();
    }
    freer.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(allocator.GetChunk(0), nullptr) << "given back when the freer ended";
    EXPECT_EQ(allocator.GetAvailableChunks(), 0u);
    EXPECT_EQ(allocator.GetTotalChunks(), 8u);
}

// The suffix DeathTest makes googletest run these tests ahead of the ordinary ones.
class CAllocatorDeathTest : public ::testing::Test
{
protected:
    // In this style the child process starts the test binary afresh and runs up to the death
    // statement, instead of carrying on from a fork of the current process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CAllocatorDeathTest, OverwrittenGuardWordsAreCaught)
{
    struct TCase
    {
        const char* m_Name;
        // A negative offset counts from the start of the data, the others from the end of the
        // chunk: with 20-byte chunks, -1 is data[-1], the last byte of the front guard, and 3 is
        // data[23], the last byte of the rear one.
        int m_Offset;
        const char* m_Expected;
    };
    const TCase cases[] = {
        {"before", -1, "0xDEADBEEF"},
        {"after", 0, "0xBEEFDEAD"},
        {"after, last byte", 3, "0xBEEFDEAD"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        auto overrun = [&c] {
            CAllocator allocator(20, 1, 0, 0, 0, "Guarded");
            TChunkRecord* record = allocator.GetChunk(0);
            uint8_t* data = static_cast<uint8_t*>(record->m_Chunk);
            if (c.m_Offset < 0)
                data[c.m_Offset] ^= 0xFF;
            else
                data[allocator.ChunkSize() + c.m_Offset] ^= 0xFF;
            allocator.FreeChunk(record);
        };
        EXPECT_DEATH(overrun(), std::string("Assertion on Condition .*") + c.m_Expected + ".* module lmGroundwork");
    }
}

TEST_F(CAllocatorDeathTest, DoubleFreeIsCaughtAnywhereInTheFreeList)
{
    // The two cases need different checks. With b freed after a, a's next link is set and the link
    // check fires. With a as the tail its link is null, so only the m_Free flag can tell that it
    // is already free.
    auto freeTwice = [](bool lastOfList) {
        CAllocator allocator(8, 3, 0, 0, 0, "Twice");
        TChunkRecord* a = allocator.GetChunk(0);
        TChunkRecord* b = allocator.GetChunk(0);
        allocator.FreeChunk(a);
        if (!lastOfList)
            allocator.FreeChunk(b);  // a is no longer the tail: its next is set
        allocator.FreeChunk(a);
    };
    EXPECT_DEATH(freeTwice(false), "Assertion on Condition Info->NextChunkInfo == \\(PChunkID\\)NULL");
    EXPECT_DEATH(freeTwice(true), "Assertion on Condition !Info->m_Free");
}

TEST_F(CAllocatorDeathTest, ForeignChunkIsRefused)
{
    auto freeForeign = [] {
        CAllocator first(8, 1, 0, 0, 0, "First");
        CAllocator second(8, 1, 0, 0, 0, "Second");
        second.FreeChunk(first.GetChunk(0));
    };
    EXPECT_DEATH(freeForeign(), "Assertion on Condition Info->ChunkOwner == this");
    // The pattern runs straight from Info to the module name, so it matches the null check alone
    // and not a condition that begins with Info->.
    EXPECT_DEATH({ CAllocator(8, 1, 0, 0, 0, "Null").FreeChunk(nullptr); }, "Assertion on Condition Info module");
}

TEST_F(CAllocatorDeathTest, ReferencedChunkLogsItsCountAndStops)
{
    auto freeReferenced = [](const char* name) {
        CAllocator allocator(8, 1, 0, 0, 0, name);
        TChunkRecord* record = allocator.GetChunk(0);
        // The erased flag sits in bit 31 of the same word, so the log must mask it out to print 2.
        record->m_Reference = TChunkRecord::c_ErasedFlag | 2;
        allocator.FreeChunk(record);
    };
    EXPECT_DEATH(freeReferenced("List Nodes"),
                 "Ref Count is 2 allocator name List Nodes(.|\n)*Assertion on Condition !Info->RefCount");
    EXPECT_DEATH(freeReferenced(nullptr), "Ref Count is 2 allocator name No Name");
}
}  // namespace
