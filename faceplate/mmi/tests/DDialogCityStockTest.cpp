/*
 * Tests of a page that lists the resources held by a town hall, a market place or a store, eight
 * lines at a time. A test writes stock into the building, opens the page and compares its entries,
 * visible lines and price labels. Entries with zero stock and resources the market does not trade
 * are left out, and of the three buildings only the market place shows prices. A refresh reads the
 * stock again, so it can shorten the list, pull the scroll position back or close the page once
 * the building is dead.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "faceplate/mmi/DDialogCityStock.h"
#include "faceplate/mmi/tests/TCityPagesFixture.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/market/CMarketSystem.h"

namespace
{
using TEntries = std::vector<std::pair<int32_t, int32_t>>;

// Beside the town hall and the store, a market place with nine resources to list: 1-4 and
// five of the market's own.
class DDialogCityStockTest : public TCityPagesFixture
{
protected:
    std::vector<std::string> MarketResources() const override { return {"Opal", "Jade", "Onyx"}; }
    void SetUp() override
    {
        TCityPagesFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the fixture's members are used.
        if (HasFatalFailure())
            return;
        m_Market = Fighter<CMarketPlace>(0x7601, *m_Monsters, 41, 41);
        m_Market->SetNormalState(32);
        m_Market->SetElementState(static_cast<TElementState>(32));
        // Slots 1 to 10 get 10, 20 and so on up to 100, except slot 5, which stays at 0. That
        // leaves nine entries for eight lines, so the scroll range is 9 - 8 = 1.
        for (int32_t i = 1; i <= 10; ++i)
            m_Market->SetStock(i, i == 5 ? 0 : int16_t(10 * i));
    }
    DDialogCityStock* Page() const { return static_cast<DDialogCityStock*>(m_Dialog->GetPage(dtCityStock)); }
    // Turns the page's entries into plain pairs, so that one comparison covers their number,
    // order, resources and amounts.
    TEntries Entries() const
    {
        TEntries out;
        for (const DDialogCityStock::TEntry& e : Page()->GetEntries())
            out.emplace_back(e.m_Resource, e.m_Amount);
        return out;
    }
    std::vector<bool> ShownLines() const
    {
        std::vector<bool> out;
        for (int32_t j = 0; j < DDialogCityStock::c_Lines; ++j)
            out.push_back(Page()->GetLine(j).m_Back->IsVisible());
        return out;
    }
    // Counts log lines, not matches: a line that holds the text twice still counts once.
    size_t Logged(const char* part) const
    {
        size_t n = 0;
        for (const std::string& line : m_Log->m_Lines)
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    CMarketSystem& Market() const { return *m_Content->GetMarketSystem(); }
    CMarketPlace* m_Market = nullptr;
};

}  // namespace

TEST_F(DDialogCityStockTest, ATownHallListsItsNonZeroStockWithoutPrices)
{
    TCityDataRecord& r = m_Hall->Data();
    // Every cell is cleared first, so the list can hold nothing but the stock set below.
    for (int16_t& cell : r.m_ResourceStock)
        cell = 0;
    r.m_ResourceStock[1] = 5;
    r.m_ResourceStock[2] = 0;
    // Negative stock is listed too, because the page leaves out zero and not everything below one.
    r.m_ResourceStock[3] = -7;
    r.m_ResourceStock[5] = 40;  // a resource the market does not trade
    ASSERT_TRUE(OpenFor(m_Mine, m_Hall, dtCityStock));
    EXPECT_EQ(Entries(), (TEntries{{1, 5}, {3, -7}}));
    EXPECT_EQ(ShownLines(), (std::vector<bool>{true, true, false, false, false, false, false, false}));
    const DDialogCityStock::TLine& line = Page()->GetLine(0);
    EXPECT_EQ(line.m_Name->GetText(), Market().GetResourceName(1));
    EXPECT_EQ(line.m_Amount->GetText(), u"5");
    EXPECT_FALSE(line.m_SellPrice->IsVisible());
    EXPECT_FALSE(line.m_BuyPrice->IsVisible());
    EXPECT_EQ(Page()->GetScrollMax(), 0);
    EXPECT_EQ(Page()->GetLine(1).m_Back->GetBackColor(), DDialogCityStock::c_OddLine);
}

TEST_F(DDialogCityStockTest, AMarketPlaceScrollsNineEntriesAndShowsItsPricesForOne)
{
    // No page type is passed, so the dialog itself has to choose the stock page for a market
    // place.
    ASSERT_TRUE(OpenFor(nullptr, m_Market));
    ASSERT_EQ(m_Dialog->GetCurrentPage(), Page()) << "a market place without a trader";
    ASSERT_EQ(Page()->GetEntries().size(), 9u);
    EXPECT_EQ(Page()->GetScrollMax(), 1);
    EXPECT_EQ(Page()->GetFirst(), 0);
    EXPECT_EQ(ShownLines(), std::vector<bool>(8, true));
    const DDialogCityStock::TEntry first = Page()->GetEntries()[0];
    const DDialogCityStock::TLine& line = Page()->GetLine(0);
    EXPECT_TRUE(line.m_SellPrice->IsVisible());
    // The labels take the visitor's side: the sell label shows what the market pays and is
    // compared with GetBuyPrice, the buy label with GetSellPrice. Without a trader both prices use
    // the default materialism.
    EXPECT_EQ(Narrow(line.m_SellPrice->GetText()),
              std::to_string(m_Market->GetBuyPrice(first.m_Resource, 1, DDialogCityStock::c_DefaultMaterialism)));
    EXPECT_EQ(Narrow(line.m_BuyPrice->GetText()),
              std::to_string(m_Market->GetSellPrice(first.m_Resource, 1, DDialogCityStock::c_DefaultMaterialism)));
    // The scroller moves the list; a position past the end is pulled back.
    struct TCase
    {
        int32_t m_Value;
        int32_t m_First;
    };
    // The valid positions are 0 and 1, so 5 is pulled back to 1 and -3 is raised to 0.
    for (const TCase c : {TCase{1, 1}, TCase{5, 1}, TCase{0, 0}, TCase{-3, 0}})
    {
        SCOPED_TRACE(c.m_Value);
        Locked([&] { Page()->OnNotify(Page()->GetScroller(), 1, c.m_Value); });
        EXPECT_EQ(Page()->GetFirst(), c.m_First);
        EXPECT_EQ(Page()->GetLine(0).m_Name->GetText(),
                  Market().GetResourceName(Page()->GetEntries()[size_t(c.m_First)].m_Resource));
    }
    // Stock that runs out shortens the list on the next refresh.
    Locked([&] { Page()->OnNotify(Page()->GetScroller(), 1, 1); });
    // The list stands at position 1 when one of nine entries disappears. The eight left fit the
    // eight lines, so the refresh must bring both the range and the position back to 0.
    m_Market->SetStock(1, 0);
    Refresh();
    EXPECT_EQ(Page()->GetEntries().size(), 8u);
    EXPECT_EQ(Page()->GetScrollMax(), 0);
    EXPECT_EQ(Page()->GetFirst(), 0);
}

TEST_F(DDialogCityStockTest, AStoreListsItsCells)
{
    // The second argument is the resource and the last one the amount listed, so cell 0 gives the
    // entry {1, 20}. Cell 1 is left out because its amount is 0, although its other figures are
    // not.
    StockCell(0, 1, 10, 6, 20);
    StockCell(1, 2, 5, 3, 0);
    StockCell(2, 3, 7, 4, 9);
    StockCell(3, 200, 7, 4, 9);  // a type the market does not know
    ASSERT_TRUE(OpenFor(nullptr, m_Store));
    ASSERT_EQ(m_Dialog->GetCurrentPage(), Page()) << "a store opened without a trader";
    EXPECT_TRUE(m_Dialog->IsOpen());
    EXPECT_EQ(Entries(), (TEntries{{1, 20}, {3, 9}}));
    EXPECT_FALSE(Page()->GetLine(0).m_SellPrice->IsVisible());
    EXPECT_FALSE(Page()->GetLine(0).m_BuyPrice->IsVisible());
    EXPECT_EQ(Page()->GetLine(1).m_Amount->GetText(), u"9");
    EXPECT_EQ(Logged("City stock: resource 200 skipped"), 1u);
    // The refresh meets the unknown resource again, but the log must still hold a single line
    // about it.
    Refresh();
    EXPECT_EQ(Logged("City stock: resource 200 skipped"), 1u) << "named once";
}

TEST_F(DDialogCityStockTest, AnyOtherElementClosesThePageWithALogLine)
{
    // OpenFor succeeds even for an element the page refuses; the refusal shows in the closed
    // dialog and the log line.
    ASSERT_TRUE(OpenFor(m_Mine, m_Other, dtCityStock));
    EXPECT_FALSE(m_Dialog->IsOpen());
    EXPECT_EQ(Logged("City stock page refused"), 1u);
}

TEST_F(DDialogCityStockTest, ItsRefreshEndsWithThePagesDeathCheck)
{
    StockCell(0, 1, 10, 6, 20);
    ASSERT_TRUE(OpenFor(nullptr, m_Store));
    const TElementState kept = m_Store->GetElementState();
    // There is no acting unit here, so the building's death alone has to close the page.
    m_Store->SetElementState(esDead);
    Refresh();
    EXPECT_FALSE(m_Dialog->IsOpen());
    m_Store->SetElementState(kept);
}
