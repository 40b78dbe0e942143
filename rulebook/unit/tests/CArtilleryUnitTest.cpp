/*
 * Checks the animations an artillery unit queues when its command state changes, and that copying
 * a state resets its artillery word. The first test drains the queue after each change, so a case
 * sees only the actions of its own change.
 */
#include <gtest/gtest.h>
#include <list>
#include <vector>
#include "bedrock/elements/CAnimationRecords.h"
#include "rulebook/unit/CArtilleryUnit.h"
#include "rulebook/unit/tests/TUnitKindFixture.h"

namespace
{
class CArtilleryUnitTest : public TUnitKindFixture
{
protected:
    // Empties the unit's queue and deletes the actions, so nothing is left over for the next case.
    // Each action must start and end at the unit's own position and name no element.
    static std::vector<int32_t> Kinds(CArtilleryUnit& unit)
    {
        std::list<CAnimationAction*> actions;
        unit.GetAnimationActionsAndClear(actions);
        std::vector<int32_t> kinds;
        for (CAnimationAction* action : actions)
        {
            EXPECT_EQ(action->m_From, unit.GetPosition());
            EXPECT_EQ(action->m_To, unit.GetPosition());
            EXPECT_EQ(action->m_Element, NullElementID);
            kinds.push_back(action->m_Type);
            delete action;
        }
        return kinds;
    }
};

TEST_F(CArtilleryUnitTest, TurningToCombatSetsUpAndEveryChangeOutOfIdleFollowsWithSix)
{
    Begin();
    m_Core.m_MMIActive = true;
    auto* gun = Fighter<CArtilleryUnit>(0x5601, *m_Avatar, 52, 52);
    struct TCase
    {
        uint16_t m_Old;
        uint16_t m_New;
        std::vector<int32_t> m_Kinds;
    };
    // From 0 or 8 into 192, 195 or 196 gives 7 and then 6. State 194 stands apart: entering or
    // leaving it gives 6 alone.
    const TCase cases[] = {
        {0, 192, {7, 6}},
        {0, 196, {7, 6}},
        {192, 195, {}},
        {193, 0, {}},
        {194, 0, {6}},
        {0, 194, {6}},
        {8, 195, {7, 6}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_Old) + " to " + std::to_string(c.m_New));
        gun->OnCommandStateChange(c.m_Old, c.m_New);
        EXPECT_EQ(Kinds(*gun), c.m_Kinds);
    }
    EXPECT_DEATH(gun->OnCommandStateChange(192, 192), "OldState != NewState");
    m_Core.m_MMIActive = false;
    EXPECT_DEATH(gun->OnCommandStateChange(0, 192), "IsMMIActive");
}

TEST_F(CArtilleryUnitTest, AStateCopyClearsTheArtilleryWord)
{
    Begin();
    auto* source = Make<CArtilleryUnit>(0x5701);
    source->SetArtilleryWord(7);
    source->SetMaxLife(70);
    auto* gun = Make<CArtilleryUnit>(0x5702);
    // Source and target hold different nonzero words, so the 0 below can be neither the copied 7
    // nor the kept 9.
    gun->SetArtilleryWord(9);
    gun->CopyStateFrom(*source);
    EXPECT_EQ(gun->GetArtilleryWord(), 0u);
    EXPECT_EQ(gun->GetMaxLife(), 70);
}
}  // namespace
