/*
 * Checks whole frames of the 3D view on a recording device: the order of the passes, picking and
 * selection, device loss, camera motion, the visible range, and rendering while another thread
 * ticks. Most tests start the view with extra Gfx.ini text, place a few units and call Frame,
 * which empties the trace and the recorded calls before it renders. The view's overridden passes
 * leave marks that carry the number of device calls made so far, so a mark can be compared with
 * the index of a call. Picks, posts and released fog run on over frames and are compared with an
 * earlier count or cleared by the test.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <thread>
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/view/tests/C3DGraphicsFrameTestSupport.h"

namespace
{
// Ends inside the [General] section with a line break, so a test can append further keys of that
// section.
constexpr const char* c_Silhouettes = "[General]\nShowWhenHidden=1\nHiddenObjectColor=0x80ff0000\n";

class C3DGraphicsFrameTest : public TFrameFixture
{
protected:
    // The client's unit at (40, 40), a foe's at (42, 40) and a house (cover) at (40, 41).
    void BuildWorld()
    {
        Define(c_UnitType, 1, "");
        // The "Hiding" option makes subtype 2 cover; subtype 1 has no options and is used by both
        // units.
        Define(c_UnitType, 2, "Hiding");
        m_Own = Unit(0x5000, 40, 40, m_Client);
        m_Enemy = Unit(0x5001, 42, 40, m_Foe);
        m_House = Unit(0x5002, 40, 41, m_Foe, 2);
    }
    // One frame with the overlay's place in the device calls kept.
    void Frame(float seconds = 0.05f)
    {
        // The marks hold indexes into the recorded calls, so both lists must be emptied together;
        // clearing only one would leave them out of step.
        m_Frame->m_Trace.clear();
        m_Recording->ClearCalls();
        // The overlay is drawn by the MMI handler and not by a pass of the view, so its mark comes
        // from this hook.
        m_MMI.SetRenderFrameHook([this] { m_Frame->Mark("overlay"); });
        m_View->Render(seconds);
    }
    // Number of device calls made before the mark, which is also the index of the first call after
    // it. A mark that was not made fails the test and gives 0, so the caller can go on without
    // reading outside the trace.
    size_t At(const std::string& what) const
    {
        const int index = m_Frame->Find(what);
        EXPECT_GE(index, 0) << what;
        return index >= 0 ? m_Frame->m_Trace[size_t(index)].second : 0;
    }
    // Index of the first call from `from` on that starts with `prefix`; -1 if there is none.
    int CallIndex(const std::string& prefix, size_t from = 0) const { return m_Recording->FindCall(prefix, from); }
    // Counts the posts since the start of the test, as Frame does not clear them. Compare the
    // result with a count taken before the step under test.
    size_t PostsOf(uint32_t code) const
    {
        size_t count = 0;
        for (const CRecordingMMIHandler::TPost& post : m_MMI.GetPosts())
            count += post.m_Code == code ? 1 : 0;
        return count;
    }

    // Set by BuildWorld only; null in the tests that do not call it.
    CMovingElement* m_Own = nullptr;
    CMovingElement* m_Enemy = nullptr;
    CMovingElement* m_House = nullptr;
};
}  // namespace

TEST_F(C3DGraphicsFrameTest, TheFrameRunsItsStepsInOrderAndTheOverlayComesBeforeTheEndOfTheScene)
{
    ASSERT_TRUE(StartFrameView(c_Silhouettes));
    BuildWorld();
    Frame();
    Frame();
    // From here on the checks see the second frame alone, because Frame dropped the trace and
    // calls of the first.
    ASSERT_EQ(m_View->GetDrawnElements().size(), 3u);
    const int clear = CallIndex("Clear 7 ");
    ASSERT_GE(clear, 0);
    EXPECT_LT(CallIndex("BeginScene"), clear);
    // A mark before the clear holds at most the clear's index, a mark after it holds more. With
    // Clear at index 3, a mark just before it reads 3 and one just after it reads 4.
    EXPECT_LE(At("pick"), size_t(clear)) << "the hover pick comes inside the scene, before the clear";
    EXPECT_GT(At("terrain"), size_t(clear));
    // Two passes with no device call between them carry the same number, so equality has to be
    // allowed here.
    EXPECT_LE(At("terrain"), At("elements"));
    EXPECT_LE(At("elements"), At("effects"));
    EXPECT_LE(At("effects"), At("water"));
    EXPECT_TRUE(m_Frame->m_DeferringInElements) << "transparent objects are put off during the elements";
    EXPECT_FALSE(m_Frame->m_DeferringInWater) << "and drawn at once from the water on";
    EXPECT_TRUE(m_View->GetContentDatabase()->GetDeferredDraws().m_AlphaList.empty());
    // The silhouette quad after the water, with stencil "equal" on mask 5.
    const int quad = CallIndex("DrawPrimitiveUP 5 2 16", At("water"));
    ASSERT_GE(quad, 0);
    EXPECT_GE(CallIndex("SetRenderState 58 5", At("water")), 0);
    EXPECT_LT(size_t(quad), At("overlay"));
    const int end = CallIndex("EndScene");
    EXPECT_LE(At("overlay"), size_t(end));
    EXPECT_LT(end, CallIndex("Present"));
    EXPECT_EQ(m_MMI.GetRenderFrames().back(), 1);
    EXPECT_TRUE(m_View->WasHiddenElementDrawn());
}

TEST_F(C3DGraphicsFrameTest, WithoutTheElementPassNothingShowsThroughCover)
{
    // DoNotDraw lands in [General], the section that c_Silhouettes leaves open.
    ASSERT_TRUE(StartFrameView(std::string(c_Silhouettes) + "DoNotDraw=4\n"));
    BuildWorld();
    Frame();
    Frame();
    // Find gives -1 for a pass that was not entered at all, so the element pass is skipped as a
    // whole and not merely left empty, while the effects still run.
    EXPECT_EQ(m_Frame->Find("elements"), -1);
    EXPECT_GE(m_Frame->Find("effects"), 0);
    EXPECT_FALSE(m_View->WasHiddenElementDrawn());
    EXPECT_EQ(CallIndex("DrawPrimitiveUP"), -1) << "no silhouettes";
}

TEST_F(C3DGraphicsFrameTest, ASelectionRectangleHighlightsOnlyTheClientsElementsInsideAndPicksNothing)
{
    ASSERT_TRUE(StartFrameView());
    BuildWorld();
    Frame();
    // Frame does not reset the pick counter, so the later checks need its value from here.
    const int picksBefore = m_Frame->m_Picks;
    EXPECT_GT(picksBefore, 0);
    // The foe's unit stands two cells from the client's. The highlight checks below tell them
    // apart by their owner.
    m_View->SetSelectionRect(TViewRect{0, 0, 640, 480});
    Frame();
    EXPECT_EQ(m_Frame->m_Picks, picksBefore);
    EXPECT_EQ(RecordOf(*m_Own)->m_Highlight, 1);
    EXPECT_EQ(RecordOf(*m_Enemy)->m_Highlight, 0);
    EXPECT_EQ(m_View->GetHoveredInstance(), &RecordOf(*m_Own)->GetInstance());
    // A rectangle that holds no centre highlights nothing.
    m_View->SetSelectionRect(TViewRect{0, 0, 5, 5});
    Frame();
    EXPECT_EQ(RecordOf(*m_Own)->m_Highlight, 0);
    // With -1 as its first value the rectangle no longer counts as a selection, and the hover pick
    // runs again in the next frame.
    m_View->SetSelectionRect(TViewRect{-1, 0, 0, 0});
    Frame();
    EXPECT_GT(m_Frame->m_Picks, picksBefore);
}

TEST_F(C3DGraphicsFrameTest, ALostDeviceStopsTheFramesUntilRefresh)
{
    ASSERT_TRUE(StartFrameView());
    Frame();
    m_Recording->SimulateDeviceLoss();
    // The loss is noticed while this frame runs. Only the frame after it is checked for making no
    // calls.
    Frame();
    EXPECT_TRUE(m_View->IsDeviceLost());
    Frame();
    EXPECT_EQ(CallIndex("BeginScene"), -1);
    // A regained device is not enough by itself; the view draws again after Refresh has cleared
    // its lost state.
    m_Recording->SimulateDeviceRegain();
    m_View->Refresh();
    EXPECT_FALSE(m_View->IsDeviceLost());
    Frame();
    EXPECT_GE(CallIndex("Present"), 0);
}

TEST_F(C3DGraphicsFrameTest, AnInactiveViewOrAViewWithoutACentreDrawsOnlyTheBackgroundAndTheOverlay)
{
    // Started without StartFrameView, so the view is neither active nor centred. m_Frame stays
    // null, which is why the test calls Render itself and not Frame.
    ASSERT_TRUE(StartViewWith(MinimalGfxIni("[General]\nBackgroundColor=0xff102030\n")));
    m_Core.m_MMIController = &m_MMI;
    m_Recording->ClearCalls();
    m_View->Render(0.1f);
    EXPECT_GE(m_Recording->FindCall("Clear 7 FF102030 1 0"), 0);
    EXPECT_GE(m_Recording->FindCall("Present"), 0);
    EXPECT_EQ(m_MMI.GetRenderFrames().size(), 1u);
    // Makes the view active but still gives it no centre, the second reason to draw only
    // background and overlay.
    m_View->SetActive(true);
    m_View->Render(0.1f);
    EXPECT_EQ(m_MMI.GetRenderFrames().size(), 2u) << "active, but the camera stands on no cell yet";
}

TEST_F(C3DGraphicsFrameTest, TheHeightReachesItsTargetInFiveFramesWhateverTheFrameRate)
{
    ASSERT_TRUE(StartFrameView());
    Frame();
    // The expected heights below are worked out from this start value: 25 - 20 is 5, a fifth of it
    // is 1 per frame, so four frames give 24 and the fifth gives 25.
    ASSERT_FLOAT_EQ(m_View->GetCurrentHeight(), 20.f);
    m_View->SetTargetHeight(25.f);
    // Very different lengths on purpose: a step scaled by the time would not end on 24.
    const float lengths[] = {0.5f, 0.01f, 2.f, 0.1f};
    for (float seconds : lengths)
        Frame(seconds);
    EXPECT_FLOAT_EQ(m_View->GetCurrentHeight(), 24.f);
    Frame(0.3f);
    EXPECT_FLOAT_EQ(m_View->GetCurrentHeight(), 25.f);
    EXPECT_FLOAT_EQ(m_View->GetCamera().GetDistance(), 25.f);
    // One frame more, to see that the height does not run past its target.
    Frame(0.3f);
    EXPECT_FLOAT_EQ(m_View->GetCurrentHeight(), 25.f);
}

TEST_F(C3DGraphicsFrameTest, TheRotationTurnsInSteadyStepsAndStopsAtTheTarget)
{
    ASSERT_TRUE(StartFrameView());
    Frame();
    const float start = m_View->GetCamera().GetRotation();
    m_View->SetTargetRotation(start + 0.2f);
    // The step is 0.075 in a frame of 0.05 s. The third step is cut to the 0.05 that is left of
    // 0.2, and the fourth turns nothing.
    const float expected[] = {0.075f, 0.15f, 0.2f, 0.2f};
    for (float turned : expected)
    {
        Frame();
        EXPECT_NEAR(m_View->GetCamera().GetRotation() - start, turned, 1e-5f);
    }
}

TEST_F(C3DGraphicsFrameTest, ScrollingLeftAndUpMovesTheCentreByTheDistanceTheTimeAndTheSpeed)
{
    // With rotation 0, left and up run along the map's x and y axes, so each axis can be checked
    // by itself.
    ASSERT_TRUE(StartFrameView("[Camera]\nDefaultRotation=0\nScrollSpeed=15\n"));
    Frame();
    // Kept as a copy, because the camera's centre changes in the next frame.
    const AccurateLocation before = m_View->GetCamera().GetCenterLocation();
    ASSERT_FLOAT_EQ(m_View->GetCamera().GetRotation(), 0.f);
    m_View->ScrollLeft();
    m_View->ScrollUp();
    const float seconds = 0.2f;
    Frame(seconds);
    // The step grows with the root of the distance: at a distance of 20 it is 4.472 / 4.5 * 0.2 *
    // 15, about 2.98 cells.
    const float step = std::sqrt(m_View->GetCamera().GetDistance()) / 4.5f * seconds * 15.f;
    const AccurateLocation& after = m_View->GetCamera().GetCenterLocation();
    // A location is a whole cell plus a fraction, and a move can cross cell borders, so both parts
    // count. From 40 + 0.50 to 37 + 0.52 the move is -3 + 0.02 = -2.98.
    EXPECT_NEAR(float(after.x - before.x) + after.m_FractionX - before.m_FractionX, -step, 1e-4f);
    EXPECT_NEAR(float(after.y - before.y) + after.m_FractionY - before.m_FractionY, -step, 1e-4f);
    m_View->StopScrolling();
    Frame(seconds);
    EXPECT_EQ(m_View->GetCamera().GetCenterLocation().GetCell(), after.GetCell());
}

TEST_F(C3DGraphicsFrameTest, TheListenerHearsOnlyEyeMovesBeyondOnePointSixAndSmallCentreMovesDoNothing)
{
    ASSERT_TRUE(StartFrameView());
    // The look-at height settles on the ground, the first zoom sets the elevation.
    m_View->SetTargetHeight(21.f);
    for (int i = 0; i < 60; ++i)
        Frame();
    // Posts so far, including those made while the camera settled; the checks below look only at
    // what is added.
    const size_t settled = PostsOf(mmcListenerPosition);
    EXPECT_GE(settled, 1u) << "the first position is always new";
    Frame();
    EXPECT_EQ(PostsOf(mmcListenerPosition), settled);
    // The eye stands relative to the centre cell: a zoom moves it, by the height's change.
    m_View->SetTargetHeight(22.f);
    // The height rises by at most 1 here, which stays within the 1.6 that the listener ignores.
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(PostsOf(mmcListenerPosition), settled);
    // The move is measured from the position last posted, so this rise adds to the earlier one
    // that went unposted, and together they pass 1.6 once.
    m_View->SetTargetHeight(24.f);
    for (int i = 0; i < 3; ++i)
        Frame();
    ASSERT_EQ(PostsOf(mmcListenerPosition), settled + 1);
    // Takes the newest post of any code, so it relies on nothing else being posted after the
    // listener's position.
    const CRecordingMMIHandler::TPost post = m_MMI.GetPosts().back();
    ASSERT_TRUE(post.m_Payload);
    // Not compared for equality: the eye may have moved on after the post by less than a new post
    // needs.
    EXPECT_LT(std::fabs(post.m_Payload->m_Vector.m_Z - m_View->GetCamera().GetEye().z), 1.6f) << "the eye's own position";

    const size_t releases = m_Frame->m_FogReleased.size();
    const AccurateLocation centre = m_View->GetCamera().GetCenterLocation();
    // Moves by 0.005 of a cell in x. Since the centre is left alone, the visible range is not
    // worked out anew and no fog is given back.
    m_View->MoveCamera(AccurateLocation(centre.GetCell(), centre.m_FractionX + 0.005f, centre.m_FractionY));
    EXPECT_EQ(m_View->GetCamera().GetCenterLocation().m_FractionX, centre.m_FractionX) << "within 0.01: no move";
    EXPECT_EQ(m_Frame->m_FogReleased.size(), releases);
}

TEST_F(C3DGraphicsFrameTest, TheVisibleRangeFollowsTheBorderPointsAndGivesBackFogOfSquaresLeftBehind)
{
    ASSERT_TRUE(StartFrameView());
    Frame();
    const C3DGraphics::TSquareRange first = m_View->GetSquareRange();
    ASSERT_EQ(first.m_Map, m_Map);
    // The range is kept in cells but covers whole squares of 16: it starts on the first cell of a
    // square and ends on the last, as in 32 to 47 for a single square.
    EXPECT_EQ(first.m_X0 % 16, 0);
    EXPECT_EQ((first.m_X1 + 1) % 16, 0);
    EXPECT_LE(m_View->GetVisibleMin().x, 40);
    EXPECT_GE(m_View->GetVisibleMax().x, 40);
    EXPECT_LT(m_View->GetVisibleMin().x, m_View->GetVisibleMax().x);
    // Drops releases from the first frame, so that the loop sees only those of the jump.
    m_Frame->m_FogReleased.clear();
    // MoveCamera updates the range and releases fog itself; no frame is needed before the checks.
    m_View->MoveCamera(AccurateLocation(Cell(400, 400)));
    const C3DGraphics::TSquareRange second = m_View->GetSquareRange();
    ASSERT_FALSE(m_Frame->m_FogReleased.empty());
    for (const auto& [x, y] : m_Frame->m_FogReleased)
    {
        // Released squares are kept as square indexes, so 16 turns them into cells: square 2
        // starts at cell 32. Each must lie in the old range and outside the new one.
        EXPECT_TRUE(x * 16 >= first.m_X0 && x * 16 <= first.m_X1 && y * 16 >= first.m_Y0 && y * 16 <= first.m_Y1);
        EXPECT_FALSE(x * 16 >= second.m_X0 && x * 16 <= second.m_X1 && y * 16 >= second.m_Y0 && y * 16 <= second.m_Y1);
    }
}

TEST_F(C3DGraphicsFrameTest, AtTheMapsEdgeAndOnAWideZoomTheRangeIsClampedNotFatal)
{
    // Keeps the hash's data table small, so that the wide zoom below asks for more squares than it
    // holds.
    WriteDataFile("Client.ini", "[GraphicsAlloc]\nLogSizeOfRevPosDataTable=4\n");
    // Equal limits hold the elevation at 60, whatever the height.
    ASSERT_TRUE(StartFrameView("[Camera]\nMinElevation=60\nMaxElevation=60\n"));
    m_View->SetCenterLocation(Cell(2, 2));
    Frame();
    EXPECT_GE(m_View->GetVisibleMin().x, 1);
    EXPECT_GE(m_View->GetVisibleMin().y, 1);
    // Far up, the border sees more squares than the hash holds: the range is cut to the pool.
    m_View->MoveCamera(AccurateLocation(Cell(400, 400)));
    m_View->SetTargetHeight(200.f);
    for (int i = 0; i < 200; ++i)
        Frame();
    const C3DGraphics::TSquareRange range = m_View->GetSquareRange();
    // Both ends belong to the range, hence the + 1: cells 32 to 95 are 64 cells, or 4 squares.
    const int64_t squares = int64_t((range.m_X1 - range.m_X0 + 1) / 16) * ((range.m_Y1 - range.m_Y0 + 1) / 16);
    EXPECT_LE(squares, int64_t(m_View->GetSquareHash().GetDataTableSize()));
    // The cut has to keep the square under the camera's centre.
    EXPECT_TRUE(range.m_X0 <= 400 && range.m_X1 >= 400 && range.m_Y0 <= 400 && range.m_Y1 >= 400);
    EXPECT_TRUE(m_Log.Contains("the range is cut"));
}

TEST_F(C3DGraphicsFrameTest, AnActionTargetBecomesOneMarkerRecord)
{
    ASSERT_TRUE(StartFrameView());
    Frame();
    const TCache<C3DAnimation>& records = m_View->GetContentDatabase()->GetCaches().GetGraphicRecordCache();
    // Read after a frame, so records that the first frame makes are already counted.
    const int32_t before = records.GetHighWaterMark();
    m_View->SetActionTargetPosition(320, 240);
    Frame();
    EXPECT_EQ(records.GetHighWaterMark(), before + 1);
    Frame();
    EXPECT_EQ(records.GetHighWaterMark(), before + 1) << "the target is taken once";
}

// The distributor ticks, walks units and deletes some while the graphics thread draws: the
// frame holds the tick lock and drops what a tick took away before it reads its lists.
TEST_F(C3DGraphicsFrameTest, TwoThreadsRenderWhileTheDistributorTicksMovesAndDeletesElements)
{
    ASSERT_TRUE(StartFrameView(c_Silhouettes));
    BuildWorld();
    Frame();
    CHighLevelTimer& timer = *m_Core.GetTimer();
    // Set by the distributor as its last act and polled by the render loop, without the tick lock.
    std::atomic<bool> done{false};
    std::thread distributor([&] {
        std::vector<CMovingElement*> walkers;
        // Ids from 0x6000 on keep clear of the world's units at 0x5000 and of the players and the
        // map.
        uint32_t next = 0x6000;
        for (int round = 0; round < 150; ++round)
        {
            // Creating, moving and deleting all happen under the tick lock, the one the frame
            // takes too.
            timer.EnterTickLock(tlhServerTick);
            timer.SetCurrentTimeTick(timer.GetCurrentTimeTick() + 1);
            if (walkers.size() < 12)
            {
                CMovingElement* unit = CreateElement<CMovingElement>(TUniqueID{next++, 0}, false);
                unit->SetType(c_UnitType);
                unit->SetStateAndTicking(esPresent);
                unit->ChangeController(*m_Client, false, false);
                unit->SetOwner(m_Client);
                unit->SetPosition(Cell(36 + round % 8, 38));
                unit->SetGraphicType(c_UnitType, 1, 0);
                walkers.push_back(unit);
            }
            for (size_t i = 0; i < walkers.size(); ++i)
            {
                const CMapLocation& at = walkers[i]->GetPosition();
                // Walks x from 36 to 44 and back to 36: 43 gives 36 + 8 = 44, and 44 gives 36 + 0.
                // The row follows the index in the list, so walkers also change rows when the
                // front one is erased.
                walkers[i]->SetPosition(Cell(36 + (at.x - 35) % 9, 38 + int32_t(i % 4)));
            }
            // The list cannot be empty here: below 12 walkers this round has just added one. Round
            // 0 creates a walker and deletes it at once.
            if (round % 3 == 0)
            {
                // Garbage collection: the oldest walker goes.
                CMovingElement* gone = walkers.front();
                walkers.erase(walkers.begin());
                // Taken off the map before it is deleted, so the map holds no pointer to a dead
                // element.
                gone->SetPosition(NULLPOINT);
                delete gone;
            }
            // The holder is reset while the lock is still held; after leaving, another thread may
            // already have entered.
            timer.SetLockHolder(tlhNone);
            timer.LeaveTickLock();
        }
        timer.EnterTickLock(tlhServerTick);
        for (CMovingElement* unit : walkers)
        {
            unit->SetPosition(NULLPOINT);
            delete unit;
        }
        // One more tick, so the next frame notices that the last walkers are gone.
        timer.SetCurrentTimeTick(timer.GetCurrentTimeTick() + 1);
        timer.SetLockHolder(tlhNone);
        timer.LeaveTickLock();
        done = true;
    });
    int32_t tick = 1;
    int frames = 0;
    while (!done)
    {
        // The view's own tick runs on the render thread, in every fourth frame, apart from the
        // timer's tick that the distributor moves.
        if (++frames % 4 == 0)
            Tick(++tick);
        m_View->Render(0.02f);
    }
    distributor.join();
    // Renders once more after the join, since the last loop frame may have run before the final
    // deletions.
    m_View->Render(0.02f);
    EXPECT_EQ(m_View->GetVisibleElements().size(), 3u) << "only the fixture's world is left";
    EXPECT_GT(frames, 0);
}
