/*
 * Drives the buy and sell page through opening, stepping, sending and refreshing a deal. The
 * fixtures set stock, prices and money, the steps change one signed amount per resource, and the
 * tests read the amounts, labels, colours and money that follow. On the page a negative amount is
 * bought from the shop and a positive one is sold to it. OK sends the deal and locks the page
 * until a reply for that shop arrives, while a refresh fits an open deal to what both sides hold
 * now. Calls that step, click or reply go through Locked.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "faceplate/mmi/DDialogBuySell.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/tests/TInfoDialogFixture.h"
#include "rulebook/city/CMarketPlace.h"

namespace
{
// The client's trader (cells of 10) at the monster player's store, which
// trades resources 1 (20 in stock, sold at 10, bought at 6) and 2 (none in stock, 5 and 3);
// the trader carries 8 of resource 2 and 5 of resource 4, which the store has no cell for.
class DDialogBuySellTest : public TInfoDialogFixture
{
protected:
    void SetUp() override
    {
        TInfoDialogFixture::SetUp();
        StockCell(0, 1, 10, 6, 20);
        StockCell(1, 2, 5, 3, 0);
        // Resource 3 has prices but neither side holds any, so it must not get a row. That leaves
        // resources 1 and 2 and a row count of 2.
        StockCell(2, 3, 7, 4, 0);
        m_Mine->SetCell(0, 8, 2);
        m_Mine->SetCell(1, 5, 4);
        m_Avatar->SetShortAttributeLong(0, 500);
    }
    DDialogBuySell* Page() const { return static_cast<DDialogBuySell*>(m_Dialog->GetPage(dtBuySell)); }
    void Open()
    {
        ASSERT_TRUE(OpenFor(m_Mine, m_Store));
        ASSERT_EQ(m_Dialog->GetCurrentPage(), Page());
    }
    // Under the tick lock, as the page's clicks run.
    void Locked(const std::function<void()>& call)
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        call();
    }
    void Buy(int32_t line, int32_t step)
    {
        Locked([&] { Page()->StepBuy(line, step); });
    }
    void Sell(int32_t line, int32_t step)
    {
        Locked([&] { Page()->StepSell(line, step); });
    }
    static std::u16string TextOf(DWnd* window) { return window->GetText(); }
};

// A market place with nine resources to list: 1-4 and five of the market's own.
class DDialogBuySellMarketTest : public DDialogBuySellTest
{
protected:
    std::vector<std::string> MarketResources() const override { return {"Opal", "Jade", "Onyx"}; }
    void SetUp() override
    {
        DDialogBuySellTest::SetUp();
        m_Market = Fighter<CMarketPlace>(0x7201, *m_Monsters, 41, 41);
        m_Market->SetNormalState(32);
        m_Market->SetElementState(static_cast<TElementState>(32));
        m_Market->SetCityMFU(100000);
        // Resource 5 is left at 0 and the trader carries none either, so it drops out and ten
        // resources give nine rows.
        for (int32_t i = 1; i <= 10; ++i)
            m_Market->SetStock(i, i == 5 ? 0 : 40);
    }
    CMarketPlace* m_Market = nullptr;
};
}  // namespace

TEST_F(DDialogBuySellTest, TheListShowsWhatEitherSideHoldsWithPricesColoursAndMoney)
{
    Open();
    DDialogBuySell* page = Page();
    ASSERT_EQ(page->GetRowCount(), 2);
    EXPECT_EQ(page->GetRow(0).m_Resource, 1);
    EXPECT_EQ(page->GetRow(0).m_ShopQuantity, 20);
    EXPECT_EQ(page->GetRow(1).m_Resource, 2);
    EXPECT_EQ(page->GetRow(1).m_TraderQuantity, 8);
    // The striping is checked on the hidden lines too; visibility alone depends on the number of
    // rows.
    for (int32_t j = 0; j < DDialogBuySell::c_Lines; ++j)
    {
        SCOPED_TRACE(j);
        const DDialogBuySell::TLine& line = page->GetLine(j);
        EXPECT_EQ(line.m_Back->IsVisible(), j < 2);
        EXPECT_EQ(line.m_Back->GetBackColors()[1], j % 2 == 0 ? 0xFF000000u : 0xFF5A5A5Au);
    }
    const DDialogBuySell::TLine& first = page->GetLine(0);
    EXPECT_EQ(TextOf(first.m_ClientPrice), u"10");
    EXPECT_EQ(TextOf(first.m_ServerPrice), u"6");
    EXPECT_EQ(TextOf(first.m_ShopQuantity), u"20");
    EXPECT_EQ(TextOf(first.m_TraderQuantity), u"0");
    EXPECT_EQ(first.m_ShopQuantity->GetTextColor(), DDialogBuySell::c_ShopUnchanged);
    EXPECT_EQ(first.m_TraderQuantity->GetTextColor(), DDialogBuySell::c_TraderUnchanged);
    EXPECT_EQ(page->GetMoneyShown(0), 500);
    EXPECT_EQ(page->GetMoneyShown(1), 1000);
    auto* money = dynamic_cast<DValueLabel*>(page->GetMoneyLabel(0));
    ASSERT_NE(money, nullptr);
    EXPECT_EQ(TextOf(money), Text("Dialog BuySell MFU"));
    EXPECT_EQ(TextOf(money->GetValueLabel()), u"500");
    EXPECT_FALSE(page->IsScrollEnabled());
    EXPECT_EQ(page->GetScrollMax(), 0);

    // A step changes the colours, the quantities after the deal and both sides' money.
    Buy(0, 1);
    // One unit bought at 10 counts as -1: the shop goes from 20 to 19, the trader from 0 to 1, and
    // 10 moves from side 0 (500 to 490) to side 1 (1000 to 1010).
    EXPECT_EQ(page->GetAmount(1), -1);
    EXPECT_EQ(TextOf(first.m_ShopQuantity), u"19");
    EXPECT_EQ(TextOf(first.m_TraderQuantity), u"1");
    EXPECT_EQ(first.m_ShopQuantity->GetTextColor(), DDialogBuySell::c_ShopChanged);
    EXPECT_EQ(first.m_TraderQuantity->GetTextColor(), DDialogBuySell::c_TraderChanged);
    EXPECT_EQ(page->GetMoneyDelta(), -10);
    EXPECT_EQ(page->GetMoneyShown(0), 490);
    EXPECT_EQ(page->GetMoneyShown(1), 1010);
}

TEST_F(DDialogBuySellTest, StepsAreClampedByTheQuantitiesHalfACellAndTheMoney)
{
    // The first argument asks for the big step of 1000, which the page then cuts to what is
    // possible; without it the step comes from the handler's table.
    EXPECT_EQ(DDialogBuySell::ArrowStep(true, 0), 1000);
    EXPECT_EQ(DDialogBuySell::ArrowStep(false, 0), DMMIHandler::GetAmountStep(0));
    EXPECT_EQ(DDialogBuySell::ArrowStep(false, 35), DMMIHandler::GetAmountStep(35));
    Open();
    struct TCase
    {
        const char* m_Name;
        bool m_Buy;
        int32_t m_Line;
        int32_t m_Step;
        int32_t m_Resource;
        int16_t m_Amount;  // after the step
    };
    // The rows run in order on one open page, so each starts from the amount the row before left.
    // Cells hold 10, so a step of 1000 moves 5: -1, -6, -11, -16, and then just the 4 that are
    // left of 20. Selling 3 back takes a purchase from -20 to -17. On the other line the trader
    // holds 8, so two big sales give 5 and then 8.
    const TCase cases[] = {
        {"one bought", true, 0, 1, 1, -1},
        {"a thousand take half a cell", true, 0, 1000, 1, -6},
        {"again", true, 0, 1000, 1, -11},
        {"up to the shop's stock", true, 0, 1000, 1, -16},
        {"the last of the stock", true, 0, 1000, 1, -20},
        {"nothing left to buy", true, 0, 1, 1, -20},
        {"selling back", false, 0, 3, 1, -17},
        {"half a cell sold", false, 1, 1000, 2, 5},
        {"no more than the trader holds", false, 1, 1000, 2, 8},
        {"nothing left to sell", false, 1, 1, 2, 8},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        if (c.m_Buy)
            Buy(c.m_Line, c.m_Step);
        else
            Sell(c.m_Line, c.m_Step);
        EXPECT_EQ(Page()->GetAmount(c.m_Resource), c.m_Amount);
    }
    // The buy stops where the owner's money ends: the step halves until the deal is paid.
    Locked([&] { Page()->Fill(true); });
    // The amounts start from 0 again here. With 35 to spend at a price of 10, a step of 5 costs 50
    // and is halved to 2, which costs 20 and leaves 15. A third unit makes 30 and still fits; a
    // fourth would make 40.
    m_Avatar->SetShortAttributeLong(0, 35);
    Buy(0, 5);
    EXPECT_EQ(Page()->GetAmount(1), -2) << "5 cost 50, 2 cost 20";
    EXPECT_EQ(Page()->GetMoneyShown(0), 15);
    Buy(0, 1);
    EXPECT_EQ(Page()->GetAmount(1), -3);
    Buy(0, 1);
    EXPECT_EQ(Page()->GetAmount(1), -3) << "a fourth costs more than the 35";
}

TEST_F(DDialogBuySellTest, ASaleTheShopCannotPayIsUndone)
{
    // The shop's money limits a sale as the trader's limits a purchase. Of the 8, two units at 3
    // take 6 and leave 2, so the third is taken back and the amount stays at 2.
    m_Store->SetMFU(8);
    Open();
    Sell(1, 2);
    EXPECT_EQ(Page()->GetAmount(2), 2) << "2 at 3 cost the shop 6";
    Sell(1, 1);
    EXPECT_EQ(Page()->GetAmount(2), 2) << "a third would cost 9";
    EXPECT_EQ(Page()->GetMoneyShown(1), 2);
}

TEST_F(DDialogBuySellTest, AStockBelowZeroShowsTheMinusTextInRed)
{
    StockCell(0, 1, 10, 6, -3);
    // Giving the trader 4 of resource 1 makes sure that its row is listed, whatever a stock of -3
    // counts for.
    m_Mine->SetCell(2, 4, 1);
    Open();
    ASSERT_GE(Page()->GetRowCount(), 1);
    const DDialogBuySell::TLine& first = Page()->GetLine(0);
    EXPECT_EQ(TextOf(first.m_ShopQuantity), Text("Dialog BuySell Item Is Minus"));
    EXPECT_EQ(first.m_ShopQuantity->GetTextColor(), DDialogBuySell::c_Minus);
}

TEST_F(DDialogBuySellTest, OkSendsTheDealAndTheRepliesCloseOrStartAFreshDeal)
{
    Open();
    Buy(0, 2);
    Sell(1, 3);
    const size_t before = SentOfType(tmTransaction).size();
    Locked([&] { Page()->OnNotify(Page()->GetOkButton(), 2, 0); });
    const std::vector<TCapturedMsg> sent = SentOfType(tmTransaction);
    ASSERT_EQ(sent.size(), before + 1);
    // The expected body is the store's id, six resource bytes, six 16-bit amounts and the store's
    // update tick, numbers low byte first. Unused places of the six are zero. The store is named
    // in the body, while the message itself is addressed to the trader's element.
    std::vector<uint8_t> body = Id(m_Store->GetUniqueID());
    for (const uint8_t r : {1, 2, 0, 0, 0, 0})
        body.push_back(r);
    // The signs are turned round against the page: 2 bought is -2 there and 2 here, 3 sold is 3
    // there and -3 here. As bytes, -3 is FD FF.
    for (const int16_t a : {2, -3, 0, 0, 0, 0})
    {
        body.push_back(uint8_t(a));
        body.push_back(uint8_t(uint16_t(a) >> 8));
    }
    const uint32_t update = m_Store->GetUpdateTick();
    for (int i = 0; i < 4; ++i)
        body.push_back(uint8_t(update >> (8 * i)));
    EXPECT_EQ(BodyOf(sent.back()), body);
    EXPECT_EQ(ElementOf(sent.back()), m_Mine->GetUniqueID().Get64());
    EXPECT_FALSE(Page()->IsEnabled());
    EXPECT_FALSE(Page()->GetOkButton()->IsEnabled());
    // The wait does not re-fill: the amounts stay.
    Refresh();
    EXPECT_EQ(Page()->GetAmount(1), -2);

    // Another element's reply is not the page's.
    Locked([&] { m_Dialog->OnContentReply(m_Other, 0, 0); });
    EXPECT_TRUE(m_Dialog->IsOpen());
    EXPECT_FALSE(Page()->IsEnabled());
    // Both values reject the deal: the dialog stays open, the amounts go back to 0 and the player
    // is told. Each pass ends with a new purchase and another OK, which puts the page back into
    // waiting for the next reply; value 0 after the loop then closes it.
    for (const int32_t value : {1, 2})
    {
        SCOPED_TRACE(value);
        Locked([&] { m_Dialog->OnContentReply(m_Store, 0, value); });
        EXPECT_TRUE(m_Dialog->IsOpen());
        EXPECT_TRUE(Page()->IsEnabled());
        EXPECT_TRUE(Page()->GetOkButton()->IsEnabled());
        EXPECT_EQ(Page()->GetAmount(1), 0);
        EXPECT_EQ(m_Controller->GetLastMessageLine(), Text("Dialog BuySell Invalid Transaction"));
        Buy(0, 1);
        Locked([&] { Page()->OnNotify(Page()->GetOkButton(), 2, 0); });
    }
    Locked([&] { m_Dialog->OnContentReply(m_Store, 0, 0); });
    EXPECT_FALSE(m_Dialog->IsOpen());
}

TEST_F(DDialogBuySellTest, ARefreshKeepsTheDealWithinTheQuantitiesAndDropsOneThatNoLongerFits)
{
    Open();
    Buy(0, 5);
    Sell(1, 4);
    // The store sold some meanwhile: the amount follows its stock.
    StockCell(0, 1, 10, 6, 3);
    Refresh();
    EXPECT_EQ(Page()->GetAmount(1), -3);
    EXPECT_EQ(Page()->GetAmount(2), 4);
    // The purchase has shrunk from 5 to 3 with the stock: 3 at 10 cost 30, 4 sold at 3 bring 12,
    // so the trader pays 18. The 5 set below cannot cover that.
    EXPECT_EQ(Page()->GetMoneyDelta(), -(3 * 10 - 4 * 3));
    // The owner's money no longer pays for it: all amounts go, and the player is told.
    m_Avatar->SetShortAttributeLong(0, 5);
    Refresh();
    EXPECT_EQ(Page()->GetAmount(1), 0);
    EXPECT_EQ(Page()->GetAmount(2), 0);
    EXPECT_EQ(m_Controller->GetLastMessageLine(), Text("Dialog BuySell Invalid Transaction"));
}

TEST_F(DDialogBuySellMarketTest, NineRowsScrollOverEightLinesAndTheWheelMovesOneRow)
{
    ASSERT_TRUE(OpenFor(m_Mine, m_Market));
    DDialogBuySell* page = Page();
    ASSERT_EQ(page->GetRowCount(), 9);
    EXPECT_TRUE(page->IsScrollEnabled());
    EXPECT_EQ(page->GetScrollMax(), 1);
    EXPECT_EQ(page->GetLine(0).m_Row, 0);
    Locked([&] { (void)page->OnMouseWheel(0, -120, 0, 0); });
    EXPECT_EQ(page->GetScrollPosition(), 1);
    EXPECT_EQ(page->GetLine(0).m_Row, 1);
    EXPECT_EQ(page->GetLine(7).m_Row, 8);
    Locked([&] { (void)page->OnMouseWheel(0, -120, 0, 0); });
    EXPECT_EQ(page->GetScrollPosition(), 1) << "the end of the range";
    Refresh();
    EXPECT_EQ(page->GetScrollPosition(), 1) << "a refresh keeps the position";
    Locked([&] { (void)page->OnMouseWheel(0, 120, 0, 0); });
    EXPECT_EQ(page->GetScrollPosition(), 0);
    // Eight rows fit the lines: the range shrinks to nothing; from seven on the bar is off.
    Locked([&] { (void)page->OnMouseWheel(0, -120, 0, 0); });
    // The list is at position 1 when its last row goes, so the refresh has to pull the position
    // back to 0 along with the range.
    m_Market->SetStock(10, 0);
    Refresh();
    EXPECT_EQ(page->GetRowCount(), 8);
    EXPECT_EQ(page->GetScrollMax(), 0);
    EXPECT_EQ(page->GetScrollPosition(), 0);
    EXPECT_EQ(page->GetLine(7).m_Row, 7);
    m_Market->SetStock(9, 0);
    Refresh();
    EXPECT_EQ(page->GetRowCount(), 7);
    EXPECT_FALSE(page->IsScrollEnabled());
    EXPECT_FALSE(page->GetLine(7).m_Back->IsVisible());
}

TEST_F(DDialogBuySellMarketTest, ASeventhResourceInTheDealUndoesItself)
{
    ASSERT_TRUE(OpenFor(m_Mine, m_Market));
    // Ample money, so that the number of resources is the one limit this test can meet.
    m_Avatar->SetShortAttributeLong(0, 1000000);
    for (int32_t line = 0; line < 6; ++line)
    {
        Buy(line, 1);
        EXPECT_EQ(Page()->GetAmount(Page()->GetRow(line).m_Resource), -1) << line;
    }
    // The message has places for six resources. A seventh is put back to 0, while a resource
    // already in the deal takes no new place and can go from -1 to -2.
    Buy(6, 1);
    EXPECT_EQ(Page()->GetAmount(Page()->GetRow(6).m_Resource), 0);
    // One of the six can still change.
    Buy(0, 1);
    EXPECT_EQ(Page()->GetAmount(Page()->GetRow(0).m_Resource), -2);
}
