/*
 * Runs the trade dialog between a trader unit and a shop, which is a city market or a store. Fill
 * builds a row for each tradable resource that either side holds, ShowRowsFrom puts a stretch of
 * the rows on the fixed lines, and the arrows change the pending deal through StepBuy or StepSell
 * and then ApplyStep. The deal lives in m_Amounts, indexed by resource: above zero the trader
 * sells, below zero it buys. BuildTransaction turns it into deal lines, to test or to send them.
 * After sending, the controls go off, and OnContentReply closes the dialog or opens it afresh.
 */
#include "faceplate/mmi/DDialogBuySell.h"
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "groundwork/logger/CLogger.h"
#include "platform/window/WindowMessages.h"
#include "rulebook/city/CCityShop.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/place/CStoreElement.h"
#include "rulebook/unit/CTraderUnit.h"

namespace
{
constexpr uint8_t c_MarketPlaceType = 58;
constexpr uint8_t c_ResourceIconType = 95;
constexpr int32_t c_IconSheet = 4;
constexpr uint32_t c_LabelFlags = 0x62;
constexpr uint32_t c_LineFlags = 0x215A;
constexpr uint32_t c_IconFlags = 0x142;

// The first header's text is set by Fill.
constexpr TPageColumn c_Headers[] = {
    {u"ListName", 80, 160, nullptr},
    {u"ListPriceSell", 175, 260, "Dialog BuySell Sell"},
    {u"ListPriceBuy", 275, 355, "Dialog BuySell Buy"},
    {u"ListAmount", 370, 445, "Dialog BuySell Amount"},
};

// Bounds the amount on both sides while it is still 32 bits wide; the cast to 16 bits comes after
// that.
int16_t ClampAmount(int32_t value)
{
    return int16_t(std::clamp(value, -DDialogBuySell::c_AmountLimit, DDialogBuySell::c_AmountLimit));
}
}  // namespace

DDialogBuySell::DDialogBuySell() = default;

DDialogBuySell::~DDialogBuySell() = default;

