/*
 * Checks the page on which a store's owner sets prices, moves money and assigns resources to
 * cells. The page works on a copy: opening reads the store's cells and both sides' money, edits
 * change only the entries and the transfer, and OK compares the copy with the store and sends the
 * differences in one message. From then on the page is disabled until the store replies, and that
 * reply either loads the copy again or closes the dialog. The fixture supplies the store with
 * known cells; each edit in the tests runs under the tick lock.
 */
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "faceplate/mmi/DDialogStorePrice.h"
#include "faceplate/mmi/CUpdateStoreMsg.h"
#include "faceplate/mmi/controls/DDragButton.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "platform/text/SNPrintf.h"
#include "faceplate/mmi/tests/TInfoDialogFixture.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/players/CAvatarPlayer.h"

namespace
{
// The client's trader at a store of the client's own avatar (500 MFU; the store 1000) with
// four cells: resource 1 in stock (sells at 10, buys at 6), resource 2 without stock (5, 3),
// an empty cell and resource 3 never priced (2, 1).
class DDialogStorePriceTest : public TInfoDialogFixture
{
protected:
    void SetUp() override
    {
        TInfoDialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_Own = Fighter<CStoreElement>(0x6101, *m_Avatar, 42, 41);
        m_Own->SetElementState(static_cast<TElementState>(26));
        // This limit decides how many cells the page lists, here 4, as long as the stock has that
        // many.
        m_Own->SetStoreMaxTypes(4);
        m_Own->SetMFU(1000);
        m_OwnStock =
            CreateElementInChunk<CStoreStock>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(0x6102, 0), false);
        // Prices and amounts live in the stock, an element of its own that is joined to the store
        // as its child.
        static_cast<CBTreeElement&>(*m_Own).InsertChild(*m_OwnStock);
        m_OwnStock->SetElementState(static_cast<TElementState>(20));
        // The arguments are cell, resource, sell price, buy price and amount. Cells count from 0,
        // and cell 2 is left out on purpose as the empty one.
        Cell(0, 1, 10, 6, 20);
        Cell(1, 2, 5, 3, 0);
        Cell(3, 3, 2, 1, 0);
        m_Avatar->SetShortAttributeLong(CAvatarPlayer::c_MFUAttribute, 500);
        // The two maximums are static and outlive the test, so they are kept here for TearDown;
        // the money test changes them.
        m_KeptAvatarMax = CAvatarPlayer::s_MaxMFU;
        m_KeptStoreMax = CStoreElement::s_MaxMFU;
    }
    void TearDown() override
    {
        CAvatarPlayer::s_MaxMFU = m_KeptAvatarMax;
        CStoreElement::s_MaxMFU = m_KeptStoreMax;
        TInfoDialogFixture::TearDown();
    }
    void Cell(int32_t cell, uint8_t type, int16_t sell, int16_t buy, int16_t amount)
    {
        m_OwnStock->SetResourceType(cell, type);
        m_OwnStock->SetSellPrice(cell, sell);
        m_OwnStock->SetBuyPrice(cell, buy);
        m_OwnStock->SetAmount(cell, amount);
    }
    DDialogStorePrice* Page() const { return static_cast<DDialogStorePrice*>(m_Dialog->GetPage(dtStorePrice)); }
    void Open()
    {
        ASSERT_TRUE(OpenFor(m_Mine, m_Own, dtStorePrice));
        ASSERT_EQ(m_Dialog->GetCurrentPage(), Page());
    }
    void Locked(const std::function<void()>& call)
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        call();
    }
    // A drag of the page's own kind dropped at the middle of `target`.
    bool Drop(DWnd* target, int32_t type, int32_t entry)
    {
        // The drag object belongs to the controller and is shared, so it is cleared before and
        // after the drop. m_Element keeps its default, which marks the drag as the page's own;
        // m_Extra carries the resource and the entry it comes from.
        TDragObject& drag = m_Controller->EditDragObject();
        drag = TDragObject{};
        drag.m_Kind = TDragPayload::c_Resource;
        drag.m_Extra = {type, entry, 0, 0};
        const TGfxRect r = target->GetScreenRect(false);
        bool taken = false;
        // The drop goes to the page and not to the target; the page finds the cell or the strip
        // from the screen point.
        Locked([&] { taken = Page()->OnDrop(0, (r.m_Left + r.m_Right) / 2, (r.m_Top + r.m_Bottom) / 2, nullptr); });
        drag = TDragObject{};
        // True means that the page took the drop, not that a cell changed: refused resources
        // return true as well.
        return taken;
    }
    std::vector<int32_t> Types() const
    {
        // One resource number for each entry in cell order, with 0 for an empty cell.
        std::vector<int32_t> types;
        for (int32_t e = 0; e < Page()->GetEntryCount(); ++e)
            types.push_back(Page()->GetEntry(e).m_Type);
        return types;
    }
    const DDragButton* StripIcon(int32_t resource) const
    {
        for (const DDialogStorePrice::TStripIcon& icon : Page()->GetStrip())
            if (icon.m_Resource == resource)
                return icon.m_Button;
        // Null stands for a resource the strip doesn't offer.
        return nullptr;
    }

    CStoreElement* m_Own = nullptr;
    CStoreStock* m_OwnStock = nullptr;
    int32_t m_KeptAvatarMax = 0;
    int32_t m_KeptStoreMax = 0;
};
}  // namespace

