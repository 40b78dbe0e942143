/*
 * Checks the town hall's general page: where a stock's bar stands, which status and buttons the
 * patronship rules give, what the blocks show and how a patronship request waits for its answer.
 * The fixture gives a hall with known city data and sets the two control point thresholds to
 * values the player, who holds no points, can't meet. Tests change the hall's record or the
 * thresholds and then open or refresh the page, which reads them at that moment. The bar's
 * arithmetic is static and is tested without a dialog.
 */
#include <gtest/gtest.h>
#include <functional>
#include "faceplate/mmi/DDialogTownhall.h"
#include "faceplate/mmi/controls/DScroller.h"
#include "faceplate/mmi/tests/TInfoDialogFixture.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/market/CMarketSystem.h"

namespace
{
// A town hall of the monster player's with its city data, the patronship thresholds kept
// and put back.
class DDialogTownhallTest : public TInfoDialogFixture
{
protected:
    void SetUp() override
    {
        TInfoDialogFixture::SetUp();
        // The thresholds are static and shared by all tests in the process, so they are kept
        // before being changed and TearDown puts them back.
        m_KeptMin = CTownHall::s_MinControlPoints;
        m_KeptAllied = CTownHall::s_MinAlliedControlPoints;
        CTownHall::s_MinControlPoints = 1;
        CTownHall::s_MinAlliedControlPoints = 2;
        m_Hall = Fighter<CTownHall>(0x7301, *m_Monsters, 43, 43);
        ASSERT_NE(m_Hall->GetCityData(), nullptr);
        // A reference into the hall's own record: what is set here is what the page reads.
        TCityDataRecord& r = m_Hall->Data();
        r.m_KnowledgeLevel = 7;
        r.m_CityMFU = 1234;
        r.m_PatronAccount = 0;
        // Resource 5 is the one block 0 shows, which is why the bar tests change this stock.
        r.m_ResourceStock[5] = 100;
    }
    void TearDown() override
    {
        CTownHall::s_MinControlPoints = m_KeptMin;
        CTownHall::s_MinAlliedControlPoints = m_KeptAllied;
        TInfoDialogFixture::TearDown();
    }
    DDialogTownhall* Page() const { return static_cast<DDialogTownhall*>(m_Dialog->GetPage(dtCityGeneral)); }
    void Locked(const std::function<void()>& call)
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        call();
    }
    static bool Contains(const std::u16string& text, const std::u16string& part)
    {
        return text.find(part) != std::u16string::npos;
    }
    CTownHall* m_Hall = nullptr;
    int32_t m_KeptMin = 0;
    int32_t m_KeptAllied = 0;
};
}  // namespace

TEST(DDialogTownhallBarTest, TheBalancePointSitsAtTheMiddleAndStocksOutsideStayAtTheEnds)
{
    struct TCase
    {
        const char* m_Name;
        int32_t m_Min, m_Balance, m_Max, m_Stock, m_Position;
    };
    // Each side of the balance point is scaled to half of the bar by itself. With balance 100 on 0
    // to 500, a stock of 50 is half way to the balance and stands at half of 250, which is 125. A
    // balance point at either end still gives the middle, 250, and a bar whose minimum equals its
    // maximum returns that value without dividing by its empty range.
    const TCase cases[] = {
        {"empty", 0, 250, 500, 0, 0},
        {"half way to the balance", 0, 250, 500, 125, 125},
        {"at the balance", 0, 250, 500, 250, 250},
        {"above it", 0, 250, 500, 375, 375},
        {"the maximum", 0, 250, 500, 500, 500},
        {"above the maximum", 0, 250, 500, 900, 500},
        {"below the minimum", 0, 250, 500, -40, 0},
        {"a low balance point", 0, 100, 500, 50, 125},
        {"the balance at the minimum", 0, 0, 500, 0, 250},
        {"the balance at the maximum", 0, 500, 500, 500, 250},
        {"a bar of one value", 10, 10, 10, 10, 10},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(DDialogTownhall::BarPosition(c.m_Min, c.m_Balance, c.m_Max, c.m_Stock), c.m_Position);
    }
}