bool DDialogBuySell::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DDialogPage::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    // Without a handler there are no texts or child windows. The null tests on the windows in Fill
    // and FillLine cover that state.
    if (!mmi)
        return made;
    m_ResourceText = mmi->GetText("Dialog BuySell Resource");
    m_InvalidText = mmi->GetText("Dialog BuySell Invalid Transaction");
    m_MoneyText = mmi->GetText("Dialog BuySell MFU");
    m_CityMoneyText = mmi->GetText("Dialog BuySell City MFU");
    m_MinusText = mmi->GetText("Dialog BuySell Item Is Minus");
    // 1
    (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Bottom", this, 0);
    (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Title", this, 0);
    m_Ok = mmi->CreateWndFromDat(u"Dialog Box Ok", this, 0);
    m_Cancel = mmi->CreateWndFromDat(u"Dialog Box Cancel", this, 0);
    m_Highlight = mmi->CreateWndFromDat(u"Unit Screen Highlight", this, 0);
    // 2
    for (size_t i = 0; i < m_Headers.size(); ++i)
    {
        const TPageColumn& h = c_Headers[i];
        m_Headers[i] = MakeLabel(h.m_Name, TGfxRect{h.m_Left, 2, h.m_Right, 20}, this,
                                 h.m_Key ? mmi->GetText(h.m_Key) : std::u16string());
        (void)m_Headers[i]->SetFont(mmi->GetFont(DMMIHandler::mfBold));
    }
    // 3
    (void)mmi->CreateWndFromDat(u"Info Dialog Scroll Seperator", this, 0);
    m_ScrollBar = mmi->CreateWndFromDat(u"Dialog BuySell Scroller", this, 0);
    // The bar is told how many rows fit on the page, as the positions SetScroll gives it are
    // counted in rows.
    if (auto* bar = dynamic_cast<DScrollBar*>(m_ScrollBar))
        bar->SetVisibleCount(c_Lines);
    // 4
    const auto [iconWidth, iconHeight] = mmi->GetResources().GetIconSize(c_IconSheet);
    // The text's top follows from the icon's height: an icon 32 high gives 36 / 2 - 5 = 13.
    const int32_t textTop = (iconHeight + 4) / 2 - 5;
    for (int32_t i = 0; i < c_Lines; ++i)
    {
        TLine& line = m_Lines[size_t(i)];
        const int32_t top = c_LineTop + c_LineHeight * i;
        // The line's other windows are children of this back, so their coordinates are relative to
        // it, and hiding the back takes the whole line off the screen.
        DWnd* back = MakeLineBack(this, c_LineFlags, TGfxRect{0, top, 562, top + c_LineHeight},
                                  i % 2 == 0 ? c_EvenLine : c_OddLine);
        line.m_Back = back;
        line.m_Icon = new DWnd();
        const TGfxRect iconRect{15, 2, 15 + iconWidth, 2 + iconHeight};
        (void)line.m_Icon->Create(u"LineIcon", c_IconFlags, &iconRect, back, 0);
        line.m_Icon->SetNotifyParent(true);
        const int32_t textBottom = textTop + 18;
        int32_t left = iconRect.m_Right + 38;
        line.m_Name = MakeLabel(u"LineName", TGfxRect{left, textTop, left + 80, textBottom}, back, u"?");
        // Both price labels take their edges from c_Headers, so a change to a header's range moves
        // the column under it too.
        line.m_ServerPrice =
            MakeLabel(u"LineServerPrice", TGfxRect{c_Headers[1].m_Left, textTop, c_Headers[1].m_Right, textBottom},
                      back, u"0");
        line.m_ClientPrice =
            MakeLabel(u"LineClientPrice", TGfxRect{c_Headers[2].m_Left, textTop, c_Headers[2].m_Right, textBottom},
                      back, u"0");
        left = c_Headers[3].m_Left;
        line.m_ShopQuantity = MakeLabel(u"LineSrvQuant", TGfxRect{left, textTop, left + 32, textBottom}, back, u"0");
        int32_t previousRight = left + 32;
        line.m_Left = mmi->CreateWndFromDat(u"Dialog Box Left Btn", back, 0);
        line.m_Right = mmi->CreateWndFromDat(u"Dialog Box Right Btn", back, 0);
        for (DWnd* arrow : {line.m_Left, line.m_Right})
        {
            const TGfxRect r = arrow->GetRect();
            // Each arrow is placed from the right edge of the window before it. The shop quantity
            // ends at 370 + 32 = 402, so the left arrow starts at 405; if the arrows are 16 wide,
            // the right one starts at 421 + 14 = 435 and the trader quantity at 451 + 13 = 464.
            const int32_t x = previousRight + (arrow == line.m_Left ? 3 : 14);
            (void)arrow->SetRect(x, textTop, x + (r.m_Right - r.m_Left), textTop + (r.m_Bottom - r.m_Top), false);
            arrow->SetNotifyParent(true);
            previousRight = x + (r.m_Right - r.m_Left);
        }
        left = previousRight + 13;
        line.m_TraderQuantity = MakeLabel(u"LineCliQuant", TGfxRect{left, textTop, left + 67, textBottom}, back, u"0");
    }
    // 5
    const TGfxRect moneyRects[2] = {{20, 357, 170, 380}, {175, 357, 375, 380}};
    const int32_t indents[2] = {50, 80};
    for (size_t i = 0; i < 2; ++i)
    {
        auto* label = new DValueLabel();
        (void)label->CreateValueLabel(u"MoneyLabel", c_LabelFlags, &moneyRects[i], indents[i], this, 0);
        label->SetColors(c_NoColour, 0xFF00FF00);
        m_MoneyLabels[i] = label;
    }
    return made;
}

// Looks the unit up anew on each call instead of keeping a pointer; null when the dialog's element
// is missing or is no trader.
CTraderUnit* DDialogBuySell::Trader() const
{
    CBaseElement* element = GetElement();
    return element && element->IsElementOfType(CTraderUnit::c_ElementType) ? dynamic_cast<CTraderUnit*>(element)
                                                                           : nullptr;
}

// Gives 1 for a city market, 2 for a store and 0 for neither or null. Both the element type and
// the C++ class are tested, which is what lets the callers use static_cast after a result of 1 or
// 2.
int32_t DDialogBuySell::ShopKind(CBaseElement* shop) const
{
    if (shop && shop->IsElementOfType(c_MarketPlaceType) && dynamic_cast<CCityShop*>(shop))
        return 1;
    if (shop && shop->IsElementOfType(cetStore) && dynamic_cast<CStoreElement*>(shop))
        return 2;
    return 0;
}

int32_t DDialogBuySell::ShopMoney(CBaseElement* shop) const
{
    switch (ShopKind(shop))
    {
    case 1:
        return static_cast<CCityShop*>(shop)->GetCityMFU();
    case 2:
        // The store's money is unsigned, so it is capped before the cast: 3000000000 becomes
        // 2147483647 and not a negative sum.
        return int32_t(std::min<uint32_t>(static_cast<CStoreElement*>(shop)->GetMFU(), INT32_MAX));
    default:
        return 0;
    }
}

int32_t DDialogBuySell::ArrowStep(bool control, int32_t repeat)
{
    return control ? c_ControlStep : DMMIHandler::GetAmountStep(repeat);
}

// Market prices depend on the amount in the pending deal, so a row needs pricing again whenever
// its amount changes. Store prices depend on the resource alone here. With neither kind of shop
// the row's prices stay as they are.
void DDialogBuySell::PriceRow(TRow& row, CBaseElement* shop, CTraderUnit& trader) const
{
    const int32_t amount = m_Amounts[size_t(row.m_Resource)];
    if (ShopKind(shop) == 1)
    {
        const auto* market = static_cast<CCityShop*>(shop);
        const int32_t materialism = trader.GetTradeMaterialism(trader);
        // The two prices are asked with opposite signs. When the trader buys 10 the amount is -10,
        // so the sell price is asked for 10 and the buy price for -10.
        row.m_SellPrice = market->GetSellPrice(row.m_Resource, -amount, materialism);
        row.m_BuyPrice = market->GetBuyPrice(row.m_Resource, amount, materialism);
    }
    else if (ShopKind(shop) == 2)
    {
        auto* store = static_cast<CStoreElement*>(shop);
        row.m_SellPrice = store->GetSellPrice(row.m_Resource);
        row.m_BuyPrice = store->GetBuyPrice(row.m_Resource);
    }
}

void DDialogBuySell::Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
                          int32_t extra2)
{
    // The base class has to take in the two elements first, as Fill reads them back through
    // GetElement and GetNonPlayer.
    DDialogPage::Open(element, nonPlayer, parameter, extra1, extra2);
    Fill(true);
}

