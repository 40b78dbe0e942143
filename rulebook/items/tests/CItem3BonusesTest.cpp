/*
 * Tests items that carry attribute bonuses in three slots, from the class file through to the unit
 * that holds them. Probe class files are written and read back, the item is laid near a race unit,
 * and taking or dropping it must raise or restore the unit's attributes. The message test builds
 * prototype and instance messages and loads them into other items, which needs the prototype
 * registered first, because an instance carries just its differences from it. The last test reads
 * the sample data files and so depends on their contents.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/items/CItem3Bonuses.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint8_t c_BonusType = 81;
// Combined attribute indexes the fighting layer names.
constexpr uint8_t c_MaxLife = 1;
// One-byte attributes follow at 16 in the combined numbering, so index 10 becomes 26, the byte
// expected in the prototype message.
constexpr uint8_t c_Defense = 16 + 10;
}  // namespace

class CItem3BonusesTest : public TFightingWorldFixture
{
protected:
    void SetUp() override
    {
        TFightingWorldFixture::SetUp();
        Begin();
        m_Unit = Fighter<CRaceUnit>(0x2101, *m_Avatar, 50, 50);
    }
    // Each call writes its own file and derives the element id from the same counter, so the first
    // item is Probe1 with low id 0x2901 and two reads in one test cannot collide. The checks here
    // use EXPECT because ASSERT cannot be used in a function that returns a value.
    CItem3Bonuses* Read(const std::string& items, const std::string& bonuses)
    {
        const std::string name = "Content/Items/Item3Bonuses/Probe" + std::to_string(++m_Files) + ".dat";
        WriteDataFile(name, "[BASE CLASS PARAMETERS]\nCorporeal=NonCorporeal\nName=Probe\n[ITEM CLASS PARAMETERS]\n" +
                                items + "[ITEM3BONUSES CLASS PARAMETERS]\n" + bonuses);
        auto* item = Make<CItem3Bonuses>(0x2900 + m_Files, esDead);
        item->SetOwner(m_Core.GetGlobalRoot());
        EXPECT_TRUE(item->ReadFromFile(("../DataFiles/" + name).c_str()));
        return item;
    }
    // Runs the square deactivations right after the move, so that none is left pending when the
    // test goes on to take the item.
    void PutOnMap(CItem3Bonuses& item, int32_t x, int32_t y)
    {
        item.SetPosition(CMapLocation(m_World, x, y));
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
    }
    CRaceUnit* m_Unit = nullptr;
    uint32_t m_Files = 0;
};

// Bonus numbers in the file start at 1 and slots at 0, so Bonus3 lands in slot 2. Bonus2 is left
// out on purpose: slot 1 must read as c_NoBonus with value 0, not take over the next bonus.
TEST_F(CItem3BonusesTest, ClassParametersNameTheBonusesAndTheMaximum)
{
    CItem3Bonuses* item =
        Read("", "Bonus1=FightingElementMaxLife(3)\nBonus3=FightingElementDefense(-2)\nMax Bonus Modifier=5\n");
    EXPECT_EQ(item->GetBonusSelector(0), c_MaxLife);
    EXPECT_EQ(item->GetBonusValue(0), 3);
    EXPECT_EQ(item->GetBonusSelector(1), CItem3Bonuses::c_NoBonus);
    EXPECT_EQ(item->GetBonusValue(1), 0);
    EXPECT_EQ(item->GetBonusSelector(2), c_Defense);
    EXPECT_EQ(item->GetBonusValue(2), -2);
    EXPECT_EQ(item->GetMaxBonusModifier(), 5);
    const std::u16string name = item->GetName();
    // The name puts a plus before every value, so -2 shows as "+-2", and the empty slot adds
    // nothing.
    EXPECT_NE(name.find(u" (+3 +-2 )"), std::u16string::npos);
}

TEST_F(CItem3BonusesTest, AValidUserGainsTheBonusesOnceUntilTheDrop)
{
    CItem3Bonuses* item = Read("", "Bonus1=FightingElementMaxLife(3)\nBonus2=FightingElementDefense(2)\n"
                                   "Max Bonus Modifier=5\n");
    PutOnMap(*item, 51, 50);
    // Both values are noted before the take, because the checks compare gains and the return to
    // normal with them.
    const int16_t life = m_Unit->GetMaxLife();
    const uint8_t defense = m_Unit->GetDefense();
    item->TakenBy(*m_Unit);
    EXPECT_TRUE(item->IsUsed());
    EXPECT_EQ(m_Unit->GetMaxLife(), life + 3);
    EXPECT_EQ(m_Unit->GetDefense(), defense + 2);
    // Taken again by its holder: no second gain.
    item->TakenBy(*m_Unit);
    EXPECT_EQ(m_Unit->GetMaxLife(), life + 3);
    item->DroppedTo();
    EXPECT_FALSE(item->IsUsed());
    EXPECT_EQ(m_Unit->GetMaxLife(), life);
    EXPECT_EQ(m_Unit->GetDefense(), defense);

    // Reversing a byte the server lowered meanwhile stops at 0 instead of wrapping.
    item->TakenBy(*m_Unit);
    // The item added 2, so the drop subtracts 2 from 1. In an unsigned byte that would wrap to
    // 255, and the expected result is 0.
    m_Unit->SetDefense(1);
    item->DroppedTo();
    EXPECT_EQ(m_Unit->GetDefense(), 0);
}

// The unit is a race unit, the very family the file bars. Being barred does not stop the take: the
// item is contained but not in use, and the maximum life stays as it was.
TEST_F(CItem3BonusesTest, AnInvalidUserTakesTheItemWithoutItsBonuses)
{
    CItem3Bonuses* item =
        Read("Invalid User=RaceUnit\n", "Bonus1=FightingElementMaxLife(3)\nMax Bonus Modifier=5\n");
    PutOnMap(*item, 51, 51);
    const int16_t life = m_Unit->GetMaxLife();
    item->TakenBy(*m_Unit);
    EXPECT_TRUE(item->IsContained());
    EXPECT_FALSE(item->IsUsed());
    EXPECT_EQ(m_Unit->GetMaxLife(), life);
}

TEST_F(CItem3BonusesTest, LayersCarryTheBonusesAndTheDeltasFromThePrototype)
{
    CItem3Bonuses* prototype = Read("", "Bonus1=FightingElementMaxLife(3)\nBonus2=FightingElementDefense(2)\n"
                                        "Max Bonus Modifier=15\n");
    prototype->SetSubType(4);
    // Must come before any instance message is built or read: the items below share sub-type 4,
    // and their bonuses are worked out against this prototype.
    m_Core.GetEngineElementTypeMngr()->RegisterPrototype(c_BonusType, 4, prototype, "Probe");

    CMsg* proto = prototype->BuildCreatePrototypeMsg();
    ASSERT_NE(proto, nullptr);
    TCreatePrototypeBase base;
    ASSERT_TRUE(LoadElementMsg(*proto, base));
    // The bonus layer starts after the item layer: one byte on from the base, then four item
    // bytes, which makes 5. It holds three pairs of selector and value, and the empty third slot
    // goes out as 255, 0.
    const size_t p = base.GetSize() + 5;
    EXPECT_EQ(proto->GetDataLen(), p + 6);
    EXPECT_EQ(std::vector<uint8_t>(proto->GetBody() + p, proto->GetBody() + p + 6),
              (std::vector<uint8_t>{c_MaxLife, 3, c_Defense, 2, 255, 0}));

    struct TCase
    {
        const char* m_Name;
        int8_t m_First;
        int8_t m_Second;
        // Expected first byte of the instance layer, with the first bonus's delta in the low four
        // bits and the second's in the high four. For 5 and 17 against 3 and 2 the deltas are 2
        // and 15, giving 0xF2; equal values give 0.
        uint8_t m_Word0;
    } cases[] = {{"as the prototype", 3, 2, 0x00}, {"rolled up", 5, 17, 0xF2}};
    uint32_t low = 0x2A00;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        auto* item = Make<CItem3Bonuses>(++low, esDead);
        item->SetSubType(4);
        item->SetBonus(0, c_MaxLife, c.m_First);
        item->SetBonus(1, c_Defense, c.m_Second);
        CMsg* instance = item->BuildCreateInstanceMsg();
        ASSERT_NE(instance, nullptr);
        TCreateInstanceBase ibase;
        ASSERT_TRUE(LoadElementMsg(*instance, ibase));
        // One byte plus the nine bytes of the item's instance layer come before the four bonus
        // bytes.
        const size_t at = ibase.GetElementSpecificData() + 10;
        EXPECT_EQ(instance->GetDataLen(), at + 4);
        EXPECT_EQ(std::vector<uint8_t>(instance->GetBody() + at, instance->GetBody() + at + 4),
                  (std::vector<uint8_t>{c.m_Word0, 0, 0, 0}));

        auto* copy = Make<CItem3Bonuses>(low + 0x100, esDead);
        copy->SetSubType(4);
        EXPECT_TRUE(copy->InitInstance(*instance));
        // The four bytes hold deltas and no selectors, so this selector has to come from the
        // registered prototype.
        EXPECT_EQ(copy->GetBonusSelector(1), c_Defense);
        EXPECT_EQ(copy->GetBonusValue(0), c.m_First);
        EXPECT_EQ(copy->GetBonusValue(1), c.m_Second);

        TRecordingLogger log;
        // One byte less than the layer needs. The load must fail, log once and leave the slots
        // empty, not half filled.
        ASSERT_TRUE(SetElementMsgLength(*instance, at + 3));
        auto* cut = Make<CItem3Bonuses>(low + 0x200, esDead);
        cut->SetSubType(4);
        EXPECT_FALSE(cut->InitInstance(*instance));
        EXPECT_EQ(cut->GetBonusSelector(0), CItem3Bonuses::c_NoBonus);
        EXPECT_EQ(log.Count("Recoverable error."), 1u);
        CMsg_delete(instance);
    }

    auto* fresh = Make<CItem3Bonuses>(0x2B01, esDead);
    EXPECT_TRUE(fresh->InitPrototype(*proto));
    EXPECT_EQ(fresh->GetBonusSelector(0), c_MaxLife);
    EXPECT_EQ(fresh->GetBonusValue(1), 2);
    TRecordingLogger log;
    // Shortens the message that fresh was just loaded from, so the full load has to come first.
    ASSERT_TRUE(SetElementMsgLength(*proto, p + 5));
    auto* cut = Make<CItem3Bonuses>(0x2B02, esDead);
    EXPECT_FALSE(cut->InitPrototype(*proto));
    EXPECT_EQ(log.Count("Recoverable error."), 1u);
    CMsg_delete(proto);
}

TEST_F(CItem3BonusesTest, TheSampleAmuletAndStone)
{
    auto* amulet = Make<CItem3Bonuses>(0x2A01, esDead);
    ASSERT_TRUE(amulet->ReadFromFile("../DataFiles/Content/Items/Item3Bonuses/Amulet.dat"));
    const uint8_t selectors[] = {c_MaxLife, c_Defense, 16 + 8};
    const int8_t values[] = {10, 2, 1};
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(amulet->GetBonusSelector(i), selectors[i]) << i;
        EXPECT_EQ(amulet->GetBonusValue(i), values[i]) << i;
    }
    // This file narrows the user to type 34, while the stone below keeps 33, the wider unit
    // family.
    EXPECT_EQ(amulet->GetValidUser(), 34);

    auto* stone = Make<CItemElement>(0x2A02, esDead);
    ASSERT_TRUE(stone->ReadFromFile("../DataFiles/Content/Items/Things/Stone.dat"));
    EXPECT_TRUE(stone->IsVisible());
    EXPECT_EQ(stone->GetRarity(), 10);
    EXPECT_EQ(stone->GetValidUser(), 33);
    EXPECT_EQ(stone->GetInvalidUser(), CItemElement::c_NoInvalidUser);
}
