/*
 * Runs movements against real engine elements and checks that they stand, follow, fly and snap
 * where the element says. The fixture points CoreGlobals at its own core, registers a place class
 * and then makes a motion view current, whose ground and tick length the expected numbers rest on.
 * A test makes an element, attaches a movement taken from the caches, then moves the element with
 * SetPosition while feeding explicit times in milliseconds. Movements go back to the caches before
 * the test ends, while the view is still current.
 */
#include <gtest/gtest.h>

#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/elements/tests/TEngineElementsFixture.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/motion/tests/CMovementTestSupport.h"

namespace
{
constexpr uint8_t c_PlaceType = 48;

// Movements attached to real elements of the engine, with a place class registered.
class CMovementElementTest : public TEngineElementsFixture
{
protected:
    void SetUp() override
    {
        TEngineElementsFixture::SetUp();
        // This library keeps its own pointer; the element templates read it here.
        m_PreviousCore = CoreGlobals;
        CoreGlobals = &m_Core;
        m_Core.GetEngineElementTypeMngr()->RegisterElementClass(
            c_PlaceType, CMovingElement::c_ElementType, &ElementFactory<CMovingElement>, sizeof(CMovingElement), 0,
            "Place", "", 0.f, nullptr, esPresent, false);
        // Built here rather than as a plain member, because its constructor replaces the logger
        // and the current view: it has to come after the base SetUp and go before the base
        // TearDown, so that each puts back what it found.
        m_View = std::make_unique<TMotionViewFixture>();
    }
    void TearDown() override
    {
        // Reverse order of SetUp. CoreGlobals is restored last, so the base TearDown still runs
        // with it on m_Core.
        m_View.reset();
        TEngineElementsFixture::TearDown();
        CoreGlobals = m_PreviousCore;
    }

    // Makes an element standing at `where`. Tests that need several pass a new `low` for each, as
    // the loops do with ++low.
    CMovingElement* Element(uint32_t low, CMapLocation where, uint8_t type = CMovingElement::c_ElementType)
    {
        CMovingElement* element = Make<CMovingElement>(low);
        element->SetType(type);
        element->SetStateAndTicking(esGraphicInitial);  // alive, but not ticked
        element->SetPosition(where);
        return element;
    }

    std::unique_ptr<TMotionViewFixture> m_View;
    C3DObjectCaches m_Caches;
    CCoreGlobals* m_PreviousCore = nullptr;
};
}  // namespace

TEST_F(CMovementElementTest, AttachStandsOnTheElementsCell)
{
    struct TCase
    {
        const char* m_Name;
        uint8_t m_Type;
        uint8_t m_Offsets;  // width - 1
        float m_Fraction;
    };
    // A place stands on the middle of its footprint: width 2 has its middle on a cell border
    // (fraction 0), width 3 inside a cell (0.5). Other elements stay on the centre of their own
    // cell whatever their width, which the last case holds apart from the second.
    const TCase cases[] = {
        {"a small element", CMovingElement::c_ElementType, 0, 0.5f},
        {"a place of even width", c_PlaceType, 1, 0.f},
        {"a place of odd width", c_PlaceType, 2, 0.5f},
        {"a big element that is no place", CMovingElement::c_ElementType, 1, 0.5f},
    };
    uint32_t low = 0x3000;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMovingElement* element = Element(++low, CMapLocation(TestMap(0), 10, 20), c.m_Type);
        element->SetPositionoffsets(c.m_Offsets, c.m_Offsets);
        // Ground rising 1 per cell from 0 makes the height equal x, so cell 10 with fraction 0.5
        // must stand at 10.5.
        m_View->m_SlopeX = 1.f;
        CMovement* movement = m_Caches.CreateMovement(mkStatic);
        movement->Attach(element, false, false);
        EXPECT_EQ(movement->GetLocation().x, 10);
        EXPECT_FLOAT_EQ(movement->GetLocation().m_FractionX, c.m_Fraction);
        EXPECT_FLOAT_EQ(movement->GetLocation().m_FractionY, c.m_Fraction);
        EXPECT_FLOAT_EQ(movement->GetHeight(), 10.f + c.m_Fraction);
        EXPECT_NEAR(movement->GetFacingDirection().x, 0.4f, 1e-5f);
        EXPECT_NEAR(movement->GetFacingDirection().y, 0.9165f, 1e-4f);
        m_Caches.FreeMovement(movement);
    }
}

TEST_F(CMovementElementTest, FollowingMovementIsWhereItsElementIsDrawn)
{
    CMovingElement* element = Element(0x3001, CMapLocation(TestMap(0), 4, 5));
    CMovement* movement = m_Caches.CreateMovement(mkFollowElement);
    movement->Attach(element, false, true);
    // No Update follows the move: the location has to come from the element when it is asked for.
    // The view draws elements on the cell's centre, hence 7.5.
    element->SetPosition(CMapLocation(TestMap(0), 7, 5));
    EXPECT_FLOAT_EQ(X(movement->GetLocation()), 7.5f);
    m_Caches.FreeMovement(movement);
}