void DDialogBuySell::Refresh()
{
    // A sent deal leaves the dialog disabled until its reply, and Fill is skipped then so that the
    // pending amounts and rows stay as sent.
    if (IsEnabled())
        Fill(false);
    DDialogPage::Refresh();
}

void DDialogBuySell::EnableControls(bool enable)
{
    Enable(enable, true);
    for (DWnd* w : {m_Ok, m_Cancel})
        if (w)
            w->Enable(enable, true);
}

void DDialogBuySell::SetScroll(int32_t max, int32_t position, bool enabled)
{
    m_ScrollMax = max;
    m_ScrollPosition = position;
    m_ScrollEnabled = enabled;
    SetScrollBar(m_ScrollBar, max, position, enabled);
}

// With fresh set a new deal starts: amounts cleared, scroll at the top, controls on. Otherwise the
// rows are rebuilt from the present stock, while the deal and the scroll position are kept as far
// as they still fit.
void DDialogBuySell::Fill(bool fresh)
{
    // 1
    m_Highlighted = -1;
    int32_t position = m_ScrollPosition;
    if (fresh)
    {
        if (m_Highlight)
            (void)m_Highlight->Hide();
        EnableControls(true);
        position = 0;
        m_Amounts.fill(0);
    }
    // 2
    m_RowCount = 0;
    m_MoneyDelta = 0;
    if (m_Headers[0])
        m_Headers[0]->SetText(m_ResourceText);
    // The lines go back to a plain state first; FillLine enables the icon again on the lines it
    // fills.
    for (TLine& line : m_Lines)
    {
        for (DWnd* w : {line.m_ShopQuantity, line.m_TraderQuantity, line.m_Left, line.m_Right})
            if (w)
                (void)w->Show();
        if (line.m_Icon)
            line.m_Icon->Enable(false, true);
    }
    // 3
    CTraderUnit* trader = Trader();
    CBaseElement* shop = GetNonPlayer();
    CMarketSystem* market = Market();
    const int32_t kind = ShopKind(shop);
    bool cleared = false;
    if (trader && shop && market)
    {
        // The loop starts at 1, so resource 0 gets no row, and the bound keeps the row count below
        // c_MaxRows even if each resource passes the filters.
        const int32_t last = std::min(market->GetResourceCount(), c_MaxRows);
        for (int32_t i = 1; i < last; ++i)
        {
            if (!market->IsResourceTradable(i) || !market->IsResourceTransportable(i))
                continue;
            const int32_t traderQuantity = trader->GetCargoAmount(i);
            int32_t shopQuantity = 0;
            if (kind == 1)
                shopQuantity = static_cast<CCityShop*>(shop)->GetStock(i);
            else if (kind == 2)
                shopQuantity = static_cast<CStoreElement*>(shop)->GetStockAmount(i);
            int16_t& amount = m_Amounts[size_t(i)];
            // Cargo and stock may have shrunk since the last step. A sale of 50 with 30 left in
            // the cargo becomes 30; a purchase of -40 from a stock of 25 becomes -25.
            if (!fresh)
                amount = ClampAmount(std::max(std::min<int32_t>(amount, traderQuantity), -shopQuantity));
            // A store lists only resources it has a cell for, even when the trader carries others.
            // The cast is reached for kind 2 alone.
            const bool cell = kind != 2 || static_cast<CStoreElement*>(shop)->HasResourceCell(i);
            if (!cell || (traderQuantity <= 0 && shopQuantity <= 0))
                continue;
            TRow& row = m_Rows[size_t(m_RowCount)];
            row = TRow{};
            row.m_TraderQuantity = traderQuantity;
            row.m_ShopQuantity = shopQuantity;
            row.m_Name = market->GetResourceName(i);
            row.m_Resource = i;
            row.m_IconSubtype = uint8_t(i);
            PriceRow(row, shop, *trader);
            if (DMMIHandler* mmi = DMMIHandler::GetInstance())
                row.m_Icon = mmi->GetResources().GetTypeIconRect(c_ResourceIconType, uint8_t(i), c_IconSheet);
            ++m_RowCount;
        }
        // 4
        if (!fresh)
        {
            int total = 0;
            // The kept deal is tested again as a whole, because the amounts, the prices or the
            // player's money may have changed. The total is what the player pays, so a negative
            // one is income and the money delta is its opposite.
            if (BuildTransaction(true, &total) && total <= PlayerMoney(CoreGlobals->GetClientPlayerElement()))
                m_MoneyDelta = -total;
            else
            {
                // This has to be read before the amounts are cleared. A deal that was empty anyway
                // goes without a warning.
                cleared = std::any_of(m_Amounts.begin(), m_Amounts.end(), [](int16_t a) { return a != 0; });
                m_Amounts.fill(0);
                // The rows were priced above with the old amounts, so they are priced once more
                // with zero.
                for (int32_t r = 0; r < m_RowCount; ++r)
                    PriceRow(m_Rows[size_t(r)], shop, *trader);
            }
        }
    }
    // 5
    for (int32_t j = 0; j < c_Lines; ++j)
        if (DWnd* back = m_Lines[size_t(j)].m_Back)
            (void)(j < m_RowCount ? back->Show() : back->Hide());
    // With exactly c_Lines rows the maximum is 0 and the bar is still enabled. The old position is
    // cut to the new maximum, so a list that became shorter does not open past its end.
    if (m_RowCount > c_Lines - 1)
    {
        const int32_t max = m_RowCount - c_Lines;
        SetScroll(max, std::min(position, max), true);
    }
    else
        SetScroll(0, 0, false);
    // 6
    ShowRowsFrom(m_ScrollPosition);
    // 7
    UpdateHighlightAndMoney();
    if (m_Parent)
        m_Parent->Invalidate();
    // A deal that stopped fitting is dropped; the player learns why the amounts went.
    if (cleared)
        ShowLine(m_InvalidText, -1, c_WarningDurationMs);
}

