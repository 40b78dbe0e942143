/*
 * Tests the grammar that builds names from numbered text rules, and the names it gives to map
 * positions. The first tests feed small rule lists straight to a generator; later ones start the
 * content and use the generator it set up from the sample string file. A position is turned into a
 * quantum cell, the cell into a 64-bit seed, and the seed's two halves drive the choices of rule
 * 0, so the same place gives the same name. Place names wrap that name in words chosen by ground
 * height.
 */
#include <gtest/gtest.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include "rulebook/framework/tests/TContentFixture.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "rulebook/world/CNameGenerator.h"
#include "rulebook/world/CPregenWorldMap.h"
#include "rulebook/world/CWorldMap.h"

namespace
{
// Rule 0 joins rule 1 (a word) and rule 2 (a choice of two words written with a leading "_").
const std::vector<std::u16string> c_BlackRules = {u"& 1 2", u"* Black", u"| 3 4", u"*_wood", u"*_stone"};
}  // namespace

class CNameGeneratorTest : public TContentFixture
{
protected:
    // Counts the log lines that contain the text, not the hits, so a line that holds it twice
    // counts once.
    size_t CountLog(const std::string& text) const
    {
        size_t count = 0;
        for (const auto& line : LogTexts(prNoCommClient))
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    // The low id 4 matters: it is the map id added to the position seeds, the + 4 in the expected
    // values. EXPECT is used because ASSERT needs a function that returns void.
    CWorldMap* MakeWorldMap()
    {
        auto* map = CreateElementInChunk<CWorldMap>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(4, 0), false);
        EXPECT_NE(map, nullptr);
        static_cast<CBTreeElement*>(m_Core.GetGlobalRoot())->InsertChild(*map);
        map->SetElementState(esThinking);
        return map;
    }
    // The ground height byte of one cell, as the terrain cache holds it.
    void SetHeight(const CMapLocation& where, uint8_t height)
    {
        auto* square = dynamic_cast<CRevPosHTCachedSquare*>(m_Core.GetRevPosHT()->GetSquare(where, true));
        ASSERT_NE(square, nullptr);
        // Only the low byte is swapped, and the bits above it keep what they held: with height 200
        // a word 0x123464 becomes 0x1234C8.
        square->SetCellWord(where, (square->GetCellWord(where) & ~0xFFu) | height);
    }
};

TEST_F(CNameGeneratorTest, RulesJoinChooseAndSpellLiterals)
{
    CNameGenerator names;
    names.SetRules(c_BlackRules, false);
    // The first draw from (0, 0) picks part 0, from (7, 5) part 1 (unsigned 32-bit steps).
    EXPECT_EQ(names.GenerateFromRule(0, 0, 0), u"Black wood");
    EXPECT_EQ(names.GenerateFromRule(0, 7, 5), u"Black stone");
    // Over 64 seed pairs both choices must turn up and no third name. Each pair is drawn twice to
    // show that a name depends on the seed and not on earlier calls.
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
        {u"* 3rd_gate", true, u"3rd gate"},  // only ASCII letters are raised
        {u"*_of_the_Hills", false, u" of the Hills"},
        {u"* two words", false, u"two"},  // a literal is one word
        {u"no operator", false, u""},
        {u"", false, u""},
    };
    // Each literal is rule 0 of a generator of its own. Underscores become spaces, and the capital
    // switch touches the first character alone: 3rd_gate starts with a digit, so its g stays
    // small.
    for (const auto& c : literals)
    {
        // Each char16_t is narrowed to a char for the trace, which loses nothing here because the
        // rules are plain ASCII.
        SCOPED_TRACE(std::string(c.m_Rule, c.m_Rule + std::char_traits<char16_t>::length(c.m_Rule)));
        CNameGenerator one;
        one.SetRules({c.m_Rule}, c.m_Capital);
        EXPECT_EQ(one.GenerateFromRule(0, 1, 2), c.m_Name);
    }
}

