/*
 * Checks that the recording view reads game state under the tick lock with the right mark, takes
 * its frame rates from a settings file and queues changed terrain by square. The timer runs on a
 * virtual clock and is stepped by hand, so tick numbers are exact even in the test with two
 * threads.
 */
#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "bedrock/graphics/CRecording3DGraphics.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/timer/CLowLevelTimer.h"
#include "platform/clock/CClock.h"

namespace
{
class CRecording3DGraphicsTest : public ::testing::Test
{
protected:
    // Declared before the timer, which gets its address and so must be built after it and
    // destroyed before it.
    CVirtualClock m_Clock;
    CLowLevelTimer m_Timer{&m_Clock};
};
}  // namespace

TEST_F(CRecording3DGraphicsTest, ViewTickAndCameraMarkTheTickLockAndPutTheOuterMarkBack)
{
    // The file does not exist, so the view uses its default rates.
    CRecording3DGraphics view(m_Timer, "no-such-Gfx.ini");
    m_Timer.Resume(42, 250);
    {
        CTickLockScope tick(m_Timer, tlhViewTick);
        // MoveCamera enters the lock a second time on this thread with its own mark; its scope
        // must restore the view tick's mark, not clear it.
        view.MoveCamera(1, 2, 3);  // inside the view's own tick
        EXPECT_EQ(m_Timer.GetLockHolder(), tlhViewTick);
    }
    EXPECT_EQ(m_Timer.GetLockHolder(), tlhNone);
    EXPECT_TRUE(m_Timer.GetTickLock().TryEnter());  // left as often as entered
    m_Timer.GetTickLock().Leave();
    view.OnTick();
    EXPECT_EQ(view.GetCalls(), (std::vector<std::string>{"MoveCamera 1.0 2.0 3.0 mark=4", "OnTick tick=42 period=250 mark=5"}));
    EXPECT_EQ(m_Timer.GetLockHolder(), tlhNone);
}

// The graphics thread's tick never sees the server tick's mark, and the tick never sees
// the view's: the two exclude each other on the tick lock.
TEST_F(CRecording3DGraphicsTest, TheViewTickAndTheServerTickExcludeEachOther)
{
    struct TSeen
    {
        std::vector<uint32_t> m_Marks;
        CLowLevelTimer* m_Timer;
    } seen{{}, &m_Timer};
    // The callback captures nothing and reaches its state through the pointer registered with it,
    // so seen has to outlive the ticks below.
    m_Timer.RegisterTickCallback([](void* p, uint32_t) {
        auto& s = *static_cast<TSeen*>(p);
        s.m_Marks.push_back(s.m_Timer->GetLockHolder());
    },
                                 &seen);
    CRecording3DGraphics view(m_Timer, "no-such-Gfx.ini");
    constexpr int c_Rounds = 200;
    std::thread graphics([&] {
        for (int i = 0; i < c_Rounds; ++i)
            view.OnTick();
    });
    for (int i = 0; i < c_Rounds; ++i)
        (void)m_Timer.HandleServerTick();
    // After the join no further calls are recorded, so the count below is final.
    graphics.join();
    EXPECT_EQ(seen.m_Marks, std::vector<uint32_t>(c_Rounds, tlhServerTick));
    const std::vector<std::string> calls = view.GetCalls();
    ASSERT_EQ(calls.size(), static_cast<size_t>(c_Rounds));
    for (const std::string& call : calls)
        EXPECT_NE(call.find("mark=5"), std::string::npos) << call;
    // Only the server ticks advance the time; the view's 200 ticks just read it.
    EXPECT_EQ(m_Timer.GetCurrentTimeTick(), static_cast<uint32_t>(c_Rounds));
}

TEST_F(CRecording3DGraphicsTest, FrameRateFollowsActivityAndTheSettings)
{
    const std::string file = ::testing::TempDir() + "Gfx_rates.ini";
    struct TCase
    {
        const char* m_Name;
        const char* m_Content;  // null: no file
        bool m_Active;
        uint32_t m_Expected;
    };
    // The last row writes section and keys in lower case, since the lookup ignores case.
    const TCase cases[] = {
        {"defaults while active", nullptr, true, 60},
        {"defaults while inactive", nullptr, false, 8},
        {"set limit", "[General]\nFrameRateLimit=75\nUIFrameRate=12\n", true, 75},
        {"set interface rate", "[general]\nframeratelimit=75\nuiframerate=12\n", false, 12},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        std::remove(file.c_str());
        // The temporary stream closes at the end of its statement, so the content is on disk
        // before the view reads it.
        if (c.m_Content)
            std::ofstream(file) << c.m_Content;
        // The rates are read in the constructor, so each row needs a view of its own.
        CRecording3DGraphics view(m_Timer, file.c_str());
        view.SetActive(c.m_Active);
        EXPECT_EQ(view.GetMaxFPS(), c.m_Expected);
    }
    std::remove(file.c_str());
}

TEST_F(CRecording3DGraphicsTest, ChangedTerrainQueuesItsSquareOnceInARow)
{
    CRecording3DGraphics view(m_Timer, "no-such-Gfx.ini");
    // The first two points share square 16,32 and queue it once. 40,33 queues 32,32, after which
    // 16,32 is queued again, and -1,5 rounds down to -16,0.
    for (const CMapLocation& at : {CMapLocation(nullptr, 17, 33), CMapLocation(nullptr, 31, 47),
                                   CMapLocation(nullptr, 40, 33), CMapLocation(nullptr, 16, 32),
                                   CMapLocation(nullptr, -1, 5)})
        view.OnTerrainChanged(at);
    EXPECT_EQ(view.GetQueuedTerrainSquares(),
              (std::vector<CMapLocation>{{nullptr, 16, 32}, {nullptr, 32, 32}, {nullptr, 16, 32}, {nullptr, -16, 0}}));
    view.SetDeviceAvailable(false);
    EXPECT_FALSE(view.Init(nullptr));
}
