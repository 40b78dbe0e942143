/*
 * Checks which elements a sanctuary lets in, what entering and leaving do to a unit's state and
 * position, and how its messages are sized. The tests call the sanctuary directly and learn the
 * reason for a refusal from the record it leaves under lmContent10. Begin() comes first in each
 * test, before an element is made.
 */
#include <gtest/gtest.h>
#include <vector>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/place/CSanctuary.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"
#include "wirebus/CMsg.h"

namespace
{
class CSanctuaryTest : public TFightingWorldFixture
{
protected:
    CSanctuary* Sanctuary(uint32_t low) { return Fighter<CSanctuary>(low, *m_Monsters, 80, 80); }
    size_t EntryRecords(uint32_t id) const { return Records(lmContent10, id); }
};

TEST_F(CSanctuaryTest, OnlyLiveUnsummonedUnitsEnterAStandingSanctuary)
{
    Begin();
    CSanctuary* sanctuary = Sanctuary(0x7201);
    CSanctuary* ruin = Sanctuary(0x7202);
    ruin->SetElementState(esDead);
    auto* item = Make<CItemElement>(0x7203);
    auto* summoned = Fighter<CUnitElement>(0x7204, *m_Avatar, 81, 81);
    const uint8_t doom = m_Content->GetSkillSystem()->GetEffectIndexByName("Doom");
    ASSERT_NE(doom, 0);
    // With this effect on it the unit counts as summoned. It is otherwise set up like the live
    // unit, so the last case turns on the effect.
    ASSERT_TRUE(summoned->SetEffect(nullptr, doom, 5, 0));
    struct TCase
    {
        const char* m_Name;
        CSanctuary* m_Sanctuary;
        CBaseElement* m_Element;
        int32_t m_State;
        bool m_Enters;
        uint32_t m_Record;
    };
    // One unit serves the first four cases; the loop sets its state again before each check, so
    // the order of those rows does not matter.
    auto* unit = Fighter<CUnitElement>(0x7205, *m_Avatar, 81, 80);
    const TCase cases[] = {
        {"a live unit", sanctuary, unit, 21, true, 0},
        {"a working unit", sanctuary, unit, 32, true, 0},
        {"a suspended unit", sanctuary, unit, 20, false, CSanctuary::c_RecordNotAlive},
        {"a dead sanctuary", ruin, unit, 32, false, CSanctuary::c_RecordDead},
        {"an item", sanctuary, item, 32, false, CSanctuary::c_RecordNotAUnit},
        {"a summoned unit", sanctuary, summoned, 32, false, CSanctuary::c_RecordSummoned},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        c.m_Element->SetElementState(static_cast<TElementState>(c.m_State));
        // Records pile up over the cases, so the check is for one more than before. An id of 0
        // stands for a case that expects entry, and no record is looked up for it.
        const size_t before = c.m_Record ? EntryRecords(c.m_Record) : 0;
        EXPECT_EQ(c.m_Sanctuary->CanUnitEnter(*c.m_Element), c.m_Enters);
        if (c.m_Record)
        {
            EXPECT_EQ(EntryRecords(c.m_Record), before + 1);
        }
    }
}

TEST_F(CSanctuaryTest, EnteringSuspendsTheUnitInsideAndLeavingPutsItBackToWork)
{
    Begin();
    CSanctuary* sanctuary = Sanctuary(0x7301);
    auto* unit = Fighter<CUnitElement>(0x7302, *m_Avatar, 81, 80);
    // The location is built on the sanctuary, not on m_World, so cell 3, 4 lies inside it. The
    // location used for leaving is built on m_World.
    const CMapLocation inside(sanctuary, 3, 4);
    sanctuary->OnUnitEnter(*unit, inside);
    EXPECT_EQ(static_cast<int32_t>(unit->GetElementState()), 20);
    EXPECT_EQ(unit->GetPosition(), inside);
    EXPECT_EQ(EntryRecords(CSanctuary::c_RecordEntered), 1u);
    const CMapLocation outside(m_World, 82, 80);
    sanctuary->OnUnitLeave(*unit, outside);
    EXPECT_EQ(static_cast<int32_t>(unit->GetElementState()), 32);
    EXPECT_EQ(unit->GetPosition(), outside);
    auto* item = Make<CItemElement>(0x7303);
    // The death check runs the call in a child process. Its pattern is a regular expression, hence
    // the escaped parentheses.
    EXPECT_DEATH(sanctuary->OnUnitEnter(*item, inside), "Unit.IsElementOfType\\(cetUnit\\)");
}

TEST_F(CSanctuaryTest, ItsGroundIsConstantAndItsMessagesCountTheirSpareBytes)
{
    Begin();
    CSanctuary* sanctuary = Sanctuary(0x7401);
    TTerrain terrain = 0;
    EXPECT_TRUE(sanctuary->GetTerrainAt(CMapLocation(sanctuary, 5, 5), terrain));
    TTerrain constant = 0;
    // Despite its name, this call fills in the variable passed to it, which gives the value to
    // compare with.
    CPlaceElement::SetConstantSiteTerrain(constant);
    EXPECT_EQ(terrain, constant);

    CMsg* prototype = sanctuary->BuildCreatePrototypeMsg();
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->GetDataLen(), 85u);
    EXPECT_EQ(prototype->GetBody()[84], 0);
    CMsg_delete(prototype);
    CMsg* instance = sanctuary->BuildCreateInstanceMsg();
    ASSERT_NE(instance, nullptr);
    TCreateInstanceBase base;
    ASSERT_TRUE(LoadElementMsg(*instance, base));
    // The expected length starts from the base part read back out of the same message, so this
    // pins the 20 bytes added to it.
    EXPECT_EQ(instance->GetDataLen(), base.GetElementSpecificData() + 20);
    CMsg_delete(instance);
    for (CMsg* msg : {sanctuary->BuildUpdateInstanceMsg(), sanctuary->BuildAdditionalDataMsg()})
    {
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->GetDataLen(), msg->GetType() == emUpdateInstance ? 39u : 18u);
        CMsg_delete(msg);
    }
}
}  // namespace