TEST_F(CNameGeneratorTest, RulesNamingNoRulesOrMissingOnesAreRefused)
{
    CNameGenerator names;
    // Rules count from 0 in list order. Rule 4 shows that a refusal does not spread upwards: it
    // stays a concatenation, but its refused part adds nothing, so its name is empty.
    names.SetRules({u"& 1 7", u"* a", u"|", u"& x 1", u"& 0", u"| 1 1 1", u"&1 1"}, false);
    const struct
    {
        uint32_t m_Rule;
        TNameRule::TKind m_Kind;
        const char16_t* m_Name;
    } cases[] = {
        {0, TNameRule::nrkNothing, u""},        // rule 7 does not exist
        {2, TNameRule::nrkNothing, u""},        // a choice of nothing
        {3, TNameRule::nrkNothing, u""},        // numbers stop at the first word that is none
        {4, TNameRule::nrkConcatenation, u""},  // names a refused rule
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

TEST_F(CNameGeneratorTest, RulesThatCanReachThemselvesAreRefusedOnceEach)
{
    Start(prNoCommClient);
    CNameGenerator names;
    // 2 and 3 reach each other, 4 names itself, 6 may choose itself; 0 and 5 only reach
    // the loop and keep their other parts.
    names.SetRules({u"& 1 2", u"* a", u"| 3 1", u"& 2", u"& 4", u"& 0 1", u"| 1 1 6", u"& 1 1"}, false);
    // Rule 0 joins rule 1, which spells a, with the refused rule 2, which adds nothing; rule 5
    // joins that a with rule 1 and spells aa. Rule 6 is refused although two of its three choices
    // end, since the third leads back to it.
    const struct
    {
        uint32_t m_Rule;
        TNameRule::TKind m_Kind;
        const char16_t* m_Name;
    } cases[] = {
        {0, TNameRule::nrkConcatenation, u"a"},
        {2, TNameRule::nrkNothing, u""},
        {3, TNameRule::nrkNothing, u""},
        {4, TNameRule::nrkNothing, u""},
        {5, TNameRule::nrkConcatenation, u"aa"},
        {6, TNameRule::nrkNothing, u""},
        {7, TNameRule::nrkConcatenation, u"aa"},  // the same rule twice is no loop
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Rule);
        EXPECT_EQ(names.GetRule(c.m_Rule).m_Kind, c.m_Kind);
        EXPECT_EQ(names.GenerateFromRule(c.m_Rule, 9, 9), c.m_Name);
    }
    Stop();
    // Four lines in all and one for each of the four rules leave no room for a second report or
    // for one about rules 0, 5 or 7.
    EXPECT_EQ(CountLog("can reach itself"), 4u);
    for (const char* rule : {"rule 2 can", "rule 3 can", "rule 4 can", "rule 6 can"})
        EXPECT_EQ(CountLog(rule), 1u) << rule;
}

TEST_F(CNameGeneratorTest, PositionNamesComeFromTheQuantumCellAndTheMap)
{
    Start(prNoCommClient);
    const CNameGenerator& names = *m_Content->GetNameGenerator();
    CWorldMap* map = MakeWorldMap();
    std::u16string out;
    // A location without a map gets the fixed word. The place name adds neither decoration nor
    // offset to it, although the offset is asked for.
    EXPECT_EQ(names.GetPositionName(out, CMapLocation(nullptr, 100, 100)), u"Nowhere");
    EXPECT_EQ(names.GetPlaceName(out, CMapLocation(nullptr, 100, 100), true), u"Nowhere");
    // The sample quantum is 4 squares, 64 cells: seed = (x / 64) * 4321 + (y / 64) * 98763
    // + map id, divisions towards 0.
    const struct
    {
        int32_t m_X, m_Y;
        int64_t m_Seed;
    } cases[] = {
        {0, 0, 4},
        {130, -70, 2 * 4321 - 98763 + 4},
        {-63, 63, 4},
        {-64, 64, -4321 + 98763 + 4},
        {1 << 30, 1 << 30, int64_t(int32_t(uint32_t(1 << 24) * 4321u)) + int32_t(uint32_t(1 << 24) * 98763u) + 4},
    };
    // For (130, -70) the cell is (2, -1), as -70 / 64 cuts to -1, and the seed is 8642 - 98763 + 4
    // = -90117. In the last case each product wraps to a signed 32-bit number before the 64-bit
    // sum: -520093696 - 889192448 + 4 = -1409286140.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_X) + "," + std::to_string(c.m_Y));
        // A negative seed is sign-extended, so its upper half, passed as the last argument, is
        // 0xFFFFFFFF and not 0.
        const uint64_t seed = static_cast<uint64_t>(c.m_Seed);
        const std::u16string expected =
            names.GenerateFromRule(0, static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32));
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(names.GetPositionName(out, CMapLocation(map, c.m_X, c.m_Y)), expected);
    }
}

