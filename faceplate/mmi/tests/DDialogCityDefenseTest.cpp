#include <gtest/gtest.h>
#include <string>
#include "faceplate/mmi/DDialogCityDefense.h"
#include "faceplate/mmi/tests/TCityPagesFixture.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/market/CMarketSystem.h"

namespace
{
// Upgrade 0 costs 50 of resource 3 per level up to level 4; the others are at their top (0).
class DDialogCityDefenseTest : public TCityPagesFixture
{
protected:
    void SetUp() override
    {
        TCityPagesFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before the cost table is touched.
        if (HasFatalFailure())
            return;
        // Each entry gives the top level, the cost per level, the resource's index and its name. A
        // top of 0 makes an upgrade count as complete from the start.
        for (TUpgradeCost& cost : CTownHall::s_UpgradeCost)
            cost = TUpgradeCost{0, 10, 1, "Crystal"};
        CTownHall::s_UpgradeCost[0] = TUpgradeCost{4, 50, 3, "Amber"};
    }
    DDialogCityDefense* Page() const { return static_cast<DDialogCityDefense*>(m_Dialog->GetPage(dtCityDefense)); }
    void Open()
    {
        ASSERT_TRUE(OpenFor(m_Mine, m_Hall, dtCityDefense));
        ASSERT_EQ(m_Dialog->GetCurrentPage(), Page());
    }
    void Levels(int32_t levels)
    {
        for (int32_t i = 0; i < levels; ++i)
            m_Hall->ApplyUpgrade(utUpgrade0);
    }
    std::u16string ResourceName(int32_t index) const
    {
        return m_Content->GetMarketSystem()->GetResourceName(index);
    }
};
}  // namespace

TEST_F(DDialogCityDefenseTest, TheStateReadsStockOverTheNextLevelsCostAndTheResource)
{
    Levels(2);
    // With two levels built the third costs 3 * 50 = 150, so a stock of 120 reads as 120/150.
    m_Hall->Data().m_ResourceStock[3] = 120;
    m_Hall->Data().m_CurrentDevelLevel[6] = 9;
    Open();
    DDialogCityDefense* page = Page();
    EXPECT_EQ(page->GetLine(1).m_State->GetText(), u"120/150 " + ResourceName(3));
    EXPECT_EQ(page->GetLine(1).m_Level->GetText(), u"2");
    EXPECT_EQ(page->GetLine(0).m_Level->GetText(), u"9") << "the defence development level";
    EXPECT_EQ(page->GetLine(0).m_State->GetText(), Text("Dialog City Defense Desc"));
    EXPECT_EQ(page->GetLine(0).m_Upgrade, nullptr);
    EXPECT_EQ(page->GetLine(3).m_Name->GetText(), Text("Dialog City Defense Upgrade Type3"));
}

TEST_F(DDialogCityDefenseTest, ColourAndButtonFollowControlAndWhatTheCityCanPay)
{
    struct TCase
    {
        const char* m_Name;
        int32_t m_Levels;
        int16_t m_Stock;
        bool m_Control;
        bool m_Maxed;
        uint32_t m_Colour;
        bool m_Button;
    };
    // With one level built the next costs 2 * 50 = 100, so 100 in stock is just enough and 99 is
    // one short. The colour follows the stock and the top level; the button needs control as well.
    const TCase cases[] = {
        {"at the top, with control", 4, 500, true, true, DDialogCityDefense::c_Maxed, false},
        {"at the top, without", 4, 500, false, true, DDialogCityDefense::c_Maxed, false},
        {"affordable, with control", 1, 100, true, false, DDialogCityDefense::c_Affordable, true},
        {"affordable, without", 1, 100, false, false, DDialogCityDefense::c_Affordable, false},
        {"one short, with control", 1, 99, true, false, DDialogCityDefense::c_TooDear, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The same town hall serves all cases and Levels adds to what is built, so the mask must
        // be cleared first.
        m_Hall->Data().m_UpgradeMask = 0;
        Levels(c.m_Levels);
        m_Hall->Data().m_ResourceStock[3] = c.m_Stock;
        Control(c.m_Control);
        Open();
        const DDialogCityDefense::TLine& line = Page()->GetLine(1);
        EXPECT_EQ(line.m_State->GetText() == Text("Dialog City Defense Maxed"), c.m_Maxed);
        EXPECT_EQ(line.m_State->GetTextColor(), c.m_Colour);
        EXPECT_EQ(line.m_Upgrade->IsVisible(), c.m_Button);
        EXPECT_EQ(line.m_Back->IsEnabled(), c.m_Control);
        // The others are at their top throughout.
        EXPECT_EQ(Page()->GetLine(6).m_State->GetText(), Page()->GetMaxedText());
        EXPECT_FALSE(Page()->GetLine(6).m_Upgrade->IsVisible());
        Locked([&] { (void)m_Dialog->Hide(); });
    }
}

TEST_F(DDialogCityDefenseTest, TheUpgradeButtonSendsTheTypeAndWaitsForTheTownHall)
{
    CTownHall::s_UpgradeCost[2] = TUpgradeCost{3, 10, 1, "Crystal"};
    m_Hall->Data().m_ResourceStock[1] = 10;
    Control(true);
    Open();
    DDialogCityDefense* page = Page();
    ASSERT_TRUE(page->GetLine(3).m_Upgrade->IsVisible());
    Click(page, page->GetLine(3).m_Upgrade);
    const auto sent = Management();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 4);
    EXPECT_EQ(sent[0].second, (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(page->IsEnabled());
    EXPECT_FALSE(page->GetCancelButton()->IsEnabled());
    EXPECT_FALSE(page->GetLine(3).m_Upgrade->IsEnabled());
    // The reply for the town hall, with the level bought.
    m_Hall->ApplyUpgrade(utUpgrade2);
    // The level is now 1, so the next one costs 20. The test leaves the stock at 10, hence 10/20
    // and no button.
    Locked([&] { m_Dialog->OnContentReply(m_Hall, 0, 0); });
    EXPECT_TRUE(page->IsEnabled());
    EXPECT_EQ(page->GetLine(3).m_Level->GetText(), u"1");
    EXPECT_EQ(page->GetLine(3).m_State->GetText(), u"10/20 " + ResourceName(1));
    EXPECT_FALSE(page->GetLine(3).m_Upgrade->IsVisible());
}

TEST_F(DDialogCityDefenseTest, AnUpgradePaidFromNoStockCellShowsNothingToBuy)
{
    // Index 16 fails the page's check against STOCK_PILE_SIZE. The line then stays without text or
    // button, and opening the page logs the failed check exactly once.
    CTownHall::s_UpgradeCost[1] = TUpgradeCost{3, 10, 16, "Nothing"};
    Control(true);
    Open();
    EXPECT_TRUE(Page()->GetLine(2).m_State->GetText().empty());
    EXPECT_FALSE(Page()->GetLine(2).m_Upgrade->IsVisible());
    size_t named = 0;
    for (const std::string& line : m_Log->m_Lines)
        named += line.find("resourceIndex<STOCK_PILE_SIZE") != std::string::npos ? 1 : 0;
    EXPECT_EQ(named, 1u);
    Refresh();
}