TEST_F(DDialogStorePriceTest, ATraderAtItsOwnersStoreGetsThePricesTabBesideTheTrade)
{
    ASSERT_TRUE(OpenFor(m_Mine, m_Own));
    EXPECT_EQ(ShownTabs(), (std::vector<int32_t>{dtBuySell, dtStorePrice}));
    // Page() casts without a check, so the type behind dtStorePrice is proved once here.
    EXPECT_NE(dynamic_cast<DDialogStorePrice*>(m_Dialog->GetPage(dtStorePrice)), nullptr);
    (void)m_Dialog->Hide();
    ASSERT_TRUE(OpenFor(m_Mine, m_Store));
    EXPECT_EQ(ShownTabs(), (std::vector<int32_t>{})) << "someone else's store: the trade alone, without tabs";
    EXPECT_EQ(CurrentIndex(), dtBuySell);
}

TEST_F(DDialogStorePriceTest, TheWorkingCopyHoldsEveryCellWithItsPricesAndBothSidesMoney)
{
    Open();
    DDialogStorePrice* page = Page();
    ASSERT_EQ(page->GetEntryCount(), 4);
    // The order is cell, resource, buy, sell, with the buy price first, unlike the fixture's Cell.
    const DDialogStorePrice::TEntry expected[] = {{0, 1, 6, 10}, {1, 2, 3, 5}, {2, 0, 0, 0}, {3, 3, 1, 2}};
    for (int32_t e = 0; e < 4; ++e)
    {
        SCOPED_TRACE(e);
        EXPECT_EQ(page->GetEntry(e).m_Cell, expected[e].m_Cell);
        EXPECT_EQ(page->GetEntry(e).m_Type, expected[e].m_Type);
        EXPECT_EQ(page->GetEntry(e).m_Buy, expected[e].m_Buy);
        EXPECT_EQ(page->GetEntry(e).m_Sell, expected[e].m_Sell);
    }
    EXPECT_EQ(page->GetPlayerMoney(), 500);
    EXPECT_EQ(page->GetStoreMoney(), 1000);
    EXPECT_EQ(page->GetTransfer(), 0);
    EXPECT_EQ(page->GetPlayerQuantity()->GetText(), u"500");
    EXPECT_EQ(page->GetStoreQuantity()->GetText(), u"1000");
    EXPECT_EQ(page->GetAmount()->GetText(), u"0");
    EXPECT_TRUE(page->IsEnabled());
    EXPECT_TRUE(page->GetOkButton()->IsEnabled());

    ASSERT_GE(page->GetLineCount(), 4);
    for (int32_t j = 0; j < page->GetLineCount(); ++j)
    {
        SCOPED_TRACE(j);
        const DDialogStorePrice::TLine& line = page->GetLine(j);
        // Only the four entries have a visible line, while the two background colours alternate on
        // the hidden lines as well.
        EXPECT_EQ(line.m_Back->IsVisible(), j < 4);
        EXPECT_EQ(line.m_Back->GetBackColors()[1], j % 2 == 0 ? 0xFF000000u : 0xFF5A5A5Au);
    }
    const DDialogStorePrice::TLine& first = page->GetLine(0);
    EXPECT_EQ(first.m_Sell->GetText(), u"10");
    EXPECT_EQ(first.m_Buy->GetText(), u"6");
    EXPECT_FALSE(first.m_Name->GetText().empty());
    // A cell with stock keeps its resource; one without can be dragged away; an empty cell
    // shows neither prices nor arrows.
    EXPECT_FALSE(first.m_Icon->IsDraggable());
    EXPECT_FALSE(first.m_Icon->HasDragData());
    const DDialogStorePrice::TLine& second = page->GetLine(1);
    EXPECT_TRUE(second.m_Icon->IsDraggable());
    ASSERT_TRUE(second.m_Icon->HasDragData());
    EXPECT_EQ(second.m_Icon->GetDragData().m_Kind, 3);
    EXPECT_EQ(second.m_Icon->GetDragData().m_Element, NullElementID);
    // Resource 2, dragged from entry 1.
    EXPECT_EQ(second.m_Icon->GetDragData().m_Extra, (std::array<int32_t, 4>{2, 1, 0, 0}));
    const DDialogStorePrice::TLine& empty = page->GetLine(2);
    for (DWnd* w : {empty.m_Name, empty.m_Sell, empty.m_Buy, empty.m_SellRaise, empty.m_BuyLower})
        EXPECT_FALSE(w->IsVisible());
    EXPECT_FALSE(empty.m_Icon->IsDraggable());

    // The strip: the market's traded resources, those in a cell disabled.
    ASSERT_FALSE(page->GetStrip().empty());
    // Being in a cell is what disables an icon, with or without stock: only resource 1 has any.
    for (const int32_t used : {1, 2, 3})
    {
        ASSERT_NE(StripIcon(used), nullptr) << used;
        EXPECT_FALSE(StripIcon(used)->IsEnabled()) << used;
    }
    ASSERT_NE(StripIcon(4), nullptr);
    EXPECT_TRUE(StripIcon(4)->IsEnabled());
    // A drag from the strip comes from no cell, and its entry number is 0.
    EXPECT_EQ(StripIcon(4)->GetDragData().m_Extra, (std::array<int32_t, 4>{4, 0, 0, 0}));
    EXPECT_EQ(page->GetStripWindow()->GetBackColors()[1], 0xFF5A5A5Au);
}

