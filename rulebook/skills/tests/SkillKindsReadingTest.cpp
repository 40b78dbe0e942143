/*
 * Checks how the skill system turns sections of the skill and power files into objects: which
 * class a "Skill Type" builds, which common values it ends up with and which fields the kind reads
 * for itself. The first test compares the sample files with two tables of expected values. The
 * second writes its own sections to show what happens to kinds that have no class or sit in the
 * wrong file. The last one feeds in one faulty section at a time and expects the load to die on a
 * given condition. Files have to be written before StartClient, which reads them.
 */
#include <gtest/gtest.h>
#include <typeindex>
#include <typeinfo>
#include "rulebook/skills/CContentSkills.h"
#include "rulebook/skills/CDamageSkills.h"
#include "rulebook/skills/CEffectSkills.h"
#include "rulebook/skills/CSummoningSkills.h"
#include "rulebook/skills/tests/TSkillFixture.h"

namespace
{
class SkillKindsReadingTest : public TSkillFixture
{
};

// One expected row, used for skills and powers alike. The rows are filled by position, so a new or
// moved member means changing every row in both tables.
struct TKindCase
{
    const char* m_Section;
    // A type_index can be stored and compared by value. It is matched against the object's exact
    // dynamic type, so a class derived from the expected one would fail.
    std::type_index m_Class;
    int32_t m_Kind;
    uint32_t m_Flags;
    // The first pair bounds the hostility at which the skill may be used, the second pair is the
    // AI's own range. They can differ: Healing Touch has 0 to 127 but only 0 to 31 for the AI.
    int32_t m_MinHostility, m_MaxHostility, m_AIMin, m_AIMax;
    int32_t m_Affected;
    // The value of GetAIBonus(1), with its sign: -12 for Fire Bolt, 12 for Healing Touch.
    int32_t m_AIBonus;
};

// The sample files: every kind that has a class, built as its file says.
TEST_F(SkillKindsReadingTest, EveryKindOfTheSampleFilesIsBuiltAndRead)
{
    CSkillSystem& system = StartClient();
    // Flags are written as separate bits, so Fire Bolt's 512 | 2 | 8 is 522. Class and kind are
    // both listed because one class can serve several kinds: Deploy is kind 22 and Far Sight kind
    // 3, yet both are a CDeploySkill.
    const TKindCase skills[] = {
        {"Fire Bolt", typeid(CTargetedDamageSkill), 8, 512 | 2 | 8, 128, 191, 128, 191, 2, -12},
        {"Healing Touch", typeid(CTargetedDamageSkill), 8, 512 | 1 | 4 | 8, 0, 127, 0, 31, 2, 12},
        {"Earthquake", typeid(CAreaDamageSkill), 9, 512 | 2 | 32, 128, 191, 128, 191, 2, -6},
        {"Life Drain", typeid(CTargetedVampiricDamageSkill), 16, 512 | 2 | 8, 128, 191, 128, 191, 2, -9},
        {"Bless", typeid(CTargetedEffectSkill), 1, 1 | 8, 0, 63, 0, 63, 10 + 16, 2},
        {"Curse Of Weakness", typeid(CMassEffectSkill), 10, 512 | 2 | 32, 128, 191, 128, 191, 8 + 16, -1},
        {"Stone Strike", typeid(CStoneStrikeSkill), 19, 2 | 8, 128, 191, 128, 191, 2, -4},
        {"Call Beasts", typeid(CSummoningSkill), 2, 512 | 128, 0, 191, 0, 191, -1, 0},
        {"Wild Call", typeid(CSummonRandomUnitByTypeSkill), 14, 512 | 128, 0, 191, 0, 191, -1, 0},
        {"Fuzzify", typeid(CFuzzifySkill), 18, 0, 0, 191, 0, 191, 0, 0},
        {"Mine Mineral", typeid(CMineMineralSkill), 20, 512, 0, 191, 0, 191, -1, 0},
        {"Merge", typeid(CMergeSkill), 21, 512, 0, 191, 0, 191, -1, 0},
        {"Deploy", typeid(CDeploySkill), 22, 512, 0, 191, 0, 191, -1, 0},
        {"Far Sight", typeid(CDeploySkill), 3, 512, 0, 191, 0, 191, -1, 0},
    };
    for (const TKindCase& c : skills)
    {
        SCOPED_TRACE(c.m_Section);
        CSkill* skill = system.GetSkillByName(c.m_Section);
        // Index 0 is what an unknown name gives. The test stops here, since the checks below would
        // otherwise describe the wrong object.
        ASSERT_NE(skill->GetIndex(), 0u);
        EXPECT_EQ(std::type_index(typeid(*skill)), c.m_Class);
        EXPECT_EQ(skill->GetSkillType(), c.m_Kind);
        EXPECT_EQ(skill->GetFlags(), c.m_Flags);
        EXPECT_EQ(skill->m_MinHostility, c.m_MinHostility);
        EXPECT_EQ(skill->m_MaxHostility, c.m_MaxHostility);
        EXPECT_EQ(skill->m_AIMinHostility, c.m_AIMin);
        EXPECT_EQ(skill->m_AIMaxHostility, c.m_AIMax);
        EXPECT_EQ(skill->GetAffectedAttribute(), c.m_Affected);
        EXPECT_EQ(skill->GetAIBonus(1), c.m_AIBonus);
    }
    // Powers are kept apart from skills, with their own indexes and lookups, so they need a second
    // table and loop.
    const TKindCase powers[] = {
        {"CreateAIMarker", typeid(CCreateAIMarkerPower), 23, 512, 0, 191, 0, 191, -1, 0},
        {"Sun Lance", typeid(CTargetedDamagePower), 11, 512 | 8, 128, 191, 128, 191, 2, -24},
        {"Sun Storm", typeid(CAreaDamagePower), 12, 512 | 16 | 32, 128, 191, 128, 191, 2, -12},
        {"Shadow", typeid(CSummonShadowPower), 13, 512, 0, 191, 0, 191, -1, 0},
        {"Summon Guardian", typeid(CSummoningPower), 24, 512, 0, 191, 0, 191, -1, 0},
        {"Promote", typeid(CPromotePower), 25, 512, 0, 191, 0, 191, -1, 0},
        {"Resurrect", typeid(CResurrectionPower), 26, 512, 0, 0, 0, 0, -1, 0},
        {"Dismiss", typeid(CDismissalPower), 27, 512, 0, 0, 0, 0, -1, 0},
        {"Advance", typeid(CAdvancePower), 28, 512, 0, 0, 0, 0, -1, 0},
    };
    for (const TKindCase& c : powers)
    {
        SCOPED_TRACE(c.m_Section);
        CAvatarPower* power = system.GetAvatarPowerByName(c.m_Section);
        ASSERT_NE(system.GetAvatarPowerIndexByName(c.m_Section), 0u);
        EXPECT_EQ(std::type_index(typeid(*power)), c.m_Class);
        EXPECT_EQ(power->GetSkillType(), c.m_Kind);
        EXPECT_EQ(power->GetFlags(), c.m_Flags);
        EXPECT_EQ(power->m_MinHostility, c.m_MinHostility);
        EXPECT_EQ(power->m_MaxHostility, c.m_MaxHostility);
        EXPECT_EQ(power->m_AIMinHostility, c.m_AIMin);
        EXPECT_EQ(power->m_AIMaxHostility, c.m_AIMax);
        EXPECT_EQ(power->GetAffectedAttribute(), c.m_Affected);
        EXPECT_EQ(power->GetAIBonus(1), c.m_AIBonus);
    }

    // The kinds' own fields.
    auto* merge = dynamic_cast<CMergeSkill*>(system.GetSkillByName("Merge"));
    // The dynamic_casts in this part rely on the classes already compared in the loops above; a
    // different class would give a null pointer.
    EXPECT_EQ(merge->m_MergeTypeIndex, 0);
    EXPECT_EQ(merge->m_MergeMinState, 20);
    EXPECT_EQ(merge->m_MergeMaxState, 30);
    EXPECT_EQ(merge->m_MinValidState, 9);
    EXPECT_EQ(merge->m_MaxValidState, 255);
    auto* deploy = dynamic_cast<CDeploySkill*>(system.GetSkillByName("Deploy"));
    EXPECT_EQ(deploy->m_ElementType, 49);
    EXPECT_EQ(deploy->m_ElementSubType, 0);
    auto* beasts = dynamic_cast<CSummoningSkill*>(system.GetSkillByName("Call Beasts"));
    EXPECT_EQ(beasts->m_UnitType, 40);
    EXPECT_EQ(beasts->m_DurationAtOne, 60);
    EXPECT_EQ(beasts->m_BaseQuantity, 1);
    EXPECT_FALSE(beasts->IsRanged());
    auto* wild = dynamic_cast<CSummonRandomUnitByTypeSkill*>(system.GetSkillByName("Wild Call"));
    EXPECT_EQ(wild->m_UnitType, 41);
    // Reading the file must leave the rank lists empty, because they are built from the registered
    // prototypes when the skill is first performed.
    EXPECT_FALSE(wild->m_ListsBuilt);
    for (const auto& list : wild->m_RankLists)
        EXPECT_TRUE(list.empty());
    // Fetched by index instead of by name, which also pins the marker power to slot 1.
    auto* marker = dynamic_cast<CCreateAIMarkerPower*>(system.GetAvatarPower(1));
    // The sample file's values are 5 and 6; the section that WritePowers puts in front has 3 and
    // 4, so a mix-up of the two would show here.
    EXPECT_EQ(marker->m_MaxMarkers, 5);
    EXPECT_EQ(marker->m_MarkerLOSRange, 6);
    auto* guardian = dynamic_cast<CSummoningPower*>(system.GetAvatarPowerByName("Summon Guardian"));
    EXPECT_EQ(guardian->m_UnitType, 34);
    EXPECT_EQ(guardian->m_LivingDuration, 300);
    // 300 is 2 * 128 + 44, so the low seven bits hold 44. The mask leaves the top bit out of the
    // comparison.
    EXPECT_EQ(EncodeEffectParameter(guardian->m_LivingDuration) & 0x7F, 300 % 128);
    auto* dismiss = dynamic_cast<CDismissalPower*>(system.GetAvatarPowerByName("Dismiss"));
    EXPECT_EQ(dismiss->m_KarmaCostBase, 2);
    EXPECT_FLOAT_EQ(dismiss->m_KarmaCostFactor, 1.5f);
    EXPECT_FLOAT_EQ(dismiss->m_FluxRewardFactor, 0.5f);
    EXPECT_TRUE(dismiss->m_DismissWithKill);
    EXPECT_TRUE(dismiss->IsRanged());
    auto* promote = dynamic_cast<CPromotePower*>(system.GetAvatarPowerByName("Promote"));
    EXPECT_EQ(promote->m_RankForPromote, 5);
    EXPECT_EQ(promote->m_ParalyzeTime, 10);
}

// A kind's own defaults do not undo the common reading: the damage read stays.
TEST_F(SkillKindsReadingTest, KindsKeepTheCommonReadingAndKindsWithoutAClass)
{
    // "Hit" gives its kind as a number, 8, the same as TargetedDamageSkill. The other three have
    // no skill class of their own and fall back to CDeploySkill, which stops the load without an
    // element type and subtype; that is why they carry "Unit Type" and "Unit SubType".
    WriteSkills(Section("Hit", "8", "Polemics", "Damage Factors=-10, -2.0\n") +
                Section("Nothing", "StatusChangeSkill", "Polemics", "Unit Type=RaceUnit\nUnit SubType=2\n") +
                Section("Numbered", "99", "Polemics", "Unit Type=RaceUnit\nUnit SubType=1\n") +
                Section("Power In Skills", "TargetedDamagePower", "Polemics", "Unit Type=RaceUnit\nUnit SubType=0\n"));
    WritePowers(Section("In Powers", "TargetedDamageSkill", "Polemics") +
                Section("Also", "StatusChangeSkill", "Polemics"));
    CSkillSystem& system = StartClient();
    CSkill* hit = system.GetSkillByName("Hit");
    // Base plus factor times strength: -10 + 3 * -2.0 = -16.
    EXPECT_EQ(hit->GetDamage(3), -16);
    // Comes from "Sunpower=5" in the fixture's common keys.
    EXPECT_EQ(hit->GetSunpower(), 5);
    EXPECT_EQ(hit->GetName(), u"Hit");
    EXPECT_EQ(hit->m_MinHostility, 128);
    for (const char* name : {"Nothing", "Numbered", "Power In Skills"})
    {
        SCOPED_TRACE(name);
        EXPECT_NE(dynamic_cast<CDeploySkill*>(system.GetSkillByName(name)), nullptr);
    }
    // The fallback changes the class only; the number from the file is kept as the kind.
    EXPECT_EQ(system.GetSkillByName("Numbered")->GetSkillType(), 99);
    EXPECT_EQ(dynamic_cast<CDeploySkill*>(system.GetSkillByName("Nothing"))->m_ElementSubType, 2);
    // The file holds three sections, since WritePowers puts CreateAIMarker in front of these two.
    // A count of 2 shows that skill kinds in the powers file do not simply add up as powers.
    EXPECT_EQ(system.GetNumOfPowers(), 2u);
}

TEST_F(SkillKindsReadingTest, TheKindsDataErrorsStopTheLoad)
{
    // One faulty section, the file it goes into and the text of the condition that must fail.
    struct TCase
    {
        bool m_Power;
        std::string m_Section;
        // Compared with the death message character by character, so the spacing has to follow the
        // checked expression: one condition has a space before cetFighting, another has none
        // before cetUnit.
        const char* m_Condition;
    };
    // A missing key can end at the same condition as a bad value. MergeSkill fails on
    // m_MergeTypeIndex!=-1 both with "MergeType=-1" and without the key, and SummoningPower fails
    // on m_LivingDuration > 0 both with a duration of 0 and with none.
    const TCase cases[] = {
        {false, Section("X", "AreaDamageSkill", "Polemics", "Radius Factors=2, 0.2\n", "FightingElement", "5, 0.5"),
         "GetRange(_MAX_SKILL_STRENGTH_) + GetRadius(_MAX_SKILL_STRENGTH_) < _SIZE_OF_SQUARE_"},
        {false, Section("X", "AreaDamageSkill", "Polemics", "Radius Factors=0, -0.1\n"),
         "GetRange(_MAX_SKILL_STRENGTH_) + GetRadius(_MAX_SKILL_STRENGTH_) < _SIZE_OF_SQUARE_"},
        {false, Section("X", "TargetedDamageSkill", "Polemics", "", "ResourceItem"), "IsElementOfType(m_ValidTargets, cetFighting)"},
        {false, Section("X", "TargetedDamageSkill", "Polemics", "SunPowerDamage=1\n", "PlaceElement"),
         "IsElementOfType(m_ValidTargets,cetUnit)"},
        {false, Section("X", "TargetedEffectSkill", "Polemics", "Duration Factors=250, 0.5\n"),
         "GetDuration(_MAX_SKILL_STRENGTH_) <= _MAX_EFFECT_TIMER_"},
        {false, Section("X", "MassEffectSkill", "Polemics", "Duration Factors=-1, 1.0\n"),
         "GetDuration(_MAX_SKILL_STRENGTH_) <= _MAX_EFFECT_TIMER_"},
        {false, Section("X", "MergeSkill", "Polemics", "MergeType=-1\n"), "m_MergeTypeIndex!=-1"},
        {false, Section("X", "MergeSkill", "Polemics"), "m_MergeTypeIndex!=-1"},
        {false, Section("X", "LOSSkill", "Polemics"), "(m_ElementType != -1) && (m_ElementSubType != -1)"},
        {false, Section("X", "DeploySkill", "Polemics", "Unit Type=RaceUnit\n"), "(m_ElementType != -1) && (m_ElementSubType != -1)"},
        {false, Section("X", "DeploySkill", "Polemics", "Unit Type=RaceUnit\nUnit SubType=two\n"), "rc == 1"},
        {false, Section("X", "SummoningSkill", "Polemics", "Base Quantity=1\n"), "strcmp(buf, \"\")"},
        {false, Section("X", "SummoningSkill", "Polemics", "Duration Factors=4\nBase Quantity=1\n"), "rc == 2"},
        {true, Section("X", "AreaDamagePower", "Polemics", "Radius Factors=10, 0.5\n"),
         "GetRadius(_MAX_SKILL_STRENGTH_) <= _SIZE_OF_SQUARE_"},
        {true, Section("X", "SummoningPower", "Polemics", "Summon Type=RaceUnit\nUnit SubType=0\nSummon Duration=0\n"),
         "m_LivingDuration > 0"},
        {true, Section("X", "SummoningPower", "Polemics", "Summon Type=RaceUnit\nUnit SubType=0\n"), "m_LivingDuration > 0"},
        {true, Section("X", "SummoningPower", "Polemics", "Summon Type=Mineral\nUnit SubType=0\nSummon Duration=5\n"),
         "IsElementOfType(m_UnitType,cetUnit)"},
        {true, Section("X", "SummoningPower", "Polemics", "Unit SubType=0\nSummon Duration=5\n"), "value >= 0"},
        {true, Section("X", "SummonShadowPower", "Polemics"), "m_LivingDuration>0"},
        {true, Section("X", "PromotePower", "Polemics", "Rank For Promote=1\n"), "strcmp(buf, \"\")"},
        {true, Section("X", "ResurrectionPower", "Polemics", "Paralyze Time=soon\n"), "rc == 1"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Section);
        // The previous row left its faulty section on disk. Without restoring the samples, a bad
        // Skills.dat could still be there when a power row runs, and the load might stop on the
        // wrong condition.
        RestoreSampleSkillFiles();
        if (c.m_Power)
            WritePowers(c.m_Section);
        else
            WriteSkills(c.m_Section);
        // The start runs and dies in a child process, so this process never holds a half-started
        // client and can go on to the next row. The files are written before it, where the child
        // can read them. EXPECT_DEATH takes a pattern, so Literally escapes the brackets, plus
        // signs and the like in the condition.
        EXPECT_DEATH(StartClient(), Literally(c.m_Condition));
    }
}
}  // namespace