void DDialogBuySell::ShowRowsFrom(int32_t position)
{
    AssignRows(m_Lines, m_RowCount, position, [this](int32_t line) { FillLine(line); });
}

void DDialogBuySell::SetLabel(DWnd* window, const std::u16string& text, uint32_t colour)
{
    if (!window)
        return;
    window->SetText(text);
    window->SetTextColors(colour, colour, colour, colour);
}

void DDialogBuySell::FillLine(int32_t index)
{
    if (index < 0 || index >= c_Lines)
        return;
    TLine& line = m_Lines[size_t(index)];
    if (line.m_Row < 0 || line.m_Row >= m_RowCount)
        return;
    const TRow& row = m_Rows[size_t(line.m_Row)];
    // The quantities show the state after the deal. With 30 in the cargo, 12 in the shop and an
    // amount of 5, the trader's label reads 25 and the shop's 17.
    const int32_t a = m_Amounts[size_t(row.m_Resource)];
    // 1
    const uint32_t shopColour = a != 0 ? c_ShopChanged : c_ShopUnchanged;
    const uint32_t traderColour = a != 0 ? c_TraderChanged : c_TraderUnchanged;
    // 2
    if (line.m_Icon)
    {
        DMMIHandler* mmi = DMMIHandler::GetInstance();
        line.m_Icon->SetTexture(mmi ? mmi->GetIconTexture() : -1, &row.m_Icon);
        line.m_Icon->Enable(true, true);
    }
    if (line.m_Name)
        line.m_Name->SetText(row.m_Name);
    // 3
    SetLabel(line.m_TraderQuantity, FormatNumber(u"%i", row.m_TraderQuantity - a), traderColour);
    // 4
    const int32_t s = a + row.m_ShopQuantity;
    // Below zero the deal takes more than the shop holds, and a text replaces the number.
    if (s < 0)
        SetLabel(line.m_ShopQuantity, m_MinusText, c_Minus);
    else
        SetLabel(line.m_ShopQuantity, FormatNumber(u"%i", s), shopColour);
    // 5
    for (auto [window, price] : {std::pair{line.m_ClientPrice, row.m_SellPrice}, std::pair{line.m_ServerPrice, row.m_BuyPrice}})
    {
        if (!window)
            continue;
        // A price of -1 means that there is none to show. The other branch must show the label
        // again, since the same line may have held a row without a price before.
        if (price == -1)
            (void)window->Hide();
        else
        {
            window->SetText(FormatNumber(u"%i", price));
            (void)window->Show();
        }
    }
    // 6
    if (line.m_Back)
        (void)line.m_Back->Show();
}

