/*
 * Checks how fighting elements get their numbers from text files: the shared tables from the
 * constants file, and each unit's values from its prototype file. The helper functions build file
 * text with one part varied, the fixture writes it to disk, and StartClient or Read loads it. A
 * constants file has to be written before StartClient, because the tables are filled there. Those
 * tables are statics shared by all elements, so a value set in one test can be seen by the next
 * unless it is loaded or reset again. The broken files are loaded inside death tests, and the last
 * test covers the editor's rows, attribute rules and name lookups.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "rulebook/skills/tests/TSkillFixture.h"
#include "rulebook/unit/CAnimalUnit.h"
#include "rulebook/unit/CRaceUnit.h"

namespace
{
// The sample constants with one section's lines replaced.
std::string Constants(const std::string& damage, const std::string& ranks, const std::string& fighting)
{
    // The parts are joined without separators, so each argument must end with a newline or the
    // next section header would stick to its last line.
    return "[MOVING CLASS CONSTANTS]\nMove Parallel Speed Factor=1\n[DAMAGE FACTORS]\n" + damage +
           "[RANK ADVANCEMENT TABLE]\n" + ranks + "[FIGHTING ELEMENT CONSTANTS]\n" + fighting;
}

// Ranks 1 to 12 get a hundred times their number as experience, for example "5=500 100 101 1 2 3".
// The line for rank 13 can be replaced, or left out with an empty string. Rank 0 is not written at
// all.
std::string Ranks(const std::string& thirteen = "13=5000 170 171 6 4 3\n")
{
    std::string text;
    for (int rank = 1; rank <= 12; ++rank)
        text += std::to_string(rank) + "=" + std::to_string(rank * 100) + " 100 101 1 2 3\n";
    return text + thirteen;
}

// Has one colour in hex and one in decimal, and leaves out the second red, so that both notations
// and the built-in default are tested.
const std::string c_Fighting = "Default LOS=7\nInjuredThreshHold=20\nMinSurfaceToAirRange=4\n"
                               "Red Text Color=0xFF112233\nBlue Text Color=255\n";

// A race unit prototype: the base keys, then the fighting lines a case gives.
std::string Prototype(const std::string& fighting, const std::string& corporeal = "2")
{
    // The fighting section comes last, so a caller can add more keys to it or append a whole new
    // section such as [MMI].
    return "[BASE CLASS PARAMETERS]\nCorporeal=" + corporeal +
           "\nName=Tester\n[MOVEMENT CLASS PARAMETERS]\nMove Type=0x1\nMove Point Base=6\n"
           "[UNIT CLASS PARAMETERS]\nColor=6\n[FIGHTING CLASS PARAMETERS]\n" +
           fighting;
}

std::string Fighting(int range, int radius, int attack, const std::string& extra = "")
{
    return "Maximum Wounds=80\nAttack Damage=12\nAttack Radius=" + std::to_string(radius) + "\nAttack Range=" +
           std::to_string(range) + "\nAttack=" + std::to_string(attack) + "\nDefense=9\nRank=2\n" + extra;
}

class CFightingElementConstantsTest : public TSkillFixture
{
protected:
    void TearDown() override
    {
        TSkillFixture::TearDown();
        // The statics outlive the engine: the next test reads the sample file again.
        CFightingElement::SetInjuredThreshHoldPer(30);
    }
    // A unit read from `text` as a new prototype file (the configuration keeps files).
    CUnitElement* Read(const std::string& text)
    {
        // The number makes each name new; with a repeated name the configuration would answer from
        // the file it already holds. The counter also gives the unit its id, so it must be raised
        // before the unit is made: the first call gives Probe1.dat and 0x3001.
        const std::string name = "Content/Units/RaceUnits/Probe" + std::to_string(++m_Files) + ".dat";
        WriteDataFile(name, text);
        auto* unit = Make<CAnimalUnit>(0x3000 + m_Files);
        EXPECT_TRUE(unit->ReadFromFile(("../DataFiles/" + name).c_str()));
        return unit;
    }
    uint32_t m_Files = 0;
};

TEST_F(CFightingElementConstantsTest, TheConstantsFileFillsEveryTable)
{
    WriteDataFile("Content/Constants.dat",
                  Constants("default=1.0\nPiercing=Light 1.5 Heavy 0.5\nSlashing=Medium 0.999\n"
                            "Energy=Light 2 Heavy\nShock=Medium 1.5 HeavyMech 0.25\n",
                            Ranks(), c_Fighting));
    StartClient();
    const std::vector<int32_t> piercing(std::begin(CFightingElement::DAMAGE_FACTORS[0]),
                                        std::end(CFightingElement::DAMAGE_FACTORS[0]));
    // Factors are kept as whole numbers with 128 for 1.0: Light 1.5 gives 192 and Heavy 0.5 gives
    // 64. Columns the line doesn't name keep the default of 1.0.
    EXPECT_EQ(piercing, (std::vector<int32_t>{192, 128, 64, 128, 128, 128, 128, 128}));
    // 0.999 * 128 is 127.87; rounding would give 128 and hide the difference.
    EXPECT_EQ(CFightingElement::DAMAGE_FACTORS[1][1], 127);  // truncated
    EXPECT_EQ(CFightingElement::DAMAGE_FACTORS[3][0], 256);  // a name without number ends the row
    // Heavy was named but had no number after it, so it keeps the default, while Light before it
    // was still stored.
    EXPECT_EQ(CFightingElement::DAMAGE_FACTORS[3][2], 128);
    EXPECT_EQ(CFightingElement::DAMAGE_FACTORS[4][5], 32);
    EXPECT_EQ(CFightingElement::DAMAGE_FACTORS[9][6], 128);  // no key: the default
    EXPECT_EQ(CFightingElement::DAMAGE_FACTORS[2][7], 128);  // never named

    const CFightingElement::TRankTableEntry& top = CFightingElement::s_RankTable[13];
    EXPECT_EQ(top.m_Experience, 5000);
    EXPECT_EQ(top.m_LifePercent, 170);
    EXPECT_EQ(top.m_SunpowerPercent, 171);
    EXPECT_EQ(top.m_HeroValue, 6);
    // The file gives six numbers for seven fields: this one is passed over and stays 0, and the 4
    // and 3 go to the two fields after it.
    EXPECT_EQ(top.m_Unused, 0);
    EXPECT_EQ(top.m_FifthValue, 4);
    EXPECT_EQ(top.m_SixthValue, 3);
    // No line exists for rank 0, so its entry stays at zero.
    EXPECT_EQ(CFightingElement::s_RankTable[0].m_Experience, 0);
    EXPECT_EQ(CFightingElement::s_RankTable[5].m_Experience, 500);

    EXPECT_EQ(CFightingElement::s_DefaultLOS, 7);
    EXPECT_EQ(CFightingElement::GetInjuredThreshHoldPer(), 20);
    EXPECT_EQ(CFightingElement::s_MinSurfaceToAirRange, 4);
    EXPECT_EQ(CFightingElement::s_RedTextColor, 0xFF112233u);
    EXPECT_EQ(CFightingElement::s_Red2TextColor, 0xFFFFA000u);  // absent: the default
    EXPECT_EQ(CFightingElement::s_BlueTextColor, 255u);

    // The written file has no key for this matrix, so these are its built-in values.
    const std::vector<int32_t> row2(std::begin(CFightingElement::s_LifeRegenerationMatrix[2]),
                                    std::end(CFightingElement::s_LifeRegenerationMatrix[2]));
    EXPECT_EQ(row2, (std::vector<int32_t>{4, 4, 8, 4, 4, 2, 4}));
    const std::vector<int32_t> row6(std::begin(CFightingElement::s_LifeRegenerationMatrix[6]),
                                    std::end(CFightingElement::s_LifeRegenerationMatrix[6]));
    // Round brackets on purpose: seven entries of 4. With braces it would be a vector of two
    // entries, 7 and 4.
    EXPECT_EQ(row6, std::vector<int32_t>(7, 4));
}

TEST_F(CFightingElementConstantsTest, BrokenConstantsStopTheLoad)
{
    struct TCase
    {
        std::string m_Text;
        const char* m_Condition;
    };
    // Each text breaks one thing and names the check that must catch it: an unknown armour name, a
    // default that is no number, five values where six are needed, a missing rank. The last case
    // gives a valid threshold so that loading gets as far as the missing range.
    const TCase cases[] = {
        {Constants("default=1.0\nEnergy=Light 2 Plate 1.0\n", Ranks(), c_Fighting), "defenseType < atNumArmorTypes"},
        {Constants("default=one\n", Ranks(), c_Fighting), "rc == 1"},
        {Constants("default=1.0\n", Ranks("13=1 2 3 4 5\n"), c_Fighting), "rc == 6"},
        {Constants("default=1.0\n", Ranks(""), c_Fighting), "strcmp(buf,\"\")"},
        // A missing threshold is caught, not stored as 255 %.
        {Constants("default=1.0\n", Ranks(), "MinSurfaceToAirRange=4\n"), "s_InjuredThreshHoldPer!=-1"},
        {Constants("default=1.0\n", Ranks(), "InjuredThreshHold=20\n"), "s_MinSurfaceToAirRange!=-1"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Condition);
        WriteDataFile("Content/Constants.dat", c.m_Text);
        // The load runs in a child process that ends there, so this process never starts its own
        // client and each case begins fresh. The condition must appear in the child's error
        // output.
        EXPECT_DEATH(StartClient(), Literally(c.m_Condition));
    }
}

TEST_F(CFightingElementConstantsTest, TheOptionsThresholdStaysWithinZeroToNinety)
{
    // Pairs of given and kept value, with both limits included. The -3 shows that the limits apply
    // to the full number: cut to a byte first it would be 253 and end at 90, not 0.
    const std::pair<int32_t, int32_t> cases[] = {{95, 90}, {-3, 0}, {0, 0}, {90, 90}, {45, 45}, {1000, 90}};
    for (const auto& [given, kept] : cases)
    {
        CFightingElement::SetInjuredThreshHoldPer(given);
        EXPECT_EQ(CFightingElement::GetInjuredThreshHoldPer(), kept) << given;
    }
}

TEST_F(CFightingElementConstantsTest, APrototypeFileGivesTheAttackTypeAndCorporealMask)
{
    StartClient();
    // The table below is built around this limit, with ranges 3, 4 and 5 just under, on and over
    // it; with another value its masks would be wrong.
    ASSERT_EQ(CFightingElement::s_MinSurfaceToAirRange, 4);
    struct TCase
    {
        const char* m_Name;
        const char* m_Corporeal;
        int m_Range;
        int m_Radius;
        int m_Attack;
        uint8_t m_Type;
        uint8_t m_Mask;
    };
    // No attack gives atNone, a radius atArea, range 1 atClose and the rest atRanged. The masks
    // differ by one bit: 46 + 16 = 62, where 16 is the air. A ranged ground unit gains it from
    // range 4 on, an area attacker never does, and an airborne unit with a short range has only
    // that bit.
    const TCase cases[] = {
        {"close without attack", "2", 1, 0, 0, atNone, 46},
        {"close", "2", 1, 0, 5, atClose, 46},
        {"ranged, below surface-to-air", "2", 3, 0, 5, atRanged, 46},
        {"ranged, reaches the air", "2", 5, 0, 5, atRanged, 62},
        {"area never reaches the air", "2", 5, 2, 5, atArea, 46},
        {"ranged", "2", 4, 0, 5, atRanged, 62},
        {"area", "2", 4, 2, 5, atArea, 46},
        {"airborne, far", "4", 5, 0, 5, atRanged, 62},
        {"airborne, near", "4", 3, 0, 5, atRanged, 16},
        {"non-corporeal", "0", 3, 0, 5, atRanged, 1},
        {"range 8 radius 7 fits", "2", 8, 7, 5, atArea, 46},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CUnitElement* unit = Read(Prototype(Fighting(c.m_Range, c.m_Radius, c.m_Attack), c.m_Corporeal));
        EXPECT_EQ(unit->GetAttackType(), c.m_Type);
        EXPECT_EQ(unit->GetAttackCorporeality(), c.m_Mask);
    }
    // Every field, the inherited keys from the classes above, a given mask.
    CUnitElement* unit = Read(Prototype(Fighting(2, 1, 40, "Attack Corporeality=3f\nFormationStyle=v_shaped\n"
                                                           "GroupDuty=flankleft\nAction Points=0x0c\nVulnerability=0\n"
                                                           "Damage Type=ShockHeavy\nDefense Type=HeavyMech\n")));
    EXPECT_EQ(unit->GetMaxLife(), 80);
    EXPECT_EQ(unit->GetLife(), 80);
    EXPECT_EQ(unit->GetAttackDamage(), 12);
    EXPECT_EQ(unit->GetAttack(), 40);
    EXPECT_EQ(unit->GetDefense(), 9);
    EXPECT_EQ(unit->GetRank(), 2);
    EXPECT_EQ(unit->GetMaxActionPoints(), 12);
    EXPECT_EQ(unit->GetCurrentActionPoints(), 12);
    EXPECT_EQ(unit->GetVulnerability(), 0);
    // Comes from the Color key in the unit section, not from the fighting section.
    EXPECT_EQ(unit->GetColorAffinity(), 6);
    EXPECT_EQ(unit->GetDamageType(), 9);
    EXPECT_EQ(unit->GetDefenseType(), 5);
    EXPECT_EQ(unit->GetAttackSpeed(), 5);  // inherited from the fighting defaults
    EXPECT_EQ(unit->GetAttackCorporeality(), 0x3F);
    EXPECT_EQ(unit->GetFormation(), 7);
    EXPECT_EQ(unit->GetGroupDuty(), 1);
    EXPECT_EQ((unit->GetFormationWord() >> 16) & 0xFF, 2u);
    EXPECT_EQ(unit->GetExperience(), 0);
    // Without action points the unit takes its base movement points.
    EXPECT_EQ(Read(Prototype(Fighting(1, 0, 5)))->GetMaxActionPoints(), 6);
}

TEST_F(CFightingElementConstantsTest, BrokenPrototypesStopTheRead)
{
    StartClient();
    struct TCase
    {
        std::string m_Fighting;
        const char* m_Condition;
    };
    // Range 9 with radius 7 makes 16 and is refused, while 8 with 7 makes 15 and is accepted in
    // the test above, so the limit lies exactly between them. Names must match in case as well:
    // "shock" is not found.
    const TCase cases[] = {
        {Fighting(9, 7, 5), "DefAttackRange + DefAttackRadius < _SIZE_OF_SQUARE_"},
        {Fighting(1, 0, 5, "Damage Type=shock\n"), "(value >= 0) && (value <atNumDamageTypes)"},
        {Fighting(1, 0, 5, "Defense Type=Plate\n"), "(value >= 0) && (value <atNumArmorTypes)"},
        {Fighting(1, 0, 5, "FormationStyle=Column\n"), "FormationStyle != tfsMax"},
        {Fighting(1, 0, 5, "Attack Speed=0\n"), "value"},
        {"Attack Damage=1\n", "strcmp(buf,\"\")"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Condition);
        // Read raises the file counter only in the child process, so every case writes Probe1.dat
        // again. That does no harm, since each child starts with a configuration that has not read
        // it.
        EXPECT_DEATH(Read(Prototype(c.m_Fighting)), Literally(c.m_Condition));
    }
}

TEST_F(CFightingElementConstantsTest, TheDisplayBytesComeFromTheMMISection)
{
    StartClient();
    WriteDataFile("Content/Units/RaceUnits/Probe.dat",
                  Prototype(Fighting(1, 0, 5)) + "[MMI]\nAttack Projectile=0x11\nCorpse Model=1f\nDeath Effect=0x0a\n");
    auto* unit = Make<CRaceUnit>(0x3002);
    (void)unit->RegisterMMIResources("../DataFiles/Content/Units/RaceUnits/Probe.dat");
    const std::string record = unit->GetClientExtraInfo(CFightingElement::c_ElementType);
    // Projectile is byte 0, corpse model byte 4 and death effect byte 5; the bytes between have no
    // key in the file and stay zero. The record is copied by its length, because as a C string it
    // would end at the first zero.
    EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.end()), (std::vector<uint8_t>{0x11, 0, 0, 0, 0x1F, 0x0A}));
}
}  // namespace

namespace
{
TEST_F(CFightingElementConstantsTest, TheEditorRowsAndTheAttributeRules)
{
    StartClient();
    auto* unit = Make<CRaceUnit>(0x3100);
    // The moving layer's rows alone, then all of them, then three fighting rows at most.
    CBaseElement::TMetaData table[64];
    int32_t lower = 0;
    // The class is named in the call to bypass overrides and get this layer's rows only. Their
    // number is the offset of the first fighting row, so the checks below hold even if the lower
    // layers gain rows.
    unit->CMovingElement::GetMetaData(table, lower, 64);
    int32_t count = 0;
    unit->CFightingElement::GetMetaData(table, count, 64);
    ASSERT_EQ(count, lower + 15);
    EXPECT_EQ(table[lower].m_Key, "Color");
    EXPECT_EQ(table[lower + 1].m_Label, "Maximum Wounds");
    EXPECT_EQ(table[lower + 11].m_Key, "Exp");
    EXPECT_EQ(table[lower + 11].m_Kind, 10);
    // The editor's upper limit for experience follows the loaded rank table and is not a fixed
    // number.
    EXPECT_EQ(table[lower + 11].m_Maximum, CFightingElement::s_RankTable[13].m_Experience);
    EXPECT_EQ(table[lower + 14].m_Section, "MMI");
    count = 0;
    unit->CFightingElement::GetMetaData(table, count, lower + 3);
    // With room for three more rows the filling stops there, so a short table is not overrun.
    EXPECT_EQ(count, lower + 3);

    // MaxLife only positive; Life through the life change, and not once it is gone.
    unit->SetMaxLife(50);
    unit->SetLife(40);
    unit->SetVulnerability(1);
    for (int16_t value : {0, -5})
    {
        unit->SetShortAttribute(1, value);
        EXPECT_EQ(unit->GetMaxLife(), 50) << value;
    }
    unit->SetShortAttribute(2, 45);
    EXPECT_EQ(unit->GetLife(), 45);
    unit->SetShortAttribute(2, 80);
    EXPECT_EQ(unit->GetLife(), 50);  // kept within MaxLife
    unit->SetLife(0);
    // Setting life through the attribute can't revive: once it is 0, the 30 is ignored.
    unit->SetShortAttribute(2, 30);
    EXPECT_EQ(unit->GetLife(), 0);
    unit->SetShortAttribute(3, 17);
    EXPECT_EQ(unit->GetAttackDamage(), 17);
    // Editable in the editor: shorts 1-3, bytes 4-11 and 14.
    EXPECT_FALSE(unit->CFightingElement::AdminIsShortAttributeReadOnly(2));
    EXPECT_TRUE(unit->CFightingElement::AdminIsShortAttributeReadOnly(4));
    EXPECT_FALSE(unit->CFightingElement::AdminIsCharAttributeReadOnly(14));
    EXPECT_TRUE(unit->CFightingElement::AdminIsCharAttributeReadOnly(13));
    // Names: the editor's spellings, case-blind.
    EXPECT_EQ(unit->CFightingElement::ParseCharAttributeName("fightnigelementattackrange"), 6);
    EXPECT_EQ(FindDamageType("ShockHeavy"), 9);
    // Damage types, unlike the attribute names, are compared with case. A name not found gives the
    // number of types, one past the last valid index, which callers must check before using it as
    // a row.
    EXPECT_EQ(FindDamageType("shockheavy"), atNumDamageTypes);
    EXPECT_EQ(FindGroupDuty("serviceprovider"), 6);
}
}  // namespace
