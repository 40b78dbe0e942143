/*
 * Checks the object cache by itself and then the set of movement caches built on it. The first
 * tests take and give back plain objects to pin down growth, slot order and reuse; the death tests
 * pin down which assertion stops a wrong return. The later tests go through CreateMovement and
 * FreeMovement, relying on a freed object being the next one handed out to see that it returned to
 * its own cache and was reset.
 */
#include <gtest/gtest.h>

#include <functional>

#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/motion/TCache.h"

namespace
{
// TCache needs its element type to derive from TCachedObject, because it writes the owner and slot
// through that base.
struct TCountedObject : TCachedObject
{
    int32_t m_Value = 0;
};

// Redirects the global logger to a capturing one for its lifetime. The destructor body puts the
// old logger back before m_Log is destroyed, so GLogger does not point at a dead object.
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
    // The first take raises the mark to 1, which is not below the size of 0, so a whole step of 10
    // is built.
    EXPECT_EQ(cache.GetCacheSize(), 10);
    EXPECT_EQ(first->m_CacheIndex, 0);
    EXPECT_EQ(first->m_Cache, &cache);
    // The text stops before the cache's address, which differs from run to run.
    EXPECT_TRUE(log.m_Log.Contains("New Cache Size 10 for cache "));

    std::vector<TCountedObject*> taken{first};
    for (int i = 1; i < 9; ++i)
        taken.push_back(cache.Take());
    EXPECT_EQ(cache.GetCacheSize(), 10);
    // The tenth take grows before it hands out slot 9.
    TCountedObject* tenth = cache.Take();
    // The tenth take raises the mark to 10, equal to the size, and so grows the cache although
    // slot 9 was already built.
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
    // The free list now runs 5, 3, end, which gives the order of the takes below.
    cache.GiveBack(taken[5]);
    EXPECT_EQ(cache.GetInUse(), 4);
    EXPECT_EQ(cache.Take(), taken[5]);
    EXPECT_EQ(cache.Take(), taken[3]);
    // With the free list empty again, the next take is a fresh slot.
    EXPECT_EQ(cache.Take()->m_CacheIndex, 6);
    // Six taken, two given back and three taken again make 7.
    EXPECT_EQ(cache.GetInUse(), 7);
    EXPECT_EQ(cache.GetHighWaterMark(), 7);
}

TEST(C3DObjectCachesDeathTest, GivingBackTwiceOrToAnotherCacheStops)
{
    // The threadsafe style runs the test binary anew for the child process instead of only
    // forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto twice = [] {
        TCache<TCountedObject> cache(4);
        TCountedObject* object = cache.Take();
        cache.GiveBack(object);
        // The first return marked slot 0 as the end of the free list (-2), so it no longer reads
        // -1, in use.
        cache.GiveBack(object);
    };
    const auto wrongCache = [] {
        TCache<TCountedObject> a(4);
        TCache<TCountedObject> b(4);
        b.Take();
        // The owner is compared before the index is looked at, so this stops at the first
        // assertion, although a is still empty and the index would fail as well.
        a.GiveBack(b.Take());
    };
    const auto handedAway = [] {
        TCache<TCountedObject> cache(4);
        TCountedObject* object = cache.Take();
        object->m_CacheIndex = -1;
        cache.GiveBack(object);
    };
    // The pattern is a regular expression, so the brackets are escaped to match literally.
    const char* const c_Range =
        "Assertion on Condition Index >= 0 && Index < m_CacheSize && m_FreeList\\[Index\\] == -1 module lmGraphics";
    EXPECT_DEATH(twice(), c_Range);
    EXPECT_DEATH(handedAway(), c_Range);
    EXPECT_DEATH(wrongCache(), "Assertion on Condition inElement->m_Cache == this module lmGraphics");
}

TEST(C3DObjectCachesTest, EachMovementKindHasItsCacheAndStep)
{
    C3DObjectCaches caches;
    struct TCase
    {
        int32_t m_Kind;
        int32_t m_Step;
        // The caches are different template instances, so a callable hides their types from the
        // table.
        std::function<int32_t()> m_Size;
    };
    const TCase cases[] = {
        {mkStatic, 200, [&] { return caches.GetStaticCache().GetCacheSize(); }},
        {mkFollowElement, 10, [&] { return caches.GetFollowCache().GetCacheSize(); }},
        {mkToPoint, 50, [&] { return caches.GetToPointCache().GetCacheSize(); }},
        {mkUnit, 100, [&] { return caches.GetUnitCache().GetCacheSize(); }},
        {mkParticle, 500, [&] { return caches.GetParticleCache().GetCacheSize(); }},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Kind);
        EXPECT_EQ(c.m_Size(), 0);
        CMovement* movement = caches.CreateMovement(c.m_Kind);
        ASSERT_NE(movement, nullptr);
        EXPECT_EQ(movement->GetKind(), c.m_Kind);
        // One take on an empty cache grows it exactly once, so its size equals its step.
        EXPECT_EQ(c.m_Size(), c.m_Step);
        caches.FreeMovement(movement);
        // Given back to its own cache: taken again.
        EXPECT_EQ(caches.CreateMovement(c.m_Kind), movement);
    }
}

TEST(C3DObjectCachesTest, CreateMovementResetsAReusedMovement)
{
    C3DObjectCaches caches;
    for (int32_t kind = mkStatic; kind < mkNumKinds; ++kind)
    {
        SCOPED_TRACE(kind);
        CMovement* used = caches.CreateMovement(kind);
        used->SetLocation(AccurateLocation(CMapLocation(nullptr, 3, 4), 0.5f, 0.5f));
        // The pointer is only a non-null marker and not a real element. Passing keepState as true
        // makes CMovement::Attach return before it reads the element's position.
        used->Attach(reinterpret_cast<CMapLocatedElement*>(used), true, false);
        used->SetFacingDirection(TFacing{1.f, 0.f}, 0);
        if (kind == mkParticle)
            static_cast<CMoveParticle*>(used)->InitParticleMovement(TParticleLaunch{});
        caches.FreeMovement(used);

        CMovement* again = caches.CreateMovement(kind);
        // The checks below only mean something on the used object; a fresh one would pass them
        // without any reset.
        ASSERT_EQ(again, used);
        EXPECT_FALSE(again->GetFacingDirection().IsSet());
        EXPECT_EQ(again->GetElement(), nullptr);
        EXPECT_TRUE(again->IsDone());
        caches.FreeMovement(again);
    }
}

TEST(C3DObjectCachesDeathTest, UnknownMovementKindsStop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const c_Unknown = "Assertion on Condition !\"Unknown move type\" module lmGraphics";
    // 5 is mkNumKinds, the first value past the valid kinds; -1 tests the lower side.
    EXPECT_DEATH(C3DObjectCaches().CreateMovement(5), c_Unknown);
    EXPECT_DEATH(C3DObjectCaches().CreateMovement(-1), c_Unknown);
    // A movement of another cache: its owner is checked.
    EXPECT_DEATH(
        {
            C3DObjectCaches a;
            C3DObjectCaches b;
            a.FreeMovement(b.CreateMovement(mkUnit));
        },
        "Assertion on Condition inElement->m_Cache == this");
}
