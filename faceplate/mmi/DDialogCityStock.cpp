/*
 * Lists the resource stock of the shown element and scrolls through it in eight fixed rows. Open
 * resets the scroll position and calls Refresh, which has Collect rebuild m_Entries, clamps
 * m_First to the new length and writes the visible stretch of entries into the rows. The scroller
 * comes back through OnNotify, which changes m_First and refreshes. Prices appear for a market
 * place alone and depend on the materialism of the acting element.
 */
#include "faceplate/mmi/DDialogCityStock.h"
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CCityShop.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/place/CStoreElement.h"
#include "rulebook/place/CStoreStock.h"
#include "rulebook/unit/CUnitElement.h"

namespace
{
constexpr uint8_t c_MarketPlaceType = 58;
constexpr uint8_t c_ResourceIconType = 95;
constexpr int32_t c_IconSheet = 4;
constexpr uint32_t c_LineFlags =
    DS_VISIBLE | DS_NOTEXTURE | DS_ENABLED | DS_REND2TEXTR | DS_SHOWBACK | DS_NOALPHAWRITE;
constexpr uint32_t c_IconFlags = DS_VISIBLE | DS_REND2TEXTR | DS_SHOWBACK;
constexpr uint32_t c_Centred = 5;
constexpr uint32_t c_LeftCentred = 4;
constexpr int32_t c_ControlTop = 1;
constexpr int32_t c_ControlBottom = 36;

// The columns after the first also place the price and amount labels of the rows, so their order
// must match the member list in Create.
constexpr TPageColumn c_Headers[4] = {
    {u"ListName", 80, 160, "Dialog BuySell Resource"},
    {u"ListPriceSell", 175, 260, "Dialog BuySell Sell"},
    {u"ListPriceBuy", 285, 365, "Dialog BuySell Buy"},
    {u"ListAmount", 409, 474, "Dialog BuySell Amount"},
};

// Gives null for anything but a market place; Refresh relies on that to decide whether prices are
// shown.
CCityShop* AsMarketPlace(CBaseElement& element)
{
    return element.IsElementOfType(c_MarketPlaceType) ? dynamic_cast<CCityShop*>(&element) : nullptr;
}
}  // namespace

DDialogCityStock::DDialogCityStock() = default;

DDialogCityStock::~DDialogCityStock() = default;

bool DDialogCityStock::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DDialogPage::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return made;
    // 1, 2
    (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Title", this, 0);
    (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Bottom", this, 0);
    for (size_t i = 0; i < m_Headers.size(); ++i)
    {
        const TPageColumn& h = c_Headers[i];
        m_Headers[i] = MakeHeader(h.m_Name, TGfxRect{h.m_Left, 0, h.m_Right, 20}, this, mmi->GetText(h.m_Key),
                                  i == 0 ? c_LeftCentred : c_Centred);
    }
    (void)mmi->CreateWndFromDat(u"Info Dialog Scroll Seperator", this, 0);
    m_Scroller = mmi->CreateWndFromDat(u"Dialog BuySell Scroller", this, 0);
    if (auto* bar = dynamic_cast<DScrollBar*>(m_Scroller))
        bar->SetVisibleCount(c_Lines);
    m_Cancel = mmi->CreateWndFromDat(u"Dialog Box Cancel", this, 0);
    // 3
    const int32_t right = m_Scroller ? m_Scroller->GetRect().m_Left - 1 : m_Rect.m_Right - m_Rect.m_Left;
    // Rows end one short of the scroller's left edge, or at the page's width if there is no
    // scroller. Row 0 covers 23 to 60 and row 7 covers 282 to 319.
    for (int32_t n = 0; n < c_Lines; ++n)
    {
        TLine& line = m_Lines[size_t(n)];
        const int32_t top = c_LineTop + c_LineHeight * n;
        DWnd* back = MakeLineBack(this, c_LineFlags, TGfxRect{0, top, right, top + c_LineHeight},
                                  n % 2 == 0 ? c_EvenLine : c_OddLine);
        line.m_Back = back;
        auto* icon = new DButton();
        const TGfxRect iconRect{15, c_ControlTop, 51, c_ControlBottom};
        (void)icon->CreateButton(u"LineIcon", c_IconFlags, &iconRect, back, 0, false, false, false, false);
        line.m_Icon = icon;
        line.m_Name = MakeLabel(u"LineName", TGfxRect{86, c_ControlTop, 228, c_ControlBottom}, back, u"", c_LeftCentred);
        // Pointers to the row's members let one loop make the three number labels. The k + 1 skips
        // the name header, so k = 0 lands at 175 to 260 under the sell header.
        DWnd** columns[3] = {&line.m_SellPrice, &line.m_BuyPrice, &line.m_Amount};
        const char16_t* names[3] = {u"LineSellPrice", u"LineBuyPrice", u"LineAmount"};
        for (size_t k = 0; k < 3; ++k)
            *columns[k] = MakeLabel(names[k],
                                    TGfxRect{c_Headers[k + 1].m_Left, c_ControlTop, c_Headers[k + 1].m_Right,
                                             c_ControlBottom},
                                    back, u"0", c_Centred);
    }
    return made;
}

void DDialogCityStock::Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
                            int32_t extra2)
{
    DDialogPage::Open(element, nonPlayer, parameter, extra1, extra2);
    m_Refused = false;
    // A newly opened page starts at the top, whereas a plain refresh keeps the position.
    m_First = 0;
    Refresh();
}