void DDialogBuySell::UpdateHighlightAndMoney()
{
    // 1
    bool shown = false;
    if (m_Highlight)
    {
        // The highlight belongs to a resource and not to a line, so it moves with its row when the
        // list scrolls and is hidden when the row leaves the page.
        for (const TLine& line : m_Lines)
        {
            if (m_Highlighted < 0 || line.m_Row < 0 || !line.m_Back || !line.m_Back->IsVisible() ||
                m_Rows[size_t(line.m_Row)].m_Resource != m_Highlighted)
                continue;
            // The icon's rectangle is relative to its line, while the highlight is a child of the
            // dialog, so the line's offset is added to it.
            const TGfxRect icon = line.m_Icon->GetRect();
            const TGfxRect back = line.m_Back->GetRect();
            (void)m_Highlight->SetRect(icon.m_Left + back.m_Left, icon.m_Top + back.m_Top, icon.m_Right + back.m_Left,
                                       icon.m_Bottom + back.m_Top, false);
            (void)m_Highlight->Show();
            shown = true;
            break;
        }
        if (!shown)
            (void)m_Highlight->Hide();
    }
    // 2
    CTraderUnit* trader = Trader();
    CEngineElement* owner = trader ? trader->GetOwnerPtr() : nullptr;
    CBaseElement* shop = GetNonPlayer();
    if (ShopKind(shop) != 0)
    {
        // Both sums show the state after the deal. A purchase for 120 makes the delta -120: the
        // player's 500 shows as 380 and the shop's 1000 as 1120.
        m_MoneyShown[0] = PlayerMoney(owner) + m_MoneyDelta;
        m_MoneyShown[1] = ShopMoney(shop) - m_MoneyDelta;
    }
    else
    {
        m_MoneyShown[0] = PlayerMoney(owner);
        m_MoneyShown[1] = 0;
    }
    const std::u16string* texts[2] = {&m_MoneyText, &m_CityMoneyText};
    for (size_t i = 0; i < 2; ++i)
        if (auto* label = dynamic_cast<DValueLabel*>(m_MoneyLabels[i]))
            label->SetCaptionAndNumber(texts[i]->c_str(), m_MoneyShown[i], c_NoColour);
}

