#include <gtest/gtest.h>
#include <cstdint>
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/skills/tests/TSkillWorldFixture.h"

// The town hall's tick on the world map: standing in the client's squares it checks its
// shops' and parnassium's mirrors; elsewhere it only drains its queue.
namespace
{
constexpr int32_t c_X = 40, c_Y = 40;
}  // namespace

class CTownHallTickTest : public TSkillWorldFixture
{
protected:
    void SetUp() override
    {
        TSkillWorldFixture::SetUp();
        StartWorld(64);
    }
    template <class T>
    T* Placed(uint32_t low, int32_t x, int32_t y, CMapLocatedElement* parent = nullptr)
    {
        T* element = Make<T>(low);
        if (parent)
            element->ChangeParent(*parent, false);
        // Not the client's, so only its unit's squares are active.
        element->SetOwner(m_Monsters);
        element->ChangeControllerOfSubTree(*m_Monsters, false, false);
        element->SetPosition(CMapLocation(m_World, x, y));
        m_Placed.push_back(element);
        return element;
    }
    static bool Tick(CTownHall& hall)
    {
        hall.Lock();
        const bool active = hall.ProcessTick();
        hall.Unlock();
        return active;
    }
};

TEST_F(CTownHallTickTest, AHallInTheClientsSquaresMendsItsMirrors)
{
    struct TCase
    {
        const char* m_What;
        int32_t m_X;  // the town hall's column; the client's unit stands at c_X
        bool m_Checked;
    };
    const TCase cases[] = {
        {"beside the client's unit", c_X + 2, true},
        {"far from it", c_X + 400, false},
    };
    Mine(0x2010, c_X, c_Y);
    uint32_t low = 0x3000;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        auto* hall = Placed<CTownHall>(low, c.m_X, c_Y);
        auto* shop = Placed<CMarketPlace>(low + 0x10, c.m_X + 3, c_Y, hall);
        auto* parnassium = Placed<CParnassium>(low + 0x20, c.m_X + 6, c_Y, hall);
        low += 0x2000;
        hall->Data().m_CityMFU = 700;
        hall->Data().m_PopulationOfRace[3] = 9;
        hall->RefreshMirrors();
        shop->SetCityMFU(1);
        parnassium->SetPopulationOfRace(3, 2);
        m_Log->Clear();

        EXPECT_EQ(Tick(*hall), c.m_Checked);
        EXPECT_EQ(Records(lmCore, 12), 1u);
        EXPECT_EQ(Records(lmCore, 11), c.m_Checked ? 1u : 0u);
        EXPECT_EQ(m_Log->Count("mirror differs from the city; written again"), c.m_Checked ? 1u : 0u);
        EXPECT_EQ(shop->GetCityMFU(), c.m_Checked ? 700 : 1);
        EXPECT_EQ(parnassium->GetPopulationOfRace(3), c.m_Checked ? 9 : 2);
        // Mended, the next tick finds nothing.
        m_Log->Clear();
        (void)Tick(*hall);
        EXPECT_EQ(m_Log->Count("Recoverable error."), 0u);
    }
}
