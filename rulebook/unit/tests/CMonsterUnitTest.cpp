/*
 * Checks that a monster in the wasting state loses life tick by tick until it dies, and that its
 * treasure type comes through the prototype file, messages and copies. Monsters are set up
 * directly with the fixture's helpers and then ticked, serialised or copied. The message tests run
 * alike for plain and intelligent monsters, whose bodies differ only by a trailing byte.
 */
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/unit/CIntelligentMonsterUnit.h"
#include "rulebook/unit/CMonsterUnit.h"
#include "rulebook/unit/tests/TUnitKindFixture.h"
#include "wirebus/CMsg.h"

namespace
{
class CMonsterUnitTest : public TUnitKindFixture
{
};

TEST_F(CMonsterUnitTest, StateThirtyThreeWastesATwentiethOfMaximumLifeThroughChangeLife)
{
    Begin();
    struct TCase
    {
        const char* m_Name;
        int16_t m_MaxLife;
        int32_t m_State;
        uint8_t m_Vulnerability;
        int16_t m_LifeAfter;
    };
    // The loss is maximum life / 20 in whole numbers: 100 loses 5, 250 loses 12 (not 12.5) and 19
    // loses nothing, so so small a monster never dies of it. State 32 and a vulnerability of 0
    // each switch the loss off.
    const TCase cases[] = {
        {"a twentieth of 100", 100, 33, 1, 95},
        {"19 rounds to nothing", 19, 33, 1, 19},
        {"working monsters keep their life", 100, 32, 1, 100},
        {"the invulnerable do not waste", 100, 33, 0, 100},
        {"a twentieth of 250, rounded toward zero", 250, 33, 1, 238},
    };
    uint32_t low = 0x4100;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Each case gets a new monster under its own ID, so no state or life carries over.
        CMonsterUnit* monster = Monster(++low, 44, 44);
        monster->SetMaxLife(c.m_MaxLife);
        monster->SetLife(c.m_MaxLife);
        monster->SetVulnerability(c.m_Vulnerability);
        monster->SetElementState(static_cast<TElementState>(c.m_State));
        monster->UpdateTickState();
        EXPECT_EQ(monster->GetLife(), c.m_LifeAfter);
    }
}

TEST_F(CMonsterUnitTest, AWastingMonsterDiesOnItsTwentiethTickWithItselfAsKiller)
{
    Begin();
    CMonsterUnit* monster = Monster(0x4201, 44, 44);
    monster->SetElementState(static_cast<TElementState>(CMonsterUnit::c_WastingState));
    // Every tick costs 5 life, so 19 ticks take 95 and leave 5. The twentieth brings life to
    // exactly 0 and must also move the state to esDead or below.
    for (uint32_t tick = 1; tick <= 19; ++tick)
        (void)monster->ProcessTick();
    EXPECT_EQ(monster->GetLife(), 5);
    EXPECT_GT(static_cast<int32_t>(monster->GetElementState()), esDead);
    (void)monster->ProcessTick();
    EXPECT_EQ(monster->GetLife(), 0);
    EXPECT_LE(static_cast<int32_t>(monster->GetElementState()), esDead);
    // With no attacker involved, the monster is entered as its own killer.
    EXPECT_EQ(monster->GetAttackerID(), monster->GetUniqueID());
}

TEST_F(CMonsterUnitTest, TreasureTypeTravelsInThePrototypeAndSurvivesBothCopies)
{
    Begin();
    struct TCase
    {
        const char* m_Name;
        std::function<CMonsterUnit*(uint32_t)> m_Make;
        size_t m_PrototypeLength;
        size_t m_InstanceSpare;
    };
    // The treasure type is the last of the 117 prototype bytes of a plain monster. An intelligent
    // one adds one byte behind it, and its other messages are one byte longer too.
    const TCase cases[] = {
        {"monster", [&](uint32_t low) { return Make<CMonsterUnit>(low); }, 117, 1},
        {"intelligent", [&](uint32_t low) { return Make<CIntelligentMonsterUnit>(low); }, 118, 2},
    };
    CUnitElement* plain = Make<CUnitElement>(0x4300);
    // A plain unit supplies the base length, so only the bytes the monster layers add are pinned.
    const size_t unitInstance = Take(plain->BuildCreateInstanceMsg()).size();
    uint32_t low = 0x4300;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMonsterUnit* source = c.m_Make(++low);
        source->SetTreasureType(0xA7);
        source->SetCharAttributeUnchecked(48, 0x5C);
        const std::vector<uint8_t> prototype = Take(source->BuildCreatePrototypeMsg());
        ASSERT_EQ(prototype.size(), c.m_PrototypeLength);
        EXPECT_EQ(prototype[111], 0x5C);  // the unit's last byte attribute
        EXPECT_EQ(prototype[116], 0xA7);
        EXPECT_EQ(Take(source->BuildCreateInstanceMsg()).size(), unitInstance + c.m_InstanceSpare);
        EXPECT_EQ(Take(source->BuildUpdateInstanceMsg()).size(), 47 + c.m_InstanceSpare);
        EXPECT_EQ(Take(source->BuildAdditionalDataMsg()).size(), 17 + c.m_InstanceSpare);

        CMonsterUnit* target = c.m_Make(++low);
        // The first 117 bytes are enough for both kinds: the intelligent monster accepts a
        // prototype without its own extra byte.
        CMsg* whole = Received(emCreatePrototype, std::vector<uint8_t>(prototype.begin(), prototype.begin() + 117));
        EXPECT_TRUE(target->InitPrototype(*whole));
        EXPECT_EQ(target->GetTreasureType(), 0xA7);
        CMsg_delete(whole);
        // Without the treasure byte the whole prototype is refused.
        CMonsterUnit* untouched = c.m_Make(++low);
        CMsg* cut = Received(emCreatePrototype, std::vector<uint8_t>(prototype.begin(), prototype.begin() + 116));
        EXPECT_FALSE(untouched->InitPrototype(*cut));
        EXPECT_EQ(untouched->GetTreasureType(), 0);
        // Attribute 48 lies at byte 111, before the cut, and was received in full. It must still
        // stay 0, so the length has to be checked before values are applied.
        EXPECT_EQ(untouched->GetCharAttribute(48), 0);
        CMsg_delete(cut);

        CMonsterUnit* copy = c.m_Make(++low);
        copy->SetType(source->GetType());
        copy->CopyStateFrom(*source);
        EXPECT_EQ(copy->GetTreasureType(), 0xA7);
        CMonsterUnit* instance = c.m_Make(++low);
        instance->CopyInstanceFrom(*source);
        EXPECT_EQ(instance->GetTreasureType(), 0xA7);
    }
}

TEST_F(CMonsterUnitTest, ThePrototypeFileNeedsATreasureType)
{
    Begin();
    CMonsterUnit* monster = Make<CMonsterUnit>(0x4401);
    ASSERT_TRUE(monster->ReadFromFile(UnitFile("[MONSTER UNIT CLASS PARAMETERS]\nTreasure Type=300\n").c_str()));
    // The value is kept in one byte, so 300 wraps to 300 - 256 = 44.
    EXPECT_EQ(monster->GetTreasureType(), 44);
    EXPECT_EQ(monster->GetColorAffinity(), 5);
    const std::string without = UnitFile("[MONSTER UNIT CLASS PARAMETERS]\n");
    // A file without the key ends the process on the check for -1. EXPECT_DEATH runs the statement
    // in a child process, so this test carries on.
    EXPECT_DEATH((void)Make<CMonsterUnit>(0x4402)->ReadFromFile(without.c_str()), "value!=-1");
}
}  // namespace
