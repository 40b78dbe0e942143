/*
 * Gives a test a running world with a city player and its town hall, and undoes the process-wide
 * changes that takes. SetUp copies the CTownHall statics and the TownHallServices record before it
 * overwrites them, and TearDown writes both copies back, so one test's values don't leak into the
 * next. SetUp leaves the hall without a map position; a test that needs an active square calls
 * PlaceHall itself. Further elements come from Child, which works only once SetUp has made the
 * city player.
 */
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include "rulebook/city/CTownHall.h"
#include "rulebook/city/TownHallServices.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/players/CCityPlayer.h"
#include "rulebook/skills/tests/TSkillWorldFixture.h"

// A city player with its town hall (level 2) on the world map beside one of the client's
// units, so the town hall's square is active. The class constants a test may change are
// set to the sample's values and put back afterwards; so are the town hall's hooks.
class TTownHallWorldFixture : public TSkillWorldFixture
{
protected:
    // The member initialisers read the statics when an object is constructed, so making one takes
    // the snapshot.
    struct TKeptConstants
    {
        int32_t m_LevelResourceCost = CTownHall::s_LevelResourceCost;
        int32_t m_MinDevel = CTownHall::s_MinDevelDistribution;
        int32_t m_MaxDevel = CTownHall::s_MaxDevelDistribution;
        int32_t m_MinRace = CTownHall::s_MinRaceDistribution;
        int32_t m_MaxRace = CTownHall::s_MaxRaceDistribution;
        int32_t m_PerBuilding = CTownHall::s_PopulationPerResidentialBuilding;
        int32_t m_MilitiaLevelCost = CTownHall::s_MilitiaLevelCost;
        uint16_t m_MaxMilitiaLevel = CTownHall::s_MaxMilitiaLevel;
        uint16_t m_MaxPopulationLevel = CTownHall::s_MaxPopulationLevel;
        uint16_t m_MaxCityLevel = CTownHall::s_MaxCityLevel;
        int32_t m_MaxPatronAccount = CTownHall::s_MaxPatronAccount;

        // Needs one line per field above; a static that is changed but not listed in both places
        // keeps the test's value for later tests in the same process.
        void Restore() const
        {
            CTownHall::s_LevelResourceCost = m_LevelResourceCost;
            CTownHall::s_MinDevelDistribution = m_MinDevel;
            CTownHall::s_MaxDevelDistribution = m_MaxDevel;
            CTownHall::s_MinRaceDistribution = m_MinRace;
            CTownHall::s_MaxRaceDistribution = m_MaxRace;
            CTownHall::s_PopulationPerResidentialBuilding = m_PerBuilding;
            CTownHall::s_MilitiaLevelCost = m_MilitiaLevelCost;
            CTownHall::s_MaxMilitiaLevel = m_MaxMilitiaLevel;
            CTownHall::s_MaxPopulationLevel = m_MaxPopulationLevel;
            CTownHall::s_MaxCityLevel = m_MaxCityLevel;
            CTownHall::s_MaxPatronAccount = m_MaxPatronAccount;
        }
    };

    void SetUp() override
    {
        TSkillWorldFixture::SetUp();
        StartWorld();
        // The member already took a snapshot when the fixture was constructed; this takes it again
        // just before the statics are overwritten.
        m_Kept = TKeptConstants();
        // Copied before InstallNoticeHooks runs, so that TearDown can bring back the state from
        // before that call.
        m_KeptServices = TownHallServices();
        CTownHall::InstallNoticeHooks();
        CTownHall::s_LevelResourceCost = 5;
        CTownHall::s_MinDevelDistribution = 2;
        CTownHall::s_MaxDevelDistribution = 98;
        CTownHall::s_MinRaceDistribution = 2;
        CTownHall::s_MaxRaceDistribution = 98;
        CTownHall::s_PopulationPerResidentialBuilding = 20;
        CTownHall::s_MilitiaLevelCost = 1;
        CTownHall::s_MaxMilitiaLevel = 3000;
        CTownHall::s_MaxPopulationLevel = 10000;
        CTownHall::s_MaxCityLevel = 5;
        CTownHall::s_MaxPatronAccount = 100000;

        m_City = Make<CCityPlayer>(0x46000);
        // The city player controls itself; Child then gives the same controller to the hall.
        m_City->SetSubTreeController(m_City);
        m_Hall = Child<CTownHall>(0x46010, *m_City);
        ASSERT_NE(m_Hall->GetCityData(), nullptr);
        m_Hall->SetCityLevel(2);
    }
    void TearDown() override
    {
        TownHallServices() = m_KeptServices;
        m_Kept.Restore();
        TSkillWorldFixture::TearDown();
    }

    // A child of `parent` in `state`, under the city player's control.
    template <class T>
    T* Child(uint32_t low, CBTreeElement& parent, int32_t state = 32)
    {
        T* element = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
        parent.InsertChild(*element);
        element->SetElementState(static_cast<TElementState>(state));
        element->SetSubTreeController(m_City);
        return element;
    }
    // Onto the map beside one of the client's units, so its square is active.
    void PlaceHall()
    {
        // The unit stands one column from the hall, at 41 against 40.
        Mine(0x2010, 41, 40);
        m_Hall->SetOwner(m_Avatar);
        m_Hall->SetLife(10);
        m_Hall->SetPosition(CMapLocation(m_World, 40, 40));
        m_Placed.push_back(m_Hall);
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(m_Hall->IsInActiveSquare());
    }
    // A reference into the hall's own record, so a write through it changes the hall with no
    // setter in between.
    TCityDataRecord& R() { return m_Hall->Data(); }

    CCityPlayer* m_City = nullptr;
    CTownHall* m_Hall = nullptr;
    TKeptConstants m_Kept;
    TTownHallServices m_KeptServices;
};
