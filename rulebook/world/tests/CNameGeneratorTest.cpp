#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/world/CNameGenerator.h"

namespace
{
// Rule 0 joins rule 1 (a word) and rule 2 (a choice of two words written with a leading "_").
const std::vector<std::u16string> c_BlackRules = {u"& 1 2", u"* Black", u"| 3 4", u"*_wood", u"*_stone"};
}  // namespace

class CNameGeneratorTest : public TContentFixture
{
};

TEST_F(CNameGeneratorTest, RulesJoinChooseAndSpellLiterals)
{
    CNameGenerator names;
    names.SetRules(c_BlackRules, false);
    // The first draw from (0, 0) picks part 0, from (7, 5) part 1 (unsigned 32-bit steps).
    EXPECT_EQ(names.GenerateFromRule(0, 0, 0), u"Black wood");
    EXPECT_EQ(names.GenerateFromRule(0, 7, 5), u"Black stone");
    std::set<std::u16string> seen;
    for (uint32_t seed = 0; seed < 64; ++seed)
    {
        const std::u16string name = names.GenerateFromRule(0, seed, seed * 3);
        EXPECT_EQ(name, names.GenerateFromRule(0, seed, seed * 3)) << "same seed, same name";
        seen.insert(name);
    }
    EXPECT_EQ(seen, (std::set<std::u16string>{u"Black wood", u"Black stone"}));

    const struct
    {
        const char16_t* m_Rule;
        bool m_Capital;
        const char16_t* m_Name;
    } literals[] = {
        {u"* New_Haven", false, u"New Haven"},
        {u"* elmton", true, u"Elmton"},
        {u"* elmton", false, u"elmton"},
        {u"* 3rd_gate", true, u"3rd gate"},     // only ASCII letters are raised
        {u"*_of_the_Hills", false, u" of the Hills"},
        {u"* two words", false, u"two"},         // a literal is one word
        {u"no operator", false, u""},
        {u"", false, u""},
    };
    for (const auto& c : literals)
    {
        SCOPED_TRACE(std::string(c.m_Rule, c.m_Rule + std::char_traits<char16_t>::length(c.m_Rule)));
        CNameGenerator one;
        one.SetRules({c.m_Rule}, c.m_Capital);
        EXPECT_EQ(one.GenerateFromRule(0, 1, 2), c.m_Name);
    }
}

TEST_F(CNameGeneratorTest, RulesNamingNoRulesOrMissingOnesAreRefused)
{
    CNameGenerator names;
    names.SetRules({u"& 1 7", u"* a", u"|", u"& x 1", u"& 0", u"| 1 1 1", u"&1 1"}, false);
    const struct
    {
        uint32_t m_Rule;
        TNameRule::TKind m_Kind;
        const char16_t* m_Name;
    } cases[] = {
        {0, TNameRule::nrkNothing, u""},          // rule 7 does not exist
        {2, TNameRule::nrkNothing, u""},          // a choice of nothing
        {3, TNameRule::nrkNothing, u""},          // numbers stop at the first word that is none
        {4, TNameRule::nrkConcatenation, u""},    // names itself: ends at the depth limit
        {5, TNameRule::nrkChoice, u"a"},
        {6, TNameRule::nrkConcatenation, u"aa"},  // numbers start right after the operator
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Rule);
        EXPECT_EQ(names.GetRule(c.m_Rule).m_Kind, c.m_Kind);
        EXPECT_EQ(names.GenerateFromRule(c.m_Rule, 3, 4), c.m_Name);
    }
    EXPECT_EQ(names.GenerateFromRule(99, 0, 0), u"");
}

TEST_F(CNameGeneratorTest, SampleFileGivesEveryRaceANameOfItsOwn)
{
    Start(prNoCommClient);
    const CNameGenerator& names = *m_Content->GetNameGenerator();
    ASSERT_EQ(names.GetRuleCount(), 21u);
    for (uint32_t race = 0; race < 7; ++race)
    {
        const std::u16string name = names.GenerateFromRule(race, 0x4000, 0);
        ASSERT_FALSE(name.empty()) << race;
        EXPECT_TRUE(name[0] >= u'A' && name[0] <= u'Z') << race;
    }
    // Types without a fighting prototype use rule 0.
    std::u16string out;
    EXPECT_EQ(names.GenerateName(out, 1, 0, 0x4000, 0), names.GenerateFromRule(0, 0x4000, 0));
}

TEST_F(CNameGeneratorTest, NoRulesStopsTheStartUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteDataFile("Lang/English/Strings/QelNameGenerator.ini", "[GENERAL]\nNumOfRules=0\n");
    EXPECT_DEATH(Start(prNoCommClient), "m_no_rules>0");
}
