/*
 * Kills or reports lost militia units, industry buildings and homes, and checks what each loss
 * takes from the town hall's record. Building losses go through the city player, which passes them
 * over while the town hall is not placed in the world, so PlaceHall comes before a loss that
 * should count. Militia are also counted by where they stand, on the bastilium's own map or
 * outside it. Losses caused by the town hall's own shots leave the record alone.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include "rulebook/city/CBastilium.h"
#include "rulebook/city/CGuardTower.h"
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/city/CMilitiaUnit.h"
#include "rulebook/city/CResidentialBuilding.h"
#include "rulebook/city/tests/TTownHallWorldFixture.h"

class CTownHallNoticesTest : public TTownHallWorldFixture
{
protected:
    // The id is fixed, so call this once in a test.
    CBastilium* Fortress(uint8_t count)
    {
        auto* fortress = Child<CBastilium>(0x46100, *m_Hall);
        fortress->SetMilitiaCount(count);
        return fortress;
    }
    // Parent and map are given separately, because a unit may belong to the town hall while
    // standing in the world.
    CMilitiaUnit* Militia(uint32_t low, CBTreeElement& parent, CMapLocatedElement* map)
    {
        auto* unit = Child<CMilitiaUnit>(low, parent);
        unit->SetMaxLife(10);
        unit->SetLife(10);
        // The qualified call runs the base class's version, bypassing any override in the unit.
        unit->CMapLocatedElement::SetPosition(CMapLocation(map, 3, 3));
        return unit;
    }
    // Attribute 23 is where the building's level goes; that level is what its loss takes from the
    // city.
    template <class T>
    T* Building(uint32_t low, uint8_t level, uint8_t type)
    {
        auto* building = Child<T>(low, *m_Hall);
        building->SetCharAttributeUnchecked(23, level);
        building->SetDevelType(type);
        return building;
    }
    // The death runs between Lock and Unlock. Do not use the element after this call.
    static void Kill(CBaseElement& element)
    {
        element.Lock();
        element.KillSelf();
        element.Unlock();
    }
};

TEST_F(CTownHallNoticesTest, MilitiaQueriesCountByTheBastiliumsMap)
{
    // Without a bastilium there is no militia; the cap divides the level by its cost.
    EXPECT_EQ(m_Hall->GetCurrentMilitia(), 0);
    EXPECT_EQ(m_Hall->GetCurrentContainedMilitia(), 0);
    EXPECT_EQ(m_Hall->GetCurrentNotContainedMilitia(), 0);
    EXPECT_EQ(m_Hall->GetMaxMilitia(), 20);
    CTownHall::s_MilitiaLevelCost = 200;
    // A higher cost lowers the cap, here from 20 to 15. The cost is static, so the change reaches
    // beyond this one town hall.
    EXPECT_EQ(m_Hall->GetMaxMilitia(), 15);

    // Created first and given 9 militia, so that a lookup which failed to pass it over would
    // return the wrong bastilium and the wrong count.
    CBastilium* dead = Child<CBastilium>(0x46101, *m_Hall, 15);
    dead->SetMilitiaCount(9);
    CBastilium* fortress = Fortress(4);
    ASSERT_EQ(m_Hall->GetBastilium(), fortress);
    Militia(0x46110, *fortress, fortress);
    Militia(0x46111, *fortress, fortress);
    Militia(0x46112, *m_Hall, m_World);
    // The total is the bastilium's stored count of 4, not the three units made above.
    EXPECT_EQ(m_Hall->GetCurrentMilitia(), 4);
    // The town hall not yet placed: contained ones cannot be told.
    EXPECT_EQ(m_Hall->GetCurrentContainedMilitia(), -1);
    EXPECT_EQ(m_Hall->GetCurrentNotContainedMilitia(), 0);
    PlaceHall();
    // Once the town hall is placed, the two units on the bastilium's map count as contained and
    // the one on the world map does not.
    EXPECT_EQ(m_Hall->GetCurrentContainedMilitia(), 2);
    EXPECT_EQ(m_Hall->GetCurrentNotContainedMilitia(), 1);
}

TEST_F(CTownHallNoticesTest, AMilitiaDeathReachesTheTownHall)
{
    PlaceHall();
    CBastilium* fortress = Fortress(2);
    R().m_MilitiaLevel = 1;
    CMilitiaUnit* first = Militia(0x46110, *fortress, fortress);
    CMilitiaUnit* second = Militia(0x46111, *fortress, fortress);
    Kill(*first);
    // One death lowers two numbers: the bastilium's count from 2 to 1 and the city's militia level
    // from 1 to 0.
    EXPECT_EQ(fortress->GetMilitiaCount(), 1);
    EXPECT_EQ(R().m_MilitiaLevel, 0);
    // Neither falls below 0.
    fortress->SetMilitiaCount(0);
    Kill(*second);
    EXPECT_EQ(fortress->GetMilitiaCount(), 0);
    EXPECT_EQ(R().m_MilitiaLevel, 0);
}

TEST_F(CTownHallNoticesTest, AnIndustryLossTakesItsLevelAway)
{
    // m_Level is the lost building's level, m_CityLevel the city's level for its type before the
    // loss, and the last two are what must remain. In the clamped case the type goes from 10 to 0,
    // yet the total still drops by the building's full 30, from 100 to 70.
    struct TCase
    {
        const char* m_Name;
        bool m_Tower;
        bool m_ShotByHall;
        uint8_t m_Level;
        uint8_t m_CityLevel;
        uint8_t m_Left;
        uint16_t m_TotalLeft;
    };
    // The city has 100 in all.
    const TCase cases[] = {
        {"its whole type", false, false, 40, 40, 0, 60},
        {"a guard tower's part of the defence", true, false, 40, 70, 30, 60},
        {"a second building of the type: clamped", false, false, 30, 10, 0, 70},
        {"shot by the town hall itself", false, true, 40, 40, 40, 100},
    };
    PlaceHall();
    // Every building stays a child of the same town hall, so each needs an id of its own.
    uint32_t low = 0x46200;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Set afresh for each case, so no case depends on the one before.
        R().m_CurrentDevelLevel[6] = c.m_CityLevel;
        R().m_TotalDevelLevel = 100;
        CIndustryBuilding* building = c.m_Tower ? Building<CGuardTower>(low++, c.m_Level, 6)
                                                : Building<CIndustryBuilding>(low++, c.m_Level, 6);
        if (c.m_ShotByHall)
            building->SetAttackerID(m_Hall->GetUniqueID());
        // Reports the loss directly, without killing the building.
        m_City->NotifyAboutIndustryBuildiningDestruct(*building);
        EXPECT_EQ(R().m_CurrentDevelLevel[6], c.m_Left);
        EXPECT_EQ(R().m_TotalDevelLevel, c.m_TotalLeft);
    }

    // Through the building's own death; a shop does not count, nor a building of no type.
    R().m_CurrentDevelLevel[2] = 50;
    R().m_TotalDevelLevel = 100;
    CMarketPlace* shop = Building<CMarketPlace>(low++, 20, 2);
    m_City->NotifyAboutIndustryBuildiningDestruct(*shop);
    CIndustryBuilding* untyped = Building<CIndustryBuilding>(low++, 20, CIndustryBuilding::c_NoDevelType);
    m_City->NotifyAboutIndustryBuildiningDestruct(*untyped);
    EXPECT_EQ(R().m_CurrentDevelLevel[2], 50);
    EXPECT_EQ(R().m_TotalDevelLevel, 100);
    CIndustryBuilding* dying = Building<CIndustryBuilding>(low++, 50, 2);
    Kill(*dying);
    // Here the report comes from the death itself: 50 - 50 leaves 0 and the total falls to 50.
    EXPECT_EQ(R().m_CurrentDevelLevel[2], 0);
    EXPECT_EQ(R().m_TotalDevelLevel, 50);
    // Seven losses occur in this test, but only five leave this line in the log.
    EXPECT_EQ(m_Log->Count("got killed by"), 5u);
}

TEST_F(CTownHallNoticesTest, AResidentialLossTakesItsInhabitants)
{
    // Level 3 houses 60 in a building: the 25 of its race, then 35 from the others.
    m_Hall->SetCityLevel(3);
    R().m_RaceDistribution[0] = 100;
    R().m_PopulationOfRace[2] = 25;
    R().m_PopulationOfRace[0] = 100;
    R().m_PopulationOfRace[4] = 100;
    R().m_TotalPopulation = 225;
    auto* home = Child<CResidentialBuilding>(0x46300, *m_Hall);
    home->SetRace(2);
    // Not placed yet: the city player passes it over.
    Kill(*home);
    EXPECT_EQ(R().m_TotalPopulation, 225);

    PlaceHall();
    auto* shot = Child<CResidentialBuilding>(0x46301, *m_Hall);
    shot->SetRace(2);
    // Naming the town hall as the attacker is what exempts this loss.
    shot->SetAttackerID(m_Hall->GetUniqueID());
    Kill(*shot);
    EXPECT_EQ(R().m_TotalPopulation, 225);
    auto* strange = Child<CResidentialBuilding>(0x46302, *m_Hall);
    // Race 9 is outside the seven races, so nobody is removed and an error is logged instead.
    strange->SetRace(9);
    Kill(*strange);
    EXPECT_EQ(R().m_TotalPopulation, 225);
    EXPECT_EQ(m_Log->Count("Recoverable error."), 1u);

    auto* lost = Child<CResidentialBuilding>(0x46303, *m_Hall);
    lost->SetRace(2);
    Kill(*lost);
    EXPECT_EQ(R().m_PopulationOfRace[2], 0);
    // Races 0 and 4 give up 35 of their 200 between them. The sum is checked because the test does
    // not fix how the 35 are shared out.
    EXPECT_EQ(R().m_PopulationOfRace[0] + R().m_PopulationOfRace[4], 165);
    EXPECT_EQ(R().m_TotalPopulation, 165);
    // Four homes die, but only two of the deaths are logged this way.
    EXPECT_EQ(m_Log->Count("Residential ("), 2u);
}
