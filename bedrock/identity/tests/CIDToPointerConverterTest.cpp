/*
 * Tests the table that finds an element from its identifier: bucket arithmetic, entry and removal,
 * growth, and lookups from other threads. Elements are given the table when constructed and leave
 * it when destroyed, so the tests mostly drive it through element lifetimes and then check lookups
 * and counts. A table is declared before the elements and readers that refer to it, so that it is
 * destroyed after them. In the threaded tests the main thread alone enters and removes elements
 * while the others look them up, and wrong answers are summed in an atomic counter read after the
 * readers are joined.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"

namespace
{
TEST(CIDToPointerConverterTest, BucketFormula)
{
    struct TCase
    {
        uint32_t m_Low;
        uint8_t m_High;
        uint32_t m_Bucket;
    };
    // 255 * 2^32 = 1095216660480; times 284691, modulo 1000, is 680.
    const TCase cases[] = {{1, 0, 691}, {0, 1, 536}, {1, 1, 227}, {0, 0, 0}, {0, 255, 680}};
    // Modulo 1000 the factor counts as 691 and 2^32 as 296, so low 0 with high 1 gives 296 * 691 =
    // 204536, bucket 536. With low 1 as well it is 536 + 691 = 1227, bucket 227.
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "low " << c.m_Low << " high " << int(c.m_High));
        EXPECT_EQ(CIDToPointerConverter::GetBucket(c.m_Low, c.m_High), c.m_Bucket);
    }
}

// The grown counts take a path without a divide; any count gives the plain remainder.
TEST(CIDToPointerConverterTest, BucketFormulaHoldsAtEveryCount)
{
    // 1000u << 22 is 4194304000, which still fits 32 bits; one more doubling would not. The counts
    // that are no doubling of 1000 check the general case.
    const uint32_t counts[] = {1000, 2000, 4000, 1024000, 1000u << 22, 125, 250, 1, 7, 999, 3000, 0xFFFFFFFF};
    const uint32_t lows[] = {0, 1, 589, 0x2000, 0x7FFFFFFF, 0xFFFFFFFF};
    const uint8_t highs[] = {0, 1, 0x80, 0xFF};
    for (uint32_t count : counts)
        for (uint32_t low : lows)
            for (uint8_t high : highs)
            {
                // The key has at most 40 bits and 284691 is below 2^19, so the product stays below
                // 2^59 and this reference value cannot wrap.
                const uint64_t hashed = ((uint64_t(high) << 32) | low) * CIDToPointerConverter::c_HashFactor;
                ASSERT_EQ(CIDToPointerConverter::GetBucket(low, high, count), hashed % count)
                    << "count " << count << " low " << low << " high " << int(high);
            }
}

TEST(CIDToPointerConverterTest, ElementsRegisterThemselvesAndNewestWins)
{
    CIDToPointerConverter table;
    // The high word is 0x102: high part 2 in the low byte, recycle counter 1 above it. GetPointer
    // with a full identifier compares the whole word; the lookups by parts use only the 2.
    const TUniqueID id = TUniqueID::FromParts(77, 2, 1);
    {
        CEngineElement nullElement(NullElementID, &table);
        EXPECT_EQ(table.GetCount(), 0u) << "a null id is never entered";
    }
    EXPECT_EQ(table.GetPointer(id), nullptr);
    auto first = std::make_unique<CEngineElement>(id, &table);
    EXPECT_EQ(table.GetPointer(id), first.get());
    EXPECT_EQ(table.GetPointer(77, 2), first.get());
    EXPECT_EQ(table.GetPointer(77, 3), nullptr) << "another high part is another key";
    EXPECT_EQ(table.GetPointer(TUniqueID::FromParts(77, 2, 2)), nullptr) << "the whole high word must agree";
    EXPECT_EQ(table.FindElement(TUniqueID::FromParts(77, 2, 2)), first.get()) << "FindElement looks up by parts";

    testing::internal::CaptureStderr();
    auto second = std::make_unique<CEngineElement>(TUniqueID::FromParts(77, 2, 5), &table);
    // The message names the identifier without its recycle counter: 77 is 0x4D below high part 2,
    // hence 20000004D although the new element carries counter 5.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Override of element ID HT for ID 20000004D"), std::string::npos) << log;
    EXPECT_EQ(log.find("Override", log.find("Override") + 1), std::string::npos) << "logged once";
    EXPECT_EQ(table.GetPointer(77, 2), second.get()) << "the newest element under an id is found";
    EXPECT_EQ(table.GetCount(), 1u) << "the older one left the table";

    first.reset();  // removes only itself, which is no longer there
    EXPECT_EQ(table.GetPointer(77, 2), second.get());
    CEngineElement stranger(NullElementID, &table);
    // The stranger was never entered, so removing it must leave the count alone.
    table.RemoveElement(&stranger);
    EXPECT_EQ(table.GetCount(), 1u);
    second.reset();
    EXPECT_EQ(table.GetPointer(77, 2), nullptr);
    EXPECT_EQ(table.GetCount(), 0u);
}

TEST(CIDToPointerConverterTest, ChangingTheIdMovesTheEntry)
{
    CIDToPointerConverter table;
    CEngineElement element(TUniqueID::FromParts(10, 1), &table);
    element.ChangeUniqueID(TUniqueID::FromParts(11, 1));
    EXPECT_EQ(table.GetPointer(10, 1), nullptr);
    EXPECT_EQ(table.GetPointer(11, 1), &element);
    // The bucket depends on the low and high parts alone, so a new counter does not change it, but
    // a lookup by full identifier must now match on counter 4.
    element.SetRecycleCounter(4);
    EXPECT_EQ(table.GetPointer(TUniqueID::FromParts(11, 1, 4)), &element);
}

// Ids whose buckets collide and whose run wraps past the table's last bucket (999, 999, 999,
// 999, 0, 0, 998): after any two removals every other element is still found.
TEST(CIDToPointerConverterTest, RemovalsInsideCollidingRunsKeepTheRestFound)
{
    // With high part 0 and 1000 buckets the bucket is low * 691 modulo 1000: 589 gives 406999, so
    // 999, and 178 gives 122998, so 998. Adding 1000 to a low keeps its bucket, which is how the
    // collisions are made.
    const uint32_t lows[] = {589, 1589, 178, 2589, 1000, 3589, 2000};
    constexpr size_t c_Count = std::size(lows);
    for (size_t first = 0; first < c_Count; ++first)
        for (size_t second = 0; second < c_Count; ++second)
        {
            // This leaves 7 * 6 = 42 ordered pairs. Both orders are tried because the second
            // removal works on a run the first has already changed.
            if (second == first)
                continue;
            SCOPED_TRACE(testing::Message() << "removed " << lows[first] << " then " << lows[second]);
            CIDToPointerConverter table;
            std::vector<std::unique_ptr<CEngineElement>> elements;
            for (uint32_t low : lows)
                elements.push_back(std::make_unique<CEngineElement>(TUniqueID::FromParts(low, 0), &table));
            // The two elements leave the table but stay alive, so an element still out of the
            // table at the end is removed once more by its destructor, which must do no harm.
            table.RemoveElement(elements[first].get());
            table.RemoveElement(elements[second].get());
            EXPECT_EQ(table.GetCount(), c_Count - 2);
            for (size_t i = 0; i < c_Count; ++i)
                EXPECT_EQ(table.GetPointer(lows[i], 0), i == first || i == second ? nullptr : elements[i].get())
                    << lows[i];
            // Entered again after the shifts, each is found under its own id.
            table.AddElement(elements[first].get());
            for (size_t i = 0; i < c_Count; ++i)
                EXPECT_EQ(table.GetPointer(lows[i], 0), i == second ? nullptr : elements[i].get()) << lows[i];
        }
}

// Three threads that look up 100 elements entered beforehand until stopped, counting every
// answer that is not the element.
class TStableReaders
{
public:
    // m_Stable is filled before the first thread starts and stays unchanged until the threads are
    // joined, so they read it without a lock. Lows start at 1 because 0 with high part 0 is the
    // null identifier, which is never entered; element i is therefore at index i - 1.
    explicit TStableReaders(CIDToPointerConverter& table) : m_Table(table)
    {
        for (uint32_t i = 1; i <= 100; ++i)
            m_Stable.push_back(std::make_unique<CEngineElement>(TUniqueID::FromParts(i, 0), &table));
        for (int r = 0; r < 3; ++r)
            m_Threads.emplace_back([this] {
                while (!m_Stop.load())
                    for (uint32_t i = 1; i <= 100; ++i)
                        if (m_Table.GetPointer(TUniqueID::FromParts(i, 0)) != m_Stable[i - 1].get())
                            m_Wrong.fetch_add(1);
            });
    }
    // The threads use the members and a joinable std::thread must not be destroyed, so they are
    // joined here even if Stop was not called.
    ~TStableReaders() { (void)Stop(); }
    // May be called twice, since joined threads are skipped. The count is read after the joins and
    // is therefore final.
    uint32_t Stop()
    {
        m_Stop.store(true);
        for (std::thread& t : m_Threads)
            if (t.joinable())
                t.join();
        return m_Wrong.load();
    }

private:
    CIDToPointerConverter& m_Table;
    std::vector<std::unique_ptr<CEngineElement>> m_Stable;
    std::atomic<bool> m_Stop{false};
    std::atomic<uint32_t> m_Wrong{0};
    std::vector<std::thread> m_Threads;
};

TEST(CIDToPointerConverterTest, ReadersRunWhileTheDistributorWrites)
{
    CIDToPointerConverter table;
    TStableReaders readers(table);
    for (uint32_t round = 0; round < 200; ++round)
    {
        // Enters and leaves the table in each round. Rounds 1 to 100 use lows 1001 to 1100, which
        // share buckets with the stable elements 1 to 100, so entries come and go where the
        // readers are searching.
        CEngineElement transient(TUniqueID::FromParts(1000 + round, 0), &table);
        EXPECT_EQ(table.GetPointer(1000 + round, 0), &transient);
    }
    EXPECT_EQ(readers.Stop(), 0u);
}

TEST(CIDToPointerConverterTest, BucketsGrowWithTheElementsAndLookupsStayRight)
{
    CIDToPointerConverter table;
    EXPECT_EQ(table.GetBucketCount(), 1000u);
    // Three high parts per low part: keys that share a low part must stay apart.
    std::vector<std::unique_ptr<CEngineElement>> elements;
    // 3000 low parts times 3 high parts make 9000 elements. Doubling from 1000 passes 2000, 4000
    // and 8000 and stops at 16000, the first count not below 9000.
    for (uint32_t low = 0x2000; low < 0x2000 + 3000; ++low)
        for (uint8_t high = 0; high < 3; ++high)
            elements.push_back(std::make_unique<CEngineElement>(TUniqueID::FromParts(low, high), &table));
    EXPECT_EQ(table.GetCount(), 9000u);
    EXPECT_EQ(table.GetBucketCount(), 16000u) << "doubled while the table held more elements than buckets";
    for (const auto& element : elements)
        ASSERT_EQ(table.GetPointer(element->GetUniqueID()), element.get()) << element->GetUniqueID().Get64();
    EXPECT_EQ(table.GetPointer(0x1FFF, 0), nullptr);
    EXPECT_EQ(table.GetPointer(0x2000, 3), nullptr);

    // Newest wins after growth, and the replaced holder's removal leaves the newer one.
    testing::internal::CaptureStderr();
    auto newer = std::make_unique<CEngineElement>(TUniqueID::FromParts(0x2005, 1), &table);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Override of element ID HT for ID 100002005"),
              std::string::npos);
    EXPECT_EQ(table.GetPointer(0x2005, 1), newer.get());
    // Three elements were pushed per low part, so index 5 * 3 + 1 = 16 holds low 0x2005 with high
    // part 1, the one that newer replaced.
    elements[5 * 3 + 1].reset();
    EXPECT_EQ(table.GetPointer(0x2005, 1), newer.get());
    EXPECT_EQ(table.GetCount(), 9000u);

    // Removal empties the grown table; the buckets stay.
    newer.reset();
    elements.clear();
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.GetPointer(0x2001, 2), nullptr);
    EXPECT_EQ(table.GetBucketCount(), 16000u);
}

TEST(CIDToPointerConverterTest, ReadersFindEveryElementWhileTheTableGrows)
{
    CIDToPointerConverter table;
    TStableReaders readers(table);
    std::vector<std::unique_ptr<CEngineElement>> burst;
    // High part 1 keeps these keys apart from the readers' elements, which have high part 0.
    // Together they make 20100 elements, so the table must double several times under the lookups.
    for (uint32_t i = 0; i < 20000; ++i)
        burst.push_back(std::make_unique<CEngineElement>(TUniqueID::FromParts(0x10000 + i, 1), &table));
    EXPECT_EQ(readers.Stop(), 0u);
    EXPECT_GE(table.GetBucketCount(), 20100u);
    for (uint32_t i = 0; i < 20000; i += 997)
        EXPECT_EQ(table.GetPointer(0x10000 + i, 1), burst[i].get());
}
// An element that sits behind another of the same bucket moves forward when that one
// leaves; readers looking it up meanwhile must find it, never the leaver or nothing.
TEST(CIDToPointerConverterTest, ReadersFindAnElementWhileItMovesInItsRun)
{
    struct TProbe
    {
        uint32_t m_Low;
        const CEngineElement* m_Element;
    };
    CIDToPointerConverter table;
    std::atomic<const TProbe*> published{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> wrong{0};
    // One counter per reader: a shared one could advance by two while the slower reader is still
    // in an old pass.
    std::atomic<uint64_t> passes[2] = {};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&, r] {
            while (!stop.load())
            {
                // The acquire load pairs with the release store, so a reader that sees the probe
                // also sees its fields filled in.
                if (const TProbe* probe = published.load(std::memory_order_acquire))
                    if (table.GetPointer(probe->m_Low, 0) != probe->m_Element)
                        wrong.fetch_add(1);
                passes[r].fetch_add(1, std::memory_order_acq_rel);
            }
        });
    // Returns once every reader has started a pass since the call.
    const auto waitForPasses = [&passes] {
        // Two passes are needed: the first increment may end a pass that began before the call and
        // still uses the old probe, while the second ends one that began after it.
        const uint64_t seen[2] = {passes[0].load(), passes[1].load()};
        while (passes[0].load() < seen[0] + 2 || passes[1].load() < seen[1] + 2)
            std::this_thread::yield();
    };
    for (uint32_t round = 0; round < 300; ++round)
    {
        // Lows a multiple of 1000 apart share a bucket: the second stands behind the first.
        const uint32_t low = 1 + round % 997;
        // In round 0 the lows are 1 and 1001; 691 and 1001 * 691 = 691691 both give bucket 691.
        auto ahead = std::make_unique<CEngineElement>(TUniqueID::FromParts(low, 0), &table);
        auto moving = std::make_unique<CEngineElement>(TUniqueID::FromParts(low + 1000, 0), &table);
        const TProbe probe{low + 1000, moving.get()};
        published.store(&probe, std::memory_order_release);
        waitForPasses();
        // Both readers are looking up the second element by now, so its move into the freed place
        // happens under their lookups.
        ahead.reset();
        waitForPasses();
        // The probe and its element end with this round. Readers must first see null and finish
        // their pass, or one could still read a destroyed probe.
        published.store(nullptr, std::memory_order_release);
        waitForPasses();
    }
    stop.store(true);
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_EQ(table.GetCount(), 0u);
}

}  // namespace
