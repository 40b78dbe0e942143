/*
 * Checks how a CAnimation holds its unit: GetAP makes one on demand, ResetAP empties it in place,
 * and DeleteAP or the animation's end frees it.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "bedrock/graphics/CAnimPU.h"
#include "bedrock/graphics/CAnimation.h"

namespace
{
TEST(CAnimationTest, TheUnitIsMadeOnFirstUseAndOwnedUntilDeleted)
{
    CAnimation animation;
    EXPECT_FALSE(animation.HasAP());
    // Without a unit there is no delete command to report, so the answer is false.
    EXPECT_FALSE(animation.IsDeleted());
    EXPECT_EQ(animation.m_RendererWord0, 0);
    EXPECT_EQ(animation.m_RendererWord1, -1);

    CAnimPU* unit = animation.GetAP();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(animation.GetAP(), unit);
    ASSERT_TRUE(unit->AddCommand(gacWait, 3));
    // The unit is reset, not replaced, so the pointer taken above stays valid.
    animation.ResetAP();
    EXPECT_EQ(unit->GetCommandCount(), 0u);

    animation.DeleteAP();
    EXPECT_FALSE(animation.HasAP());
    animation.ResetAP();  // nothing to reset
    animation.DeleteAP();

    // A unit handed in is the animation's from then on (the leak check sees it freed).
    animation.SetAP(new CAnimPU());
    EXPECT_TRUE(animation.HasAP());
}

TEST(CAnimationTest, IsDeletedFollowsTheUnitsDeleteCommand)
{
    CAnimation animation;
    CAnimPU* unit = animation.GetAP();
    EXPECT_FALSE(animation.IsDeleted());
    ASSERT_TRUE(unit->AddCommand(gacDelete, 0));
    std::vector<std::unique_ptr<CAnimPU>> detached;
    (void)unit->NextAnimation(detached);
    // The flag changes when NextAnimation runs the delete, not when the command is queued.
    EXPECT_TRUE(animation.IsDeleted());
    animation.ResetAP();
    EXPECT_FALSE(animation.IsDeleted());
}
}  // namespace
