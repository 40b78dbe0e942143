/*
 * Reads shipped data files into newly made elements of the matching classes and spot-checks a
 * value for some of them. Each table row ties a file to a maker and an optional check, and one
 * loop runs the rows in turn. The world is begun once, before the first element is made, and is
 * shared by all the rows.
 */
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include "rulebook/place/CKPocket.h"
#include "rulebook/place/CMine.h"
#include "rulebook/place/CSanctuary.h"
#include "rulebook/unit/CDeployUnit.h"
#include "rulebook/unit/CMonsterUnit.h"
#include "rulebook/unit/CTransportUnit.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"
#include "rulebook/world/CAdminEye.h"
#include "rulebook/world/CWanderingEffect.h"

namespace
{
// The shipped prototypes of the creature and machine classes read with every key they need.
class CreatureSamplesTest : public TFightingWorldFixture
{
};

TEST_F(CreatureSamplesTest, EverySamplePrototypeReads)
{
    Begin();
    struct TCase
    {
        const char* m_File;
        // Takes the low part of the new element's id and returns the element as its base class, so
        // one loop can handle the different classes.
        std::function<CBaseElement*(uint32_t)> m_Make;
        // May be null, in which case a successful read is all the row asks for. A check casts down
        // without testing the type, so it must name the class its row makes.
        std::function<void(CBaseElement&)> m_Check;
    };
    const TCase cases[] = {
        {"Units/ArtificialUnits/TransportUnits/Cart.dat", [&](uint32_t low) { return Make<CTransportUnit>(low); },
         [](CBaseElement& e) { EXPECT_EQ(static_cast<CTransportUnit&>(e).GetCapacity(), 2); }},
        {"Units/ArtificialUnits/DeployUnits/Wagon.dat", [&](uint32_t low) { return Make<CDeployUnit>(low); },
         [](CBaseElement& e) { EXPECT_EQ(static_cast<CDeployUnit&>(e).GetTargetType(), 49); }},
        {"Units/MonsterUnits/Troll.dat", [&](uint32_t low) { return Make<CMonsterUnit>(low); },
         [](CBaseElement& e) { EXPECT_EQ(static_cast<CMonsterUnit&>(e).GetTreasureType(), 3); }},
        {"Places/Mines/CopperMine.dat", [&](uint32_t low) { return Make<CMine>(low); },
         [](CBaseElement& e) { EXPECT_EQ(static_cast<CMine&>(e).GetResourceType(), cmMetallix); }},
        {"Places/KPockets/TrollDen.dat", [&](uint32_t low) { return Make<CKPocket>(low); },
         [](CBaseElement& e) { EXPECT_EQ(static_cast<CKPocket&>(e).GetBigBossSubType(), 1); }},
        {"Places/KPockets/TrollKingDen.dat", [&](uint32_t low) { return Make<CKPocket>(low); },
         [](CBaseElement& e) { EXPECT_EQ(static_cast<CKPocket&>(e).GetBigBossSubType(), CKPocket::c_NoSubType); }},
        {"Places/Sanctuarys/Sanctuary.dat", [&](uint32_t low) { return Make<CSanctuary>(low); }, nullptr},
        {"Admin/Eye.dat", [&](uint32_t low) { return Make<CAdminEye>(low); }, nullptr},
        {"Misc/WanderingEffect/Wisp.dat", [&](uint32_t low) { return Make<CWanderingEffect>(low); }, nullptr},
    };
    // Raised before each use, so the nine rows get 0x7901 to 0x7909 and no two elements share an
    // id.
    uint32_t low = 0x7900;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_File);
        CBaseElement* element = c.m_Make(++low);
        // The path is relative, so the test depends on the working directory. A failed read ends
        // the test here, and the rows after it are not tried.
        ASSERT_TRUE(element->ReadFromFile((std::string("../DataFiles/Content/") + c.m_File).c_str()));
        if (c.m_Check)
            c.m_Check(*element);
    }
}
}  // namespace
