/*
 * Tests the page on which a city's development is shared out over seven lines. The page edits its
 * own copy of the shares: steps change the copy, Update sends it whole, and the town hall's reply
 * loads the city's values again. Single steps may leave the total off 100, but Update needs a
 * changed copy that adds up to 100. The grade shown beside each share comes from a static
 * function, which is tested on its own first.
 */
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include "faceplate/mmi/DDialogCityDevelop.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/tests/TCityPagesFixture.h"

namespace
{
using TGrade = DDialogCityShares::TGrade;

class DDialogCityDevelopTest : public TCityPagesFixture
{
protected:
    DDialogCityDevelop* Page() const { return static_cast<DDialogCityDevelop*>(m_Dialog->GetPage(dtCityDevelop)); }
    void Open()
    {
        ASSERT_TRUE(OpenFor(m_Mine, m_Hall, dtCityDevelop));
        ASSERT_EQ(m_Dialog->GetCurrentPage(), Page());
    }
    // One click on the line's arrow, so only the sign of delta counts and the share moves by one.
    void Step(int32_t line, int32_t delta)
    {
        const DDialogCityShares::TLine& l = Page()->GetLine(line);
        Click(Page(), delta > 0 ? l.m_Raise : l.m_Lower);
    }
};
}  // namespace

TEST_F(DDialogCityDevelopTest, TheFirstBandThatHoldsNamesTheGrade)
{
    struct TCase
    {
        const char* m_Name;
        int32_t m_Modifier;
        uint32_t m_Max;
        TGrade m_Grade;
    };
    // The limits are 100 minus and plus M/4 and 3M/4 in whole numbers, tried from the lowest band
    // up, and a value on a limit belongs to the band above. M 3 gives 0 and 2, so 98 is no longer
    // Terrible but still below 100, hence Bad. M 200 puts the lowest limit at -50, which 0 is not
    // below; arithmetic without a sign would wrap that limit and call it Terrible. M 0 leaves just
    // the two ends.
    const TCase cases[] = {
        {"far below", 0, 100, DDialogCityShares::grTerrible},
        {"just below 100 - 3M/4", 24, 100, DDialogCityShares::grTerrible},
        {"at 100 - 3M/4", 25, 100, DDialogCityShares::grBad},
        {"just below 100 - M/4", 74, 100, DDialogCityShares::grBad},
        {"at 100 - M/4", 75, 100, DDialogCityShares::grNormal},
        {"neutral", 100, 100, DDialogCityShares::grNormal},
        {"just below 100 + M/4", 124, 100, DDialogCityShares::grNormal},
        {"at 100 + M/4", 125, 100, DDialogCityShares::grGood},
        {"just below 100 + 3M/4", 174, 100, DDialogCityShares::grGood},
        {"at 100 + 3M/4", 175, 100, DDialogCityShares::grExcellent},
        {"M 0, below 100", 99, 0, DDialogCityShares::grTerrible},
        {"M 0, nothing", 0, 0, DDialogCityShares::grTerrible},
        {"M 0, at 100", 100, 0, DDialogCityShares::grExcellent},
        {"M 0, the top", 255, 0, DDialogCityShares::grExcellent},
        {"M 3: q 0, t 2", 98, 3, DDialogCityShares::grBad},
        {"M above 133: bands below 0", 0, 200, DDialogCityShares::grBad},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(DDialogCityShares::ModifierGrade(c.m_Modifier, c.m_Max), c.m_Grade);
    }
}