// Rebuilds the list from scratch. False makes Refresh close the page; a store without stock, or a
// town hall with nothing to list, still gives true with an empty list.
bool DDialogCityStock::Collect(CBaseElement& shown)
{
    m_Entries.clear();
    CMarketSystem* market = Market();
    // Without a market the count is 0. The table loop further down then makes no pass, so market
    // is not dereferenced there, and store cells with a type above 0 are skipped as unknown.
    const int32_t count = market ? market->GetResourceCount() : 0;
    // Open does not clear m_TableLogged, so a page object writes one such message however many
    // entries it skips later.
    const auto skip = [this](const char* what, int32_t index) {
        if (!m_TableLogged)
            GLog(lmMMI, lsSevere, "City stock: resource %d skipped (%s)\n", index, what);
        m_TableLogged = true;
    };
    // A store lists its own cells, whatever the market's table holds.
    if (shown.IsElementOfType(cetStore))
    {
        auto* store = dynamic_cast<CStoreElement*>(&shown);
        CStoreStock* stock = store ? store->GetStock() : nullptr;
        if (!store)
            return false;
        // The smaller limit wins, so a store that allows more types than c_Cells is not read past
        // its cells.
        const int32_t cells = std::min<int32_t>(store->GetStoreMaxTypes(), CStoreStock::c_Cells);
        for (int32_t cell = 0; stock && cell < cells; ++cell)
        {
            const int32_t type = stock->GetResourceType(cell);
            const int32_t amount = stock->GetAmount(cell);
            // A cell with type 0 or amount 0 counts as empty; the loop for town halls and market
            // places likewise starts at resource 1.
            if (type == 0 || amount == 0)
                continue;
            if (type >= count)
            {
                skip("not in the market's table", type);
                continue;
            }
            m_Entries.push_back({type, amount});
        }
        return true;
    }
    // The market place is tried only if there is no town hall, so exactly one of the two pointers
    // is set once the test below has passed.
    CTownHall* hall = shown.IsElementOfType(CTownHall::c_ElementType) ? dynamic_cast<CTownHall*>(&shown) : nullptr;
    CCityShop* shop = hall ? nullptr : AsMarketPlace(shown);
    if (!hall && !shop)
        return false;
    if (count >= c_MaxResources)
        skip("LastItem<100", c_MaxResources);
    // The limit is at most 99 and is itself excluded: a table of 40 gives resources 1 to 39, and
    // one of 100 or more gives 1 to 98.
    const int32_t last = std::min(count, c_MaxResources - 1);
    for (int32_t i = 1; i < last; ++i)
    {
        // A resource must be both tradable and transportable to be listed here; a store's cells
        // are listed without this test.
        if (!market->IsResourceTradable(i) || !market->IsResourceTransportable(i))
            continue;
        int32_t amount = 0;
        if (hall)
        {
            // The town hall's pile has a fixed size, so its stock is not asked for an index at or
            // beyond that size.
            if (i >= TCityDataRecord::c_StockPileSize)
            {
                skip("resourceIndex<STOCK_PILE_SIZE", i);
                continue;
            }
            amount = hall->mResourceStock(i);
        }
        else
            amount = shop->GetStock(i);
        if (amount != 0)
            m_Entries.push_back({i, amount});
    }
    return true;
}

