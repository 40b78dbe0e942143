/*
 * Checks what the machine units share: colour, environmentalism, slot cost, whom they may lead and
 * how long their messages are. Tables of factories run the same checks over the plain machine and
 * its transport, artillery and deploy kinds. The sizes are measured against a plain unit built in
 * the same world, so they show just what the machine kinds add.
 */
#include <gtest/gtest.h>
#include <functional>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/unit/CArtilleryUnit.h"
#include "rulebook/unit/CDeployUnit.h"
#include "rulebook/unit/CTransportUnit.h"
#include "rulebook/unit/tests/TUnitKindFixture.h"

namespace
{
class CArtificialUnitTest : public TUnitKindFixture
{
};

TEST_F(CArtificialUnitTest, MachinesReadAsColourTwoWithoutEnvironmentalismAndCostTwoSlots)
{
    Begin();
    struct TCase
    {
        const char* m_Name;
        std::function<CArtificialUnit*(uint32_t)> m_Make;
        std::string m_Keys;
        int32_t m_Slots;
    };
    const TCase cases[] = {
        {"artificial", [&](uint32_t low) { return Make<CArtificialUnit>(low); }, "", 2},
        {"transport", [&](uint32_t low) { return Make<CTransportUnit>(low); },
         "[TRANSPORT UNIT CLASS PARAMETERS]\nCapacity=3\n", 2},
        {"artillery", [&](uint32_t low) { return Make<CArtilleryUnit>(low); }, "", 2},
        // A deploy unit's target names no registered type: one slot.
        {"deploy", [&](uint32_t low) { return Make<CDeployUnit>(low); },
         "[DEPLOY UNIT CLASS PARAMETERS]\nTarget Type=NoSuchType\nTarget SubType=0\n", 1},
    };
    uint32_t low = 0x5100;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CArtificialUnit* unit = c.m_Make(++low);
        // The 9 is set before the file is read, so the 0 expected below cannot be a value that was
        // there from the start.
        unit->SetCharAttributeUnchecked(CUnitElement::c_EnvironmentalismAttribute, 9);
        ASSERT_TRUE(unit->ReadFromFile(UnitFile(c.m_Keys).c_str()));
        EXPECT_EQ(unit->GetColorAffinity(), CArtificialUnit::c_MachineColour);
        EXPECT_EQ(unit->GetEnvironmentalism(), 0);
        EXPECT_EQ(unit->GetUnitSlotCost(), c.m_Slots);
    }
}

// The wild machine leads a unit of its own player beside it, but not one two squares away or one
// it contains. The avatar's machine leads itself and nothing else here, though its neighbour has
// the same owner.
TEST_F(CArtificialUnitTest, MachinesLeadOnlyUnitsOfPlayersOtherThanAvatars)
{
    Begin();
    auto* wild = Fighter<CArtificialUnit>(0x5201, *m_Monsters, 60, 60);
    auto* beside = Fighter<CUnitElement>(0x5202, *m_Monsters, 61, 60);
    auto* far = Fighter<CUnitElement>(0x5203, *m_Monsters, 60 + 2 * _SIZE_OF_SQUARE_, 60);
    auto* held = Fighter<CUnitElement>(0x5204, *m_Monsters, 60, 61);
    auto* avatars = Fighter<CArtificialUnit>(0x5205, *m_Avatar, 61, 61);
    auto* mine = Fighter<CUnitElement>(0x5206, *m_Avatar, 62, 61);
    // The held unit stands right beside the machine, so being contained is what makes the command
    // fail.
    ASSERT_TRUE(wild->ContainUnit(*held));

    EXPECT_TRUE(wild->ValidateCommand(*wild, true));
    EXPECT_TRUE(wild->ValidateCommand(*beside, true));
    EXPECT_FALSE(wild->ValidateCommand(*far, true));
    EXPECT_FALSE(wild->ValidateCommand(*held, true));
    EXPECT_TRUE(avatars->ValidateCommand(*avatars, true));
    EXPECT_FALSE(avatars->ValidateCommand(*mine, true));

    wild->SetElementState(esDead);
    EXPECT_FALSE(wild->ValidateCommand(*wild, true));
}

TEST_F(CArtificialUnitTest, EachMachineCountsItsBytesAfterTheUnitsParts)
{
    Begin();
    struct TCase
    {
        const char* m_Name;
        std::function<CArtificialUnit*(uint32_t)> m_Make;
        size_t m_Prototype;
        size_t m_InstanceSpare;
    };
    const TCase cases[] = {
        {"artificial", [&](uint32_t low) { return Make<CArtificialUnit>(low); }, 117, 1},
        {"transport", [&](uint32_t low) { return Make<CTransportUnit>(low); }, 118, 2},
        {"artillery", [&](uint32_t low) { return Make<CArtilleryUnit>(low); }, 118, 2},
        {"deploy", [&](uint32_t low) { return Make<CDeployUnit>(low); }, 119, 2},
    };
    // The plain unit's instance message is the baseline; the machines are expected to exceed it by
    // m_InstanceSpare bytes.
    const size_t unitInstance = Take(Make<CUnitElement>(0x5300)->BuildCreateInstanceMsg()).size();
    uint32_t low = 0x5300;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CArtificialUnit* unit = c.m_Make(++low);
        // Places 49 and 50 get 0xF1 and 0xF2 (0xC0 + 49 and 0xC0 + 50). Being nonzero, they would
        // show up if they reached byte 116, which must read 0.
        for (int32_t place = 49; place <= 50; ++place)
            unit->SetCharAttributeUnchecked(place, static_cast<uint8_t>(0xC0 + place));
        const std::vector<uint8_t> prototype = Take(unit->BuildCreatePrototypeMsg());
        // The plain machine ends at 117 bytes, with byte 116 as its last. Transport and artillery
        // add one byte, the deploy unit two.
        ASSERT_EQ(prototype.size(), c.m_Prototype);
        // The byte after the unit's part is never written.
        EXPECT_EQ(prototype[116], 0);
        EXPECT_EQ(Take(unit->BuildCreateInstanceMsg()).size(), unitInstance + c.m_InstanceSpare);
        EXPECT_EQ(Take(unit->BuildUpdateInstanceMsg()).size(), 47 + c.m_InstanceSpare);
        EXPECT_EQ(Take(unit->BuildAdditionalDataMsg()).size(), 17 + c.m_InstanceSpare);
    }
}
}  // namespace
