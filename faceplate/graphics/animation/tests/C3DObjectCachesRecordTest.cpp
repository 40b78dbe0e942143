/*
 * Drives C3DObjectCaches through a small animation world and checks, by the caches' own counters,
 * that graphic records and element records come out of their caches and go back. Each test starts
 * a TRecordWorld, takes records, returns them either directly or by deleting the element that
 * holds them, and stops the world last. The threaded test names a graphics thread and deletes
 * elements on another one, so their records wait in a queue which the test then empties by hand.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "faceplate/graphics/animation/tests/AnimationTestSupport.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"

namespace
{
// The animation world inside plain tests of the caches' suite.
class TRecordWorld : public CAnimationFixture
{
public:
    // A plain TEST body holds the world as a local, so gtest does not run the set-up for it: call
    // Start before touching the caches and Stop after the last check.
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    // gtest leaves TestBody pure virtual; without this empty body the world could not be created
    // as a local object.
    void TestBody() override {}

    using CAnimationFixture::m_Content;
    using CAnimationFixture::Unit;
    C3DObjectCaches& Caches() { return m_Content->GetCaches(); }
    // An element of its own, outside the fixture's list: the test deletes it.
    CMovingElement* Loose(uint32_t low)
    {
        CMovingElement* element = CreateElement<CMovingElement>(TUniqueID{low, 0}, false);
        element->SetType(c_UnitType);
        element->SetStateAndTicking(esGraphicInitial);
        element->SetPosition(CMapLocation(Map(0), 10, 10));
        element->SetGraphicType(c_ModelType, 1, 0);
        return element;
    }
};
// The capture logger keeps lines for one thread; this one takes lines from two.
class TLockedLogger final : public CLogger
{
public:
    // Swaps itself in as the global logger and puts the old one back on destruction, so it has to
    // outlive every thread that may log through it.
    TLockedLogger() : m_Previous(GLogger) { GLogger = this; }
    ~TLockedLogger() override { GLogger = m_Previous; }
    void SetLogFileName(const char*) override {}
    void WriteLine(int, int, const char*) override
    {
        // Both threads can log at the same moment, and the line counter is a plain integer.
        std::lock_guard<std::mutex> hold(m_Lock);
        ++m_Lines;
    }
    void WriteRecord(int, int, uint32_t, uint32_t, const uint64_t*) override {}
    bool Start() override { return true; }
    bool Poll() override { return true; }
    void Flush(int, int) override {}
    int GetThreshold(int) const override { return 0; }

private:
    CLogger* m_Previous;
    std::mutex m_Lock;
    size_t m_Lines = 0;
};
}  // namespace

TEST(C3DObjectCachesTest, GraphicRecordsAndDriversComeFromTheirCachesAndGoBack)
{
    TRecordWorld world;
    world.Start();
    C3DObjectCaches& caches = world.Caches();
    for (uint8_t type = 14; type <= 17; ++type)
    {
        C3DAnimation* record = caches.TakeGraphicRecord(type, 0);
        EXPECT_EQ(record->m_Cache, &caches.GetGraphicRecordCache());
        EXPECT_EQ(record->GetInstance().GetType(), type);
        EXPECT_EQ(record->GetAnimData().animation, GAC_DEFAULT_VALUE);
        caches.ReleaseAnimation(record);
    }
    EXPECT_EQ(caches.GetGraphicRecordCache().GetCacheSize(), 500);
    EXPECT_EQ(caches.GetGraphicRecordCache().GetInUse(), 0);

    CMovingElement* element = world.Loose(0x100);
    C3DAnimations* driver = caches.TakeElementRecord(element);
    element->SetAnimations(driver);
    EXPECT_EQ(driver->m_Cache, &caches.GetElementRecordCache());
    EXPECT_GE(driver->m_CacheIndex, 0);  // kept: the element's destruction gives it back
    EXPECT_EQ(driver->GetElement(), element);
    // The cache size is the stock and not the number handed out: it reads 200 while one driver is
    // in use.
    EXPECT_EQ(caches.GetElementRecordCache().GetCacheSize(), 200);
    EXPECT_EQ(caches.GetElementRecordCache().GetInUse(), 1);
    delete element;
    EXPECT_EQ(caches.GetElementRecordCache().GetInUse(), 0);
    // The driver can still be read after its element is gone because the cache keeps the record;
    // the link to the element must have been cleared.
    EXPECT_EQ(driver->GetElement(), nullptr);
    world.Stop();
}

TEST(C3DObjectCachesTest, TheRecordCachesStayFlatOverASoakOfElements)
{
    TRecordWorld world;
    world.Start();
    C3DObjectCaches& caches = world.Caches();
    const int32_t movementsBefore = caches.GetUnitCache().GetCacheSize();
    // 10000 rounds far exceed the 200 and 500 records in stock, so losing even one per round would
    // show as growth or as a count still in use.
    for (uint32_t i = 0; i < 10000; ++i)
    {
        CMovingElement* element = world.Loose(0x1000 + i);
        C3DAnimations* driver = caches.TakeElementRecord(element);
        element->SetAnimations(driver);
        C3DAnimation* effect = caches.TakeGraphicRecord(14, 0);
        caches.ReleaseAnimation(effect);
        delete element;
    }
    EXPECT_EQ(caches.GetElementRecordCache().GetCacheSize(), 200);
    EXPECT_EQ(caches.GetElementRecordCache().GetInUse(), 0);
    EXPECT_EQ(caches.GetGraphicRecordCache().GetCacheSize(), 500);
    EXPECT_EQ(caches.GetGraphicRecordCache().GetInUse(), 0);
    // The unit cache may already have grown during set-up, so its bound is the earlier size or
    // 100, whichever is larger.
    EXPECT_LE(caches.GetUnitCache().GetCacheSize(), std::max(movementsBefore, 100));
    EXPECT_EQ(caches.GetUnitCache().GetInUse(), 0);
    world.Stop();
}

TEST(C3DObjectCachesTest, ReleasesFromAnotherThreadWaitForTheGraphicsThreadTwoThreads)
{
    TRecordWorld world;
    world.Start();
    C3DObjectCaches& caches = world.Caches();
    caches.SetGraphicsThread(std::this_thread::get_id());
    std::vector<CMovingElement*> elements;
    for (uint32_t i = 0; i < 50; ++i)
    {
        elements.push_back(world.Loose(0x100 + i));
        elements.back()->SetAnimations(caches.TakeElementRecord(elements.back()));
    }
    {
        TLockedLogger log;
        std::thread other([&] {
            for (CMovingElement* element : elements)
                delete element;
        });
        // The graphics thread takes and gives its own records meanwhile.
        for (int i = 0; i < 200; ++i)
            caches.ReleaseAnimation(caches.TakeGraphicRecord(15, 0));
        other.join();
    }
    // All 50 drivers still count as in use: deleting the elements on the other thread only queued
    // their releases.
    EXPECT_EQ(caches.GetElementRecordCache().GetInUse(), 50);
    const std::vector<C3DAnimation*> queued = caches.TakeQueuedReleases();
    EXPECT_EQ(queued.size(), 50u);
    for (C3DAnimation* record : queued)
        caches.FreeRecord(record);
    EXPECT_EQ(caches.GetElementRecordCache().GetInUse(), 0);
    EXPECT_EQ(caches.GetGraphicRecordCache().GetInUse(), 0);
    // A default thread id stands for no thread, which undoes the setting before the world is torn
    // down.
    caches.SetGraphicsThread(std::thread::id());
    world.Stop();
}