void DDialogCityStock::Refresh()
{
    // A null element is not refused: the list is emptied, the rows are hidden and the base's
    // refresh still runs at the end. An element of a kind that is not listed closes the page and
    // returns before that.
    CBaseElement* shown = GetNonPlayer();
    // 1
    if (shown && !Collect(*shown))
    {
        // The page lists town halls, market places and stores only.
        if (!m_Refused)
            GLog(lmMMI, lsSevere, "City stock page refused: %I64X is neither a town hall, a market place nor a store\n",
                 shown->GetUniqueID());
        // Keeps later refreshes from logging the same refusal again until Open clears it.
        m_Refused = true;
        Close();
        return;
    }
    if (!shown)
        m_Entries.clear();
    // 2
    int32_t materialism = c_DefaultMaterialism;
    // A unit brings its own materialism into the prices; for other elements, or none, the default
    // of 10 stands.
    if (CBaseElement* element = GetElement(); element && element->IsElementOfType(cetUnit))
        if (auto* unit = dynamic_cast<CUnitElement*>(element))
            materialism = unit->GetTradeMaterialism(*unit);
    // 4
    const int32_t count = int32_t(m_Entries.size());
    // The list may have shrunk since the last refresh, so the old position is pulled in. With 11
    // entries m_ScrollMax is 3, and a former m_First of 6 becomes 3, which shows entries 3 to 10.
    // With 5 entries both are 0.
    m_ScrollMax = std::max(count - c_Lines, 0);
    m_First = std::clamp(m_First, 0, m_ScrollMax);
    // 5
    CCityShop* shop = shown ? AsMarketPlace(*shown) : nullptr;
    CMarketSystem* market = Market();
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    for (int32_t j = 0; j < c_Lines; ++j)
    {
        TLine& line = m_Lines[size_t(j)];
        const int32_t k = m_First + j;
        // Hiding the back window is enough for a row past the end; its controls keep their old
        // contents until the row is used again.
        if (k >= count)
        {
            if (line.m_Back)
                (void)line.m_Back->Hide();
            continue;
        }
        const TEntry& entry = m_Entries[size_t(k)];
        if (line.m_Name && market)
            line.m_Name->SetText(market->GetResourceName(entry.m_Resource));
        if (line.m_Icon && mmi)
        {
            const TGfxRect icon = mmi->GetResources().GetTypeIconRect(c_ResourceIconType, uint8_t(entry.m_Resource),
                                                                      c_IconSheet);
            line.m_Icon->SetTexture(mmi->GetIconTexture(), &icon);
        }
        if (line.m_Amount)
            line.m_Amount->SetTextNumber(entry.m_Amount);
        // The same rows serve all kinds of element, so the prices are shown or hidden at each
        // fill; a page opened on a store after a market place must hide them again.
        for (DWnd* price : {line.m_SellPrice, line.m_BuyPrice})
            if (price)
                (void)(shop ? price->Show() : price->Hide());
        // Both prices are for a single unit, whatever amount is in stock.
        if (shop)
        {
            // What the market pays when the player sells, and what it asks when he buys.
            line.m_SellPrice->SetTextNumber(shop->GetBuyPrice(entry.m_Resource, 1, materialism));
            line.m_BuyPrice->SetTextNumber(shop->GetSellPrice(entry.m_Resource, 1, materialism));
        }
        if (line.m_Back)
            (void)line.m_Back->Show();
    }
    // 6
    if (auto* bar = dynamic_cast<DScrollBar*>(m_Scroller))
    {
        // The range is set first; m_First was clamped to the same maximum and therefore lies
        // within it.
        bar->SetRange(0, m_ScrollMax);
        bar->SetPosition(m_First);
    }
    if (m_Parent)
        m_Parent->Invalidate();
    DDialogPage::Refresh();
}

void DDialogCityStock::OnNotify(DWnd* sender, int32_t event, int32_t value)
{
    if (!sender || HideOnCancel(sender, m_Cancel))
        return;
    // Event 1 carries the new first entry in value; other scroller events are ignored.
    if (sender == m_Scroller && event == 1)
    {
        // Pulled back within the list by the refresh.
        m_First = std::max(value, 0);
        Refresh();
    }
}