TEST_F(DDialogStorePriceTest, PricesStayWithinOneToTheSellPriceAndTheBuyPriceTo20000)
{
    Open();
    struct TCase
    {
        const char* m_Name;
        bool m_Sell;
        int32_t m_Delta;
        int32_t m_SellAfter;
        int32_t m_BuyAfter;
    };
    // The cases build on each other, starting from sell 10 and buy 6 in cell 0. The rule is 1 <=
    // buy <= sell <= 20000, and a step too far stops at the limit instead of being refused: buy 10
    // + 1000 ends at the sell price 15, and sell 15 - 100 ends at the buy price 10.
    const TCase cases[] = {
        {"sell raised", true, 5, 15, 6},
        {"buy raised", false, 4, 15, 10},
        {"buy stops at the sell price", false, 1000, 15, 15},
        {"sell cannot go below the buy price", true, -1000, 15, 15},
        {"buy lowered", false, -5, 15, 10},
        {"sell lowered down to buy", true, -100, 10, 10},
        {"buy stops at 1", false, -1000, 10, 1},
        {"sell stops at 20000", true, 30000, 20000, 1},
        {"and stays there", true, 1, 20000, 1},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Locked([&] { c.m_Sell ? Page()->ChangeSellPrice(0, c.m_Delta) : Page()->ChangeBuyPrice(0, c.m_Delta); });
        EXPECT_EQ(Page()->GetEntry(0).m_Sell, c.m_SellAfter);
        EXPECT_EQ(Page()->GetEntry(0).m_Buy, c.m_BuyAfter);
    }
    EXPECT_EQ(Page()->GetLine(0).m_Sell->GetText(), u"20000");
    // The arrows step by the held count, by a thousand with Ctrl; an empty cell has no prices.
    EXPECT_EQ(DDialogStorePrice::ButtonStep(true, 0), 1000);
    EXPECT_EQ(DDialogStorePrice::ButtonStep(false, 25), DMMIHandler::GetAmountStep(25));
    Locked([&] { Page()->OnNotify(Page()->GetLine(1).m_SellLower, 2, 0); });
    EXPECT_EQ(Page()->GetEntry(1).m_Sell, 5 - DMMIHandler::GetAmountStep(0));
    Locked([&] { Page()->ChangeSellPrice(2, 50); });
    // The floor of 1 doesn't apply to an empty cell, whose prices stay 0.
    EXPECT_EQ(Page()->GetEntry(2).m_Sell, 0);
}