// With check set the deal is only tried out, and its cost goes to total; otherwise it is sent. It
// returns false without touching total when the deal has too many resources or when the trader or
// the shop is gone, so callers must look at the result first.
bool DDialogBuySell::BuildTransaction(bool check, int* total)
{
    uint8_t resources[c_DealLines] = {};
    int16_t amounts[c_DealLines] = {};
    int32_t count = 0;
    for (int32_t r = 0; r < m_RowCount; ++r)
    {
        const int32_t resource = m_Rows[size_t(r)].m_Resource;
        const int16_t amount = m_Amounts[size_t(resource)];
        if (amount == 0)
            continue;
        // A deal has room for c_DealLines different resources; one more makes it invalid, and in
        // ApplyStep that undoes the step.
        if (count == c_DealLines)
            return false;
        resources[count] = uint8_t(resource);
        // The sign turns here: m_Amounts counts what leaves the trader, the deal lines what
        // reaches it. A purchase kept as -10 goes out as 10.
        amounts[count] = int16_t(-amount);
        ++count;
    }
    CTraderUnit* trader = Trader();
    CBaseElement* shop = GetNonPlayer();
    if (!trader || !shop)
        return false;
    // Only the used lines are given: a store refuses a line naming a resource without a
    // cell, resource 0 of the empty lines too. The message fills its six lines itself.
    if (check)
    {
        int sum = 0;
        const bool valid = trader->TradeWithShop(resources, amounts, count, *shop, sum);
        if (total)
            *total = sum;
        return valid;
    }
    return trader->SendTransactionMsg(resources, amounts, count, *shop);
}

// Tries to change one line's amount by d and settles for a smaller step when the full one is
// refused. The trial amount is written straight into m_Amounts, since BuildTransaction reads the
// deal from there.
void DDialogBuySell::ApplyStep(int32_t index, int32_t d, bool sale)
{
    TLine& line = m_Lines[size_t(index)];
    if (line.m_Row < 0 || line.m_Row >= m_RowCount)
        return;
    TRow& row = m_Rows[size_t(line.m_Row)];
    int16_t& a = m_Amounts[size_t(row.m_Resource)];
    const int16_t previous = a;
    CBaseElement* shop = GetNonPlayer();
    CTraderUnit* trader = Trader();
    const int32_t money = PlayerMoney(CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr);
    bool valid = false;
    int total = 0;
    // Each refusal halves the step, and integer division ends at zero for both signs: 20 is
    // followed by 10, 5, 2, 1, and -5 by -2 and -1. The step found is one that works, not always
    // the largest one.
    while (d != 0)
    {
        a = ClampAmount(previous + d);
        // The total covers the whole deal, not just this line, so sales on other lines help to pay
        // for a purchase.
        valid = BuildTransaction(true, &total) && total <= money;
        // The shop pays for what it buys.
        if (valid && sale && total < 0)
            valid = ShopMoney(shop) >= -total;
        if (valid)
            break;
        d /= 2;
    }
    // A step that starts at 0 never enters the loop, so it leaves valid false and ends in the
    // branch that restores the amount.
    if (valid && d != 0 && trader)
    {
        // The delta is replaced and not added to, because the total already covers the whole deal.
        // On a refused step it keeps the value of the deal that stands.
        m_MoneyDelta = -total;
        PriceRow(row, shop, *trader);
    }
    else
        a = previous;
    FillLine(index);
    UpdateHighlightAndMoney();
    if (m_Parent)
        m_Parent->Invalidate();
}

// Moves goods from the shop to the trader. On a line with a pending sale it takes back part of
// that sale first, as both share one signed amount.
void DDialogBuySell::StepBuy(int32_t index, int32_t step)
{
    if (index < 0 || index >= c_Lines || m_Lines[size_t(index)].m_Row < 0)
        return;
    const TRow& row = m_Rows[size_t(m_Lines[size_t(index)].m_Row)];
    const int32_t a = m_Amounts[size_t(row.m_Resource)];
    int32_t d = -step;
    // Stops at the shop's stock: with 12 in stock, nothing pending and a step of 20, the change is
    // -12.
    if (a + d < -row.m_ShopQuantity)
        d = -row.m_ShopQuantity - a;
    CTraderUnit* trader = Trader();
    const int32_t half = trader ? trader->GetCellCap() / 2 : 0;
    // One step moves at most half a cell. With a cell capacity of 20 the -12 becomes -10; without
    // a trader the half is 0 and nothing changes.
    d = std::max(d, -half);
    ApplyStep(index, d, false);
}

