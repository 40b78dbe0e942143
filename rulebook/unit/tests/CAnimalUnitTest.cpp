/*
 * Checks which units an animal may command and what the sample wolf's data file loads. The command
 * test puts several kinds of unit round one leader, then changes the leader's parent and state and
 * asks again, so its steps depend on their order.
 */
#include <gtest/gtest.h>
#include "rulebook/unit/CAnimalUnit.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"

namespace
{
class CAnimalUnitTest : public TFightingWorldFixture
{
};

TEST_F(CAnimalUnitTest, AnimalsLeadOnlyAnimalsAndNotUnderARaceUnit)
{
    Begin();
    auto* leader = Fighter<CAnimalUnit>(0x7501, *m_Avatar, 40, 41);
    auto* animal = Fighter<CAnimalUnit>(0x7502, *m_Avatar, 41, 41);
    auto* plain = Fighter<CUnitElement>(0x7503, *m_Avatar, 39, 41);
    auto* race = Fighter<CRaceUnit>(0x7504, *m_Avatar, 40, 42);
    // Two squares away in x, so this animal is refused for its distance and not for its kind.
    auto* far = Fighter<CAnimalUnit>(0x7505, *m_Avatar, 40 + 2 * _SIZE_OF_SQUARE_, 40);
    EXPECT_TRUE(leader->ValidateCommand(*leader, true));
    EXPECT_TRUE(leader->ValidateCommand(*animal, false));
    EXPECT_FALSE(leader->ValidateCommand(*plain, true));
    EXPECT_FALSE(leader->ValidateCommand(*race, true));
    EXPECT_FALSE(leader->ValidateCommand(*far, true));

    // Led by a race unit, the animal leads nobody but itself.
    leader->ChangeParent(*race, true);
    EXPECT_FALSE(leader->ValidateCommand(*animal, true));
    EXPECT_TRUE(leader->ValidateCommand(*leader, true));

    // A dead leader may not even command itself, which it still could one line earlier.
    leader->SetElementState(esDead);
    EXPECT_FALSE(leader->ValidateCommand(*leader, true));
}
}  // namespace

namespace
{
TEST_F(CAnimalUnitTest, TheSampleWolfHasItsOneSkill)
{
    Begin();
    auto* wolf = Fighter<CAnimalUnit>(0x7506, *m_Avatar, 40, 43);
    ASSERT_TRUE(wolf->ReadFromFile("../DataFiles/Content/Units/AnimalUnits/Wolf.dat"));
    EXPECT_EQ(wolf->GetNumSkills(), 1);
    // Two neighbouring attributes describe the first skill: its index in the skill system, looked
    // up by name here, and then the value 1.
    EXPECT_EQ(wolf->GetCharAttribute(CUnitElement::c_FirstSkillAttribute),
              CUnitElement::s_SkillSystem->GetSkillIndexByName("Healing Touch"));
    EXPECT_EQ(wolf->GetCharAttribute(CUnitElement::c_FirstSkillAttribute + 1), 1);
    EXPECT_EQ(wolf->GetMaxLife(), 60);
    EXPECT_EQ(wolf->GetMaxSunpower(), 20);
}
}  // namespace