TEST_F(DDialogStorePriceTest, MoneyMovesStayWithinBothSidesLimits)
{
    CAvatarPlayer::s_MaxMFU = 1200;
    CStoreElement::s_MaxMFU = 1300;
    Open();
    struct TCase
    {
        const char* m_Name;
        bool m_ToStore;
        int32_t m_Step;
        int32_t m_Transfer;
    };
    // The transfer is positive towards the player and runs on from case to case. The player has
    // 500 of at most 1200, so it ends at 700; the store has 1000 of at most 1300, so it ends at
    // -300. The third case gives 700 - 200 = 500.
    const TCase cases[] = {
        {"to the player", false, 100, 100},
        {"up to the player's maximum", false, 5000, 700},
        {"back to the store", true, 200, 500},
        {"down to what the store may hold", true, 5000, -300},
        {"to the player again", false, 5000, 700},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Locked([&] { c.m_ToStore ? Page()->MoveMfuToStore(c.m_Step) : Page()->MoveMfuToPlayer(c.m_Step); });
        EXPECT_EQ(Page()->GetTransfer(), c.m_Transfer);
        // The labels show the outcome and not the present holdings: with a transfer of 700 the
        // player has 1200 and the store 300.
        EXPECT_EQ(Page()->GetAmount()->GetText(), std::u16string(StrPrintfW(u"%d", c.m_Transfer)));
        EXPECT_EQ(Page()->GetPlayerQuantity()->GetText(), std::u16string(StrPrintfW(u"%d", 500 + c.m_Transfer)));
        EXPECT_EQ(Page()->GetStoreQuantity()->GetText(), std::u16string(StrPrintfW(u"%d", 1000 - c.m_Transfer)));
    }
    // Neither side goes below 0: the player's 500 and the store's 1000 are all there is.
    CStoreElement::s_MaxMFU = 100000;
    CAvatarPlayer::s_MaxMFU = 100000;
    Locked([&] { Page()->MoveMfuToStore(100000); });
    EXPECT_EQ(Page()->GetTransfer(), -500);
    Locked([&] { Page()->MoveMfuToPlayer(100000); });
    EXPECT_EQ(Page()->GetTransfer(), 1000);
    // The buttons: the left one moves money into the store, the right one to the player.
    Locked([&] { Page()->OnNotify(Page()->GetMfuLower(), 2, 0); });
    EXPECT_EQ(Page()->GetTransfer(), 1000 - DMMIHandler::GetAmountStep(0));
    Locked([&] { Page()->OnNotify(Page()->GetMfuRaise(), 2, 0); });
    EXPECT_EQ(Page()->GetTransfer(), 1000);
}

