/*
 * Drives a unit movement with move and attack actions at chosen times and checks where it stands,
 * which way it faces and when it stops. The fixture supplies a view whose tick length and log the
 * tests can reach, and a unit taken from the caches. An action sets speed, destination or turn,
 * and Update then carries the unit to a given time, so the expected values follow from the elapsed
 * milliseconds. Tables of cases mostly call Fresh to start each case from the same standing unit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "bedrock/elements/CAnimationRecords.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/motion/tests/CMovementTestSupport.h"

namespace
{
class CMoveUnitTest : public ::testing::Test
{
protected:
    void SetUp() override { Fresh(); }
    // Runs before the fixture's members are destroyed, so the unit goes back to a cache that still
    // exists.
    void TearDown() override { m_Caches.FreeMovement(m_Unit); }

    // A standing unit at (10.5, 10.5) facing (1, 0), freshly from the cache.
    void Fresh()
    {
        if (m_Unit)
            m_Caches.FreeMovement(m_Unit);
        // Freeing first means the same object normally comes back, reset and without a facing.
        m_Unit = static_cast<CMoveUnit*>(m_Caches.CreateMovement(mkUnit));
        m_Unit->SetLocation(At(10.5f, 10.5f));
        // The tests count on this first facing being taken at once, since they do not update the
        // unit before using it.
        m_Unit->SetFacingDirection(TFacing{1.f, 0.f}, 0);
    }

    TMotionViewFixture m_View;
    C3DObjectCaches m_Caches;
    CMoveUnit* m_Unit = nullptr;
};
}  // namespace

TEST_F(CMoveUnitTest, WalksAtTheActionSpeedPerTick)
{
    struct TCase
    {
        const char* m_Name;
        CAnimationAction m_Action;
        uint32_t m_TickLength;
        float m_ActionSpeed;
    };
    // The unit stands at (10.5, 10.5), far from the cells of the moves, so half a tick of walking
    // cannot reach the destination and end the walk.
    const TCase cases[] = {
        {"straight", Move(20, 10, 21, 10, 2.f), 100, 2.f},
        {"diagonal walks half as fast again", Move(20, 20, 21, 21, 2.f), 100, 3.f},
        {"a tick length of 0 counts as 1 ms", Move(20, 10, 21, 10, 2.f), 0, 2.f},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_View.m_TickLength = c.m_TickLength;
        Fresh();
        m_Unit->MoveAction(c.m_Action, 1000, 1000);
        EXPECT_FLOAT_EQ(m_Unit->GetActionSpeed(), c.m_ActionSpeed);
        ASSERT_FALSE(m_Unit->IsDone());
        const float perMs = c.m_ActionSpeed / float(c.m_TickLength ? c.m_TickLength : 1);
        EXPECT_FLOAT_EQ(m_Unit->GetCurrentSpeed(), perMs);
        // Half a tick of 100 ms at 2 cells per tick is 50 ms at 0.02, or 1 cell; the diagonal case
        // covers 1.5. With the 1 ms tick, a single ms covers 2 cells.
        const uint32_t walked = c.m_TickLength ? c.m_TickLength / 2 : 1;
        m_Unit->Update(1000 + walked);
        float dx = X(m_Unit->GetLocation()) - 10.5f;
        float dy = Y(m_Unit->GetLocation()) - 10.5f;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), perMs * float(walked), 1e-4f);
        EXPECT_FALSE(m_Unit->IsDone());
    }
}

TEST_F(CMoveUnitTest, TurnsAtAFullTurnPerSecond)
{
    struct TCase
    {
        const char* m_Name;
        TFacing m_To;
        uint32_t m_EndTime;  // 0: faces at once
        float m_Direction;
    };
    const float pi = std::numbers::pi_v<float>;
    // End times are 1000 plus the angle over c_TurnPerMs. A quarter turn takes 250 ms; the last
    // case lies at -(pi - 0.2), about -2.94 rad, which takes 468 ms to the right instead of a
    // longer turn to the left.
    const TCase cases[] = {
        {"a quarter turn left", {0.f, 1.f}, 1250, 1.f},
        {"a quarter turn right", {0.f, -1.f}, 1250, -1.f},
        {"a half turn goes left", {-1.f, 0.f}, 1500, 1.f},
        {"within 0.01 rad", {std::cos(0.005f), std::sin(0.005f)}, 0, 1.f},
        {"past the half turn wraps", {std::cos(pi - 0.2f), -std::sin(pi - 0.2f)}, 1468, -1.f},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Fresh();
        m_Unit->SetFacingDirection(c.m_To, 1000);
        EXPECT_EQ(m_Unit->GetTurnEndTime(), c.m_EndTime);
        if (c.m_EndTime == 0)
        {
            // y tells the two facings apart: it would still be 0 had the unit kept (1, 0).
            EXPECT_FLOAT_EQ(m_Unit->GetFacingDirection().y, c.m_To.y);
            continue;
        }
        EXPECT_EQ(m_Unit->GetTurnDirection(), c.m_Direction);
        EXPECT_FLOAT_EQ(m_Unit->GetFacingDirection().x, 1.f);  // not yet turned
        m_Unit->Update(1125);
        // 125 ms is an eighth of a turn, 45 degrees, which none of the turning cases has completed
        // yet.
        const float angle = c.m_Direction * 125.f * CMoveUnit::c_TurnPerMs;
        EXPECT_NEAR(m_Unit->GetFacingDirection().x, std::cos(angle), 1e-4f);
        EXPECT_NEAR(m_Unit->GetFacingDirection().y, std::sin(angle), 1e-4f);
        m_Unit->Update(c.m_EndTime + 1);
        EXPECT_FALSE(m_Unit->IsTurning());
        // The end must be the requested facing itself. An angle worked out from whole milliseconds
        // would miss it slightly in the 468 ms case.
        EXPECT_FLOAT_EQ(m_Unit->GetFacingDirection().x, c.m_To.x);
        EXPECT_FLOAT_EQ(m_Unit->GetFacingDirection().y, c.m_To.y);
    }
    EXPECT_TRUE(m_View.m_Log.Contains("SetFacingDirection: Current: 1.000000,0.000000; New 0.000000,1.000000"));
}

TEST_F(CMoveUnitTest, AMoveOntoTheCurrentCellOnlyTakesTheActionType)
{
    m_Unit->MoveAction(Move(10, 10, 10, 10, 2.f), 1000, 1000);
    EXPECT_TRUE(m_Unit->IsDone());
    EXPECT_EQ(m_Unit->GetCurrentActionType(), aaeMove);
    // Source and target are the same cell, so there is no direction to turn to, and the old facing
    // must survive.
    EXPECT_FALSE(m_Unit->IsTurning());
    EXPECT_FLOAT_EQ(m_Unit->GetFacingDirection().x, 1.f);
    m_Unit->Update(1100);
    EXPECT_FLOAT_EQ(X(m_Unit->GetLocation()), 10.5f);
}

TEST_F(CMoveUnitTest, StopsCloseToOrPastTheTarget)
{
    struct TCase
    {
        const char* m_Name;
        uint32_t m_Walked;  // ms at 0.01 cells per ms
        bool m_Done;
        const char* m_Line;
    };
    // The target centre is x = 11.5. After 50 ms the unit is at 11.0 with 0.5 to go, after 85 ms
    // at 11.35 with 0.15 to go, which is inside c_StopDistance, and after 150 ms at 12.0, 0.5 past
    // it.
    const TCase cases[] = {
        {"on the way", 50, false, nullptr},
        {"within 0.2 cells", 85, true, "###MOVE - stop (close to target)"},
        {"passed the target", 150, true, "###MOVE - stop (passed target by 0.500000)"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Fresh();
        m_Unit->MoveAction(Move(10, 10, 11, 10, 1.f), 1000, 1000);
        m_Unit->Update(1000 + c.m_Walked);
        EXPECT_EQ(m_Unit->IsDone(), c.m_Done);
        // The unit stops where the walk took it and is not pulled onto the cell's centre.
        EXPECT_NEAR(X(m_Unit->GetLocation()), 10.5f + 0.01f * float(c.m_Walked), 1e-4f);
        if (c.m_Line)
        {
            EXPECT_TRUE(m_View.m_Log.Contains(c.m_Line));
        }
        // A standing unit stays put.
        m_Unit->Update(1000 + c.m_Walked + 20);
        // Another 20 ms of walking would add 0.2 cells, far more than the tolerance. The case
        // still on its way is left out because it does move.
        if (c.m_Done)
        {
            EXPECT_NEAR(X(m_Unit->GetLocation()), 10.5f + 0.01f * float(c.m_Walked), 1e-4f);
        }
    }
}

TEST_F(CMoveUnitTest, ServerSpeedsOutsideTheRangeAreClamped)
{
    struct TCase
    {
        float m_Speed;
        bool m_Diagonal;
        float m_Expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN needs its own case because ordered comparisons with it are false, so a plain check
    // against either limit would let it through.
    const TCase cases[] = {
        {0.f, false, 0.01f},
        {-3.f, false, 0.01f},
        {nan, false, 0.01f},
        {12.f, false, 9.99f},
        {7.f, true, 9.99f},  // 10.5 after the diagonal factor
        {9.9f, false, 9.9f},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Speed);
        // Without this, an error line from an earlier case would still be found in the 9.9 case,
        // which must log none.
        m_View.m_Log.m_Lines.clear();
        m_Unit->MoveAction(Move(20, 20, 21, c.m_Diagonal ? 21 : 20, c.m_Speed), 1000, 1000);
        EXPECT_FLOAT_EQ(m_Unit->GetActionSpeed(), c.m_Expected);
        // Comparing with the raw speed works because the only diagonal case is clamped. A diagonal
        // speed of 2 would become 3 without an error, so such a case would need its own flag.
        EXPECT_EQ(m_View.m_Log.Contains("Recoverable error."), c.m_Expected != c.m_Speed);
        m_Unit->PrivateHandleAction(CAnimationAction{}, 1000);
    }
}

TEST_F(CMoveUnitTest, AFacingOfZeroInAWalkFacesNorth)
{
    m_Unit->MoveAction(Move(10, 10, 14, 10, 1.f), 1000, 1000);
    m_Unit->SetFacingDirection(TFacing{}, 1000);  // turn of 0 rad: taken at once
    ASSERT_FALSE(m_Unit->GetFacingDirection().IsSet());
    m_Unit->Update(1010);
    // The zero facing is replaced by (0, 1) during the walk, not by the direction of travel.
    EXPECT_FLOAT_EQ(m_Unit->GetFacingDirection().x, 0.f);
    EXPECT_FLOAT_EQ(m_Unit->GetFacingDirection().y, 1.f);
    EXPECT_FALSE(m_Unit->IsDone());
    // 10 ms at 0.01 cells per ms is 0.1 cells along x while the unit faces +y, so the walk does
    // not depend on the facing.
    EXPECT_NEAR(X(m_Unit->GetLocation()), 10.6f, 1e-4f);
}

TEST_F(CMoveUnitTest, AttacksTurnTheUnitTowardsTheirCell)
{
    CAnimationAction attack;
    attack.m_Type = 7;
    attack.m_To = CMapLocation(TestMap(0), 10, 12);
    m_Unit->PrivateHandleAction(attack, 1000);
    EXPECT_TRUE(m_Unit->IsDone());
    // From (1, 0) to the cell two above is a quarter turn, hence 250 ms.
    EXPECT_EQ(m_Unit->GetTurnEndTime(), 1250u);
    m_Unit->Update(1300);  // a standing unit still turns
    EXPECT_FLOAT_EQ(m_Unit->GetFacingDirection().y, 1.f);

    attack.m_To = CMapLocation(TestMap(0), 10, 10);
    m_Unit->PrivateHandleAction(attack, 1400);
    EXPECT_TRUE(
        m_View.m_Log.Contains("Attack (7) action had source==target (at CMoveUnit::PrivateHandleAction)"));

    m_Unit->SetRotationAllowed(false);
    attack.m_To = CMapLocation(TestMap(0), 8, 10);
    m_Unit->PrivateHandleAction(attack, 1500);
    // Facing (0, 1), the unit would need a quarter turn towards cell (8, 10); with rotation not
    // allowed none is started.
    EXPECT_FALSE(m_Unit->IsTurning());
}

TEST_F(CMoveUnitTest, AMoveOnAnotherMapStartsFromItsSourceCellOrArrives)
{
    m_Unit->MoveAction(Move(3, 4, 4, 4, 1.f, 1), 1000, 1000);
    EXPECT_EQ(m_Unit->GetLocation().Map, TestMap(1));
    // On its own map a unit walks on from where it stands, but here its old place means nothing,
    // so it begins at the centre of the source cell.
    EXPECT_FLOAT_EQ(X(m_Unit->GetLocation()), 3.5f);
    EXPECT_FLOAT_EQ(Y(m_Unit->GetLocation()), 4.5f);
    EXPECT_FALSE(m_Unit->IsDone());

    // A step whose two cells lie on different maps arrives at once.
    CAnimationAction across = Move(4, 4, 7, 8, 1.f);
    across.m_To.Map = TestMap(0);
    across.m_From.Map = TestMap(1);
    Fresh();
    // The unit shares the source's map, so only the target's map differs.
    m_Unit->SetLocation(At(20.5f, 20.5f, 1));
    m_Unit->MoveAction(across, 2000, 2000);
    EXPECT_EQ(m_Unit->GetLocation().Map, TestMap(0));
    EXPECT_FLOAT_EQ(X(m_Unit->GetLocation()), 7.5f);
    EXPECT_FLOAT_EQ(Y(m_Unit->GetLocation()), 8.5f);
    EXPECT_TRUE(m_Unit->IsDone());
    m_Unit->Update(2050);
    // Arriving must also end the walk, or this update would carry the unit beyond the cell.
    EXPECT_FLOAT_EQ(X(m_Unit->GetLocation()), 7.5f);
}