// The mirror of StepBuy: goods go from the trader to the shop, limited by the cargo and by half a
// cell. With 7 in the cargo and a step of 10 the change is 7, if half a cell allows it.
void DDialogBuySell::StepSell(int32_t index, int32_t step)
{
    if (index < 0 || index >= c_Lines || m_Lines[size_t(index)].m_Row < 0)
        return;
    const TRow& row = m_Rows[size_t(m_Lines[size_t(index)].m_Row)];
    const int32_t a = m_Amounts[size_t(row.m_Resource)];
    int32_t d = step;
    if (a + d > row.m_TraderQuantity)
        d = row.m_TraderQuantity - a;
    CTraderUnit* trader = Trader();
    const int32_t half = trader ? trader->GetCellCap() / 2 : 0;
    d = std::min(d, half);
    ApplyStep(index, d, true);
}

// Finds the line whose given window sent the notification; the member pointer picks the arrow or
// icon to compare. The null test keeps a null sender from matching a window that was never made.
// -1 means no line.
int32_t DDialogBuySell::LineOf(DWnd* sender, DWnd* TLine::*part) const
{
    for (int32_t i = 0; i < c_Lines; ++i)
        if (sender && m_Lines[size_t(i)].*part == sender)
            return i;
    return -1;
}

void DDialogBuySell::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (!sender || HideOnCancel(sender, m_Cancel))
        return;
    if (sender == m_Ok)
    {
        (void)BuildTransaction(false, nullptr);
        // The deal has been sent by now. The shop is locked and the controls go off, so the
        // amounts cannot change before the reply; without a shop to answer, the dialog simply
        // closes.
        CBaseElement* shop = GetNonPlayer();
        DMMIHandler* mmi = DMMIHandler::GetInstance();
        if (ShopKind(shop) != 0 && mmi)
        {
            mmi->LockElement(shop->GetUniqueID());
            EnableControls(false);
        }
        else if (m_Parent)
            (void)m_Parent->Hide();
        return;
    }
    if (sender == m_ScrollBar && event == 1)
    {
        // The position comes from outside, from the bar or the wheel, so it is bounded before rows
        // are picked by it.
        m_ScrollPosition = std::clamp(param, 0, std::max(m_RowCount, 0));
        ShowRowsFrom(m_ScrollPosition);
        UpdateHighlightAndMoney();
        if (m_Parent)
            m_Parent->Invalidate();
        return;
    }
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    const bool control = mmi && mmi->IsKeyDown(VK_CONTROL);
    // The arrows stand between the shop's quantity on the left and the trader's on the right, so
    // each moves goods the way it points: right buys, left sells.
    if (const int32_t line = LineOf(sender, &TLine::m_Right); line >= 0)
    {
        StepBuy(line, ArrowStep(control, param));
        return;
    }
    if (const int32_t line = LineOf(sender, &TLine::m_Left); line >= 0)
    {
        StepSell(line, ArrowStep(control, param));
        return;
    }
    if (const int32_t line = LineOf(sender, &TLine::m_Icon); line >= 0 && m_Lines[size_t(line)].m_Row >= 0)
    {
        // The resource is kept and not the line number, which is what lets the highlight survive
        // scrolling.
        m_Highlighted = m_Rows[size_t(m_Lines[size_t(line)].m_Row)].m_Resource;
        UpdateHighlightAndMoney();
    }
}

bool DDialogBuySell::OnMouseWheel(uint32_t, int32_t delta, int32_t, int32_t)
{
    m_ScrollPosition = WheelScroll(m_ScrollBar, m_ScrollPosition, m_ScrollMax, delta);
    // The wheel takes the same path as a move of the bar, so rows, highlight and money are updated
    // in one place.
    OnNotify(m_ScrollBar, 1, m_ScrollPosition);
    return true;
}

void DDialogBuySell::OnContentReply(CBaseElement* element, int32_t, int32_t value)
{
    // Replies about other elements are ignored; only the shop this dialog is open on counts.
    if (!element || element->GetUniqueID() != m_NonPlayerID)
        return;
    // Zero means that the deal went through, and the dialog closes. With another value the warning
    // is shown and the dialog opens again.
    if (value == 0)
    {
        if (m_Parent)
            (void)m_Parent->Hide();
        return;
    }
    ShowLine(m_InvalidText, -1, c_WarningDurationMs);
    // Opening again runs Fill with fresh set, which turns the controls back on after the send and
    // drops the refused amounts.
    Open(GetElement(), GetNonPlayer(), m_Parameter, 0, 0);
}
