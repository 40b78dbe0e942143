/*
 * Checks which elements a militia unit may command through ValidateCommand. It accepts itself and
 * a live free unit next to it, and refuses a unit 40 away on the x axis or an element that is no
 * unit.
 */
#include <gtest/gtest.h>
#include "rulebook/city/CMilitiaUnit.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"

namespace
{
class CMilitiaUnitCommandTest : public TFightingWorldFixture
{
};

TEST_F(CMilitiaUnitCommandTest, AMilitiaUnitCommandsLiveNeighbouringFreeUnits)
{
    Begin();
    auto* militia = Fighter<CMilitiaUnit>(0x2101, *m_Avatar, 50, 50);
    auto* beside = Fighter<CUnitElement>(0x2102, *m_Avatar, 51, 50);
    auto* far = Fighter<CUnitElement>(0x2103, *m_Avatar, 90, 50);
    auto* plain = Fighter<CFightingElement>(0x2104, *m_Avatar, 50, 51);
    struct TCase
    {
        const char* m_Name;
        CFightingElement* m_Other;
        bool m_Alive;
        bool m_Want;
    };
    const TCase cases[] = {
        {"itself", militia, true, true},
        {"a unit beside it", beside, true, true},
        {"a unit far away", far, true, false},
        {"no unit", plain, true, false},
        {"a dead militia unit commands nobody", beside, false, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The militia is shared by the whole table, so its state is set anew for each case. The
        // dead row reuses the neighbour accepted two rows earlier, so only the militia's own state
        // can turn the answer.
        militia->SetElementState(static_cast<TElementState>(c.m_Alive ? 32 : esDead));
        EXPECT_EQ(militia->ValidateCommand(*c.m_Other, true), c.m_Want);
    }
    militia->SetElementState(esThinking);
}
}  // namespace