TEST_F(DDialogStorePriceTest, DropsFillAFreeCellOnceAndTheStripEmptiesACellWithoutStock)
{
    Open();
    DDialogStorePrice* page = Page();
    CMarketSystem* market = m_Core.GetContentGlobals()->GetMarketSystem();
    // Read from the market and not written as a number, because a newly filled cell starts at this
    // sell price.
    const int32_t maxPrice = market->GetResource(4).m_MaxPrice;
    struct TCase
    {
        const char* m_Name;
        int32_t m_Line;  // -1: the strip
        int32_t m_Type;
        int32_t m_Entry;
        std::vector<int32_t> m_Types;
    };
    // Each case starts from the cells the one before left. A resource may be in one cell only, so
    // 4 is refused in cell 3 once cell 2 has it. The strip empties a cell only if the entry holds
    // the dragged resource: 2 with entry 0, which holds 1, changes nothing, while 2 with entry 1
    // turns that cell to 0.
    const TCase cases[] = {
        {"a resource already in a cell", 2, 1, 0, {1, 2, 0, 3}},
        {"a cell in use", 1, 4, 0, {1, 2, 0, 3}},
        {"an empty cell", 2, 4, 0, {1, 2, 4, 3}},
        {"the same again elsewhere", 3, 4, 0, {1, 2, 4, 3}},
        {"a never priced cell", 3, 6, 0, {1, 2, 4, 6}},
        {"to the strip, naming another entry", -1, 2, 0, {1, 2, 4, 6}},
        {"a cell to the strip", -1, 2, 1, {1, 0, 4, 6}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        DWnd* target = c.m_Line < 0 ? page->GetStripWindow() : page->GetLine(c.m_Line).m_Back;
        EXPECT_TRUE(Drop(target, c.m_Type, c.m_Entry));
        EXPECT_EQ(Types(), c.m_Types);
    }
    // The new entry starts at buy 1 and the market's highest price.
    EXPECT_EQ(page->GetEntry(2).m_Buy, 1);
    EXPECT_EQ(page->GetEntry(2).m_Sell, maxPrice);
    // Emptying a cell clears its price along with its resource.
    EXPECT_EQ(page->GetEntry(1).m_Sell, 0);
    EXPECT_FALSE(StripIcon(4)->IsEnabled());
    EXPECT_TRUE(StripIcon(2)->IsEnabled()) << "back in the strip";
    // Another kind of drag is not the page's.
    TDragObject& drag = m_Controller->EditDragObject();
    drag.m_Kind = TDragPayload::c_Resource;
    // The kind is the same as in Drop, but the element is set. Cell 1 was emptied above and must
    // stay at 0 instead of taking resource 7.
    drag.m_Element = m_Mine->GetUniqueID();
    drag.m_Extra = {7, 1, 0, 0};
    const TGfxRect r = page->GetLine(1).m_Back->GetScreenRect(false);
    Locked([&] { (void)page->OnDrop(0, r.m_Left + 5, r.m_Top + 5, nullptr); });
    drag = TDragObject{};
    EXPECT_EQ(Types(), (std::vector<int32_t>{1, 0, 4, 6}));
}

TEST_F(DDialogStorePriceTest, OkSendsTheChangedCellsFromTheLastAndWaitsForTheStore)
{
    Open();
    // Cells 1 and 3 change, and 500 go into the store.
    Locked([&] {
        // Cell 1 goes from sell 5 to 12 and cell 3 from buy 1 to 2, which is as high as its sell
        // price allows.
        Page()->ChangeSellPrice(1, 7);
        Page()->ChangeBuyPrice(3, 1);
        Page()->MoveMfuToStore(500);
    });
    const size_t before = SentOfType(CUpdateStoreMsg::c_Type).size();
    Locked([&] { Page()->OnNotify(Page()->GetOkButton(), 2, 0); });
    const std::vector<TCapturedMsg> sent = SentOfType(CUpdateStoreMsg::c_Type);
    ASSERT_EQ(sent.size(), before + 1);
    // The body starts with the store's id, then the transfer in four bytes, low byte first (-500
    // is 0xFFFFFE0C), and the number of cells in one byte.
    std::vector<uint8_t> body = Id(m_Own->GetUniqueID());
    for (const uint8_t b : {0x0C, 0xFE, 0xFF, 0xFF, 2})  // -500, two cells
        body.push_back(b);
    // Six bytes for each cell: cell, resource, sell price and buy price, the prices in two bytes,
    // low byte first. Cell 3 with 2 and 2 comes before cell 1 with 12 and 3, as the page goes
    // through the cells from the last.
    for (const uint8_t b : {3, 3, 2, 0, 2, 0, 1, 2, 12, 0, 3, 0})
        body.push_back(b);
    EXPECT_EQ(BodyOf(sent.back()), body);
    // The message is addressed to the trader; the store is named only in the body.
    EXPECT_EQ(ElementOf(sent.back()), m_Mine->GetUniqueID().Get64());
    EXPECT_FALSE(Page()->IsEnabled());
    EXPECT_FALSE(Page()->GetOkButton()->IsEnabled());
    EXPECT_FALSE(Page()->GetCancelButton()->IsEnabled());

    // Another element's reply is not the page's; the store's reloads or closes.
    Locked([&] { m_Dialog->OnContentReply(m_Store, 0, 1); });
    EXPECT_FALSE(Page()->IsEnabled());
    // The last argument decides what the reply does: 1 loads the page again, 0 closes the dialog
    // as at the end of this test.
    Locked([&] { m_Dialog->OnContentReply(m_Own, 0, 1); });
    EXPECT_TRUE(Page()->IsEnabled());
    EXPECT_TRUE(Page()->GetOkButton()->IsEnabled());
    EXPECT_EQ(Page()->GetTransfer(), 0);
    // Nothing applied the message to the store in this test, so the reload brings back the old
    // price of 5 in place of 12.
    EXPECT_EQ(Page()->GetEntry(1).m_Sell, 5) << "read again from the store";
    // OK sends nothing without a change, so one unit of money is moved to have a request the store
    // can answer.
    Locked([&] { Page()->MoveMfuToPlayer(1); });
    Locked([&] { Page()->OnNotify(Page()->GetOkButton(), 2, 0); });
    Locked([&] { m_Dialog->OnContentReply(m_Own, 0, 0); });
    EXPECT_FALSE(m_Dialog->IsOpen());
}

TEST_F(DDialogStorePriceTest, NothingChangedSendsNothingAndTheEditsAreComparedWithTheStore)
{
    Open();
    const size_t before = SentOfType(CUpdateStoreMsg::c_Type).size();
    // Starts as true, so the check fails if SendChanges doesn't set it to false.
    bool sent = true;
    Locked([&] { sent = Page()->SendChanges(); });
    EXPECT_FALSE(sent);
    EXPECT_EQ(SentOfType(CUpdateStoreMsg::c_Type).size(), before);
    // Nothing was sent and no reply will come, so the page must not disable itself here.
    EXPECT_TRUE(Page()->IsEnabled());
    // A change undone is no change.
    Locked([&] {
        // 10 + 3 - 3 is the store's price again. Only a comparison with the store gives this
        // result; a mark set at each edit would still send the cell.
        Page()->ChangeSellPrice(0, 3);
        Page()->ChangeSellPrice(0, -3);
        sent = Page()->SendChanges();
    });
    EXPECT_FALSE(sent);
    // A transfer alone goes, with no cells.
    Locked([&] {
        Page()->MoveMfuToPlayer(40);
        sent = Page()->SendChanges();
    });
    ASSERT_TRUE(sent);
    const std::vector<TCapturedMsg> out = SentOfType(CUpdateStoreMsg::c_Type);
    ASSERT_EQ(out.size(), before + 1);
    std::vector<uint8_t> body = Id(m_Own->GetUniqueID());
    // The transfer of 40 in four bytes, then a cell count of 0 that ends the body.
    for (const uint8_t b : {40, 0, 0, 0, 0})
        body.push_back(b);
    EXPECT_EQ(BodyOf(out.back()), body);
}

TEST_F(DDialogStorePriceTest, TenCellsScrollUnderTheLinesAndThePositionIsPulledBack)
{
    m_Own->SetStoreMaxTypes(12);
    Open();
    DDialogStorePrice* page = Page();
    // The smaller number counts: the store allows 12 types, but the stock has cells 0 to 9.
    ASSERT_EQ(page->GetEntryCount(), 10) << "the stock holds ten cells";
    // The number of lines comes from the page's layout, so the limits below are worked out from
    // it.
    const int32_t lines = page->GetLineCount();
    ASSERT_GT(lines, 0);
    ASSERT_LT(lines, 10);
    auto* bar = dynamic_cast<DScrollBar*>(page->GetScroller());
    ASSERT_NE(bar, nullptr);
    // The highest first entry is the one that puts entry 9 on the last line.
    EXPECT_EQ(bar->GetThumbRangeMax(), 10 - lines);
    Locked([&] { page->OnNotify(page->GetScroller(), 1, 2); });
    EXPECT_EQ(page->GetFirst(), 2);
    EXPECT_EQ(page->GetLine(0).m_Entry, 2);
    Locked([&] { page->OnNotify(page->GetScroller(), 1, 50); });
    EXPECT_EQ(page->GetFirst(), 10 - lines);
    EXPECT_EQ(page->GetLine(lines - 1).m_Entry, 9);
    // The scroll bar is set back as well, so its thumb agrees with the list after a value that was
    // too high.
    EXPECT_EQ(bar->GetValue(), 10 - lines);
}