TEST_F(CNameGeneratorTest, HeightClassIsTheFirstWhoseLimitIsNotBelowTheGround)
{
    CNameGenerator names;
    names.SetPositionHeights(1, {40, 120}, {});
    // A limit belongs to the class below it: 40 is still class 0, 41 is class 1, and 121 passes
    // both limits into class 2, so there is one class more than there are limits.
    const uint32_t cases[][2] = {{0, 0}, {30, 0}, {40, 0}, {41, 1}, {120, 1}, {121, 2}, {200, 2}, {255, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(names.GetHeightClass(c[0]), c[1]) << c[0];
    names.SetPositionHeights(1, {}, {});
    EXPECT_EQ(names.GetHeightClass(255), 0u);
}

TEST_F(CNameGeneratorTest, PlaceNamesDecorateByHeightAndMarkTheOffsetFromTheCentre)
{
    Start(prNoCommClient);
    const CNameGenerator& names = *m_Content->GetNameGenerator();
    CWorldMap* map = MakeWorldMap();
    // The centre is static and outlives this test, so the old value is kept here and put back at
    // the end; a later test could otherwise measure from the wrong corner.
    const CMapLocation kept = CPregenWorldMap::s_MapCenter;
    // The centre is the county corner at or below it: (1024, 512).
    CPregenWorldMap::s_MapCenter = CMapLocation(nullptr, 1100, 600);
    // Seeds: (1024, 512) 859244, (1025, 509) 760481, (1020, 520) 854923, (1088, 512) 863565;
    // the decoration is the seed mod the class's count.
    const struct
    {
        int32_t m_X, m_Y;
        uint8_t m_Height;
        bool m_Offset;
        std::u16string m_Before, m_After;
    } cases[] = {
        {1024, 512, 100, true, u"", u"dale (0,0)"},
        {1024, 512, 91, false, u"", u"dale"},
        {1025, 509, 200, true, u"High", u" (1 E,3 N)"},
        {1025, 509, 100, false, u"Green ", u""},
        {1020, 520, 30, true, u"", u"mere (4 W,8 S)"},
        {1020, 520, 90, false, u"", u"mere"},
        {1030, 530, 0, true, u"", u" Fens (6 E,18 S)"},
        {1088, 512, 10, false, u"Lower ", u""},
    };
    // Cells of one quantum cell share a seed: (1030, 530) lies in cell (16, 8) like (1024, 512),
    // and its decoration differs only because height 0 is in a lower class. Heights 90 and 91
    // stand on both sides of the first limit. Offsets count cells from the centre with smaller y
    // as north, so (1025, 509) is 1 E, 3 N.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_X) + "," + std::to_string(c.m_Y) + " at " + std::to_string(c.m_Height));
        const CMapLocation where(map, c.m_X, c.m_Y);
        SetHeight(where, c.m_Height);
        // The undecorated name of the same place is the middle of the expected text, so the cases
        // need not know what rule 0 spells.
        std::u16string base, out;
        (void)names.GetPositionName(base, where);
        EXPECT_EQ(names.GetPlaceName(out, where, c.m_Offset), c.m_Before + base + c.m_After);
    }
    CPregenWorldMap::s_MapCenter = kept;
}

TEST_F(CNameGeneratorTest, SampleFileGivesEveryRaceANameOfItsOwn)
{
    Start(prNoCommClient);
    const CNameGenerator& names = *m_Content->GetNameGenerator();
    ASSERT_EQ(names.GetRuleCount(), 21u);
    for (uint32_t race = 0; race < 7; ++race)
    {
        // Rules 0 to 6 are the starting rules of the seven races; each must give a name that
        // begins with an ASCII capital.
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
    // The threadsafe style runs the test again in a freshly started process; a plain fork would
    // carry over the calling thread alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Written before Start, because the rule count is read and checked while the content starts.
    WriteDataFile("Lang/English/Strings/QelNameGenerator.ini", "[GENERAL]\nNumOfRules=0\n");
    EXPECT_DEATH(Start(prNoCommClient), "m_no_rules>0");
}

TEST_F(CNameGeneratorTest, PositionNamesWithoutAQuantumStop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string name = "Lang/English/Strings/QelNameGenerator.ini";
    std::ifstream in(m_Root / "DataFiles" / name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("BaseQuanitize=4");
    // Without this stop a missing key would pass npos to replace, which throws. The 15 below is
    // the length of BaseQuanitize=4.
    ASSERT_NE(at, std::string::npos);
    WriteDataFile(name, text.replace(at, 15, "BaseQuanitize=0"));
    Start(prNoCommClient);
    std::u16string out;
    // A location without a map is answered before the quantum is needed, so a quantum of 0 does
    // not matter here. The real map location below has to divide by it and stops.
    EXPECT_EQ(m_Content->GetNameGenerator()->GetPositionName(out, NULLPOINT), u"Nowhere");
    CWorldMap* map = MakeWorldMap();
    EXPECT_DEATH((void)m_Content->GetNameGenerator()->GetPositionName(out, CMapLocation(map, 1, 1)), "Divider > 0");
}
