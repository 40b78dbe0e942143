/*
 * Tests of a dialog page that shows how a city's population is split into seven race shares, which
 * the player raises or lowers one step at a time. A test opens the page for the acting unit and
 * the town hall, clicks a line's raise or lower window, and reads the result from the page or from
 * the message it sent. The starting shares come from the town hall's record, so a test that
 * changes the record puts it back before the next case.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "faceplate/mmi/DDialogCityDevelop.h"
#include "faceplate/mmi/DDialogCityPopulation.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/tests/TCityPagesFixture.h"

namespace
{
class DDialogCityPopulationTest : public TCityPagesFixture
{
protected:
    DDialogCityPopulation* Page() const
    {
        return static_cast<DDialogCityPopulation*>(m_Dialog->GetPage(dtCityPopulation));
    }
    void Open()
    {
        ASSERT_TRUE(OpenFor(m_Mine, m_Hall, dtCityPopulation));
        ASSERT_EQ(m_Dialog->GetCurrentPage(), Page());
    }
    void Step(int32_t line, int32_t delta)
    {
        // Only the sign of delta counts: each call clicks once, so a step of 3 would still move
        // the share by one click.
        const DDialogCityShares::TLine& l = Page()->GetLine(line);
        Click(Page(), delta > 0 ? l.m_Raise : l.m_Lower);
    }
};
}  // namespace

TEST_F(DDialogCityPopulationTest, TheLinesNameTheRacesWithTheirPopulation)
{
    Open();
    for (int32_t n = 0; n < 7; ++n)
    {
        SCOPED_TRACE(n);
        const DDialogCityShares::TLine& line = Page()->GetLine(n);
        EXPECT_EQ(line.m_Value->GetText(), Text(("Race Name " + std::to_string(n + 1)).c_str()));
        EXPECT_EQ(Narrow(line.m_Value->GetValueLabel()->GetText()), std::to_string(100 * (n + 1)));
        EXPECT_EQ(line.m_Modifier, nullptr);
    }
    // The loop above would also pass if both lookups gave the same wrong text, so two literal
    // names pin the lookup itself.
    EXPECT_EQ(Page()->GetLine(0).m_Value->GetText(), u"Konkrateeka");
    EXPECT_EQ(Page()->GetLine(6).m_Value->GetText(), u"Kablaz");
}

TEST_F(DDialogCityPopulationTest, TheRaceRuleUndoesItsRefusedSteps)
{
    Control(true);
    struct TCase
    {
        const char* m_Name;
        int32_t m_Line;
        uint8_t m_Share;
        int32_t m_Delta;
        uint8_t m_After;
    };
    // Three cases sit on a limit: 1 - 1 = 0, 10 + 1 = 11 on the seventh line and 94 + 1 = 95 are
    // refused, and the share reads as before. In the last, 20 + 1 = 21 stands.
    const TCase cases[] = {
        {"a race to 0", 2, 1, -1, 1},
        {"the seventh above 10", 6, 10, 1, 10},
        {"a race above 94", 0, 94, 1, 94},
        {"a step the rule takes", 0, 20, 1, 21},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Written before Open so that the page starts from this share.
        m_Hall->Data().m_RaceDistribution[c.m_Line] = c.m_Share;
        Open();
        Step(c.m_Line, c.m_Delta);
        EXPECT_EQ(Page()->GetShares()[size_t(c.m_Line)], c.m_After);
        Locked([&] { (void)m_Dialog->Hide(); });
        // Back to the usual split, three lines at 20 and four at 10, which adds up to 100.
        m_Hall->Data().m_RaceDistribution[c.m_Line] = c.m_Line < 3 ? 20 : 10;
    }
}

TEST_F(DDialogCityPopulationTest, UpdateSendsTheRaceSharesAsSubtypeOne)
{
    Control(true);
    Open();
    Step(0, 1);
    // One step up and one step down cancel out, so the total is still 100 when the update button
    // is checked.
    Step(1, -1);
    ASSERT_TRUE(Page()->GetUpdateButton()->IsEnabled());
    Click(Page(), Page()->GetUpdateButton());
    const auto sent = Management();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 1);
    EXPECT_EQ(sent[0].second, (std::vector<uint8_t>{21, 19, 20, 10, 10, 10, 10}));
    EXPECT_FALSE(Page()->IsEnabled());
}

TEST_F(DDialogCityPopulationTest, ThePopulationPageStaysOpenWhereTheDevelopmentPageCloses)
{
    struct TCase
    {
        const char* m_Name;
        std::function<void()> m_Do;
        std::function<void()> m_Undo;
        bool m_DevelopmentCloses;
    };
    const TElementState hallState = m_Hall->GetElementState();
    const TCase cases[] = {
        {"the acting unit dies", [&] { m_Mine->SetElementState(esDead); },
         [&] { m_Mine->SetElementState(esThinking); }, true},
        {"the town hall dies", [&] { m_Hall->SetElementState(esDead); },
         [&] { m_Hall->SetElementState(hallState); }, true},
        {"its owner turns hostile", [&] { SetHostility(200); }, [&] { SetHostility(64); }, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        for (const int32_t page : {dtCityPopulation, dtCityDevelop})
        {
            SCOPED_TRACE(page);
            ASSERT_TRUE(OpenFor(m_Mine, m_Hall, page));
            c.m_Do();
            Refresh();
            // Only the development page reacts to a death; the hostility case closes neither page.
            const bool closes = page == dtCityDevelop && c.m_DevelopmentCloses;
            EXPECT_EQ(m_Dialog->IsOpen(), !closes);
            c.m_Undo();
            Locked([&] { (void)m_Dialog->Hide(); });
        }
    }
}
