/*
 * Starts a client on small data files and checks the tables built from them: placeholders,
 * built-ins, sorting, name lookups, size limits, cost messages and the sunpower check. The files
 * are read during StartClient, so a test writes them first. Starts that must fail run inside
 * EXPECT_DEATH, in a child process, and so leave this process free to start again.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "bedrock/identity/TUniqueID.h"
#include "rulebook/skills/CEffect.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/tests/TSkillFixture.h"
#include "rulebook/unit/CUnitElement.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/CMsgRegistry.h"

namespace
{
class CSkillSystemTest : public TSkillFixture
{
};

TEST_F(CSkillSystemTest, TheSampleFilesLoadWithTheirBuiltInsAndPlaceholders)
{
    CSkillSystem& system = StartClient();
    // 14 skills, 12 effect sections beside the 5 built-ins, 8 powers beside CreateAIMarker.
    EXPECT_EQ(system.GetNumOfSkills(), 15u);
    // The placeholder at index 0 counts too: 12 + 5 + 1 = 18 effects here, and 8 + 1 + 1 = 10
    // powers below.
    EXPECT_EQ(system.GetNumOfEffects(), 18u);
    EXPECT_EQ(system.GetNumOfPowers(), 10u);
    EXPECT_STREQ(system.GetSkill(0)->GetSectionName(), "_ERROR_SKILL_");
    EXPECT_EQ(system.GetSkill(0)->GetFlags() & sfAutoCast, 0u);
    const char* const builtIns[] = {"", "Self Destruct", "Summoned Unit", "LOS Increase", "PromoteUnit", "ParalyzeUnit"};
    const int32_t kinds[] = {0, ekSelfDestructEffect, ekSummonedUnitTimerEffect, ekLOSIncreaseEffect, ekPromoteEffect,
                             ekParalyzeEffect};
    // The built-ins keep indexes 1 to 5, ahead of the other sections of the file.
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_STREQ(system.GetEffect(i)->GetSectionName(), builtIns[i]);
        EXPECT_EQ(system.GetEffect(i)->GetEffectType(), kinds[i]);
        EXPECT_EQ(system.GetEffect(i)->GetIndex(), i);
    }
    EXPECT_STREQ(system.GetAvatarPower(1)->GetSectionName(), "CreateAIMarker");
    EXPECT_EQ(system.GetAvatarPower(1)->GetSkillType(), skCreateAIMarkerPower);
    EXPECT_EQ(system.GetAvatarPowerIndexByName("wanderer"), 0u);  // a LOSSkill builds no power
    EXPECT_EQ(system.GetUpdateInterval(), 100000);
    EXPECT_EQ(system.GetBaseSkillCostFactor(), 10);
    for (uint32_t i = 0; i < system.GetNumOfSkills(); ++i)
        EXPECT_EQ(system.GetSkill(i)->GetIndex(), i);
    CMsgRegistry& registry = m_Core.GetComm()->GetRegistry();
    // Checked before the element is indexed below. The size follows the skill count with the
    // placeholder included: 4 x (15 + 32) = 188.
    ASSERT_EQ(registry.GetRegistrations(275).size(), 1u);
    EXPECT_EQ(registry.GetRegistrations(275)[0].m_BodySize, 4 * (15 + 32));
}

TEST_F(CSkillSystemTest, SkillsSortByDisciplineThenFoldedName)
{
    // The sections are written out of order. "z" has the last letter but must come first after the
    // placeholder, because discipline is compared before name; "A" and "b" share a discipline and
    // fall back to their names.
    WriteSkills(Section("b", "8", "Industrialism") + Section("A", "8", "Industrialism") + Section("z", "8", "Materialism") +
                Section("Same", "8", "Politics", "Icon Index=1\n") + Section("_x", "8", "Politics"));
    CSkillSystem& system = StartClient();
    ASSERT_EQ(system.GetNumOfSkills(), 6u);
    // Folded, "Same" (115) sorts after "_x" (95); unfolded it would come first (83).
    const char* const order[] = {"_ERROR_SKILL_", "z", "A", "b", "_x", "Same"};
    for (uint32_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_STREQ(system.GetSkill(i)->GetSectionName(), order[i]);
        EXPECT_EQ(system.GetSkill(i)->GetIndex(), i);
    }
    // Only "Same" was given an icon index, so this shows that a skill's data moved with its name
    // in the sort.
    EXPECT_EQ(system.GetSkill(5)->m_IconIndex, 1);
}

TEST_F(CSkillSystemTest, LookUpsByNameIndexAndTheirLimits)
{
    CSkillSystem& system = StartClient();
    const uint8_t bolt = system.GetSkillIndexByName("FIRE BOLT");
    // Index 0 is the answer for an unknown name, so a real skill can't have it.
    ASSERT_NE(bolt, 0u);
    EXPECT_STREQ(system.GetSkill(bolt)->GetSectionName(), "Fire Bolt");
    EXPECT_EQ(system.GetSkillByName("Fire Bolt"), system.GetSkill(bolt));
    EXPECT_STREQ(system.GetSkillByName("No Such Skill")->GetSectionName(), "_ERROR_SKILL_");
    EXPECT_EQ(system.GetEffectIndexByName("self destruct"), 1u);
    EXPECT_EQ(system.GetEffectIndexByName("No Such Effect"), 0u);
    EXPECT_STREQ(system.GetAvatarPowerByName("nothing")->GetSectionName(), "NO_SKILL_NAME 0");
    EXPECT_EQ(system.GetAvatarPowerByName("sun lance"), system.GetAvatarPower(system.GetAvatarPowerIndexByName("Sun Lance")));
    // The skill lookup accepts an index equal to the count and returns null, so with 15 skills 15
    // gives null and 16 stops the program. Effects and powers already stop at the count itself.
    EXPECT_EQ(system.GetSkill(system.GetNumOfSkills()), nullptr);
    EXPECT_DEATH(system.GetSkill(system.GetNumOfSkills() + 1), Literally("Skill<=m_DefinedSkills"));
    EXPECT_DEATH(system.GetEffect(system.GetNumOfEffects()), Literally("Effect< m_DefinedEffects"));
    EXPECT_DEATH(system.GetAvatarPower(system.GetNumOfPowers()), Literally("Power < m_DefinedAvatarPowers"));
    // The placeholders refuse.
    CUnitElement unit(TUniqueID{0x700, 0}, false);
    EXPECT_EQ(system.GetSkill(0)->CanActivate(unit, 1, CVariant()), srDefaultSkill);
    EXPECT_EQ(system.GetSkill(0)->GetDescription(), u"<ERROR>");
    EXPECT_EQ(system.GetSkill(0)->GetDescriptionPart(0), u"<ERROR>");
}

TEST_F(CSkillSystemTest, EffectSectionsBuildTheirKindOrStopTheLoad)
{
    // A second "Self Destruct" is passed over; "4" builds a bonus effect.
    WriteEffects("[Self Destruct]\nType=BonusEffect\nBad Effect=0\nSystem Effect=0\n\n"
                 "[Numbered]\nType=4\nBad Effect=0\nSystem Effect=0\n");
    CSkillSystem& system = StartClient();
    // Placeholder, five built-ins and "Numbered" make 7; the repeated section adds nothing and, as
    // the next check shows, doesn't change the kind of the first.
    EXPECT_EQ(system.GetNumOfEffects(), 7u);
    EXPECT_EQ(system.GetEffect(1)->GetEffectType(), ekSelfDestructEffect);
    EXPECT_EQ(system.GetEffect(6)->GetEffectType(), ekBonusEffect);
    EXPECT_NE(dynamic_cast<BonusEffect*>(system.GetEffect(6)), nullptr);
    // The running client has to go before the starts below load new files.
    Stop();
    for (const char* kind : {"PromoteEffect", "RacialTraitBonusEffect", "ParameterizedBonusEffect",
                             "EquipmentUpgradeEffect", "BecomeHeroEffect", "NoSuchKind", "12"})
    {
        SCOPED_TRACE(kind);
        WriteEffects(std::string("[Odd]\nType=") + kind + "\nBad Effect=0\nSystem Effect=0\n");
        // These kinds build no effect from a section, whether given by name or by number, and the
        // load stops at the table slot the section should have filled. A section without a type,
        // below, stops earlier, when the key is read.
        EXPECT_DEATH(StartClient(), Literally("m_Effects[m_DefinedEffects]"));
    }
    WriteEffects("[No Type]\nBad Effect=0\nSystem Effect=0\n");
    EXPECT_DEATH(StartClient(), Literally("strcmp(buf, \"\")"));
}

TEST_F(CSkillSystemTest, DataErrorsOfTheFilesStopTheLoad)
{
    struct TCase
    {
        const char* m_File;
        std::string m_Text;
        const char* m_Condition;
    };
    std::string many;
    // One more than fits: the placeholder takes one of the 128 places, which leaves 127 for
    // sections.
    for (int i = 0; i < 128; ++i)
        many += Section("S" + std::to_string(i), "8");
    std::string manyEffects;
    // With the five built-in sections this makes 128 again, one too many beside the placeholder.
    for (int i = 0; i < 123; ++i)
        manyEffects += "[E" + std::to_string(i) + "]\nType=4\nBad Effect=0\nSystem Effect=0\n";
    const TCase cases[] = {
        {"Content/Skills/Skills.dat", "[NoKind]\nDiscipline=Polemics\n", "strcmp(buf, \"\")"},
        {"Content/Skills/Skills.dat", many, "count < 128"},
        {"Content/Skills/Effects.dat", std::string(c_BuiltInEffects) + manyEffects, "count < 128"},
        {"Content/Skills/Constants.dat", "[SKILL SYSTEM GLOBALS]\nUpdate Interval=5\n", "strcmp(buf, \"\")"},
        {"Content/Skills/Constants.dat", "[SKILL SYSTEM GLOBALS]\nUpdate Interval=x\nBase Skill Cost Factor=1\n",
         "rc == 1"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Condition);
        // Puts back what the previous case broke, so that only this case's file can stop the load.
        RestoreSampleSkillFiles();
        WriteDataFile(c.m_File, c.m_Text);
        EXPECT_DEATH(StartClient(), Literally(c.m_Condition));
    }
    // Exactly 127 skills fit beside the placeholder.
    many = many.substr(0, many.find("[S127]"));
    // The last case left a Constants.dat that can't be loaded. The new values differ from the
    // sample's 100000 and 10, so the checks below prove that this file was read.
    WriteDataFile("Content/Skills/Constants.dat", "[SKILL SYSTEM GLOBALS]\nUpdate Interval=5\nBase Skill Cost Factor=3\n");
    WriteDataFile("Content/Skills/Effects.dat", c_BuiltInEffects);
    WriteSkills(many);
    CSkillSystem& system = StartClient();
    EXPECT_EQ(system.GetNumOfSkills(), 128u);
    EXPECT_EQ(system.GetUpdateInterval(), 5);
    EXPECT_EQ(system.GetBaseSkillCostFactor(), 3);
    // 4 x (128 + 32) = 640 bytes, in 16 bits.
    EXPECT_EQ(m_Core.GetComm()->GetRegistry().GetRegistrations(275)[0].m_BodySize, 640);
}

TEST_F(CSkillSystemTest, CostMessagesSetWhatTheirBodyCarries)
{
    std::string forty;
    for (int i = 0; i < 39; ++i)
        forty += Section("S" + std::to_string(100 + i), "8");
    WriteSkills(forty);
    CSkillSystem& system = StartClient();
    ASSERT_EQ(system.GetNumOfSkills(), 40u);
    // 39 sections and the placeholder make 40 skills, and 4 x (40 + 32) = 288.
    EXPECT_EQ(m_Core.GetComm()->GetRegistry().GetRegistrations(275)[0].m_BodySize, 288);
    CMsg* full = CostMessage(288);
    ASSERT_NE(full, nullptr);
    // Through the unit's message switch, as the distributor hands it over.
    CUnitElement unit(TUniqueID{0x701, 0}, false);
    EXPECT_TRUE(unit.HandleMessage(full));
    // One byte per skill, in index order: byte i holds 10 + i, so the costs run from 10 to 49. The
    // remaining 248 bytes belong to no skill and must do no harm.
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(system.GetSkill(i)->GetCost(), 10 + i);
    // Handling the message doesn't take it over; the test that made it deletes it.
    CMsg_delete(full);
    CMsg* shorter = CostMessage(5);
    ASSERT_NE(shorter, nullptr);
    for (uint16_t i = 0; i < 5; ++i)
        shorter->GetBody()[i] = 99;
    EXPECT_TRUE(system.UpdateSkillCosts(*shorter));
    EXPECT_EQ(system.GetSkill(4)->GetCost(), 99);
    EXPECT_EQ(system.GetSkill(5)->GetCost(), 15);  // beyond the body: kept
    CMsg_delete(shorter);
}

TEST_F(CSkillSystemTest, CanUnitActivateNeedsNoCooldownAndEnoughSunpower)
{
    CSkillSystem& system = StartClient();
    CSkill* bolt = system.GetSkillByName("Fire Bolt");
    ASSERT_EQ(bolt->GetSunpower(), 5);
    struct TCase
    {
        uint8_t m_Cooldown;
        int16_t m_Sunpower;
        bool m_Allowed;
        bool m_Pays;
    };
    // Having exactly the cost is enough, one less is not, and a running cooldown refuses even a
    // unit with 50.
    const TCase cases[] = {{0, 5, true, true}, {0, 4, false, false}, {1, 50, false, false}, {0, 6, true, true}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_Cooldown) << " " << c.m_Sunpower);
        // A new unit for each case, so no payment carries over.
        CUnitElement unit(TUniqueID{0x702, 0}, false);
        unit.SetShortAttribute(6, 100);
        unit.SetShortAttribute(7, c.m_Sunpower);
        unit.SetCharAttribute(39, c.m_Cooldown);
        // Asked before paying: with exactly 5 the payment leaves 0, and the same question would
        // then be refused.
        EXPECT_EQ(bolt->CanUnitActivate(unit), c.m_Allowed);
        EXPECT_EQ(bolt->PaySunpowerCost(unit), c.m_Pays);
        // A refused payment takes nothing: 4 stays 4 and 50 stays 50, while 6 becomes 1.
        EXPECT_EQ(unit.GetShortAttribute(7), c.m_Pays ? c.m_Sunpower - 5 : c.m_Sunpower);
    }
}

}  // namespace
