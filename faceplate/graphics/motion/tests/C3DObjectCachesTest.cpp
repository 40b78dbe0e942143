#include <gtest/gtest.h>

#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/motion/TCache.h"

namespace
{
struct TCountedObject : TCachedObject
{
    int32_t m_Value = 0;
};

class CaptureLog
{
public:
    CaptureLog() : m_Previous(GLogger) { GLogger = &m_Log; }
    ~CaptureLog() { GLogger = m_Previous; }
    CCaptureLogger m_Log;

private:
    CLogger* m_Previous;
};
}  // namespace

TEST(C3DObjectCachesTest, CacheGrowsInStepsAndHandsOutSlotsInOrder)
{
    CaptureLog log;
    TCache<TCountedObject> cache(10);
    EXPECT_EQ(cache.GetCacheSize(), 0);

    TCountedObject* first = cache.Take();
    EXPECT_EQ(cache.GetCacheSize(), 10);
    EXPECT_EQ(first->m_CacheIndex, 0);
    EXPECT_EQ(first->m_Cache, &cache);
    EXPECT_TRUE(log.m_Log.Contains("New Cache Size 10 for cache "));

    std::vector<TCountedObject*> taken{first};
    for (int i = 1; i < 9; ++i)
        taken.push_back(cache.Take());
    EXPECT_EQ(cache.GetCacheSize(), 10);
    // The tenth take grows before it hands out slot 9.
    TCountedObject* tenth = cache.Take();
    EXPECT_EQ(cache.GetCacheSize(), 20);
    EXPECT_EQ(tenth->m_CacheIndex, 9);
    EXPECT_TRUE(log.m_Log.Contains("New Cache Size 20 for cache "));
    EXPECT_EQ(cache.GetInUse(), 10);
    taken.push_back(tenth);

    // Objects of an earlier block stay where they were across growth.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(taken[i]->m_CacheIndex, i);
}

TEST(C3DObjectCachesTest, GivenBackSlotsAreReusedLastInFirstOut)
{
    TCache<TCountedObject> cache(10);
    std::vector<TCountedObject*> taken;
    for (int i = 0; i < 6; ++i)
        taken.push_back(cache.Take());
    cache.GiveBack(taken[3]);
    cache.GiveBack(taken[5]);
    EXPECT_EQ(cache.GetInUse(), 4);
    EXPECT_EQ(cache.Take(), taken[5]);
    EXPECT_EQ(cache.Take(), taken[3]);
    // With the free list empty again, the next take is a fresh slot.
    EXPECT_EQ(cache.Take()->m_CacheIndex, 6);
    EXPECT_EQ(cache.GetInUse(), 7);
    EXPECT_EQ(cache.GetHighWaterMark(), 7);
}

TEST(C3DObjectCachesDeathTest, GivingBackTwiceOrToAnotherCacheStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto twice = [] {
        TCache<TCountedObject> cache(4);
        TCountedObject* object = cache.Take();
        cache.GiveBack(object);
        cache.GiveBack(object);
    };
    const auto wrongCache = [] {
        TCache<TCountedObject> a(4);
        TCache<TCountedObject> b(4);
        b.Take();
        a.GiveBack(b.Take());
    };
    const auto handedAway = [] {
        TCache<TCountedObject> cache(4);
        TCountedObject* object = cache.Take();
        object->m_CacheIndex = -1;
        cache.GiveBack(object);
    };
    const char* const c_Range =
        "Assertion on Condition Index >= 0 && Index < m_CacheSize && m_FreeList\\[Index\\] == -1 module lmGraphics";
    EXPECT_DEATH(twice(), c_Range);
    EXPECT_DEATH(handedAway(), c_Range);
    EXPECT_DEATH(wrongCache(), "Assertion on Condition inElement->m_Cache == this module lmGraphics");
}
