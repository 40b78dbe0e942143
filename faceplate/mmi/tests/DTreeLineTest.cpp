/*
 * Feeds records to single tree lines, a double line and a player line, and reads back the child
 * windows, texts, icon cells and controller state that result. A test makes its line through the
 * window factory, changes a unit or player of the sample world, pushes a record through Fill or
 * SetPlayer and then looks at what is visible. The line fills its children during Invalidate, so a
 * change to an element is followed by a new fill before the checks. Clicks go straight to OnNotify
 * or OnLButtonDown, and a counter in the static refresh hook tells whether the line asked for a
 * tree refresh. The limits, cycles and icon choices are checked on static functions without a
 * window.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "faceplate/mmi/DTreeLine.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "faceplate/mmi/tests/TInfoDialogFixture.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/unit/CHeroUnit.h"

namespace
{
// A race unit with a name of the test's and an advance the test decides (shared by all of
// them: an element has no room for more in its chunk).
class TNamedRaceUnit : public CRaceUnit
{
public:
    using CRaceUnit::CRaceUnit;
    std::u16string GetName() override { return s_Name; }
    bool CanAdvanceRank() override { return s_CanAdvance; }
    static inline std::u16string s_Name = u"Unit";
    static inline bool s_CanAdvance = false;
};

// Tree lines made by the window factory from the sample definitions over the trader world.
class DTreeLineTest : public TInfoDialogFixture
{
protected:
    // The name, the advance flag and the refresh hook are static and outlive a test, so they are
    // put back here. The hook matters most: tests install lambdas that hold a local counter by
    // reference, and that counter is gone once the test body returns. The windows are deleted
    // before the fixture takes down its own parts.
    void TearDown() override
    {
        TNamedRaceUnit::s_Name = u"Unit";
        TNamedRaceUnit::s_CanAdvance = false;
        DTreeLine::SetTreeRefresh(nullptr);
        for (DWnd* window : m_Made)
            delete window;
        m_Made.clear();
        TInfoDialogFixture::TearDown();
    }
    template <class T>
    T* Make(const char16_t* section)
    {
        // The cast checks that the section really built the expected class. A failed cast is
        // reported, returns null and is not recorded, so m_Made holds no null entries.
        auto* window = dynamic_cast<T*>(m_Controller->CreateWndFromDat(section, nullptr, 0));
        EXPECT_NE(window, nullptr);
        if (window)
            m_Made.push_back(window);
        return window;
    }
    DTreeLineSingle* Line() { return Make<DTreeLineSingle>(u"Tree Unit Line Window"); }
    // The avatar owns these units, which is what lets the formation and duty buttons appear; a
    // unit of m_Monsters does not get them.
    TNamedRaceUnit* Race(uint32_t low, int32_t x = 42, int32_t y = 42)
    {
        return Unit<TNamedRaceUnit>(low, *m_Avatar, x, y);
    }
    // Builds the record a tree would hand to the line. A null element becomes NullElementID, and
    // m_InTree is set because a record without it shows no rank icons.
    static TTreeLineData Record(CBaseElement* element, int32_t depth = 1, bool children = false)
    {
        TTreeLineData record;
        record.m_Element = element ? element->GetUniqueID() : NullElementID;
        record.m_Depth = depth;
        record.m_HasChildren = children ? 1 : 0;
        record.m_InTree = 1;
        return record;
    }
    // SetText and the invalidation that fills, under the tick lock as the tree calls them.
    void Fill(DTreeLine& line, const TTreeLineData& record, int32_t mode = 1)
    {
        // One scope covers both calls, so no tick can come between taking the record and filling
        // the windows from it.
        CTickLockScope tick(*m_Timer, tlhNone);
        line.SetText(record, mode);
        line.Invalidate();
    }
    // A null window counts as not shown. EXPECT_TRUE(Shown(...)) therefore fails without a crash
    // when a child is missing, but EXPECT_FALSE(Shown(...)) passes for a missing child as well as
    // for a hidden one.
    static bool Shown(const DWnd* window) { return window && window->IsVisible(); }

    // Owns the windows handed out by Make until TearDown deletes them; a test must not delete one
    // itself.
    std::vector<DWnd*> m_Made;
};
}  // namespace

// The limit counts the characters kept, not the length of the result: with a limit of 5, the six
// characters of Abcdef become the eight of \"Abcde...\", while Abcde fits exactly and stays whole.
// The uncut name survives in m_FullName and in the help text.
TEST_F(DTreeLineTest, TheNameIsCutAtTheLimitWithThreeDots)
{
    DTreeLineSingle* line = Line();
    ASSERT_EQ(line->GetMaxNameLength(), 5) << "the sample's MaxTreeNameLength";
    ASSERT_EQ(line->GetBannerCount(), 16);
    const struct
    {
        const char16_t* m_Name;
        const char16_t* m_Text;
    } cases[] = {
        {u"Abcdefg", u"Abcde..."},
        {u"Abcde", u"Abcde"},
        {u"Abcdef", u"Abcde..."},
        {u"", u""},
    };
    TNamedRaceUnit* unit = Race(0x2101);
    for (const auto& c : cases)
    {
        // Copies the name character by character into a narrow string for the trace, which keeps
        // it readable only as long as the test names are plain ASCII.
        SCOPED_TRACE(std::string(c.m_Name, c.m_Name + std::char_traits<char16_t>::length(c.m_Name)));
        TNamedRaceUnit::s_Name = c.m_Name;
        Fill(*line, Record(unit));
        EXPECT_EQ(line->GetRecord().m_Text, c.m_Text);
        EXPECT_EQ(line->GetRecord().m_FullName, c.m_Name);
        EXPECT_EQ(line->GetHelpText(), c.m_Name);
        EXPECT_EQ(line->GetNameLabel()->GetText(), c.m_Text);
    }
    // Without an element both names are empty.
    Fill(*line, Record(nullptr));
    EXPECT_TRUE(line->GetRecord().m_Text.empty());
    EXPECT_FALSE(Shown(line->GetNameLabel()));
}

// A name length is held between 0 and 15, so 40 becomes 15 and -3 becomes 0. A banner count is at
// least 1, because the banner number is wrapped around that count and a count of 0 would have no
// remainder.
TEST_F(DTreeLineTest, TheSettingsAreBoundedBeforeTheyCutOrDivide)
{
    const std::pair<int32_t, int32_t> lengths[] = {{5, 5}, {15, 15}, {16, 15}, {40, 15}, {0, 0}, {-3, 0}};
    for (auto [setting, taken] : lengths)
        EXPECT_EQ(DTreeLine::NameLengthFromSetting(setting), taken) << setting;
    const std::pair<int32_t, int32_t> banners[] = {{16, 16}, {1, 1}, {0, 1}, {-2, 1}};
    for (auto [setting, taken] : banners)
        EXPECT_EQ(DTreeLine::BannerCountFromSetting(setting), taken) << setting;
}

// Banner 0 means no icon. Any other banner n uses cell (n - 1) % 16 of a row of 36 pixel squares,
// whose left edge is 1 + 36 * cell. Banner 16 is cell 15, left 541; banner 17 wraps to cell 0,
// left 1.
TEST_F(DTreeLineTest, TheBannerCellWrapsAroundTheCount)
{
    DTreeLineSingle* line = Line();
    CHeroUnit* hero = Unit<CHeroUnit>(0x2102, *m_Avatar, 42, 42);
    const struct
    {
        uint8_t m_Banner;
        bool m_Shown;
        int32_t m_Left;
    } cases[] = {{0, false, 0}, {1, true, 1}, {2, true, 37}, {16, true, 541}, {17, true, 1}, {18, true, 37}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.m_Banner));
        hero->SetCharAttributeUnchecked(CHeroUnit::c_BannerAttribute, c.m_Banner);
        Fill(*line, Record(hero));
        EXPECT_EQ(Shown(line->GetBannerIcon()), c.m_Shown);
        // With the icon hidden the cell has no meaning, so it is not compared.
        if (!c.m_Shown)
            continue;
        const TGfxRect cell = line->GetBannerCell();
        EXPECT_EQ(cell.m_Left, c.m_Left);
        EXPECT_EQ(cell.m_Right, c.m_Left + 36);
        EXPECT_EQ(cell.m_Top, 661);
        EXPECT_EQ(cell.m_Bottom, 697);
    }
}

TEST_F(DTreeLineTest, TheSignsFollowLifeLevelAndPromotion)
{
    DTreeLineSingle* line = Line();
    TNamedRaceUnit* unit = Race(0x2103);
    // Whole-number division, so the threshold is rounded down. The sign includes the threshold
    // itself: a life equal to it is injured, one point more is not.
    const int32_t threshold = unit->GetMaxLife() * CFightingElement::s_InjuredThreshHoldPer / 100;
    // Keeps the \"below\" case from asking for a negative life.
    ASSERT_GT(threshold, 0);
    const struct
    {
        const char* m_Name;
        int32_t m_Life;
        bool m_Injured;
    } lives[] = {
        {"exactly at the threshold", threshold, true},
        {"one above", threshold + 1, false},
        {"below", threshold - 1, true},
        {"full", unit->GetMaxLife(), false},
    };
    for (const auto& c : lives)
    {
        SCOPED_TRACE(c.m_Name);
        unit->SetLife(int16_t(c.m_Life));
        Fill(*line, Record(unit));
        EXPECT_EQ(Shown(line->GetInjuredSign()), c.m_Injured);
        EXPECT_TRUE(Shown(line->GetLifeBar()));
        EXPECT_TRUE(Shown(line->GetSunpowerBar()));
    }

    // A unit that may advance shows the level sign and tells the controller.
    unit->SetLife(unit->GetMaxLife());
    TNamedRaceUnit::s_CanAdvance = true;
    Fill(*line, Record(unit));
    EXPECT_TRUE(Shown(line->GetLevelSign()));
    EXPECT_FALSE(Shown(line->GetPromoteSign()));

    // Rank 3 with enough experience under an avatar that can promote: the promote sign.
    TNamedRaceUnit::s_CanAdvance = false;
    const uint8_t promote = m_Content->GetSkillSystem()->GetAvatarPowerIndexByName("Promote");
    ASSERT_NE(promote, 0);
    // This count is static and shared with other tests, so it is saved here and put back on the
    // last line. The checks in between are all EXPECTs, which do not leave the function early; an
    // ASSERT added there could skip the restore.
    const int32_t generalCount = CAvatarPlayer::s_GeneralPowersCount;
    CAvatarPlayer::s_GeneralPowersCount = 0;
    m_Avatar->SetCharAttributeUnchecked(CAvatarPlayer::c_NumPowersAttribute, 1);
    m_Avatar->SetCharAttributeUnchecked(CAvatarPlayer::c_FirstPowerAttribute, promote);
    m_Avatar->SetPowerCooldown(0);
    // The entry of the next rank holds the experience a unit needs to reach it. A unit of rank 3
    // is measured against entry 4, so 300 is enough and 299 is not.
    CFightingElement::s_RankTable[4].m_Experience = 300;
    // The first row meets every condition. Each later row changes exactly one value from it,
    // experience, rank or cooldown, so a failure points at the condition that broke.
    const struct
    {
        const char* m_Name;
        uint8_t m_Rank;
        int32_t m_Experience;
        uint8_t m_Cooldown;
        bool m_Promote;
    } ranks[] = {
        {"ready", 3, 300, 0, true},
        {"too little experience", 3, 299, 0, false},
        {"rank 4", 4, 300, 0, false},
        {"powers cooling down", 3, 300, 2, false},
    };
    for (const auto& c : ranks)
    {
        SCOPED_TRACE(c.m_Name);
        unit->SetRank(c.m_Rank);
        unit->SetExperience(c.m_Experience);
        m_Avatar->SetPowerCooldown(c.m_Cooldown);
        Fill(*line, Record(unit));
        EXPECT_EQ(Shown(line->GetPromoteSign()), c.m_Promote);
        EXPECT_FALSE(Shown(line->GetLevelSign()));
    }
    CAvatarPlayer::s_GeneralPowersCount = generalCount;
}

// Three ranks make a tier: for rank r above 0 the tier is (r - 1) / 3, held at 3, and the icon
// count is (r - 1) % 3 + 1. Rank 6 gives tier 1 with three icons. Rank 13 would be tier 4 and
// stays at 3 with one icon; rank 200 gives 199 % 3 + 1 = 2 icons, also in tier 3.
TEST_F(DTreeLineTest, RanksShowUpToThreeIconsOfTheirTier)
{
    DTreeLineSingle* line = Line();
    TNamedRaceUnit* unit = Race(0x2104);
    const TTreeLineIcons& icons = line->Icons();
    // The tiers below mean little unless the icon settings were read, so the test stops here if
    // they were not.
    ASSERT_TRUE(icons.m_Read);
    const struct
    {
        uint8_t m_Rank;
        int32_t m_Shown;
        size_t m_Tier;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {3, 3, 0}, {4, 1, 1}, {6, 3, 1}, {7, 1, 2}, {13, 1, 3}, {200, 2, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.m_Rank));
        unit->SetRank(c.m_Rank);
        Fill(*line, Record(unit));
        // Icons fill from index 0 without gaps, so icon i is visible exactly when i is below the
        // expected count.
        for (int32_t i = 0; i < DTreeLineSingle::c_RankIcons; ++i)
        {
            EXPECT_EQ(Shown(line->GetRankIcon(i)), i < c.m_Shown) << i;
        }
        // Rank 0 shows no icon, and its tier is not checked.
        if (c.m_Shown > 0)
        {
            EXPECT_EQ(line->GetShownRankTier(), int32_t(c.m_Tier));
        }
    }
    // A record the tree did not make shows no ranks.
    TTreeLineData outside = Record(unit);
    outside.m_InTree = 0;
    Fill(*line, outside);
    EXPECT_FALSE(Shown(line->GetRankIcon(0)));
}

// Formations step 2, 3, 4, 0 and back to 2, and a value outside the cycle, such as 1 or 9, also
// leads to 2. Duties step 0, 1, 2, 3 and back to 0, and a duty above 3 goes to 0.
TEST_F(DTreeLineTest, FormationAndDutyStepThroughTheirCycles)
{
    const std::pair<int32_t, int32_t> formations[] = {{2, 3}, {3, 4}, {4, 0}, {0, 2}, {1, 2}, {9, 2}};
    for (auto [from, to] : formations)
        EXPECT_EQ(DTreeLine::NextFormation(from), to) << from;
    // The input is the whole formation word with the duty in its top four bits, while the result
    // is the plain duty number. 0x4FFFFFFF reads as duty 4, whatever the lower bits hold.
    const std::pair<uint32_t, int32_t> duties[] = {{0x00000000u, 1}, {0x10000000u, 2}, {0x20000000u, 3}, {0x30000000u, 0}, {0x4FFFFFFFu, 0}, {0x50000000u, 0}, {0xF0000000u, 0}};
    for (auto [from, to] : duties)
        EXPECT_EQ(DTreeLine::NextDuty(from), to) << std::hex << from;
    // The icon index is not the formation value: 2, 3 and 4 map to icons 1, 0 and 2, and anything
    // else takes icon 3.
    const std::pair<int32_t, int32_t> formationIcons[] = {{2, 1}, {3, 0}, {4, 2}, {0, 3}, {7, 3}};
    for (auto [value, icon] : formationIcons)
        EXPECT_EQ(DTreeLine::FormationIcon(value), icon) << value;
    // Duties 0 to 3 map to icons 1, 2, 0 and 3. A duty outside that range takes icon 1, the same
    // as duty 0.
    const std::pair<uint32_t, int32_t> dutyIcons[] = {{0x00000000u, 1}, {0x10000000u, 2}, {0x20000000u, 0}, {0x30000000u, 3}, {0x40000000u, 1}, {0xF0000000u, 1}};
    for (auto [value, icon] : dutyIcons)
        EXPECT_EQ(DTreeLine::DutyIcon(value), icon) << std::hex << value;
}

// In mode 1 a line shows one of the two buttons: formation for a depth 1 unit with subordinates,
// duty for the others. Mode 0 shows neither.
TEST_F(DTreeLineTest, TheButtonsShowByModeOwnerAndDepth)
{
    DTreeLineSingle* line = Line();
    TNamedRaceUnit* unit = Race(0x2105);
    unit->SetFormationWord(0x13000000u);  // duty 1, formation 3
    const struct
    {
        const char* m_Name;
        int32_t m_Mode;
        int32_t m_Depth;
        bool m_Children;
        bool m_Formation;
        bool m_Duty;
    } cases[] = {
        {"a commander in mode 1", 1, 1, true, true, false},
        {"a subordinate", 1, 2, false, false, true},
        {"a commander without subordinates", 1, 1, false, false, true},
        {"mode 0", 0, 1, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Fill(*line, Record(unit, c.m_Depth, c.m_Children), c.m_Mode);
        EXPECT_EQ(Shown(line->GetFormationButton()), c.m_Formation);
        EXPECT_EQ(Shown(line->GetGroupDutyButton()), c.m_Duty);
    }
    Fill(*line, Record(unit, 1, true), 1);
    EXPECT_EQ(line->GetShownFormationIcon(), 0) << "formation 3";
    // The hint is looked up by the icon index 0, not by the formation value 3.
    EXPECT_EQ(line->GetFormationButton()->GetHelpText(), line->GetFormationHint(0));
    Fill(*line, Record(unit, 2), 1);
    EXPECT_EQ(line->GetShownDutyIcon(), 2) << "duty 1";

    // A foreign unit never shows them.
    CRaceUnit* foreign = Unit<CRaceUnit>(0x4102, *m_Monsters, 44, 44);
    Fill(*line, Record(foreign, 1, true), 1);
    EXPECT_FALSE(Shown(line->GetFormationButton()));
    EXPECT_FALSE(Shown(line->GetGroupDutyButton()));
}

TEST_F(DTreeLineTest, TheFormationButtonOrdersNothingWhileTheAIIsOff)
{
    DTreeLineSingle* line = Line();
    TNamedRaceUnit* unit = Race(0x2106);
    unit->SetFormationWord(0x02000000u);
    unit->SetThinkingState(eaitsClientElement);
    int32_t refreshes = 0;
    // Counts the refresh requests in place of a real tree. The lambda refers to the local counter,
    // and TearDown removes it.
    DTreeLine::SetTreeRefresh([&] { ++refreshes; });
    Fill(*line, Record(unit, 1, true), 1);
    m_Core.m_AIActive = false;
    line->OnNotify(line->GetFormationButton(), 2, 0);
    // The duty button is hidden for a commander's record, but the notice is handed to the line
    // directly, so its handler still runs and asks for a refresh.
    line->OnNotify(line->GetGroupDutyButton(), 2, 0);
    {
        // The order queue is copied under the tick lock, as units are otherwise touched only in a
        // tick.
        CTickLockScope tick(*m_Timer, tlhNone);
        EXPECT_TRUE(unit->GetOrderQueueCopy().IsEmpty());
    }
    EXPECT_EQ(refreshes, 2) << "the tree refreshes all the same";
}

// Two facts decide the buttons: the record's child flag says whether there is anything to fold,
// and the element's expanded flag says which of the two shows. The flag lives on the element, so
// it outlasts the line and its record.
TEST_F(DTreeLineTest, CollapseAndExpandFollowTheElementsFlag)
{
    DTreeLineSingle* line = Line();
    TNamedRaceUnit* unit = Race(0x2107);
    int32_t refreshes = 0;
    DTreeLine::SetTreeRefresh([&] { ++refreshes; });
    Fill(*line, Record(unit, 1, false));
    EXPECT_FALSE(Shown(line->GetExpandButton()));
    EXPECT_FALSE(Shown(line->GetCollapseButton())) << "nothing to fold";
    Fill(*line, Record(unit, 1, true));
    EXPECT_TRUE(Shown(line->GetExpandButton()));
    EXPECT_FALSE(Shown(line->GetCollapseButton()));
    line->OnNotify(line->GetExpandButton(), 2, 0);
    EXPECT_TRUE(unit->IsTreeExpanded());
    // The pressed button is about to give way to the other one, so the hover moves to the collapse
    // button.
    EXPECT_EQ(m_Controller->GetHoverWindow(), line->GetCollapseButton());
    // The hook only counts here and rebuilds nothing, so the test refills the line itself to see
    // the buttons swap.
    Fill(*line, Record(unit, 1, true));
    EXPECT_FALSE(Shown(line->GetExpandButton()));
    EXPECT_TRUE(Shown(line->GetCollapseButton()));
    line->OnNotify(line->GetCollapseButton(), 2, 0);
    EXPECT_FALSE(unit->IsTreeExpanded());
    EXPECT_EQ(refreshes, 2);
}

// The same press does different work by element: a unit is put into the controller's drag object
// by its id, while a player becomes the current element. Both ask for one refresh.
TEST_F(DTreeLineTest, APressOnAUnitStartsItsDragAndAPlayerBecomesCurrent)
{
    DTreeLineSingle* line = Line();
    TNamedRaceUnit* unit = Race(0x2108);
    int32_t refreshes = 0;
    DTreeLine::SetTreeRefresh([&] { ++refreshes; });
    Fill(*line, Record(unit));
    EXPECT_TRUE(line->OnLButtonDown(0, 10, 10));
    EXPECT_EQ(m_Controller->EditDragObject().m_Kind, dkUnit);
    EXPECT_EQ(m_Controller->EditDragObject().m_Element, unit->GetUniqueID());
    EXPECT_EQ(refreshes, 1);

    Fill(*line, Record(m_Avatar));
    EXPECT_TRUE(line->OnLButtonDown(0, 10, 10));
    EXPECT_EQ(m_Controller->GetCurrentElement(), m_Avatar->GetUniqueID());
    EXPECT_EQ(refreshes, 2);
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        // No new record is needed for the highlight. Filling again is enough, because the line
        // compares its element with the controller's current one.
        line->Invalidate();
    }
    EXPECT_TRUE(Shown(line->GetHighlight())) << "the current element's line";
}

// A line holds an id and not a pointer, so its element may vanish between two fills. The press is
// still taken as handled, but no drag starts.
TEST_F(DTreeLineTest, ALineOfAGoneElementReadsNothing)
{
    DTreeLineSingle* line = Line();
    TNamedRaceUnit* unit = Race(0x2109);
    TTreeLineData record = Record(unit);
    Fill(*line, record);
    // Proves the bar was visible first, so the later check shows it being hidden.
    ASSERT_TRUE(Shown(line->GetLifeBar()));
    record.m_Element = TUniqueID::FromParts(0x2FFF, 0);  // no such element
    Fill(*line, record);
    EXPECT_FALSE(Shown(line->GetLifeBar()));
    EXPECT_TRUE(line->OnLButtonDown(0, 1, 1));
    EXPECT_EQ(m_Controller->EditDragObject().m_Kind, dkNone);
}

// Hostility 20 both ways shows the ally window and 100 does not. The player's own line shows it
// even while the hostility is still 100.
TEST_F(DTreeLineTest, APlayerLineShowsAllyAndTradeWantedByTheTable)
{
    DTreeLineSingle* line = Line();
    // Peace both ways: an ally, and no difference between what each side has.
    SetHostility(20);
    Fill(*line, Record(m_Monsters));
    EXPECT_TRUE(Shown(line->GetAllyWindow()));
    EXPECT_FALSE(Shown(line->GetLifeBar()));
    SetHostility(100);
    Fill(*line, Record(m_Monsters));
    EXPECT_FALSE(Shown(line->GetAllyWindow()));
    Fill(*line, Record(m_Avatar));
    EXPECT_TRUE(Shown(line->GetAllyWindow())) << "the player's own line";
    EXPECT_FALSE(Shown(line->GetTradeWantedWindow()));
}

TEST_F(DTreeLineTest, TheMultiLineShowsTheCountedLines)
{
    auto* multi = Make<DTreeLineMulti>(u"Tree Unit Multi Line Window");
    ASSERT_NE(multi->GetLine(0), nullptr);
    ASSERT_NE(multi->GetLine(1), nullptr);
    // The second line starts one pixel below the bottom edge of the first.
    EXPECT_EQ(multi->GetLine(1)->GetRect().m_Top, multi->GetLine(0)->GetRect().m_Bottom + 1);
    for (int32_t count : {0, 1, 2})
    {
        multi->ShowCount(count);
        EXPECT_EQ(multi->GetLine(0)->IsVisible(), count >= 1) << count;
        EXPECT_EQ(multi->GetLine(1)->IsVisible(), count >= 2) << count;
    }
    TNamedRaceUnit* unit = Race(0x210A);
    TNamedRaceUnit::s_Name = u"Subordinate";
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        multi->SetLine(1, Record(unit, 2), 1);
        multi->GetLine(1)->Invalidate();
    }
    EXPECT_EQ(multi->GetLine(1)->GetRecord().m_Text, u"Subor...");
    EXPECT_EQ(multi->GetLine(1)->GetIconSize(), DTreeLine::isSmall);
    // The call runs in a child process, so the stop does not end this test and multi keeps its
    // count of 2. The text is matched against the failed condition, so rewording that condition
    // breaks this check.
    EXPECT_DEATH(multi->ShowCount(3), "count>=0 && count<=MAX_MULTI_UNITS");
}

TEST_F(DTreeLineTest, DiplomacyLevelsAndTheBlinkOfAPlayerLine)
{
    // The bounds are inclusive at the top: 31 is still level 4 and 32 is level 3. Level 1 belongs
    // to 128 alone, since 127 gives 2 and 129 gives 0. A value of -1 gives the middle level 2.
    const std::pair<int32_t, int32_t> levels[] = {{-1, 2}, {0, 4}, {31, 4}, {32, 3}, {63, 3}, {64, 2}, {127, 2}, {128, 1}, {129, 0}, {191, 0}};
    for (auto [value, level] : levels)
        EXPECT_EQ(DTreeLinePlayer::DiplomacyValueToLevel(value), level) << value;

    auto* line = Make<DTreeLinePlayer>(u"Tree Unit Line Player");
    DTreeLinePlayer::TPlayerRecord record;
    record.m_Player = m_Monsters->GetUniqueID();
    record.m_Name = u"Monsters";
    line->SetPlayer(record);
    EXPECT_EQ(line->GetHelpText(), u"Monsters");
    // The button blinks when hostility and proposal lie at least 32 apart and the tick is odd: 20
    // and 60 differ by 40, 100 and 120 only by 20, and 140 and 108 by exactly 32. The level comes
    // from the hostility, so 140 gives 0 where the proposal 108 would give 2.
    const struct
    {
        const char* m_Name;
        int32_t m_Hostility;
        int32_t m_Proposal;
        uint32_t m_Tick;
        bool m_Blinking;
        int32_t m_Level;
    } cases[] = {
        {"far apart, odd tick", 20, 60, 7, true, 4},
        {"far apart, even tick", 20, 60, 8, false, 4},
        {"close, odd tick", 100, 120, 7, false, 2},
        {"exactly 32 apart", 140, 108, 9, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CDiplomacy& diplomacy = *m_Core.GetDiplomacy();
        diplomacy.GetLock().Enter();
        (void)diplomacy.SetRelation(*m_Avatar, m_Monsters->GetUniqueID(), c.m_Hostility, 0);
        // The relation is set in both directions, and the proposal is written to the node that
        // leads from the other player to the avatar.
        TDiplomaticNode* node = diplomacy.SetRelation(*m_Monsters, m_Avatar->GetUniqueID(), c.m_Hostility, 0);
        ASSERT_NE(node, nullptr);
        node->proposal = c.m_Proposal;
        diplomacy.GetLock().Leave();
        // The tick is set before Invalidate, because the blink is decided by its parity during the
        // fill.
        m_Timer->SetCurrentTimeTick(c.m_Tick);
        {
            CTickLockScope tick(*m_Timer, tlhNone);
            line->Invalidate();
        }
        EXPECT_EQ(line->GetShownLevel(), c.m_Level);
        EXPECT_EQ((line->GetDiplomacyButton()->GetFlags() & DS_BLINKING) != 0, c.m_Blinking);
    }
    // Without the player the stored name shows.
    record.m_Player = TUniqueID::FromParts(0x7777, 0);
    line->SetPlayer(record);
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        line->Invalidate();
    }
    EXPECT_EQ(line->GetNameLabel()->GetText(), u"Monsters");
}
