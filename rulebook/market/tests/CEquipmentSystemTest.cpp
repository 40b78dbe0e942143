/*
 * Loads weapon, armour and constants files and checks the equipment tables built from them,
 * together with the market entries and interface resources that the load produces. A section of a
 * file becomes one table entry per masterwork level, and those entries are then bound to market
 * slots in load order. The tests write or remove their files before Start, because the tables are
 * filled while the content starts. Broken files are expected to stop the process, whereas an
 * absent armour file leaves an empty table.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/market/CContentCityEconomy.h"
#include "rulebook/market/CEquipmentSystem.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CUnitElement.h"

namespace
{
// A valid constants file from which the two broken ones below are made. The two spaces in "Increes
// Factor" belong to the key: the load stops when one of them is taken away.
constexpr const char* c_Constants =
    "[EQUIPMENT SYSTEM CONSTANTS]\nMasterwork World Quantity Factor=0.5\nMasterwork Max Level=3\n"
    "Weapon Level Damage Multiplier=10\nWeapon Base Sold=50\nLevel Cost Increes  Factor=0.5\n";

// Builds one section of a data file. The keys may span several lines, and the closing newline lets
// sections be joined with +.
std::string Weapon(const std::string& section, const std::string& keys)
{
    return "[" + section + "]\n" + keys + "\n";
}
}  // namespace

class CEquipmentSystemTest : public TContentFixture
{
protected:
    // The base class stops the content first, while the handler still exists. The pointer is then
    // cleared because m_MMI, a member of this derived class, is destroyed before the inherited
    // m_Core.
    void TearDown() override
    {
        TContentFixture::TearDown();
        m_Core.m_MMIController = nullptr;
    }
    const CEquipmentSystem& Equipment()
    {
        return *static_cast<CContentCityEconomy*>(m_Content->GetCityEconomy())->GetEquipmentSystem();
    }
    CMarketSystem& Market()
    {
        return *static_cast<CContentCityEconomy*>(m_Content->GetCityEconomy())->GetMarketSystem();
    }
    CRecordingMMIHandler m_MMI;
};

TEST_F(CEquipmentSystemTest, SectionsExpandToMasterworkLevelsInFileOrder)
{
    // Set before Start, since the resources checked at the end are registered during the load.
    m_Core.m_MMIController = &m_MMI;
    Start(prNoCommClient);
    const CEquipmentSystem& equipment = Equipment();
    EXPECT_EQ(CUnitElement::s_EquipmentSystem, &equipment);
    EXPECT_EQ(CEquipmentSystem::s_MaxMasterworkLevel, 3);
    EXPECT_EQ(CEquipmentSystem::s_WeaponBaseSold, 50);
    EXPECT_FLOAT_EQ(CEquipmentSystem::s_LevelCostIncreaseFactor, 0.5f);
    // These are highest indexes, not counts: two sections of four levels fill 0 to 7, and an empty
    // table gives -1.
    EXPECT_EQ(equipment.GetMaxWeapon(), 7);
    EXPECT_EQ(equipment.GetMaxArmor(), 7);
    EXPECT_EQ(equipment.GetMaxShield(), -1);
    struct TCase
    {
        int m_Index;
        const char* m_Section;
        const char16_t* m_Name;
        int m_Level;
        int m_Damage;
        int m_Constrix;
        int m_AttackType;
    };
    // Damage grows by 10 a level and cost by half of its base: Short Sword +3 has 20 + 3 x 10 = 50
    // damage and costs 10 x 2.5 = 25. Long Bow +3 has 12 + 30 = 42 and costs 6 x 2.5 = 15.
    const TCase weapons[] = {
        {0, "Short Sword", u"Short Sword", 0, 20, 10, 1},
        {1, "Short Sword", u"Short Sword +1", 1, 30, 15, 1},
        {2, "Short Sword", u"Short Sword +2", 2, 40, 20, 1},
        {3, "Short Sword", u"Short Sword +3", 3, 50, 25, 1},
        {4, "Long Bow", u"Long Bow", 0, 12, 6, 2},
        {7, "Long Bow", u"Long Bow +3", 3, 42, 15, 2},
    };
    for (const TCase& c : weapons)
    {
        SCOPED_TRACE(c.m_Index);
        const CWeapon& weapon = equipment.GetWeapon(c.m_Index);
        EXPECT_EQ(weapon.GetSectionName(), c.m_Section);
        EXPECT_EQ(weapon.GetName(), c.m_Name);
        EXPECT_EQ(weapon.GetMasterworkLevel(), c.m_Level);
        EXPECT_EQ(weapon.GetTableIndex(), c.m_Index);
        EXPECT_EQ(weapon.GetKind(), 79);
        EXPECT_EQ(weapon.GetDamage(), c.m_Damage);
        EXPECT_EQ(weapon.GetCost(1), c.m_Constrix);
        EXPECT_EQ(weapon.GetAttackType(), c.m_AttackType);
        // Bound in load order: weapons first, then armours.
        EXPECT_EQ(weapon.GetMarketSystemEquipmentIndex(), c.m_Index);
        // The link runs both ways: the weapon holds its market slot and the slot holds the
        // weapon's table index. The two numbers agree here because weapons take the slots from 0.
        const TMarketEquipment& bound = Market().GetEquipment(c.m_Index);
        EXPECT_EQ(bound.m_Kind, 79);
        EXPECT_EQ(bound.m_EquipmentIndex, c.m_Index);
        EXPECT_EQ(bound.m_Costs[1], c.m_Constrix);
        EXPECT_EQ(bound.m_BaseSold, 50);
    }
    const CWeapon& sword = equipment.GetWeapon(0);
    EXPECT_EQ(sword.GetRange(), 1);
    EXPECT_EQ(sword.GetRadius(), 0);
    EXPECT_EQ(sword.GetActionPoints(), 3);
    EXPECT_EQ(sword.GetAttackBonus(), 2);
    EXPECT_EQ(sword.GetColor(), 4);
    EXPECT_EQ(sword.GetDamageType(), 1);
    EXPECT_FALSE(sword.IsDoubleHanded());
    EXPECT_EQ(sword.GetSoundName(), "Sounds/Weapons/sword.wav");
    EXPECT_EQ(sword.GetModelName(), "SampleSword.k3o 0.6 NotSelectable NoShadow");
    EXPECT_EQ(sword.GetIcon(), 11);
    EXPECT_EQ(sword.GetImage(), 21);
    EXPECT_EQ(sword.GetDescription(0), u"A plain blade for close work.\n");
    EXPECT_EQ(sword.GetDescription(1), u"Slashing\nRange 1 Radius 0 Damage 20\n");
    EXPECT_EQ(sword.GetDescription(2), u"Constrix:10\nMetallix:4\n");
    // Long Bow starts at index 4, after the four levels of Short Sword, so 5 is its +1 level.
    const CWeapon& bow = equipment.GetWeapon(5);
    EXPECT_TRUE(bow.IsDoubleHanded());
    EXPECT_EQ(bow.GetColor(), 6);
    EXPECT_EQ(bow.GetProjectile(), 2);
    EXPECT_EQ(bow.GetProjectileFlightSpeed(), 30);
    EXPECT_EQ(bow.GetProjectileFlightType(), 1);
    for (int mask = 0; mask < 6; ++mask)
        EXPECT_EQ(bow.GetAttackCorporeality(mask), 0x3E) << mask;
    // Without a description the name stands in.
    EXPECT_EQ(bow.GetDescription(0), u"Long Bow +1\n");

    // Chain Mail starts at armour index 4, so this is its +1 level. Its market slot is 13 because
    // the eight weapons come first: 8 + 5.
    const CArmor& mail = equipment.GetArmor(5);
    EXPECT_EQ(mail.GetKind(), 78);
    EXPECT_EQ(mail.GetDefence(), 0);
    EXPECT_EQ(mail.GetName(), u"No Name");  // no "Name Leveled"
    EXPECT_EQ(mail.GetCost(2), 18);
    EXPECT_EQ(mail.GetCost(6), 1);
    EXPECT_EQ(mail.GetMarketSystemEquipmentIndex(), 13);
    EXPECT_EQ(Market().GetEquipment(13).m_EquipmentIndex, 5);
    EXPECT_EQ(Market().GetEquipment(13).m_Kind, 78);

    // The none entries.
    EXPECT_EQ(equipment.GetWeapon(255).GetSectionName(), "NO_NAME_WEARABLE");
    EXPECT_EQ(equipment.GetWeapon(255).GetName(), u"No Name");
    EXPECT_EQ(equipment.GetWeapon(255).GetDamage(), 0);
    EXPECT_EQ(equipment.GetShield(255).GetTableIndex(), 255);
    EXPECT_EQ(equipment.GetArmor(255).GetDefence(), 0);

    struct TLookup
    {
        const char* m_Name;
        int m_Weapon;
        int m_Armor;
    };
    // A lookup ignores case and gives the index of the level 0 entry. A name that is not in that
    // table gives 255, which is also the index of the none entry, so the result can be passed on
    // to the getters.
    for (const TLookup& l : {TLookup{"long bow", 4, 255}, TLookup{"Short Sword", 0, 255},
                             TLookup{"CHAIN MAIL", 255, 4}, TLookup{"Club", 255, 255}})
    {
        EXPECT_EQ(equipment.GetWeaponIndex(l.m_Name), l.m_Weapon) << l.m_Name;
        EXPECT_EQ(equipment.GetArmorIndex(l.m_Name), l.m_Armor) << l.m_Name;
        EXPECT_EQ(equipment.GetShieldIndex(l.m_Name), 255) << l.m_Name;
    }

    // Post-load registered every loaded entry, none entries left out.
    int weaponLines = 0, armorLines = 0, sounds = 0;
    for (const CRecordingMMIHandler::TResource& r : m_MMI.GetResources())
    {
        if (r.m_Type == 79 && r.m_Kind == 11)
            ++weaponLines;
        if (r.m_Type == 78 && r.m_Kind == 11)
            ++armorLines;
        if (r.m_Kind == 10)
        {
            ++sounds;
            EXPECT_EQ(r.m_Extra, 2);
        }
        // The subtype of a resource is the table index of its entry, so subtype 1 of type 79 is
        // Short Sword +1.
        if (r.m_Type == 79 && r.m_SubType == 1 && r.m_Kind == 6)
        {
            EXPECT_EQ(r.m_WideText, u"Short Sword +1");
        }
        if (r.m_Type == 78 && r.m_SubType == 4 && r.m_Kind == 0)
        {
            EXPECT_EQ(r.m_Number, 42);
        }
        EXPECT_NE(r.m_SubType, 255);
    }
    EXPECT_EQ(weaponLines, 8);
    EXPECT_EQ(armorLines, 8);
    EXPECT_EQ(sounds, 8);
}

TEST_F(CEquipmentSystemTest, DerivedAttackTypesAndMasks)
{
    // Four sections of four levels put the base entries at 0, 4, 8 and 12. The attack type follows
    // from the numbers: no damage gives 0, range 1 gives 1, range 2 gives 2, and a radius gives 3.
    // The bomb's unreadable "zz" leaves it with the derived masks.
    WriteDataFile("Content/Equipment/weapons.dat",
                  Weapon("Fist", "Radius=0\nRange=1\nDamage=0\nAction Points=1\nDamage Type=Bludgeoning") +
                      Weapon("Knife", "Radius=0\nRange=1\nDamage=5\nAction Points=1\nDamage Type=Piercing") +
                      Weapon("Bomb", "Radius=2\nRange=3\nDamage=5\nAction Points=1\nDamage Type=Energy\n"
                                     "Attack Corporeality=zz") +
                      Weapon("Sling", "Radius=0\nRange=2\nDamage=1\nAction Points=1\nDamage Type=ShockHeavy"));
    Start(prNoCommClient);
    const CEquipmentSystem& equipment = Equipment();
    const int air = CFightingElement::s_MinSurfaceToAirRange;
    // The expected masks. 0x2E is 0x3E without the bit 0x10. The first two masks have that bit
    // when the range reaches the air limit and the radius is 0, so the bomb with radius 2 gets
    // 0x2E whatever the limit is. The third mask depends on the range alone, and the last three
    // are 1.
    auto masks = [air](int range, int radius) {
        const bool reach = range >= air;
        return std::vector<int>{reach && radius == 0 ? 0x3E : 0x2E, reach && radius == 0 ? 0x3E : 0x2E,
                                reach ? 0x3E : 0x10, 1, 1, 1};
    };
    struct TCase
    {
        int m_Index;
        int m_AttackType;
        int m_DamageType;
        int m_Range;
        int m_Radius;
    };
    for (const TCase& c : {TCase{0, 0, 2, 1, 0}, TCase{4, 1, 0, 1, 0}, TCase{8, 3, 3, 3, 2}, TCase{12, 2, 9, 2, 0}})
    {
        SCOPED_TRACE(c.m_Index);
        const CWeapon& weapon = equipment.GetWeapon(c.m_Index);
        EXPECT_EQ(weapon.GetAttackType(), c.m_AttackType);
        EXPECT_EQ(weapon.GetDamageType(), c.m_DamageType);
        std::vector<int> got;
        for (int m = 0; m < 6; ++m)
            got.push_back(weapon.GetAttackCorporeality(m));
        EXPECT_EQ(got, masks(c.m_Range, c.m_Radius));
    }
}

TEST_F(CEquipmentSystemTest, FaultsOfTheFilesStopTheLoad)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A complete set of keys. The weapon cases below leave out or spoil one part of such a set,
    // apart from the last, which repeats it in 64 sections. Those make 256 entries, and entry 200,
    // the first of W50, finds no market slot.
    const std::string good = "Radius=0\nRange=1\nDamage=5\nAction Points=1\nDamage Type=Piercing";
    std::string full;
    for (int i = 0; i < 64; ++i)
        full += Weapon("W" + std::to_string(i), good);
    struct TCase
    {
        const char* m_File;
        std::string m_Text;
        const char* m_Stop;
    };
    // m_Stop is a pattern looked for in the error output of the stopped process. "piercing" fails
    // because damage types are matched with their case, and Bare, Slow and Blunt each lack one
    // required key.
    const TCase cases[] = {
        {"weapons.dat", Weapon("Far", "Radius=6\nRange=10\nDamage=5\nAction Points=1\nDamage Type=Piercing"),
         "_SIZE_OF_SQUARE_"},
        {"weapons.dat", Weapon("Odd", "Radius=0\nRange=1\nDamage=5\nAction Points=1\nDamage Type=piercing"),
         "atNumDamageTypes"},
        {"weapons.dat", Weapon("Bare", "Radius=0\nRange=1\nDamage=5\nAction Points=1"), "strcmp"},
        {"weapons.dat", Weapon("Slow", "Radius=0\nRange=1\nDamage=5\nDamage Type=Piercing"), "res"},
        {"weapons.dat", Weapon("Blunt", "Radius=0\nRange=1\nAction Points=1\nDamage Type=Piercing"), "res"},
        // 64 sections of 4 levels: the market's 200 entries run out first.
        {"weapons.dat", full, "m_MarketSystemEquipmentIndex >= 0"},
        {"Constants.dat", std::string(c_Constants).replace(std::string(c_Constants).find("Increes  "), 9, "Increes "),
         "strcmp"},
        {"Constants.dat", std::string(c_Constants).replace(std::string(c_Constants).find("Level=3"), 7, "Level=x"),
         "rc == 1"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Text.substr(0, 40));
        // Nothing is put back between cases, so the Constants.dat cases run with the 64-section
        // weapons.dat still in place. Their own stop shows because the constants are read before
        // the weapons run out of slots.
        WriteDataFile(std::string("Content/Equipment/") + c.m_File, c.m_Text);
        EXPECT_DEATH(Start(prNoCommClient), c.m_Stop);
    }
}

TEST_F(CEquipmentSystemTest, MissingFilesLeaveEmptyTablesAndLargeCostsAreClamped)
{
    WriteDataFile("Content/Equipment/weapons.dat",
                  Weapon("Heavy", "Radius=0\nRange=1\nDamage=5\nAction Points=1\nDamage Type=Piercing\n"
                                  "Constrix=30000\nMetallix=-30000"));
    std::filesystem::remove(m_Root / "DataFiles/Content/Equipment/armors.dat");
    Start(prNoCommClient);
    const CEquipmentSystem& equipment = Equipment();
    EXPECT_EQ(equipment.GetMaxArmor(), -1);
    EXPECT_EQ(equipment.GetArmorIndex("Chain Mail"), 255);
    EXPECT_EQ(equipment.GetWeapon(0).GetCost(1), 30000);
    EXPECT_EQ(equipment.GetWeapon(1).GetCost(1), 32767);  // 1.5 x 30000
    // Level 3 costs 2.5 times the base: -75000 is held at the lowest 16-bit value instead of
    // wrapping round.
    EXPECT_EQ(equipment.GetWeapon(3).GetCost(2), -32768);
    // The four levels of Heavy; with no armours loaded, nothing else takes a slot.
    EXPECT_EQ(Market().GetEquipmentCount(), 4);
}