TEST_F(DDialogCityDevelopTest, TheLinesShowLevelsSharesAndGradesWithDefenceAlwaysNormal)
{
    // With 100 the limits are 25, 75, 125 and 175, so the first five modifiers give the five
    // grades in order. There are six modifiers for seven lines: defence has none and reads Normal.
    CTownHall::s_MaxModifier = 100;
    const uint8_t modifiers[6] = {24, 25, 75, 125, 175, 100};
    for (int32_t n = 0; n < 6; ++n)
        m_Hall->Data().m_Modifiers[n] = modifiers[n];
    Open();
    DDialogCityDevelop* page = Page();
    const TGrade grades[7] = {DDialogCityShares::grTerrible, DDialogCityShares::grBad, DDialogCityShares::grNormal,
                              DDialogCityShares::grGood, DDialogCityShares::grExcellent,
                              DDialogCityShares::grNormal, DDialogCityShares::grNormal};
    const char* keys[7] = {"Dialog City Fuzzium", "Dialog City Constrixium", "Dialog City Metallium",
                           "Dialog City Distillery", "Dialog City Safarium", "Dialog City Solarium",
                           "Dialog City Defense"};
    for (int32_t n = 0; n < 7; ++n)
    {
        SCOPED_TRACE(n);
        const DDialogCityShares::TLine& line = page->GetLine(n);
        EXPECT_EQ(line.m_Value->GetText(), Text(keys[n]));
        EXPECT_EQ(line.m_Value->GetValueLabel()->GetText(), std::u16string(1, char16_t(u'1' + n)));
        EXPECT_EQ(line.m_Share->GetText(), n < 3 ? u"20%" : u"10%");
        EXPECT_EQ(line.m_Share->GetTextColor(), DDialogCityShares::c_Unchanged);
        EXPECT_EQ(line.m_Modifier->GetText(), page->GetGradeText(grades[n]));
        EXPECT_EQ(line.m_Back->GetBackColor(), n % 2 == 0 ? DDialogCityShares::c_EvenLine : DDialogCityShares::c_OddLine);
    }
    EXPECT_EQ(page->GetGradeText(DDialogCityShares::grGood), Text("Dialog City Development Good"));
    // With M 0 every modifier is at an end; defence still reads Normal.
    CTownHall::s_MaxModifier = 0;
    Refresh();
    EXPECT_EQ(page->GetLine(0).m_Modifier->GetText(), page->GetGradeText(DDialogCityShares::grTerrible));
    EXPECT_EQ(page->GetLine(5).m_Modifier->GetText(), page->GetGradeText(DDialogCityShares::grExcellent));
    EXPECT_EQ(page->GetLine(6).m_Modifier->GetText(), page->GetGradeText(DDialogCityShares::grNormal));
}