TEST_F(DDialogTownhallTest, TheStatusFollowsThePatronshipRules)
{
    ASSERT_TRUE(OpenFor(m_Mine, m_Hall));
    ASSERT_EQ(m_Dialog->GetCurrentPage(), Page());
    DDialogTownhall* page = Page();
    // Without control points: red, with the points held and needed.
    char16_t text[201] = {};
    (void)SNPrintfW(text, 200, Text("Dialog City No Control Points").c_str(), 0, 2);
    // The 2 in the expected text equals the allied threshold from SetUp, not the lower one of 1.
    EXPECT_EQ(page->GetStatusLabel()->GetText(), text);
    EXPECT_EQ(page->GetStatusLabel()->GetTextColor(), DDialogTownhall::c_Red);
    EXPECT_FALSE(page->GetPatronButton()->IsVisible());
    // No thresholds: the player may take it.
    CTownHall::s_MinControlPoints = 0;
    CTownHall::s_MinAlliedControlPoints = 0;
    Locked([&] { page->Refresh(); });
    EXPECT_EQ(page->GetStatusLabel()->GetText(), Text("Dialog City Normal"));
    EXPECT_EQ(page->GetStatusLabel()->GetTextColor(), DDialogTownhall::c_Green);
    EXPECT_TRUE(page->GetPatronButton()->IsVisible());
    EXPECT_TRUE(Contains(page->GetBlock(6).m_Main->GetText(), Text("Dialog City No Patron")));
    // The player is the patron.
    m_Hall->SetNewPatron(m_Avatar->GetUniqueID(), 500, 0);
    // Set on the record directly, so the 500 looked for in block 7 doesn't depend on what
    // SetNewPatron does with its arguments.
    m_Hall->Data().m_PatronAccount = 500;
    Locked([&] { page->Refresh(); });
    EXPECT_EQ(page->GetStatusLabel()->GetText(), Text("Dialog City Patron Player"));
    EXPECT_FALSE(page->GetPatronButton()->IsVisible());
    EXPECT_TRUE(Contains(page->GetBlock(6).m_Main->GetText(), m_Avatar->GetName()));
    EXPECT_TRUE(Contains(page->GetBlock(7).m_Second->GetText(), u"500"));
}

TEST_F(DDialogTownhallTest, TheBlocksShowTheCityAndWithoutAnElementNoActions)
{
    m_Hall->Data().m_ResourceStock[5] = 900;
    ASSERT_TRUE(OpenFor(nullptr, m_Hall));
    DDialogTownhall* page = Page();
    for (DWnd* button : {page->GetPatronButton(), page->GetWithdrawButton(), page->GetLevelButton()})
        EXPECT_FALSE(button->IsVisible()) << std::string(button->GetName().begin(), button->GetName().end());
    EXPECT_TRUE(Contains(page->GetBlock(0).m_Main->GetText(), u"7"));
    // The text gives the stock as it is, even where the bar below has to stop.
    EXPECT_TRUE(Contains(page->GetBlock(0).m_Second->GetText(), u"900")) << "the real stock";
    const TCommodityStockRule& rule = m_Content->GetMarketSystem()->GetStockRule(5);
    // The bar consists of two equal halves in whole numbers, so an odd range ends one short of the
    // maximum: 0 to 501 has halves of 250 and ends at 500.
    EXPECT_EQ(page->GetBlock(0).m_BarPosition, rule.m_Max - (rule.m_Max - rule.m_Min) % 2)
        << "the bar stops at the maximum";
    EXPECT_TRUE(Contains(page->GetBlock(7).m_Main->GetText(), u"1234"));
    EXPECT_EQ(page->GetBlock(5).m_BarMax, CTownHall::GetCycleLen());
    EXPECT_EQ(page->GetNextPulse(), m_Hall->GetTimeUntilNextPulse());
    EXPECT_TRUE(Contains(m_Dialog->GetTitleLabel()->GetText(), u" - " + m_Hall->GetName()));
}

