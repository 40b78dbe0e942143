/*
 * Checks the registered animation sequences twice over: by their raw bytes, and by running them on
 * a bare CAnimPU without a driver or a graphics device. The fixture registers the definitions
 * before each test and clears them afterwards, because they are kept statically in CAnimPU. The
 * running tests alternate NextAnimation, which advances to the next wait and hands out detached
 * units, with GetAndClearSignals, which collects what was raised on the way.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bedrock/graphics/CAnimPU.h"
#include "faceplate/graphics/animation/C3DAnimationSequences.h"
#include "faceplate/graphics/objects/K3OModel.h"

namespace
{
class C3DAnimationSequencesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(RegisterAnimationSequences()); }
    void TearDown() override { CAnimPU::ClearSequenceDefinitions(); }
};

std::vector<uint8_t> Bytes(const TAnimPartDef& definition)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < definition.length; ++i)
    {
        bytes.push_back(definition.commands[i].command);
        bytes.push_back(definition.commands[i].argument);
    }
    return bytes;
}
}  // namespace

TEST_F(C3DAnimationSequencesTest, TheTableHoldsTheEightSequencesByteForByte)
{
    const std::vector<std::vector<uint8_t>> expected = {
        {0, 0, 12, 0},
        {0, 1, 11, 2, 9, 4, 12, 0},
        {0, 2, 11, 2, 9, 5, 12, 0},
        {8, 255, 11, 2, 9, 5, 12, 0},
        {1, 254, 0, 4, 9, 2, 11, 1, 10, 0},
        {1, 254, 0, 4, 11, 2, 9, 2, 1, 253, 11, 1, 11, 2, 9, 5, 10, 0},
        {0, 4, 11, 4, 9, 2, 10, 0},
        {1, 253, 0, 4, 11, 1, 11, 2, 9, 5, 10, 0},
    };
    // The index doubles as the sequence id, so the rows above must stay in id order, with one row
    // for each id below ANIM_NUM_SEQUENCES.
    for (uint8_t i = 0; i < ANIM_NUM_SEQUENCES; ++i)
    {
        SCOPED_TRACE(int(i));
        EXPECT_EQ(Bytes(GetAnimationSequence(i)), expected[i]);
        EXPECT_TRUE(CAnimPU::HasSequenceDefinition(i));
    }
    EXPECT_FALSE(CAnimPU::HasSequenceDefinition(ANIM_NUM_SEQUENCES));
}

TEST_F(C3DAnimationSequencesTest, ARemoteAttackDetachesTheNamedSequenceWithItsParametersAndWaits)
{
    CAnimPU unit;
    const uint8_t parms[] = {ANIM_EXPLODING_OBJECT_FIRE, 11, 22, 33, 44};
    for (uint8_t i = 0; i < 5; ++i)
        ASSERT_TRUE(unit.AddCommand(uint8_t(gacSetParm1 + i), parms[i]));
    ASSERT_TRUE(unit.AddSequence(ANIM_REMOTE_ATTACK));
    std::vector<std::unique_ptr<CAnimPU>> detached;
    const TAnimData shown = unit.NextAnimation(detached);
    EXPECT_EQ(shown.wait, G3D_WAIT_FOR_ANIMATION_END);
    // Reading clears the signals, so each later check sees only what was raised since the one
    // before.
    EXPECT_EQ(unit.GetAndClearSignals(0xff), asSound);
    ASSERT_EQ(detached.size(), 1u);

    CAnimPU& sub = *detached.front();
    // Parameter 1 is read back under 255, parameter 2 under 254 and so on. The table uses the same
    // numbers as arguments: 254 yields object 11 at launch, and 253 yields object 22 at impact.
    sub.ParseParms();
    for (uint8_t i = 0; i < 5; ++i)
        EXPECT_EQ(sub.GetParm(uint8_t(255 - i)), parms[i]);
    std::vector<std::unique_ptr<CAnimPU>> none;
    // Launch: the projectile flies with a launch sound until the move ends.
    TAnimData step = sub.NextAnimation(none);
    EXPECT_EQ(step.object, 11);
    EXPECT_EQ(step.animation, gaStand);
    EXPECT_EQ(step.wait, G3D_WAIT_FOR_MOVE_END);
    EXPECT_EQ(sub.GetAndClearSignals(0xff), asSound);
    // Impact: the explosion object, impact and sound, then its own end.
    step = sub.NextAnimation(none);
    EXPECT_EQ(step.object, 22);
    EXPECT_EQ(step.wait, G3D_WAIT_FOR_ANIMATION_END);
    EXPECT_EQ(sub.GetAndClearSignals(0xff), asDetachedDone | asSound);
    step = sub.NextAnimation(none);
    EXPECT_TRUE(step.deleted);
    EXPECT_TRUE(none.empty());
}

TEST_F(C3DAnimationSequencesTest, AParticleKeepsTheObjectItWasGiven)
{
    CAnimPU unit;
    ASSERT_TRUE(unit.AddCommand(gacSetObject, 42));
    ASSERT_TRUE(unit.AddSequence(ANIM_PARTICLE));
    std::vector<std::unique_ptr<CAnimPU>> none;
    TAnimData step = unit.NextAnimation(none);
    // The particle sequence sets no object of its own, so the 42 queued ahead of it must survive,
    // even into the deleted step.
    EXPECT_EQ(step.object, 42);
    EXPECT_EQ(step.wait, G3D_WAIT_FOR_MOVE_END);
    EXPECT_EQ(unit.GetAndClearSignals(0xff), asRelease);
    step = unit.NextAnimation(none);
    EXPECT_TRUE(step.deleted);
    EXPECT_EQ(step.object, 42);
}