TEST_F(DDialogCityDevelopTest, UpdateIsEnabledExactlyForAChangedCopyThatTheRuleTakesWhole)
{
    Control(true);
    struct TCase
    {
        const char* m_Name;
        std::vector<std::pair<int32_t, int32_t>> m_Steps;  // line, +1 or -1
        std::vector<uint8_t> m_Shares;
        bool m_Update;
    };
    // The city starts with 3 * 20 + 4 * 10 = 100. A step to 101 or 99 is kept in the copy but
    // switches Update off. Moving one point between lines keeps 100 and switches it on, and moving
    // it back switches it off again, since the copy is compared with the city's shares and not
    // with a record of clicks.
    const TCase cases[] = {
        {"as the city has it", {}, {20, 20, 20, 10, 10, 10, 10}, false},
        {"one more: 101, taken while editing", {{0, 1}}, {21, 20, 20, 10, 10, 10, 10}, false},
        {"moved from one to another", {{0, 1}, {1, -1}}, {21, 19, 20, 10, 10, 10, 10}, true},
        {"moved and moved back", {{0, 1}, {1, -1}, {1, 1}, {0, -1}}, {20, 20, 20, 10, 10, 10, 10}, false},
        {"one less: 99", {{6, -1}}, {20, 20, 20, 10, 10, 10, 9}, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Open();
        for (const auto& [line, delta] : c.m_Steps)
            Step(line, delta);
        DDialogCityDevelop* page = Page();
        EXPECT_EQ(std::vector<uint8_t>(page->GetShares().begin(), page->GetShares().end()), c.m_Shares);
        EXPECT_TRUE(page->GetUpdateButton()->IsVisible());
        EXPECT_EQ(page->GetUpdateButton()->IsEnabled(), c.m_Update);
        // The colour is decided line by line against the city's own share, so a share that is
        // moved back loses its mark.
        for (int32_t n = 0; n < 7; ++n)
            EXPECT_EQ(page->GetLine(n).m_Share->GetTextColor(),
                      c.m_Shares[size_t(n)] != m_Hall->Data().m_DevelDistribution[n] ? DDialogCityShares::c_Changed
                                                                                     : DDialogCityShares::c_Unchanged)
                << "line " << n;
        Locked([&] { (void)m_Dialog->Hide(); });
    }
}

TEST_F(DDialogCityDevelopTest, AStepTheRuleRefusesIsUndone)
{
    Control(true);
    struct TCase
    {
        const char* m_Name;
        uint8_t m_Share;
        int32_t m_Delta;
        int32_t m_MinShare;
        uint8_t m_After;
    };
    // A step is judged by the share it changes: 5 may not fall below a minimum of 5, and 50 may
    // not rise. With a minimum of 0 the step down from 0 wraps to 255 in the byte, and the upper
    // limit is what catches it. In the last row 10 becomes 9, which shows that the steps do work.
    const TCase cases[] = {
        {"below the minimum", 5, -1, 5, 5},
        {"above the maximum", 50, 1, 5, 50},
        {"0 wraps to 255, above the maximum", 0, -1, 0, 0},
        {"within the rule", 10, -1, 5, 9},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CTownHall::s_MinDevelDistribution = c.m_MinShare;
        // This also moves the total away from 100, which does not keep a step from being taken.
        m_Hall->Data().m_DevelDistribution[3] = c.m_Share;
        Open();
        Step(3, c.m_Delta);
        EXPECT_EQ(Page()->GetShares()[3], c.m_After);
        Locked([&] { (void)m_Dialog->Hide(); });
    }
}

TEST_F(DDialogCityDevelopTest, WithoutControlThePageOnlyShows)
{
    Control(false);
    Open();
    DDialogCityDevelop* page = Page();
    EXPECT_FALSE(page->GetUpdateButton()->IsVisible());
    for (int32_t n = 0; n < 7; ++n)
    {
        SCOPED_TRACE(n);
        const DDialogCityShares::TLine& line = page->GetLine(n);
        EXPECT_FALSE(line.m_Raise->IsVisible());
        EXPECT_FALSE(line.m_Lower->IsVisible());
        EXPECT_FALSE(line.m_Back->IsEnabled());
        EXPECT_FALSE(line.m_Share->GetText().empty());
    }
    // Without an acting element there is no control either.
    Control(true);
    // Control is on again by now, so the missing acting element alone must hide the button.
    Locked([&] { (void)m_Dialog->Hide(); });
    ASSERT_TRUE(OpenFor(nullptr, m_Hall, dtCityDevelop));
    EXPECT_FALSE(page->GetUpdateButton()->IsVisible());
}

TEST_F(DDialogCityDevelopTest, UpdateSendsTheCopyAndWaitsForTheTownHall)
{
    Control(true);
    Open();
    DDialogCityDevelop* page = Page();
    // One up and one down keep the total at 100; without the second step Update would stay
    // disabled.
    Step(0, 1);
    Step(6, -1);
    ASSERT_TRUE(page->GetUpdateButton()->IsEnabled());
    Click(page, page->GetUpdateButton());
    const auto sent = Management();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 0);
    // The body is the seven shares in line order, one byte each, and the whole copy is sent, not
    // just the two that changed.
    EXPECT_EQ(sent[0].second, (std::vector<uint8_t>{21, 20, 20, 10, 10, 10, 9}));
    EXPECT_FALSE(page->IsEnabled());
    EXPECT_FALSE(page->GetUpdateButton()->IsEnabled());
    EXPECT_FALSE(page->GetCancelButton()->IsEnabled());
    EXPECT_FALSE(page->GetLine(0).m_Raise->IsEnabled());
    // While waiting the refresh leaves the copy alone; another element's reply changes nothing.
    Refresh();
    Locked([&] { m_Dialog->OnContentReply(m_Store, 0, 0); });
    EXPECT_FALSE(page->IsEnabled());
    EXPECT_EQ(page->GetShares()[0], 21);
    // The town hall's reply reloads the city's shares.
    m_Hall->Data().m_DevelDistribution[0] = 21;
    // The test writes the new shares into the town hall itself. After the reply the copy equals
    // them, so Update is off although the page is enabled again.
    m_Hall->Data().m_DevelDistribution[6] = 9;
    Locked([&] { m_Dialog->OnContentReply(m_Hall, 0, 0); });
    EXPECT_TRUE(page->IsEnabled());
    EXPECT_TRUE(page->GetCancelButton()->IsEnabled());
    EXPECT_FALSE(page->GetUpdateButton()->IsEnabled()) << "nothing differs now";
    EXPECT_EQ(page->GetLine(0).m_Share->GetTextColor(), DDialogCityShares::c_Unchanged);
    // A refused change (the time-out's value) opens afresh.
    Step(0, -1);
    // The step took the copy to 20, and a reply with value 2 brings back the city's 21. No update
    // was sent before it: the reply discards the edit even when the page is not waiting.
    Locked([&] { m_Dialog->OnContentReply(m_Hall, 0, 2); });
    EXPECT_EQ(page->GetShares()[0], 21);
    Click(page, page->GetCancelButton());
    EXPECT_FALSE(m_Dialog->IsOpen());
}

TEST_F(DDialogCityDevelopTest, APageOnAnythingButATownHallClosesWithALogLine)
{
    // Opening itself succeeds, and the page then closes the dialog when it finds a store in place
    // of a town hall. The failed check must be logged once, not again on the way out.
    ASSERT_TRUE(OpenFor(m_Mine, m_Store, dtCityDevelop));
    EXPECT_FALSE(m_Dialog->IsOpen());
    size_t named = 0;
    for (const std::string& line : m_Log->m_Lines)
        named += line.find("m_nonPlayer->IsElementOfType(cetTownHall)") != std::string::npos ? 1 : 0;
    EXPECT_EQ(named, 1u);
}
