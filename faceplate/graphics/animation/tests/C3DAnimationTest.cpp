/*
 * Checks how a single C3DAnimation behaves without a driver playing it: idling with show-offs,
 * deletion outside the map, and a quick effect that reports to its owner. Standing takes a record
 * from the content's caches, places it on map 0 and keeps it in m_New. Frames then processes it at
 * the times a test picks, which lie just past the ends of 800 ms stand cycles where a change is
 * expected.
 */
#include <gtest/gtest.h>

#include "bedrock/graphics/CAnimPU.h"
#include "faceplate/graphics/animation/AnimationRandom.h"
#include "faceplate/graphics/animation/C3DAnimationSequences.h"
#include "faceplate/graphics/animation/tests/AnimationTestSupport.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/objects/K3OModel.h"

namespace
{
class C3DAnimationTest : public CAnimationFixture
{
protected:
    // A sub-animation of an animated graphic object standing at a cell.
    C3DAnimation* Standing(int32_t x, int32_t y)
    {
        C3DAnimation* sub = m_Content->GetCaches().TakeGraphicRecord(14, 1);
        CMovement* movement = sub->GetInstance().GetMovement(mkStatic);
        movement->SetLocation(AccurateLocation(CMapLocation(Map(0), x, y), 0.5f, 0.5f));
        m_New.push_back(sub);
        return sub;
    }
};
}  // namespace

TEST_F(C3DAnimationTest, AStandingSubAnimationShowsOffAfterFiveToFifteenSeconds)
{
    for (uint32_t seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE(seed);
        SeedAnimationRandom(seed);
        C3DAnimation* sub = Standing(10, 10);
        Frames(*sub, {1000});
        ASSERT_EQ(sub->GetAnimData().animation, gaStand);
        // The first frame at 1000 picks the time, so a delay of 5 to 15 seconds puts it from 6000
        // up to, but not including, 16000.
        const uint32_t showOff = sub->GetShowOffTime();
        EXPECT_GE(showOff, 6000u);
        EXPECT_LT(showOff, 16000u);
        // Stand cycles end before the show-off time and the object goes on standing.
        uint32_t time = 1000;
        // Each step lands 10 ms past a cycle end, at 1810, 2620 and so on. The condition looks one
        // step ahead so that no frame in the loop reaches the show-off time.
        while (time + c_Stand + 10 < showOff)
        {
            time += c_Stand + 10;
            Frames(*sub, {time});
            ASSERT_EQ(sub->GetAnimData().animation, gaStand) << time;
        }
        // The first cycle end past it shows off, once.
        Frames(*sub, {showOff + c_Stand + 10});
        EXPECT_EQ(sub->GetAnimData().animation, gaStandShowOff);
        Frames(*sub, {showOff + 2 * c_Stand + 20});
        EXPECT_EQ(sub->GetAnimData().animation, gaStand);
        FreeNew();
    }
}

TEST_F(C3DAnimationTest, ASubAnimationThatLeavesTheMapIsDeletedAndLogged)
{
    struct TCase
    {
        const char* m_Name;
        int32_t m_X, m_Y;
        bool m_Deleted;
    };
    // Cell 0 already counts as off the map, not just negative cells.
    const TCase cases[] = {{"inside", 1, 1, false}, {"x at 0", 0, 5, true}, {"y below 0", 5, -1, true}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        C3DAnimation* sub = Standing(c.m_X, c.m_Y);
        ASSERT_TRUE(sub->GetAP()->AddSequence(ANIM_QUICK_EFFECT));
        Frames(*sub, {1000});
        EXPECT_EQ(sub->IsDeleted(), c.m_Deleted);
    }
    EXPECT_EQ(LinesWith("left the map"), 2u);
}

TEST_F(C3DAnimationTest, AQuickEffectSignalsItsOwnerAndSoundsOnceThenEnds)
{
    CMovingElement* unit = Unit(0x100, 10, 10);
    C3DAnimations* driver = Driver(unit);
    C3DAnimation* sub = Standing(10, 10);
    // Set by hand, since no driver detached this one; the signal and the sound both need the
    // owner.
    sub->m_Owner = driver;
    ASSERT_TRUE(sub->GetAP()->AddCommand(gacSetParm3, 1));
    ASSERT_TRUE(sub->GetAP()->AddSequence(ANIM_QUICK_EFFECT));
    sub->GetAP()->ParseParms();
    Frames(*sub, {1000});
    EXPECT_TRUE(driver->IsDetachedDone());
    ASSERT_EQ(m_MMI.GetSoundEvents().size(), 1u);
    // The sound belongs to the owner's element.
    EXPECT_EQ(m_MMI.GetSoundEvents()[0].m_Element, unit->GetUniqueID());
    // At 1810 the effect's one cycle is over, and the sequence ends by deleting the sub-animation.
    Frames(*sub, {1000 + c_Stand + 10});
    EXPECT_TRUE(sub->IsDeleted());
}
