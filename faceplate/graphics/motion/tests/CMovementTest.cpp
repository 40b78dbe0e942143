/*
 * Checks movements that have no element: standing, walking, flying an arc and drifting as a
 * particle. Each test takes a movement of one kind from the caches, gives it a location and its
 * launch values, then steps it with explicit millisecond times and compares the result with the
 * formula worked out by hand. For arcs and particles the first Update sets the start of the clock,
 * so elapsed time counts from there and not from the launch. The view fixture supplies the ground,
 * which is flat at 0 unless a test changes it, and captures the log.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "bedrock/elements/CAnimationRecords.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/motion/tests/CMovementTestSupport.h"

namespace
{
class CMovementTest : public ::testing::Test
{
protected:
    // Declared before the caches, so it is current before they are built and until after they are
    // destroyed.
    TMotionViewFixture m_View;
    C3DObjectCaches m_Caches;
};
}  // namespace

TEST_F(CMovementTest, AttachWithoutElementFacesByTheCell)
{
    struct TCase
    {
        const char* m_Name;
        int32_t m_X;
        int32_t m_Y;
        bool m_Fixed;
        float m_FacingX;
    };
    // The facing comes from the cell: h = (7x + 611) x y + 397x, and facing x is (h mod 100 - 50)
    // / 100. For (10, 20) that is 681 x 20 + 3970 = 17590, remainder 90, so 0.4. A fixed facing
    // skips this and gives (0, 1).
    const TCase cases[] = {
        {"cell (10, 20)", 10, 20, false, 0.4f},  // facing y 0.9165
        {"fixed facing", 10, 20, true, 0.f},
        // (-21 + 611) x 5 - 1191 = 1759: remainder 59.
        {"negative x", -3, 5, false, 0.09f},
        // 10 x 7 + 611 = 681; 681 x -3 + 3970 = 1927: remainder 27.
        {"negative y", 10, -3, false, -0.23f},
        // The 64-bit product would overflow here; the exact remainder is 39.
        {"far cell", 2147483647, 2147483647, false, -0.11f},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMovement* movement = m_Caches.CreateMovement(mkStatic);
        // The location comes before Attach, which without an element reads the cell from it.
        movement->SetLocation(AccurateLocation(CMapLocation(TestMap(0), c.m_X, c.m_Y), 0.5f, 0.5f));
        movement->Attach(nullptr, false, c.m_Fixed);
        EXPECT_NEAR(movement->GetFacingDirection().x, c.m_FacingX, 1e-5f);
        // The facing has length 1 and its y is the positive root, so these facings all point
        // towards positive y.
        EXPECT_NEAR(movement->GetFacingDirection().y, std::sqrt(1.f - c.m_FacingX * c.m_FacingX), 1e-5f);
        m_Caches.FreeMovement(movement);
    }
    // With the second argument true, Attach leaves a facing set earlier as it was.
    CMovement* kept = m_Caches.CreateMovement(mkStatic);
    kept->SetFacingDirection(TFacing{1.f, 0.f}, 0);
    kept->Attach(nullptr, true, false);
    EXPECT_FLOAT_EQ(kept->GetFacingDirection().x, 1.f);
    m_Caches.FreeMovement(kept);
}

TEST_F(CMovementTest, SetLocationStandsOnTheGroundPlusTheOffset)
{
    m_View.m_Base = 1.f;
    m_View.m_SlopeX = 0.5f;
    CMovement* movement = m_Caches.CreateMovement(mkStatic);
    // Set before the location, because SetLocation works out the height: 1 + 2.25 + 0.25 = 3.5.
    movement->SetHeightOffset(0.25f);
    movement->SetLocation(At(4.5f, 2.f));
    EXPECT_FLOAT_EQ(movement->GetHeight(), 1.f + 0.5f * 4.5f + 0.25f);
    // At() passes cell 0 with fraction 4.5; the whole cells must be carried over into the cell
    // number.
    EXPECT_EQ(movement->GetLocation().x, 4);
    EXPECT_FLOAT_EQ(movement->GetLocation().m_FractionX, 0.5f);
    m_Caches.FreeMovement(movement);
}

TEST_F(CMovementTest, HandleActionLogsAndRoutesMovesApart)
{
    CMovement* movement = m_Caches.CreateMovement(mkUnit);
    movement->SetLocation(At(0.5f, 0.5f));
    // A move action has to start the walk, not stop it as the text bubble below does.
    movement->HandleAction(Move(0, 0, 3, 0, 1.f), 1000, 1000);
    EXPECT_FALSE(movement->IsDone());  // walking
    EXPECT_TRUE(m_View.m_Log.Contains("##@@## CMovement::HandleAction 2 for 0"));

    CAnimationAction other;
    other.m_Type = aaeTextBubble;
    movement->HandleAction(other, 1010, 1010);
    EXPECT_TRUE(movement->IsDone());  // another action stops the walk
    EXPECT_TRUE(m_View.m_Log.Contains("##@@## CMovement::HandleAction 4 for 0"));
    m_Caches.FreeMovement(movement);
}

namespace
{
// An arc from (0.5, 0.5) to (30.5, 40.5): 50 cells.
CMoveToPoint* Arc(C3DObjectCaches& caches, float speed, float arcHeight, float arcSide)
{
    // The cast holds because mkToPoint is the kind that makes a CMoveToPoint.
    auto* arc = static_cast<CMoveToPoint*>(caches.CreateMovement(mkToPoint));
    arc->SetLocation(At(0.5f, 0.5f));
    arc->Attach(nullptr, false, true);
    arc->SetFacingDirection(TFacing{}, 0);  // taken from the flight
    // Destination and heights go in before Launch, which needs the distance for the duration: the
    // root of 30 x 30 + 40 x 40 is 50.
    arc->SetDestination(At(30.5f, 40.5f));
    arc->SetHeights(1.f, 3.f);
    arc->Launch(speed, arcHeight, arcSide);
    return arc;
}
}  // namespace

TEST_F(CMovementTest, ArcDurationIsDistanceOverTenTimesTheSpeed)
{
    struct TCase
    {
        float m_Speed;
        uint32_t m_Duration;
    };
    // 50 / 0.0625 / 10 = 80; 50 / 3 / 10 = 1.67 truncated; a speed of 0 cannot arrive.
    for (const TCase& c : {TCase{0.0625f, 80}, TCase{0.5f, 10}, TCase{3.f, 1}, TCase{0.f, 0}, TCase{-1.f, 0}})
    {
        SCOPED_TRACE(c.m_Speed);
        CMoveToPoint* arc = Arc(m_Caches, c.m_Speed, 0.f, 0.f);
        EXPECT_EQ(arc->GetDuration(), c.m_Duration);
        // Even with duration 0 a launched arc is not done; it takes updates to arrive.
        EXPECT_FALSE(arc->IsDone());
        m_Caches.FreeMovement(arc);
    }

    // Duration 0 counts as 1 ms: the first update starts, the next one arrives.
    CMoveToPoint* quick = Arc(m_Caches, 100.f, 0.f, 0.f);
    // 50 / 100 / 10 = 0.05, truncated to 0.
    EXPECT_EQ(quick->GetDuration(), 0u);
    quick->Update(5000);
    EXPECT_FALSE(quick->IsDone());
    quick->Update(5001);
    EXPECT_TRUE(quick->IsDone());
    EXPECT_FLOAT_EQ(X(quick->GetLocation()), 30.5f);
    EXPECT_FLOAT_EQ(quick->GetHeight(), 3.f);
    m_Caches.FreeMovement(quick);
}

TEST_F(CMovementTest, ArcFollowsItsHeightProfileBumpAndSideways)
{
    struct TCase
    {
        uint32_t m_Time;
        float m_F;
    };
    const float arcHeight = 0.5f;
    const float arcSide = 0.1f;
    CMoveToPoint* arc = Arc(m_Caches, 0.0625f, arcHeight, arcSide);  // 80 ms
    // Starts the clock and turns the facing to the direction of flight: (30, 40) / 50 = (0.6,
    // 0.8).
    arc->Update(1000);
    EXPECT_FLOAT_EQ(arc->GetFacingDirection().x, 0.6f);
    EXPECT_FLOAT_EQ(arc->GetFacingDirection().y, 0.8f);
    for (const TCase& c : {TCase{1020, 0.25f}, TCase{1040, 0.5f}, TCase{1060, 0.75f}})
    {
        SCOPED_TRACE(c.m_F);
        arc->Update(c.m_Time);
        // k runs from -1 to 1, so the bump is 0 at both ends and 50, the whole distance, in the
        // middle. Halfway the height is 2 + 0.5 x 50 = 27, and the place is x = 15.5 + 4 = 19.5, y
        // = 20.5 - 3 = 17.5.
        const float k = 2.f * c.m_F - 1.f;
        const float bump = (1.f - k * k) * 50.f;
        EXPECT_NEAR(arc->GetHeight(), (1.f - c.m_F) * 1.f + c.m_F * 3.f + arcHeight * bump, 1e-3f);
        // Along the line, then pushed along (facing y, -facing x).
        EXPECT_NEAR(X(arc->GetLocation()), 0.5f + 30.f * c.m_F + bump * arcSide * 0.8f, 1e-3f);
        EXPECT_NEAR(Y(arc->GetLocation()), 0.5f + 40.f * c.m_F - bump * arcSide * 0.6f, 1e-3f);
        EXPECT_FALSE(arc->IsDone());
    }
    // At the full 80 ms the bump is 0 again, so height and place are exactly the destination's,
    // with no sideways rest.
    arc->Update(1080);
    EXPECT_TRUE(arc->IsDone());
    EXPECT_FLOAT_EQ(arc->GetHeight(), 3.f);
    EXPECT_NEAR(X(arc->GetLocation()), 30.5f, 1e-4f);
    EXPECT_NEAR(Y(arc->GetLocation()), 40.5f, 1e-4f);
    arc->Update(1200);  // done: stays
    EXPECT_NEAR(X(arc->GetLocation()), 30.5f, 1e-4f);
    EXPECT_TRUE(m_View.m_Log.Contains("MoveToPoint: 0,0  0.600000,0.800000  30,40"));
    m_Caches.FreeMovement(arc);
}

TEST_F(CMovementTest, ArcWhoseDestinationChangesMapArrivesAtOnce)
{
    CMoveToPoint* arc = Arc(m_Caches, 0.0625f, 0.5f, 0.f);
    arc->Update(1000);
    arc->Update(1040);
    ASSERT_FALSE(arc->IsDone());
    // There is no line between two maps, so the arc ends inside this call, at the new destination
    // and the final height, without waiting for an update.
    arc->SetDestination(At(7.5f, 8.5f, 1));
    EXPECT_TRUE(arc->IsDone());
    EXPECT_EQ(arc->GetLocation().Map, TestMap(1));
    EXPECT_FLOAT_EQ(X(arc->GetLocation()), 7.5f);
    EXPECT_FLOAT_EQ(arc->GetHeight(), 3.f);
    arc->Update(1060);
    EXPECT_FLOAT_EQ(Y(arc->GetLocation()), 8.5f);
    m_Caches.FreeMovement(arc);
}

TEST_F(CMovementTest, ParticleFadesThroughItsFourColours)
{
    auto* particle = static_cast<CMoveParticle*>(m_Caches.CreateMovement(mkParticle));
    TParticleLaunch launch;
    launch.m_Life = 1000;
    launch.m_FadeIn = 100;
    launch.m_FadeOut = 200;
    launch.m_Colors[0] = 0x00000000u;
    launch.m_Colors[1] = 0x64646464u;  // 100 per channel
    launch.m_Colors[2] = 0xC8C8C8C8u;  // 200
    launch.m_Colors[3] = 0x0000FF00u;
    particle->SetLocation(At(0.5f, 0.5f));
    particle->InitParticleMovement(launch);
    struct TCase
    {
        uint32_t m_Elapsed;
        uint32_t m_Color;
    };
    // One particle runs through all cases in order. At 650 each channel is halfway from colour 2
    // to colour 3: 200 to 0 gives 100 (0x64), and 200 to 255 gives 227.5, truncated to 227 (0xE3).
    // From 1000 on the colour is no longer worked out, so it keeps the value of the update at 650
    // and does not reach colour 3.
    const TCase cases[] = {
        {0, 0x00000000u},     // launch
        {50, 0x32323232u},    // halfway into the first phase
        {100, 0x64646464u},   // the second phase starts on colour 1
        {200, 0x96969696u},   // halfway into it
        {300, 0xC8C8C8C8u},   // the rest of the life starts on colour 2
        {650, 0x6464E364u},   // halfway through the 700 ms left
        {1000, 0x6464E364u},  // after the life the colour stays
        {1400, 0x6464E364u},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Elapsed);
        particle->Update(10000 + c.m_Elapsed);
        EXPECT_EQ(particle->GetColor(), c.m_Color);
    }
    m_Caches.FreeMovement(particle);
}

TEST_F(CMovementTest, ParticleGrowsSpinsFliesAndEnds)
{
    auto* particle = static_cast<CMoveParticle*>(m_Caches.CreateMovement(mkParticle));
    TParticleLaunch launch;
    launch.m_Life = 1000;
    launch.m_VerticalSpeed = 4.f;
    launch.m_Gravity = -2.f;
    launch.m_HorizontalSpeed = 0.001f;  // cells per ms
    launch.m_Acceleration = 2.f;
    launch.m_Rotation = 0.5f;
    launch.m_FinalScale[0] = -1.f;  // shrinks by 2 a second, never below 0
    launch.m_FinalScale[2] = 3.f;
    launch.m_DriftY = 2.f;
    particle->SetLocation(At(0.5f, 0.5f));
    // Set after the location, since SetLocation puts a movement on the ground.
    particle->SetHeight(2.f);
    particle->SetFacingDirection(TFacing{1.f, 0.f}, 0);
    particle->InitParticleMovement(launch);
    EXPECT_FALSE(particle->IsDone());

    particle->Update(2000);
    particle->Update(2250);
    // Scales start at 1 and change by (final - 1) each second. After 250 ms: x is 1 - 2 x 0.25 =
    // 0.5, z is 1 + 2 x 0.25 = 1.5, and y keeps its 1.
    EXPECT_FLOAT_EQ(particle->GetScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(particle->GetScaleY(), 1.f);
    EXPECT_FLOAT_EQ(particle->GetScaleZ(), 1.5f);
    particle->Update(2500);
    // 0.5 x 2 x 0.25 + 0.001 x 500 along the facing; 2 per second of drift.
    EXPECT_NEAR(X(particle->GetLocation()), 0.5f + 0.75f, 1e-4f);
    EXPECT_NEAR(Y(particle->GetLocation()), 0.5f + 1.f, 1e-4f);
    // Half a second of flight: 2 + 2 - 0.25 = 3.75.
    EXPECT_FLOAT_EQ(particle->GetHeight(), 2.f + 4.f * 0.5f - 0.5f * 2.f * 0.25f);
    // Rotation counts half turns per second: 0.5 for half a second is a quarter of pi.
    EXPECT_FLOAT_EQ(particle->GetSpinAngle(), 0.5f * 0.5f * 3.14159265f);
    particle->Update(2750);
    // The formula gives 1 - 2 x 0.75 = -0.5 here, which is held at 0.
    EXPECT_FLOAT_EQ(particle->GetScaleX(), 0.f);
    particle->Update(3000);
    // The end is strict: at exactly 1000 ms the particle still lives, one millisecond later it is
    // done. An arc, by contrast, is done at exactly its duration.
    EXPECT_FALSE(particle->IsDone());
    particle->Update(3001);
    EXPECT_TRUE(particle->IsDone());
    m_Caches.FreeMovement(particle);
}