TEST_F(CMovementElementTest, ArcFlysToItsTargetElementWhileItStaysOnTheMap)
{
    CMovingElement* target = Element(0x3001, CMapLocation(TestMap(0), 20, 1));
    auto* arc = static_cast<CMoveToPoint*>(m_Caches.CreateMovement(mkToPoint));
    arc->SetLocation(At(0.5f, 1.5f));
    arc->Attach(nullptr, false, true);
    // The target has to be set before Launch, which takes the duration from the distance: 20 /
    // 0.125 / 10 = 16.
    arc->SetTargetElement(target);
    arc->Launch(0.125f, 0.f, 0.f);  // 20 cells: 16 ms
    EXPECT_EQ(arc->GetDuration(), 16u);
    arc->Update(1000);
    target->SetPosition(CMapLocation(TestMap(0), 30, 1));  // it moved on: the arc follows
    // Halfway through the 16 ms, on the line to the new target: 0.5 + 30 x 0.5 = 15.5. The old
    // target would give 10.5. The duration stays as launched, so the arc still arrives at 1016.
    arc->Update(1008);
    EXPECT_NEAR(X(arc->GetLocation()), 15.5f, 1e-4f);
    target->SetPosition(CMapLocation(TestMap(1), 40, 1));  // gone to another map: ignored
    arc->Update(1016);
    EXPECT_TRUE(arc->IsDone());
    EXPECT_NEAR(X(arc->GetLocation()), 30.5f, 1e-4f);
    EXPECT_EQ(arc->GetLocation().Map, TestMap(0));
    m_Caches.FreeMovement(arc);
}

TEST_F(CMovementElementTest, WalkFallingBehindSnapsToTheElementAtTheTick)
{
    struct TCase
    {
        const char* m_Name;
        uint32_t m_SyncAfter;
        bool m_Snaps;
    };
    // The view's tick is 100 ms. A sync at 1150 is 100 ms after the last update and leaves the
    // walk alone; 1151 makes it 101, which is more than a tick, and snaps.
    const TCase cases[] = {
        // Last updated at 1050.
        {"within a tick", 150, false},
        {"more than a tick behind", 151, true},
    };
    uint32_t low = 0x3000;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMovingElement* element = Element(++low, CMapLocation(TestMap(0), 10, 10));
        auto* unit = static_cast<CMoveUnit*>(m_Caches.CreateMovement(mkUnit));
        unit->Attach(element, false, false);
        unit->MoveAction(Move(10, 10, 15, 10, 1.f), 1000, 1000);
        // Speed 1 covers a cell in 100 ms here, so 50 ms lead from 10.5 to 11.
        unit->Update(1050);
        element->SetPosition(CMapLocation(TestMap(0), 13, 10));  // the server is ahead
        unit->SynchronizeTick(1000 + c.m_SyncAfter, {});
        EXPECT_EQ(unit->IsDone(), c.m_Snaps);
        if (c.m_Snaps)
        {
            EXPECT_FLOAT_EQ(X(unit->GetLocation()), 13.5f);
            EXPECT_FLOAT_EQ(X(unit->GetDestination()), 13.5f);
            EXPECT_TRUE(m_View->m_Log.Contains("###RESET LOCATION### TimeDelta=101, m_CurrentLocation=11,10, "
                                               "NewLocation=13,10"));
        }
        else
        {
            // SynchronizeTick does not advance the walk itself: it is still where the update at
            // 1050 left it.
            EXPECT_NEAR(X(unit->GetLocation()), 11.f, 1e-4f);
        }
        m_Caches.FreeMovement(unit);
    }
}

TEST_F(CMovementElementTest, WalkOfAnElementThatChangedMapSnapsToItsNewCell)
{
    CMovingElement* element = Element(0x3001, CMapLocation(TestMap(0), 10, 10));
    auto* unit = static_cast<CMoveUnit*>(m_Caches.CreateMovement(mkUnit));
    unit->Attach(element, false, false);
    // Lets the movement record the old map first, so that the tick at 1040 sees a change.
    unit->SynchronizeTick(1000, {});
    unit->MoveAction(Move(10, 10, 15, 10, 1.f), 1000, 1000);
    unit->Update(1020);
    // It entered a place between two updates: the tick recorded the new map.
    element->SetPosition(CMapLocation(TestMap(1), 3, 4));
    // Just 20 ms after the last update, well within a tick: the change of map causes this snap,
    // not the delay.
    unit->SynchronizeTick(1040, {});
    EXPECT_EQ(unit->GetLocation().Map, TestMap(1));
    EXPECT_FLOAT_EQ(X(unit->GetLocation()), 3.5f);
    EXPECT_TRUE(unit->IsDone());
    unit->Update(1060);
    EXPECT_FLOAT_EQ(X(unit->GetLocation()), 3.5f);

    // A walk on the old map after the tick saw the new one: the update snaps as well.
    unit->MoveAction(Move(10, 10, 15, 10, 1.f), 1100, 1100);
    // The walk must really be back on the old map, or the checks after the update would pass
    // without a second snap.
    ASSERT_EQ(unit->GetLocation().Map, TestMap(0));
    unit->Update(1120);
    EXPECT_EQ(unit->GetLocation().Map, TestMap(1));
    EXPECT_FLOAT_EQ(X(unit->GetLocation()), 3.5f);
    EXPECT_TRUE(unit->IsDone());
    m_Caches.FreeMovement(unit);
}
