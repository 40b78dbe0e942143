/*
 * Reads the sample units' and the smithium's data files by the paths the elements themselves
 * report, then compares the result with a small table of expected values. A unit passes through
 * three objects of its class: one is asked for the path, one reads the file, and a third takes the
 * Create Prototype message built from the second. Attack, defence and movement are worked out
 * again here from the race table and the equipment catalogue, so the expectations follow those
 * tables. Both are static data shared by the units and are read after Begin().
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/city/CSmithium.h"
#include "rulebook/market/CEquipmentSystem.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/tests/TUnitKindFixture.h"

// The sample race unit, hero and smithium as the server reads them: each catalog names its
// sample as subtype 0, every required key is there, the statistics follow the traits, and the
// units' race parts travel in Create Prototype.
namespace
{
// One expected unit. m_Traits is in the order of the trait numbers, so m_Traits[1] is the input
// for attack and m_Traits[2] the one for defence below.
struct TUnitSample
{
    const char* m_Name;
    const char* m_Folder;  // below Content/Units/
    const char* m_File;
    uint8_t m_Traits[7];
    const char* m_Weapon;  // null: none
};
const TUnitSample c_Units[] = {
    {"Spearman", "RaceUnits/", "Spearman.dat", {20, 25, 30, 15, 25, 15, 20}, nullptr},
    {"Champion", "RaceUnits/HeroUnits/", "Champion.dat", {20, 28, 32, 18, 25, 15, 24}, "Short Sword"},
};
}  // namespace

class CRacePrototypeTest : public TUnitKindFixture
{
protected:
    CRaceUnit* MakeSample(const TUnitSample& s, uint32_t low)
    {
        // The class is picked by the folder: "RaceUnits/HeroUnits/" contains "Hero" and gives a
        // CHeroUnit, "RaceUnits/" gives a plain CRaceUnit.
        if (std::string(s.m_Folder).find("Hero") != std::string::npos)
            return Make<CHeroUnit>(low);
        return Make<CRaceUnit>(low);
    }
};

TEST_F(CRacePrototypeTest, TheUnitSamplesReadCompleteWithTheirRaceAndEquipment)
{
    Begin();
    const CEquipmentSystem* equipment = CUnitElement::s_EquipmentSystem;
    ASSERT_NE(equipment, nullptr);
    const auto effect = [](int32_t v) { return CUnitElement::GetRacialTraitEffect(v); };
    // Three elements are made per sample, so the two samples use the ids 0x6A01 to 0x6A06 without
    // a repeat.
    uint32_t next = 0x6A01;
    for (const TUnitSample& s : c_Units)
    {
        SCOPED_TRACE(s.m_Name);
        const TPrototypeFileList files = MakeSample(s, next++)->GetListOfPrototypeFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].first, std::string("../DataFiles/Content/Units/") + s.m_Folder + s.m_File);
        EXPECT_EQ(files[0].second, 0);

        CRaceUnit* unit = MakeSample(s, next++);
        ASSERT_TRUE(unit->ReadFromFile(files[0].first.c_str()));
        EXPECT_EQ(std::u16string(unit->GetElementName()), std::u16string(s.m_Name, s.m_Name + std::strlen(s.m_Name)));
        EXPECT_EQ(unit->GetRace(), 2);
        EXPECT_TRUE(unit->CanWearEquipment());
        for (int32_t t = 0; t < CRaceUnit::NUM_OF_RACES; ++t)
        {
            EXPECT_EQ(unit->GetTrait(t), s.m_Traits[t]) << t;
            // Every trait leaves room for glory to raise it.
            EXPECT_LT(unit->GetTrait(t), unit->GetMaxAttribute(t)) << t;
        }
        EXPECT_EQ(unit->GetNextRankSubtype(), 0);
        const int32_t weapon = s.m_Weapon ? equipment->GetWeaponIndex(s.m_Weapon) : CRaceUnit::c_NoEquipment;
        // Stops on a negative index, which GetWeapon() would otherwise be given below.
        ASSERT_GE(weapon, 0);
        EXPECT_EQ(unit->GetWeaponIndex(), weapon);
        EXPECT_EQ(unit->GetArmorIndex(), CRaceUnit::c_NoEquipment);
        EXPECT_EQ(unit->GetShieldIndex(), CRaceUnit::c_NoEquipment);
        const CRaceUnit::TRaceRow& race = CRaceUnit::s_RaceBaseTable[2];
        const int32_t bonus = s.m_Weapon ? equipment->GetWeapon(weapon).GetAttackBonus() : 0;
        // The trait's share is cut to a whole number before the weapon's bonus is added, and the
        // mask keeps the sum within the byte that attack is compared as.
        EXPECT_EQ(unit->GetAttack(), (effect(s.m_Traits[1]) * race.m_AttackFactor / 100 + bonus) & 0xFF);
        EXPECT_EQ(unit->GetDefense(), (effect(s.m_Traits[2]) * race.m_DefenceFactor / 100) & 0xFF);
        EXPECT_GT(unit->GetMaxLife(), 0);
        EXPECT_EQ(unit->GetLife(), unit->GetMaxLife());
        EXPECT_EQ(unit->GetBaseMovementPoints(), race.m_MovementPoints);

        // What the server sends of it, as a client takes it.
        CMsg* msg = Received(emCreatePrototype, Take(unit->BuildCreatePrototypeMsg()));
        // A fresh unit takes the message, so the values checked on it owe nothing to the file
        // read.
        CRaceUnit* copy = MakeSample(s, next++);
        EXPECT_TRUE(copy->InitPrototype(*msg));
        CMsg_delete(msg);
        for (int32_t t = 0; t < CRaceUnit::NUM_OF_RACES; ++t)
            EXPECT_EQ(copy->GetTrait(t), s.m_Traits[t]) << t;
        EXPECT_EQ(copy->GetWeaponIndex(), weapon);
        EXPECT_EQ(copy->GetArmorIndex(), CRaceUnit::c_NoEquipment);
        EXPECT_EQ(copy->GetShieldIndex(), CRaceUnit::c_NoEquipment);
        EXPECT_EQ(copy->GetNextRankSubtype(), 0);
        EXPECT_EQ(copy->GetMaxLife(), unit->GetMaxLife());
    }
}

TEST_F(CRacePrototypeTest, TheSmithiumSampleIsAWorkingMetalShop)
{
    Begin();
    auto* probe = Make<CSmithium>(0x6B01, static_cast<TElementState>(16));
    const TPrototypeFileList files = probe->GetListOfPrototypeFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].first, "../DataFiles/Content/City/Smithium/Forge.dat");
    EXPECT_EQ(files[0].second, 0);
    // A second smithium does the reading; the first has served to name the file.
    auto* smithium = Make<CSmithium>(0x6B02, static_cast<TElementState>(16));
    ASSERT_TRUE(smithium->ReadFromFile(files[0].first.c_str()));
    EXPECT_EQ(std::u16string(smithium->GetElementName()), u"Forge");
    EXPECT_EQ(smithium->GetNormalState(), psWorking);
    EXPECT_EQ(smithium->GetDevelType(), 2);  // Metallix
    EXPECT_GT(smithium->GetMaxLife(), 0);
}
