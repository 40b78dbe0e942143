#include <gtest/gtest.h>
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/skills/tests/TSkillWorldFixture.h"

// City buildings on the world map, with the spatial hash: what a destroyed building does to
// the elements in its area.
class CCityBuildingWorldTest : public TSkillWorldFixture
{
protected:
    void SetUp() override
    {
        TSkillWorldFixture::SetUp();
        StartWorld();
    }
    CIndustryBuilding* Building(uint32_t low, bool outer, int32_t x, int32_t y)
    {
        auto* building = Make<CIndustryBuilding>(low);
        building->SetOwner(m_Avatar);
        building->ChangeControllerOfSubTree(*m_Avatar, false, false);
        building->SetNormalState(psWorking);
        building->SetElementState(static_cast<TElementState>(psWorking));
        building->SetOuterBuilding(outer);
        building->SetLife(10);
        building->SetPosition(CMapLocation(m_World, x, y));
        m_Placed.push_back(building);
        return building;
    }
};

// Inner or outer, a destroyed building first clears its area: a unit that stands on its cell
// is moved to a free one and lives on.
TEST_F(CCityBuildingWorldTest, ADestroyedBuildingClearsItsArea)
{
    for (const bool outer : {false, true})
    {
        SCOPED_TRACE(outer ? "outer" : "inner");
        const int32_t x = outer ? 80 : 40;
        CRaceUnit* unit = Mine(outer ? 0x2011 : 0x2010, x, 40);
        CIndustryBuilding* building = Building(outer ? 0x2101 : 0x2100, outer, x, 40);
        building->Lock();
        building->KillSelf();
        building->Unlock();
        EXPECT_LE(building->GetElementState(), esDead);
        EXPECT_GT(unit->GetElementState(), esDead);
        EXPECT_TRUE(unit->IsInRevPos());
        EXPECT_NE(unit->GetPosition(), CMapLocation(m_World, x, 40));
    }
}