TEST_F(DDialogTownhallTest, ThePatronButtonSendsTheRequestAndWaitsForTheTownHall)
{
    CTownHall::s_MinControlPoints = 0;
    CTownHall::s_MinAlliedControlPoints = 0;
    // The button needs an element that acts for the player, since the page opened without one
    // hides it.
    CRaceUnit* unit = Fighter<CRaceUnit>(0x7302, *m_Avatar, 43, 44);
    ASSERT_TRUE(OpenFor(unit, m_Hall));
    DDialogTownhall* page = Page();
    ASSERT_TRUE(page->GetPatronButton()->IsVisible());
    const size_t before = SentOfType(293).size();
    Locked([&] { page->OnNotify(page->GetPatronButton(), 2, 0); });
    EXPECT_EQ(SentOfType(293).size(), before + 1);
    // Disabled while the request is under way, so a second press can't send it again before the
    // hall has answered.
    EXPECT_FALSE(page->GetPatronButton()->IsEnabled());
    Locked([&] { m_Dialog->OnContentReply(m_Store, 0, 0); });
    EXPECT_FALSE(page->GetPatronButton()->IsEnabled()) << "another element's reply";
    Locked([&] { m_Dialog->OnContentReply(m_Hall, 0, 2); });
    EXPECT_TRUE(page->GetPatronButton()->IsEnabled());
    Locked([&] { page->OnNotify(page->GetCloseButton(), 2, 0); });
    EXPECT_FALSE(m_Dialog->IsOpen());
}

TEST_F(DDialogTownhallTest, TheBarLocatorsStandAtTheirPositions)
{
    const TCommodityStockRule& rule = m_Content->GetMarketSystem()->GetStockRule(5);
    // The first case expects a stock of 0 at the left end, which holds only if the range starts
    // there.
    ASSERT_EQ(rule.m_Min, 0) << "the sample's bars start at 0";
    const struct
    {
        const char* m_Name;
        int16_t m_Stock;
        bool m_AtLeft, m_AtRight;
    } cases[] = {
        {"empty", 0, true, false},
        {"at the balance point: the middle", int16_t(rule.m_BalancePoint), false, false},
        {"beyond the maximum", int16_t(rule.m_Max + 50), false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Closed and opened again for each case, so that the page is built from the stock set
        // below.
        m_Dialog->Hide();
        m_Hall->Data().m_ResourceStock[5] = c.m_Stock;
        ASSERT_TRUE(OpenFor(nullptr, m_Hall));
        const DDialogTownhall::TBlock& block = Page()->GetBlock(0);
        auto* locator = dynamic_cast<DScroller*>(block.m_BarLocator);
        ASSERT_NE(locator, nullptr);
        EXPECT_EQ(locator->GetRangeMin(), rule.m_Min);
        EXPECT_EQ(locator->GetRangeMax(), rule.m_Max);
        EXPECT_EQ(locator->GetValue(), block.m_BarPosition);
        const int32_t left = locator->GetRect().m_Left;
        EXPECT_EQ(left == locator->GetMinPos(), c.m_AtLeft) << left;
        EXPECT_EQ(left == locator->GetMaxPos(), c.m_AtRight) << left;
        if (!c.m_AtLeft && !c.m_AtRight)
        {
            // Halving and the step from values to pixels both round, hence the tolerance of 2.
            EXPECT_NEAR(left, (locator->GetMinPos() + locator->GetMaxPos()) / 2, 2);
        }
    }
    // The labour-day bar runs from 0 to the cycle's length.
    auto* cycle = dynamic_cast<DScroller*>(Page()->GetBlock(5).m_BarLocator);
    ASSERT_NE(cycle, nullptr);
    EXPECT_EQ(cycle->GetRangeMax(), CTownHall::GetCycleLen());
    // The value is the time already passed, so the locator moves right: a cycle of 100 with 30
    // left stands at 70.
    EXPECT_EQ(cycle->GetValue(), CTownHall::GetCycleLen() - m_Hall->GetTimeUntilNextCycle());
}
