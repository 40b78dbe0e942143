/*
 * Drives C3DAnimations with element actions and checks the animations, speeds, sounds, log lines
 * and sub-animations that result. Many tests put actions on a CMovingElement, let Tick collect
 * them into the driver's queue and let Frames play them; others call AddAnimation, HandleAction or
 * StartTickActions directly to look at one step alone. A ranged action leaves its prepared flight
 * in the driver's sub-object movement, and a later frame passes that on to the sub-animation it
 * detaches into m_New. Tests that hang on particular random draws seed the shared animation source
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "bedrock/core/CGraphicCore.h"
#include "bedrock/graphics/C3DGraphicsServices.h"
#include "bedrock/graphics/CAnimPU.h"
#include "faceplate/graphics/animation/AnimationRandom.h"
#include "faceplate/graphics/animation/C3DAnimationSequences.h"
#include "faceplate/graphics/animation/tests/AnimationTestSupport.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/motion/CMoveToPoint.h"
#include "faceplate/graphics/objects/C3DObject.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/objects/K3OModel.h"
#include "platform/gfxmath/GfxMath.h"

namespace
{
// Values of CAnimationAction::m_Type that the tests pass as plain numbers; moves and graphic
// changes use the aae enumerators instead.
constexpr int32_t c_DeathKind = 5, c_AttackKind = 7, c_RemoteAttackKind = 8, c_CastKind = 9, c_ForwardKind = 13;

class C3DAnimationsTest : public CAnimationFixture
{
protected:
    // Distance from the centre of `cell` to a location.
    static float DistanceFromCentre(const AccurateLocation& at, const CMapLocation& cell)
    {
        // Cell and fraction are joined before the centre's 0.5 is taken off: cell 22 with fraction
        // 0.25 lies 1.75 from the centre of cell 20.
        const float dx = float(at.x - cell.x) + at.m_FractionX - 0.5f;
        const float dy = float(at.y - cell.y) + at.m_FractionY - 0.5f;
        return std::sqrt(dx * dx + dy * dy);
    }
    // Copies the pending commands in order, so that a test can compare the whole queue and notice
    // extra or reordered entries.
    std::vector<TAnimCommand> Commands(C3DAnimations& driver)
    {
        const auto& queue = driver.GetAP()->GetCommands();
        return std::vector<TAnimCommand>(queue.begin(), queue.end());
    }
};
}  // namespace

TEST_F(C3DAnimationsTest, MovesWeighOneOverTheirSpeedAndEachHandledMoveEndsItsShareOfTheTick)
{
    CMovingElement* unit = Unit(0x100, 10, 10);
    C3DAnimations* driver = Driver(unit);
    unit->AddAnimationAction(Move(10, 10, 11, 10, 2.f));
    unit->AddAnimationAction(Move(11, 10, 12, 10, 2.f));
    Tick(*driver, 5000);
    EXPECT_EQ(driver->GetQueuedActionCount(), 2u);
    // A move at speed 2 weighs 1/2, so the two together weigh 0.5 + 0.5 = 1.
    EXPECT_FLOAT_EQ(driver->GetActionCount(), 1.0f);

    // HandleAction works on an action that has already left the queue, so the test takes it out
    // first and keeps it alive itself.
    std::unique_ptr<CAnimationAction> first = std::move(driver->m_ActionQueue.front());
    driver->m_ActionQueue.pop_front();
    driver->HandleAction(*first, 5000, true);
    EXPECT_FLOAT_EQ(driver->GetActionCount(), 0.5f);
    // The action's share is its weight over the total, 0.5 / 1.0, of the 1000 ms tick, which gives
    // 500 ms.
    EXPECT_EQ(driver->GetActionEndTime(), 5000u + 500u);
    ASSERT_EQ(driver->GetAP()->GetCommandCount(), 1u);
    EXPECT_EQ(driver->GetAP()->GetCommands().front(), (TAnimCommand{gacStartSequence, ANIM_START_WALKING}));

    // The frame step handles the second one when the first step is walked.
    Frames(*driver, {5000});
    EXPECT_EQ(driver->GetAnimData().animation, gaWalk);
    Frames(*driver, {5600, 5700});
    // The first step is over by 5600, but the second move is taken at the 5700 frame. Its 500 ms
    // count from there, not from the planned end at 5500.
    EXPECT_EQ(driver->GetQueuedActionCount(), 0u);
    EXPECT_NEAR(driver->GetActionCount(), 0.f, 1e-6f);
    EXPECT_EQ(driver->GetActionEndTime(), 5700u + 500u);
}

TEST_F(C3DAnimationsTest, MovesTheRulesGetWrongAreSkippedWithARecoverableLine)
{
    struct TCase
    {
        const char* m_Name;
        float m_Speed;
        float m_Percent;
        int32_t m_ToX;
        int m_ToMap;
    };
    const TCase cases[] = {
        {"no share of the movement", 1.f, 0.f, 11, 0},
        {"a negative share", 1.f, -0.5f, 11, 0},
        {"speed 0", 0.f, 1.f, 11, 0},
        {"onto another map", 1.f, 1.f, 11, 1},
        {"two cells at once", 1.f, 1.f, 12, 0},
    };
    // Each case gets a fresh element, so nothing queued or logged for one unit's driver carries
    // over to the next.
    uint32_t low = 0x200;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMovingElement* unit = Unit(++low, 10, 10);
        C3DAnimations* driver = Driver(unit);
        CAnimationAction* move = Move(10, 10, c.m_ToX, 10, c.m_Speed);
        // Move builds both ends on map 0, so the other map and the odd share are written into the
        // action afterwards.
        move->m_To.Map = Map(c.m_ToMap);
        move->m_MoveSpeed[1] = c.m_Percent;
        unit->AddAnimationAction(move);
        // A good action follows the bad one: it must still be queued, and the total weight of 1
        // must be its alone, which shows that the refused move added nothing.
        unit->AddAnimationAction(Aimed(c_AttackKind, nullptr));
        // The log is shared by all cases, so only the growth during this one counts.
        const size_t before = LinesWith("Recoverable error.");
        Tick(*driver, 1000);
        EXPECT_EQ(driver->GetQueuedActionCount(), 1u);
        EXPECT_FLOAT_EQ(driver->GetActionCount(), 1.f);
        EXPECT_EQ(LinesWith("Recoverable error."), before + 1);
    }
}

TEST_F(C3DAnimationsTest, ADriverThatFellBehindKeepsOnlyItsGraphicChanges)
{
    struct TCase
    {
        const char* m_Name;
        uint32_t m_SecondTime;
        uint32_t m_LastSeenBehind;  // ticks the element was last collected before this one
    };
    // At 7100 the last frame is 2100 ms old, more than the 1000 ms tick. At 5900 it is only 900 ms
    // old, so there the visibility stamp from two ticks back is what has to cause the reset.
    const TCase cases[] = {{"more than a tick since its last frame", 7100, 0},
                           {"not collected at the tick before", 5900, 2}};
    uint32_t low = 0x300;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMovingElement* unit = Unit(++low, 10, 10);
        C3DAnimations* driver = Driver(unit);
        Tick(*driver, 5000);
        Frames(*driver, {5000});
        // The attack and the graphic change are collected with no frame between them, so both are
        // still waiting when the driver falls behind.
        unit->AddAnimationAction(Aimed(c_AttackKind, nullptr));
        Tick(*driver, 5000);
        unit->AddUpdateGraphicTypeAction();
        Tick(*driver, 5000);
        ASSERT_EQ(driver->GetQueuedActionCount(), 2u);

        // Written after the last Tick, which marks the element as visible now and would overwrite
        // the older stamp. For the same reason the next step calls StartTickActions directly.
        unit->SetLastVisibleTick(m_View->m_Tick - c.m_LastSeenBehind);
        driver->StartTickActions(c.m_SecondTime);
        ASSERT_EQ(driver->GetQueuedActionCount(), 1u);
        // The attack is dropped because its moment has passed, while the graphic change still
        // decides how the element looks from now on.
        EXPECT_EQ(driver->GetActionQueue().front()->m_Type, aaeUpdateGraphicType);
        // After the reset no animation is shown until the next frame chooses one.
        EXPECT_EQ(driver->GetAnimData().animation, GAC_DEFAULT_VALUE);
        EXPECT_GE(LinesWith("###TICK### Reset element animation"), 1u);
    }
}

TEST_F(C3DAnimationsTest, ARecycledElementDropsEverythingAndIsAttachedAgain)
{
    CMovingElement* unit = Unit(0x400, 10, 10);
    C3DAnimations* driver = Driver(unit);
    unit->AddUpdateGraphicTypeAction();
    unit->AddAnimationAction(Aimed(c_AttackKind, nullptr));
    Tick(*driver, 1000);
    ASSERT_EQ(driver->GetQueuedActionCount(), 2u);
    // The counter is 16 bits wide, so the cast lets it wrap instead of growing past its range.
    unit->SetRecycleCounter(uint16_t(unit->GetUniqueID().GetRecycleCounter() + 1));
    // The new subtype can reach the instance only if the driver reads the element again, which is
    // what the check for subtype 2 relies on.
    unit->SetGraphicType(c_ModelType, 2, 0);
    driver->StartTickActions(1100);
    // Unlike a driver that fell behind, this one also drops the graphic change, since it was meant
    // for the element's former use.
    EXPECT_EQ(driver->GetQueuedActionCount(), 0u);
    EXPECT_EQ(driver->GetRecycleStamp(), unit->GetUniqueID().GetRecycleCounter());
    EXPECT_EQ(driver->GetInstance().GetSubtype(), 2);
    EXPECT_EQ(LinesWith("###TICK### Reset recycled element animation"), 1u);
}

TEST_F(C3DAnimationsTest, AWeightThatWouldGoBelowZeroIsResetAndLogged)
{
    CMovingElement* unit = Unit(0x500, 10, 10);
    C3DAnimations* driver = Driver(unit);
    // This attack never went through the queue, so its weight of 1 was never added; taking it off
    // a total of 0 would leave -1.
    std::unique_ptr<CAnimationAction> stray(Aimed(c_AttackKind, nullptr));
    driver->HandleAction(*stray, 1000, false);
    EXPECT_EQ(driver->GetActionCount(), 0.f);
    EXPECT_EQ(LinesWith("went below zero"), 1u);
}

TEST_F(C3DAnimationsTest, ARemoteAttackScattersItsImpactAroundAWideTarget)
{
    CMovingElement* unit = Unit(0x600, 10, 10);
    CMovingElement* target = Unit(0x601, 20, 10);
    // The offsets make the target wider than one cell, and that width is what allows the impact to
    // land well away from its centre.
    target->SetPositionoffsets(3, 3);
    C3DAnimations* driver = Driver(unit);
    float farthest = 0.f;
    for (uint32_t seed = 1; seed <= 300; ++seed)
    {
        SeedAnimationRandom(seed);
        // Attaching again clears the commands and the prepared movement of the round before, so
        // each seed is judged by its own missile.
        driver->AttachToElement(unit);
        std::unique_ptr<CAnimationAction> attack(Aimed(c_RemoteAttackKind, target, {3, 0, 0, 0}));
        driver->AddAnimation(*attack, 1000);
        // The nonzero projectile, 3, makes the prepared movement a CMoveToPoint, whose destination
        // already includes the scatter.
        auto* missile = dynamic_cast<CMoveToPoint*>(driver->GetSubObjectMovement());
        ASSERT_NE(missile, nullptr);
        const float distance = DistanceFromCentre(missile->GetDestination(), target->GetPosition());
        EXPECT_LT(distance, 2.5f) << "seed " << seed;
        // One draw may well land near the centre, so the largest distance over all 300 seeds is
        // what shows that the scatter uses the width.
        farthest = std::max(farthest, distance);
    }
    // The scatter reaches past a small target's half cell.
    EXPECT_GT(farthest, 1.5f);
}

TEST_F(C3DAnimationsTest, MissilesStartAtTheFirePositionOrWithFlightTypeBitZeroAtTheTarget)
{
    CMovingElement* unit = Unit(0x700, 10, 10);
    CMovingElement* target = Unit(0x701, 14, 10);
    C3DAnimations* driver = Driver(unit);
    CMovement* own = driver->GetInstance().GetCurrentMovement();
    ASSERT_NE(own, nullptr);
    const TFacing facing = own->GetFacingDirection();

    // The fourth parameter is the flight type. With 0 its lowest bit is clear, so the flight
    // starts at the unit's own fire position.
    std::unique_ptr<CAnimationAction> cast(Aimed(c_CastKind, target, {3, 0, 0, 0}));
    driver->AddAnimation(*cast, 1000);
    auto* missile = dynamic_cast<CMoveToPoint*>(driver->GetSubObjectMovement());
    ASSERT_NE(missile, nullptr);
    C3DObjectInstance& instance = driver->GetInstance();
    // Uses the frame and animation the instance has right now, because the link moves with the
    // pose.
    const std::optional<TGfxMatrix> link = instance.GetDefinition()->GetModel()->GetLinkMatrix(
        instance.GetFrame(), instance.GetAnimation(), LinkFirePos);
    ASSERT_TRUE(link.has_value());
    // The link turned by the facing (cosine c, sine s).
    AccurateLocation expected(CMapLocation(Map(0), 10, 10), 0.5f, 0.5f);
    // Elements 12 and 13 of the matrix hold the x and y of its translation.
    const float lx = link->m[12], ly = link->m[13];
    // Facing (1, 0) leaves the link as it is, while facing (0, 1) turns a link of (0.2, 0.1) into
    // the offset (0.1, -0.2).
    expected.AddOffset(facing.x * lx + facing.y * ly, facing.x * ly - facing.y * lx);
    // With a link at the origin any turn would give the same point, and the comparisons below
    // would prove nothing.
    EXPECT_TRUE(lx != 0.f || ly != 0.f);
    // AddOffset may carry into the neighbouring cell, so the cell is compared exactly and only the
    // fraction gets a tolerance.
    EXPECT_EQ(missile->GetLocation().x, expected.x);
    EXPECT_NEAR(missile->GetLocation().m_FractionX, expected.m_FractionX, 1e-4f);
    EXPECT_EQ(missile->GetLocation().y, expected.y);
    EXPECT_NEAR(missile->GetLocation().m_FractionY, expected.m_FractionY, 1e-4f);

    driver->AttachToElement(unit);
    // Flight type 1 sets the lowest bit, so this missile starts at the target's cell 14, 10 and
    // not at the unit's 10, 10.
    std::unique_ptr<CAnimationAction> back(Aimed(c_CastKind, target, {3, 0, 0, 1}));
    driver->AddAnimation(*back, 1000);
    missile = dynamic_cast<CMoveToPoint*>(driver->GetSubObjectMovement());
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(missile->GetLocation().x, 14);
    EXPECT_EQ(missile->GetLocation().y, 10);
}

TEST_F(C3DAnimationsTest, RangedActionsQueueTheirAnimationTheSequenceAndItsParameters)
{
    struct TCase
    {
        const char* m_Name;
        int32_t m_Type;
        std::vector<uint8_t> m_Parameters;  // projectile, explosion, flight speed, flight type
        uint8_t m_Animation;
        uint8_t m_Sequence;
    };
    // Projectile and explosion together choose the sequence: both give the exploding missile, an
    // explosion alone the quick effect, and a projectile alone the simple missile. The action type
    // chooses only the unit's own animation.
    const TCase cases[] = {
        {"exploding missile", c_RemoteAttackKind, {3, 4, 50, 5}, gaRemoteAttack, ANIM_EXPLODING_OBJECT_FIRE},
        {"explosion only", c_CastKind, {0, 4, 0, 0}, gaCast, ANIM_QUICK_EFFECT},
        {"simple missile", 10, {3, 0, 7, 2}, gaStand, ANIM_SIMPLE_OBJECT_FIRE},
    };
    CMovingElement* unit = Unit(0x800, 10, 10);
    CMovingElement* target = Unit(0x801, 12, 12);
    C3DAnimations* driver = Driver(unit);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        driver->AttachToElement(unit);
        std::unique_ptr<CAnimationAction> action(Aimed(c.m_Type, target, c.m_Parameters));
        driver->AddAnimation(*action, 1000);
        // The lowest bit of the flight type has already chosen the starting point, so the sequence
        // gets the rest: 5 becomes 2, and 2 becomes 1. The parameters must come before the start
        // of the sequence that hands them on.
        const std::vector<TAnimCommand> expected = {
            {gacSetAnimation, c.m_Animation}, {gacSetParm1, c.m_Sequence}, {gacSetParm2, c.m_Parameters[0]}, {gacSetParm3, c.m_Parameters[1]}, {gacSetParm4, c.m_Parameters[2]}, {gacSetParm5, uint8_t(c.m_Parameters[3] >> 1)}, {gacStartSequence, ANIM_REMOTE_ATTACK}};
        EXPECT_EQ(Commands(*driver), expected);
        ASSERT_NE(driver->GetSubObjectMovement(), nullptr);
        // Without a projectile there is nothing to fly, so the movement follows the target element
        // instead.
        EXPECT_EQ(driver->GetSubObjectMovement()->GetKind(), c.m_Parameters[0] ? mkToPoint : mkFollowElement);
    }

    // An effect on the element itself shows the explosion on it.
    driver->AttachToElement(unit);
    // When the unit aims at itself only the sequence and the explosion are queued; the projectile
    // and flight parameters are left out.
    std::unique_ptr<CAnimationAction> self(Aimed(10, unit, {0, 6, 0, 0}));
    driver->AddAnimation(*self, 1000);
    const std::vector<TAnimCommand> expected = {{gacSetAnimation, gaStand},
                                                {gacSetParm1, ANIM_QUICK_EFFECT},
                                                {gacSetParm3, 6},
                                                {gacStartSequence, ANIM_REMOTE_ATTACK}};
    EXPECT_EQ(Commands(*driver), expected);
    ASSERT_NE(driver->GetSubObjectMovement(), nullptr);
    EXPECT_EQ(driver->GetSubObjectMovement()->GetKind(), mkFollowElement);

    // A target on another map ends the action there.
    driver->AttachToElement(unit);
    // The cell is the same as the first target's, so only the map can be the reason for the
    // refusal.
    CMovingElement* away = Unit(0x802, 12, 12, 1);
    std::unique_ptr<CAnimationAction> far(Aimed(c_RemoteAttackKind, away, {3, 4, 0, 0}));
    driver->AddAnimation(*far, 1000);
    // Nothing may be queued, since a started sequence would later detach a sub-unit that has no
    // movement.
    EXPECT_TRUE(Commands(*driver).empty());
    EXPECT_EQ(driver->GetSubObjectMovement(), nullptr);
    EXPECT_EQ(LinesWith("Attack of element on another map"), 1u);
}

TEST_F(C3DAnimationsTest, DeathPlaysDieRaisesTheSoundOnceAndStaysDead)
{
    CMovingElement* unit = Unit(0x900, 10, 10);
    C3DAnimations* driver = Driver(unit);
    unit->AddAnimationAction(Aimed(c_DeathKind, nullptr));
    Tick(*driver, 1000);
    Frames(*driver, {1000, 1100});
    EXPECT_EQ(driver->GetAnimData().animation, gaDie);
    // Two frames have played by now, so a single event shows that the sound is tied to the start
    // of dying and not to each frame.
    ASSERT_EQ(m_MMI.GetSoundEvents().size(), 1u);
    EXPECT_EQ(m_MMI.GetSoundEvents()[0].m_Element, unit->GetUniqueID());
    EXPECT_EQ(m_MMI.GetSoundEvents()[0].m_Animation, gaDie);
    EXPECT_EQ(m_MMI.GetSoundEvents()[0].m_Type, c_ModelType);

    unit->SetStateAndTicking(TElementState(15));
    // The 600 ms of dying that began at 1000 are over by 1900. The last frame was at 1100, 800 ms
    // ago, so the driver does not count as having fallen behind.
    Tick(*driver, 1900);
    Frames(*driver, {1900});
    EXPECT_EQ(driver->GetAnimData().animation, gaDead);
    // Passing from dying to lying dead must not repeat the death sound.
    EXPECT_EQ(m_MMI.GetSoundEvents().size(), 1u);
}

TEST_F(C3DAnimationsTest, AWalkCycleThatEndsWhileWaitingForTheWalkPostsOneSound)
{
    CMovingElement* unit = Unit(0xa00, 10, 10);
    C3DAnimations* driver = Driver(unit);
    // Slow enough that the step outlasts a walk cycle.
    unit->AddAnimationAction(Move(10, 10, 11, 10, 0.5f));
    Tick(*driver, 1000);
    Frames(*driver, {1000});
    ASSERT_EQ(driver->GetAnimData().animation, gaWalk);
    ASSERT_EQ(driver->GetAnimData().wait, G3D_WAIT_FOR_WALK);
    const size_t atStart = m_MMI.GetSoundEvents().size();  // the sequence's own step sound
    EXPECT_EQ(atStart, 1u);
    // The walk is played at a speed that matches the movement, so the real length of a cycle is
    // 500 ms divided by it: at speed 0.5 it would be 1000 ms.
    const float speed = driver->GetInstance().GetSpeed();
    const uint32_t cycle = uint32_t(float(c_Walk) / speed);
    // With a cycle longer than 100 ms, the frames 20 and 40 ms past its end both fall in the
    // second cycle, so a further sound could only be the same one posted twice.
    ASSERT_GT(cycle, 100u);
    Frames(*driver, {1000 + cycle / 2, 1000 + cycle + 20, 1000 + cycle + 40});
    // One more than at the start: the frame at half a cycle posts nothing, and of the two frames
    // after the end only the first does.
    EXPECT_EQ(m_MMI.GetSoundEvents().size(), atStart + 1);
}

TEST_F(C3DAnimationsTest, AnIdleElementStandsWithASpeedBetweenOneAndOneQuarter)
{
    CMovingElement* unit = Unit(0xb00, 10, 10);
    C3DAnimations* driver = Driver(unit);
    // Both start outside the allowed range, so the first sample replaces them.
    float lowest = 2.f, highest = 0.f;
    for (uint32_t seed = 1; seed <= 200; ++seed)
    {
        SeedAnimationRandom(seed);
        // Attaching resets the driver, so the next frame begins a new stand and draws a new speed.
        driver->AttachToElement(unit);
        Tick(*driver, 1000);
        Frames(*driver, {1000});
        ASSERT_EQ(driver->GetAnimData().animation, gaStand);
        lowest = std::min(lowest, driver->GetInstance().GetSpeed());
        highest = std::max(highest, driver->GetInstance().GetSpeed());
    }
    EXPECT_GE(lowest, 1.0f);
    EXPECT_LE(highest, 1.24f + 1e-6f);
    // A fixed speed would pass both bounds, so this check is the one that proves the speed varies
    // between elements.
    EXPECT_GT(highest, lowest);
}

TEST_F(C3DAnimationsTest, APendingAnimationIsTakenOnlyWhileStandingAndThenPlayed)
{
    CMovingElement* unit = Unit(0xc00, 10, 10);
    C3DAnimations* driver = Driver(unit);
    Tick(*driver, 1000);
    // Before the first frame the driver is not standing yet, so the request is refused and not
    // kept for later.
    driver->SetPendingAnimation(gaAttention);
    EXPECT_EQ(driver->GetPendingAnimation(), GAC_DEFAULT_VALUE);  // nothing shown yet
    Frames(*driver, {1000});
    ASSERT_EQ(driver->GetAnimData().animation, gaStand);
    driver->SetPendingAnimation(gaAttention);
    EXPECT_EQ(driver->GetPendingAnimation(), gaAttention);
    // An idle stand plays at speed 1 or faster, so its cycle lasts 800 ms at most. A frame 1600 ms
    // on is surely past the end, where the pending animation is taken and cleared.
    Frames(*driver, {1000 + c_Stand * 2});
    EXPECT_EQ(driver->GetAnimData().animation, gaAttention);
    EXPECT_EQ(driver->GetPendingAnimation(), GAC_DEFAULT_VALUE);
}

TEST_F(C3DAnimationsTest, ARemoteAttackStartsItsSubUnitAtTheFireTimeWhileTheMissileFliesAtOnce)
{
    CMovingElement* unit = Unit(0xd00, 10, 10);
    CMovingElement* target = Unit(0xd01, 16, 10);
    C3DAnimations* driver = Driver(unit);
    // A seed whose detach speed-up is exactly 1.0: the scatter takes two draws before it.
    uint32_t seed = 1;
    // Repeats the driver's own order of draws: two are thrown away and the third decides. A draw
    // added or moved in the driver would make this loop settle on a seed that no longer fits.
    for (;; ++seed)
    {
        SeedAnimationRandom(seed);
        AnimationRand();
        AnimationRand();
        if (AnimationRand() % 30 == 10)
            break;
    }
    Tick(*driver, 1000);
    Frames(*driver, {1000});
    // Seeded only after the stand frame, because choosing the stand speed draws from the same
    // source and would shift the order the loop relied on.
    SeedAnimationRandom(seed);
    unit->AddAnimationAction(Aimed(c_RemoteAttackKind, target, {3, 0, 0, 0}));
    Tick(*driver, 2000);
    Frames(*driver, {2000});
    EXPECT_EQ(driver->GetAnimData().animation, gaRemoteAttack);
    ASSERT_EQ(m_New.size(), 1u);
    C3DAnimation* sub = m_New.front();
    EXPECT_EQ(sub->GetOwner(), driver);
    // The attack starts at 2000 and its fire time is 300 ms in; with a speed-up of exactly 1.0
    // that gives 2300.
    EXPECT_EQ(sub->GetStartTime(), 2300u);
    auto* missile = dynamic_cast<CMoveToPoint*>(sub->GetInstance().GetCurrentMovement());
    ASSERT_NE(missile, nullptr);
    EXPECT_FALSE(missile->IsDone());
    // The third parameter, the flight speed, is 0 here, and the missile still gets a usable speed
    // of 0.01.
    EXPECT_FLOAT_EQ(missile->GetSpeed(), 0.01f);
    // The prepared movement now belongs to the sub-animation, so the driver must no longer hold
    // it.
    EXPECT_EQ(driver->GetSubObjectMovement(), nullptr);

    // The missile lands, its sub-unit signals the driver and deletes itself.
    Frames(*sub, {2300, 2300 + missile->GetDuration() + 10, 2300 + missile->GetDuration() + 20});
    // The driver's own attack may wait for this signal, so it has to arrive before the sub-unit
    // goes away.
    EXPECT_TRUE(driver->IsDetachedDone());
    EXPECT_TRUE(sub->IsDeleted());
}

TEST_F(C3DAnimationsTest, ARemoteAttackLongerThanTheTickFiresItsObjectWithinTheTickBeforeTheMissileLands)
{
    // The attack is sped up to fit a tick of 100 ms: its fire time of 300 ms comes within that
    // tick, not seconds later, while the missile (speed 0.0004, 6 cells) flies for 1500 ms.
    m_View->m_TickLength = 100;
    CMovingElement* unit = Unit(0xd10, 10, 10);
    CMovingElement* target = Unit(0xd11, 16, 10);
    C3DAnimations* driver = Driver(unit);
    Tick(*driver, 1000);
    Frames(*driver, {1000});
    // The flight speed parameter of 4 makes a slow missile, so that its flight clearly outlasts
    // the short tick.
    unit->AddAnimationAction(Aimed(c_RemoteAttackKind, target, {3, 0, 4, 0}));
    Tick(*driver, 1100);
    Frames(*driver, {1100});
    ASSERT_EQ(m_New.size(), 1u);
    C3DAnimation* sub = m_New.front();
    auto* missile = dynamic_cast<CMoveToPoint*>(sub->GetInstance().GetCurrentMovement());
    ASSERT_NE(missile, nullptr);
    EXPECT_GT(sub->GetStartTime(), 1100u);
    // At normal speed the fire time would be 1400. No seed is set here, so the speed-up varies and
    // the start is checked as a range inside the tick from 1100 to 1200.
    EXPECT_LT(sub->GetStartTime(), 1200u);
    EXPECT_GT(missile->GetDuration(), 1000u);
    // It points along its flight (east, give or take the scatter), not the upright default.
    missile->Update(1200);
    // For a unit vector, an x above 0.9 allows about 25 degrees to either side of east.
    EXPECT_GT(missile->GetFacingDirection().x, 0.9f);
}

TEST_F(C3DAnimationsTest, DetachedSubUnitsWithoutAPreparedMovementAreDeletedAndLogged)
{
    CMovingElement* unit = Unit(0xe00, 10, 10);
    C3DAnimations* driver = Driver(unit);
    Tick(*driver, 1000);
    // The commands go straight to the unit, past AddAnimation, which is where a movement would
    // have been prepared.
    ASSERT_TRUE(driver->GetAP()->AddCommand(gacSetParm1, ANIM_QUICK_EFFECT));
    ASSERT_TRUE(driver->GetAP()->AddSequence(ANIM_REMOTE_ATTACK));
    Frames(*driver, {1000});
    EXPECT_TRUE(m_New.empty());
    EXPECT_EQ(LinesWith("sub-units without a prepared movement"), 1u);
    // A sub-unit that is given up must not leave its graphic record in use, or the cache would run
    // down with each one.
    EXPECT_EQ(m_Content->GetCaches().GetGraphicRecordCache().GetInUse(), 0);
}

TEST_F(C3DAnimationsTest, ChangeOfGraphicAndForwardedActions)
{
    CMovingElement* unit = Unit(0xf00, 10, 10);
    CMovingElement* other = Unit(0xf01, 11, 10);
    C3DAnimations* driver = Driver(unit);
    C3DAnimations* otherDriver = Driver(other);

    std::unique_ptr<CAnimationAction> change(new CAnimationAction);
    change->m_Type = aaeUpdateGraphicType;
    change->m_GraphicType = c_ModelType;
    change->m_GraphicSubtype = 2;
    driver->AddAnimation(*change, 1000);
    // The change has to reach both the element and the instance, so that a later attach reads the
    // same subtype again.
    EXPECT_EQ(unit->GetGraphicSubtype(), 2);
    EXPECT_EQ(driver->GetInstance().GetSubtype(), 2);

    std::unique_ptr<CAnimationAction> forward(Aimed(c_ForwardKind, other));
    // The wrapped attack is the payload: it must end up in the other driver's queue with its usual
    // weight of 1, and not be played by the driver that forwards it.
    forward->m_Forwarded.reset(Aimed(c_AttackKind, nullptr));
    driver->AddAnimation(*forward, 1000);
    EXPECT_EQ(otherDriver->GetQueuedActionCount(), 1u);
    EXPECT_FLOAT_EQ(otherDriver->GetActionCount(), 1.f);

    // The target element was recycled since its driver was attached: dropped.
    other->SetRecycleCounter(uint16_t(other->GetUniqueID().GetRecycleCounter() + 1));
    std::unique_ptr<CAnimationAction> stale(Aimed(c_ForwardKind, other));
    stale->m_Forwarded.reset(Aimed(c_AttackKind, nullptr));
    driver->AddAnimation(*stale, 1000);
    // Still the one action from the first forward.
    EXPECT_EQ(otherDriver->GetQueuedActionCount(), 1u);
}

TEST_F(C3DAnimationsTest, AWalkSpeedUpOutsideItsRangeIsClamped)
{
    // The key packs the type above bit 16 and the subtype above bit 8, so type 30 and subtype 3
    // give 0x1E0300. The tiny step size pushes the computed walk speed far above its range.
    m_Res.m_Lines[uint32_t(c_ModelType) << 16 | 3 << 8] = "unit.k3o 1 StepSize=0.0000001";
    CMovingElement* unit = Unit(0x1100, 10, 10);
    unit->SetGraphicType(c_ModelType, 3, 0);
    C3DAnimations* driver = Driver(unit);
    unit->AddAnimationAction(Move(10, 10, 11, 10, 1.f));
    Tick(*driver, 1000);
    Frames(*driver, {1000, 1010});
    ASSERT_EQ(driver->GetAnimData().animation, gaWalk);
    // The clamp applies to the playback speed only; the unit must still be walking.
    EXPECT_LT(driver->GetInstance().GetSpeed(), 10000.f);
    EXPECT_GE(LinesWith("Walk speed-up"), 1u);
}

TEST_F(C3DAnimationsTest, EffectsShownAsObjectsGetAnInstanceWhileTheElementHoldsThem)
{
    CMovingElement* unit = Unit(0x1200, 10, 10);
    C3DAnimations* driver = Driver(unit);
    auto* effect = new CAnimationEffect;
    effect->m_EffectKind = 1;
    unit->AddAnimationEffect(effect);
    auto* hidden = new CAnimationEffect;
    // Kind 2 is not shown as an object, so two effects on the element give just one instance.
    hidden->m_EffectKind = 2;
    unit->AddAnimationEffect(hidden);
    Tick(*driver, 1000);
    Frames(*driver, {1000});
    EXPECT_EQ(driver->GetEffectInstanceCount(), 1u);
    unit->RemoveAnimationEffect(effect);
    Tick(*driver, 1100);
    Frames(*driver, {1100});
    // The instance goes away with its effect, even though the element still holds the hidden one.
    EXPECT_EQ(driver->GetEffectInstanceCount(), 0u);
}

namespace
{
// The content library's side as the view reads it: the effect record each slot holds.
class TSlotServices final : public C3DUnitServices
{
public:
    bool GetEquipment(CEngineElement&, TEquipment& out) override
    {
        out = TEquipment();
        return false;
    }
    const CAnimationEffect* GetSlotEffect(CEngineElement&, int32_t slot) override
    {
        // Slots outside the array read as empty. The pointers only refer to records and do not own
        // them.
        return slot >= 0 && slot < c_EffectSlots ? m_Slots[slot] : nullptr;
    }
    const CAnimationEffect* m_Slots[c_EffectSlots] = {};
};
}  // namespace

// The display action of a unit's new effect hands the record to the unit's slot while the
// unit still keeps it there; a driver reset compares the slots with the unit's again and
// forgets what the unit has let go.
TEST_F(C3DAnimationsTest, EffectDisplaysGoToTheUnitsSlotUntilTheUnitLetsThemGo)
{
    CGraphicCore graphics;
    TSlotServices slots;
    graphics.SetUnitServices(&slots);
    m_Core.m_GraphicCore = &graphics;
    CMovingElement* unit = Unit(0x1300, 10, 10);
    C3DAnimations* driver = Driver(unit);
    auto* kept = new CAnimationEffect;
    kept->m_EffectKind = 1;
    unit->AddAnimationEffect(kept);
    // The slot has to name the record before its display action is played, because the driver
    // compares the two at that moment.
    slots.m_Slots[1] = kept;
    CAnimationEffect stale;  // what the unit replaced since: never its slot's
    // Each row gives the record and slot an action carries, and what the driver's slot must hold
    // afterwards. The second row fails because the unit's slot 0 is empty, the third because slot
    // 7 does not exist.
    const struct
    {
        const char* m_Name;
        const CAnimationEffect* m_Effect;
        uint32_t m_Slot;
        const CAnimationEffect* m_Shown;
    } displays[] = {
        {"still the unit's", kept, 1, kept},
        {"replaced meanwhile", &stale, 0, nullptr},
        {"beyond the slots", kept, 7, nullptr},
    };
    uint32_t time = 1000;
    for (const auto& d : displays)
    {
        SCOPED_TRACE(d.m_Name);
        auto* action = new CAnimationAction;
        action->m_Type = 4;
        action->m_Element = unit->GetUniqueID();
        // The table holds const pointers so that it can list both records, while the action's
        // field is not const.
        action->m_Effect = const_cast<CAnimationEffect*>(d.m_Effect);
        action->m_EffectSlot = d.m_Slot;
        unit->AddAnimationAction(action);
        Tick(*driver, time);
        Frames(*driver, {time, time + 50});
        // Steps of 100 ms stay well inside the 1000 ms tick, so no reset comes between the
        // displays.
        time += 100;
        EXPECT_EQ(driver->GetSlotEffect(d.m_Slot), d.m_Shown);
    }
    // The refused displays must not have disturbed slot 1, and the reset below needs something
    // there to let go.
    ASSERT_EQ(driver->GetSlotEffect(1), kept);
    // The unit's slot changed; a driver that fell behind resynchronises and lets it go.
    slots.m_Slots[1] = nullptr;
    // More than 5000 ms have passed since the last frame, far beyond one tick, which forces the
    // reset.
    driver->StartTickActions(time + 5000);
    EXPECT_EQ(driver->GetSlotEffect(1), nullptr);
    EXPECT_EQ(LinesWith("needs to resync effects: effect 1 deleted and reset"), 1u);
    // The graphic core and the slots are locals of this test, so the fixture's core must not point
    // to them once they are gone.
    m_Core.m_GraphicCore = nullptr;
}

TEST_F(C3DAnimationsTest, RandomActionSequencesWithTicksBetweenKeepTheDriversSound)
{
    CMovingElement* units[3] = {Unit(0x1300, 10, 10), Unit(0x1301, 12, 10), Unit(0x1302, 11, 14)};
    C3DAnimations* drivers[3] = {Driver(units[0]), Driver(units[1]), Driver(units[2])};
    units[2]->SetCorporealState(_FLYING_CORPOREAL_);
    SeedAnimationRandom(99);
    uint32_t draw = 12345;
    // A small generator of its own keeps these choices apart from the animation source the drivers
    // draw from. It returns the upper bits, because the low bits of such a generator repeat after
    // short periods.
    auto next = [&] {
        draw = draw * 1103515245u + 12345u;
        return (draw >> 16) & 0x7fff;
    };
    uint32_t time = 1000;
    size_t detached = 0;
    for (int tick = 0; tick < 300; ++tick)
    {
        for (int u = 0; u < 3; ++u)
        {
            const int count = int(next() % 3);
            for (int i = 0; i < count; ++i)
            {
                const int32_t kinds[] = {2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 1, 200};
                const int32_t kind = kinds[next() % 12];
                CAnimationAction* action = nullptr;
                if (kind == aaeMove)
                {
                    const CMapLocation at = units[u]->GetPosition();
                    // Each coordinate changes by -1, 0 or 1 and the speed runs from 0 to 2 in
                    // halves, so the moves include ones the driver has to refuse, such as speed 0.
                    action = Move(at.x, at.y, at.x + int32_t(next() % 3) - 1, at.y + int32_t(next() % 3) - 1,
                                  float(next() % 5) * 0.5f);
                }
                else
                {
                    // Picks 0 to 2 aim at one of the units, possibly the acting one itself; 3 aims
                    // at an id that no element has.
                    const uint32_t pick = next() % 4;
                    action = Aimed(kind, pick < 3 ? units[pick] : nullptr,
                                   {uint8_t(next() % 4), uint8_t(next() % 4), uint8_t(next()), uint8_t(next())});
                    if (pick == 3)
                        action->m_Element = TUniqueID{0x7777, 0};  // nobody
                    if (kind == aaeUpdateGraphicType)
                    {
                        action->m_GraphicType = c_ModelType;
                        action->m_GraphicSubtype = uint8_t(1 + next() % 2);
                        action->m_Word2 = next() % 2;
                    }
                    // About half of the forwarding actions stay without a payload, so the driver
                    // meets both forms.
                    if (kind == 13 && next() % 2)
                        action->m_Forwarded.reset(Aimed(7, nullptr));
                }
                units[u]->AddAnimationAction(action);
            }
            // Recycling comes between queueing and the tick, so that actions can already be
            // waiting when the element changes identity.
            if (next() % 50 == 0)
                units[u]->SetRecycleCounter(uint16_t(units[u]->GetUniqueID().GetRecycleCounter() + 1));
            Tick(*drivers[u], time);
        }
        // Four frames of 250 ms fill one tick of 1000 ms, so the drivers normally keep up.
        for (int frame = 0; frame < 4; ++frame)
        {
            time += 250;
            for (C3DAnimations* driver : drivers)
                driver->Process(time, 0, m_New);
            // Process may append to m_New, which could move its storage, so the loop goes by index
            // and reads the size anew. Sub-animations whose start time is still ahead are left
            // alone.
            for (size_t i = 0; i < m_New.size(); ++i)
                if (!m_New[i]->IsDeleted() && ElapsedMs(time, m_New[i]->GetStartTime()) >= 0)
                    m_New[i]->Process(time, 0, m_New);
        }
        // One that lives through several ticks is counted in each, so this only shows that
        // detaching happens at all.
        detached += m_New.size();
        // The view drops the finished sub-animations.
        std::vector<C3DAnimation*> live;
        for (C3DAnimation* sub : m_New)
        {
            // Records came from the caches and go back there. The live ones are gathered
            // separately, so m_New keeps no pointer to a freed record.
            if (sub->IsDeleted())
                m_Content->GetCaches().FreeRecord(sub);
            else
                live.push_back(sub);
        }
        m_New.swap(live);
        for (C3DAnimations* driver : drivers)
        {
            // These hold after each tick whatever was drawn: the weight never drops below zero,
            // the queue stays bounded, and each driver shows some animation.
            ASSERT_GE(driver->GetActionCount(), 0.f);
            ASSERT_LT(driver->GetQueuedActionCount(), 200u);
            ASSERT_NE(driver->GetAnimData().animation, GAC_DEFAULT_VALUE);
        }
    }
    // The run did reach the paths: missiles and effects, sounds, refused actions.
    EXPECT_GT(detached, 10u);
    EXPECT_GT(m_MMI.GetSoundEvents().size(), 10u);
    EXPECT_GT(LinesWith("Recoverable error."), 0u);
}
