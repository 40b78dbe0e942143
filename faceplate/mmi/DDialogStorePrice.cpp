/*
 * Lets the player assign resources to a store's cells, set their prices and move money between
 * player and store, all as a local draft. Open copies the cells and both sums of money; arrows and
 * drops change only that copy, and Refresh draws it. Ok compares the draft with the live store and
 * sends the differences as one message. The controls then stay off until OnContentReply closes the
 * dialog or opens the page afresh. The pending transfer is positive towards the player and
 * negative towards the store.
 */
#include "faceplate/mmi/DDialogStorePrice.h"
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "faceplate/mmi/CUpdateStoreMsg.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DMsgWnd.h"
#include "faceplate/mmi/controls/DDragButton.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/font/FontFormat.h"
#include "platform/window/WindowMessages.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/place/CStoreElement.h"
#include "rulebook/place/CStoreStock.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint8_t c_ResourceIconType = 95;
constexpr int32_t c_IconSheet = 4;
constexpr uint32_t c_PanelFlags =
    DS_VISIBLE | DS_NOTEXTURE | DS_ENABLED | DS_REND2TEXTR | DS_SHOWBACK | DS_NOALPHAWRITE;
constexpr uint32_t c_StripIconFlags = DS_VISIBLE | DS_REND2TEXTR | DS_SHOWBACK;
constexpr uint32_t c_LabelFlags = 0x62;
constexpr uint32_t c_PanelColour = 0xFF5A5A5A;
constexpr int32_t c_HeaderTop = 2;
constexpr int32_t c_HeaderBottom = 20;
constexpr int32_t c_MfuHeight = 28;
constexpr int32_t c_LineGap = 5;
constexpr int32_t c_ScrollerWidth = 25;

// Left and right edges in pixels, shared by the headers and the list lines so that both stay
// aligned.
struct TColumn
{
    int32_t m_Left;
    int32_t m_Right;
};
constexpr TColumn c_NameColumn{60, 200};
constexpr TColumn c_SellColumn{220, 320};
constexpr TColumn c_BuyColumn{340, 440};
constexpr int32_t c_ArrowWidth = 16;

DDragButton* MakeIcon(const char16_t* name, const TGfxRect& rect, DWnd* parent)
{
    auto* icon = new DDragButton();
    (void)icon->CreateButton(name, c_StripIconFlags, &rect, parent, 0, false, false, true, false);
    return icon;
}

void ShowIcon(DDragButton& icon, int32_t resource)
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return;
    const TGfxRect r = mmi->GetResources().GetTypeIconRect(c_ResourceIconType, uint8_t(resource), c_IconSheet);
    // One source rectangle fills all four slots, so the icon looks the same in each of them.
    icon.SetTextures(mmi->GetIconTexture(), &r, &r, &r, &r);
}

// An arrow from the window file, placed with its own size.
DWnd* MakeArrow(DMMIHandler& mmi, const char16_t* name, DWnd* parent, int32_t x, int32_t y)
{
    DWnd* arrow = mmi.CreateWndFromDat(name, parent, 0);
    if (!arrow)
        return nullptr;
    const TGfxRect r = arrow->GetRect();
    (void)arrow->SetRect(x, y, x + (r.m_Right - r.m_Left), y + (r.m_Bottom - r.m_Top), true);
    return arrow;
}

void MoveDown(DWnd* window, int32_t by)
{
    if (!window)
        return;
    const TGfxRect r = window->GetRect();
    (void)window->SetRect(r.m_Left, r.m_Top + by, r.m_Right, r.m_Bottom + by, true);
}

void ShowWindow(DWnd* window, bool shown)
{
    if (window)
        (void)(shown ? window->Show() : window->Hide());
}

// Sums of money are worked out in 64 bits and narrowed here; a plain cast would turn 2147483647 +
// 1 into a negative number.
int32_t ClampToInt(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
}  // namespace

DDialogStorePrice::DDialogStorePrice() = default;

DDialogStorePrice::~DDialogStorePrice() = default;

int32_t DDialogStorePrice::ButtonStep(bool control, int32_t repeat)
{
    // Control gives a fixed step whatever the repeat count; otherwise the handler derives the step
    // from it.
    return control ? c_ControlStep : DMMIHandler::GetAmountStep(repeat);
}

bool DDialogStorePrice::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DDialogPage::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    // Everything below needs the handler; without it the page is made but stays empty.
    if (!mmi)
        return made;
    m_TooManyText = mmi->GetText("Dialog StorePrice Too Many Changes");
    // 1
    (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Bottom", this, 0);
    DWnd* title = mmi->CreateWndFromDat(u"Dialog Box Seperator Title", this, 0);
    const TColumn columns[3] = {c_NameColumn, c_SellColumn, c_BuyColumn};
    const char16_t* headerNames[3] = {u"ListName", u"ListPriceSell", u"ListPriceBuy"};
    const char* headerKeys[3] = {"Dialog BuySell Resource", "Dialog StorePrice Sell", "Dialog StorePrice Buy"};
    for (size_t i = 0; i < 3; ++i)
    {
        // The headers are placed as if there were no strip and are moved down once its height is
        // known.
        m_Headers[i] = MakeLabel(headerNames[i], TGfxRect{columns[i].m_Left, c_HeaderTop, columns[i].m_Right, c_HeaderBottom},
                                 this, mmi->GetText(headerKeys[i]));
        (void)m_Headers[i]->SetFont(mmi->GetFont(DMMIHandler::mfBig));
    }
    // Only the name column is aligned left, as the names in the lines are.
    m_Headers[0]->SetTextFormat(DT_LEFT | DT_VCENTER);
    m_Cancel = mmi->CreateWndFromDat(u"Dialog Box Cancel", this, 0);
    m_Ok = mmi->CreateWndFromDat(u"Dialog Box Ok", this, 0);

    // 2: the strip of the resources a cell can take.
    CMarketSystem* market = Market();
    std::vector<int32_t> resources;
    // With no market the loop does not run, and the page simply has no strip.
    for (int32_t r = 0; market && r < market->GetResourceCount(); ++r)
        if (market->IsResourceTradable(r) && market->IsResourceTransportable(r))
            resources.push_back(r);
    const auto [w, h] = mmi->GetResources().GetIconSize(c_IconSheet);
    // The separator gives the usable width; the page's own width stands in if it could not be
    // made.
    const int32_t width = title ? title->GetRect().m_Right - title->GetRect().m_Left : m_Rect.m_Right - m_Rect.m_Left;
    const int32_t n = int32_t(resources.size());
    int32_t stripHeight = 12;
    if (n > 0)
    {
        int32_t rows = 1;
        // Looks for the fewest rows that fit. With width 400, 20 icons and w 32, one row needs 640
        // and two need 320 each, so rows is 2, perRow 10 and gap (400 - 320) / 10 = 8. The check
        // for n > 0 keeps both divisors at 1 or more.
        while (rows < n && width < w * n / rows)
            ++rows;
        const int32_t perRow = n / rows + (n % rows != 0 ? 1 : 0);
        const int32_t gap = (width - perRow * w) / perRow;
        stripHeight = (n / perRow + (n % rows != 0 ? 1 : 0)) * h + 12;
        auto* strip = new DMsgWnd();
        const TGfxRect stripRect{0, 3, width, stripHeight - 1};
        (void)strip->Create(u"ResourceParent", c_PanelFlags, &stripRect, this, 0);
        strip->SetBackColors(c_PanelColour, c_PanelColour, c_PanelColour, c_PanelColour);
        m_StripWindow = strip;
        for (int32_t k = 0; k < n; ++k)
        {
            // Half a gap goes before the first icon. In the example above, icon 13 sits in row 1,
            // column 3, at x = 3 * 40 + 4 = 124.
            const int32_t x = (k % perRow) * (w + gap) + gap / 2;
            const int32_t y = 5 + (k / perRow) * h;
            DDragButton* icon = MakeIcon(u"AvailableResource", TGfxRect{x, y, x + w, y + h}, strip);
            ShowIcon(*icon, resources[size_t(k)]);
            TDragPayload payload;
            payload.m_Kind = TDragPayload::c_Resource;
            // The first value is the resource and the second an entry index, which OnDrop reads
            // back in that order.
            payload.m_Extra = {resources[size_t(k)], 0, 0, 0};
            icon->SetDragData(payload);
            icon->Enable(true, true);
            // The resource is kept with its button so that Refresh can switch off the ones already
            // in use.
            m_Strip.push_back({icon, resources[size_t(k)]});
        }
    }
    // Headers and title move by the same amount and keep their distance from each other.
    for (DWnd* header : m_Headers)
        MoveDown(header, stripHeight);
    MoveDown(title, stripHeight);

    // 3: the money line.
    const int32_t mfuTop = c_HeaderBottom + 4 + stripHeight;
    auto* mfu = new DMsgWnd();
    // With two icon rows of 32 the strip takes 76, so the money line runs from 20 + 4 + 76 = 100
    // to 128 and the list starts at 132.
    const TGfxRect mfuRect{0, mfuTop, width, mfuTop + c_MfuHeight};
    (void)mfu->Create(u"MFUParent", c_PanelFlags, &mfuRect, this, 0);
    mfu->SetBackColors(c_PanelColour, c_PanelColour, c_PanelColour, c_PanelColour);
    m_MfuParent = mfu;
    const int32_t textTop = (c_MfuHeight - 18) / 2;
    m_PlayerQuantity = MakeLabel(u"LineClientQuantity", TGfxRect{20, textTop, 150, textTop + 18}, mfu, u"0");
    // Each arrow raises the sum it stands next to: this one, beside the player's, moves money to
    // the player, and m_MfuLower, beside the store's, moves it to the store.
    m_MfuRaise = MakeArrow(*mmi, u"Dialog Box Right Btn", mfu, 160, textTop + 1);
    m_Amount = MakeLabel(u"LineAmount", TGfxRect{185, textTop, 285, textTop + 18}, mfu, u"0");
    m_MfuLower = MakeArrow(*mmi, u"Dialog Box Left Btn", mfu, 295, textTop + 1);
    m_StoreQuantity = MakeLabel(u"LineServerQuantity", TGfxRect{320, textTop, 450, textTop + 18}, mfu, u"0");
    DWnd* below = mmi->CreateWndFromDat(u"Dialog Box Seperator Title", this, 0);
    if (below)
    {
        const TGfxRect r = below->GetRect();
        (void)below->SetRect(r.m_Left, mfuRect.m_Bottom + 1, r.m_Right, mfuRect.m_Bottom + 1 + (r.m_Bottom - r.m_Top),
                             true);
    }

    // 4: the list with its scroller below the money line.
    const int32_t listTop = mfuRect.m_Bottom + 4;
    DWnd* separator = mmi->CreateWndFromDat(u"Info Dialog Scroll Seperator", this, 0);
    m_Scroller = mmi->CreateWndFromDat(u"Dialog BuySell Scroller", this, 0);
    int32_t listBottom = m_Rect.m_Bottom - m_Rect.m_Top;
    for (DWnd* window : {separator, m_Scroller})
        if (window)
        {
            const TGfxRect r = window->GetRect();
            // The scroller comes last, so its bottom edge decides when both windows exist; with
            // neither, the page's height remains.
            listBottom = r.m_Bottom;
            (void)window->SetRect(r.m_Left, listTop, r.m_Right, r.m_Bottom, true);
        }
    // Counts whole lines only, at most c_MaxLines; an area too low for one line gives 0.
    m_LineCount = std::clamp((listBottom - listTop) / c_LineHeight, 0, c_MaxLines);
    if (auto* bar = dynamic_cast<DScrollBar*>(m_Scroller))
        bar->SetVisibleCount(std::max(m_LineCount, 1));

    // 5
    const int32_t lineRight = width - c_ScrollerWidth;
    const int32_t lineText = (c_LineHeight - 18) / 2;
    for (int32_t j = 0; j < m_LineCount; ++j)
    {
        TLine& line = m_Lines[size_t(j)];
        const int32_t top = listTop + c_LineGap + c_LineHeight * j;
        // The other parts of a line are children of this window: their coordinates start at its
        // corner, and Refresh hides an unused line through it alone.
        DWnd* back = MakeLineBack(this, c_PanelFlags, TGfxRect{0, top, lineRight, top + c_LineHeight},
                                  j % 2 == 0 ? c_EvenLine : c_OddLine);
        line.m_Back = back;
        // An icon taller than the line starts at the top edge and not above it.
        const int32_t iconTop = std::max((c_LineHeight - h) / 2, 0);
        line.m_Icon = MakeIcon(u"LineIcon", TGfxRect{15, iconTop, 15 + w, iconTop + h}, back);
        line.m_Name = MakeLabel(u"LineName", TGfxRect{c_NameColumn.m_Left, lineText, c_NameColumn.m_Right, lineText + 18},
                                back, u"");
        line.m_Name->SetTextFormat(DT_LEFT | DT_VCENTER);
        // Fits two arrows and a number between a column's edges. For the sell column the arrows
        // start at 220 and 304 and the number runs from 238 to 302.
        const auto priceColumn = [&](const TColumn& column, DWnd*& lower, DWnd*& label, DWnd*& raise) {
            lower = MakeArrow(*mmi, u"Dialog Box Left Btn", back, column.m_Left, lineText + 1);
            label = MakeLabel(u"LinePrice",
                              TGfxRect{column.m_Left + c_ArrowWidth + 2, lineText, column.m_Right - c_ArrowWidth - 2,
                                       lineText + 18},
                              back, u"0");
            raise = MakeArrow(*mmi, u"Dialog Box Right Btn", back, column.m_Right - c_ArrowWidth, lineText + 1);
        };
        priceColumn(c_SellColumn, line.m_SellLower, line.m_Sell, line.m_SellRaise);
        priceColumn(c_BuyColumn, line.m_BuyLower, line.m_Buy, line.m_BuyRaise);
    }
    return made;
}

CStoreElement* DDialogStorePrice::Store() const
{
    CBaseElement* element = GetNonPlayer();
    if (!element)
        return nullptr;
    // Another kind of element trips the assertion, and the cast then gives null, which callers
    // treat like a store that has gone.
    QV_ASSERT_TEXT(element->IsElementOfType(cetStore), "m_nonPlayer->IsElementOfType(cetStoreElement)", lmMMI);
    return dynamic_cast<CStoreElement*>(element);
}

int32_t DDialogStorePrice::PlayerMaxMoney() const
{
    CBaseElement* element = GetElement();
    CEngineElement* owner = element ? element->GetOwnerPtr() : nullptr;
    // Only an avatar can hold money; for other owners the limit is 0, matching the 0 that Open
    // reads as their money.
    return owner && owner->IsElementOfType(cetAvatarPlayer) ? CAvatarPlayer::GetMaxMFU() : 0;
}

void DDialogStorePrice::Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
                             int32_t extra2)
{
    // Must come first: Store() looks up the id that the base stores here.
    DDialogPage::Open(element, nonPlayer, parameter, extra1, extra2);
    // 1, 2
    m_First = 0;
    m_Entries.clear();
    CStoreElement* store = Store();
    CStoreStock* stock = store ? store->GetStock() : nullptr;
    // The smaller of the two limits, so no cell beyond the stock's own is asked for. Without a
    // stock the page has no entries.
    const int32_t cells = stock ? std::min<int32_t>(store->GetStoreMaxTypes(), CStoreStock::c_Cells) : 0;
    for (int32_t i = 0; i < cells; ++i)
    {
        const int32_t type = stock->GetResourceType(i);
        // The cell number is kept in the entry so that SendChanges can name it. Prices are looked
        // up by resource and not by cell, and type 0 marks an empty cell.
        m_Entries.push_back({i, type, store->GetBuyPrice(type), store->GetSellPrice(type)});
    }
    // 3
    m_Transfer = 0;
    // The store's sum is unsigned; anything above INT32_MAX is capped, as the cast would otherwise
    // make it negative.
    m_StoreMoney = store ? int32_t(std::min<uint32_t>(store->GetMFU(), INT32_MAX)) : 0;
    CEngineElement* owner = element ? element->GetOwnerPtr() : nullptr;
    auto* avatar = owner && owner->IsElementOfType(cetAvatarPlayer) ? dynamic_cast<CAvatarPlayer*>(owner) : nullptr;
    m_PlayerMoney = avatar ? avatar->GetMFU() : 0;
    // Undoes the lock SendChanges put on the controls when the page is reopened after a reply.
    EnableControls(true);
    Refresh();
}

void DDialogStorePrice::EnableControls(bool enable)
{
    Enable(enable, true);
    // Cancel goes off together with Ok, so neither can be used while a reply is awaited.
    for (DWnd* w : {m_Ok, m_Cancel})
        if (w)
            w->Enable(enable, true);
}

void DDialogStorePrice::Refresh()
{
    // 1
    CStoreElement* store = Store();
    // With the store gone, drawing is skipped and the base Refresh at the end closes the page.
    if (store)
    {
        // 2
        for (const TStripIcon& icon : m_Strip)
        {
            // A resource belongs in one cell at most, so its strip icon is off while any entry
            // holds it.
            const bool used = std::any_of(m_Entries.begin(), m_Entries.end(),
                                          [&](const TEntry& e) { return e.m_Type == icon.m_Resource; });
            icon.m_Button->Enable(!used, true);
        }
        // 3
        const int32_t entries = GetEntryCount();
        // With 12 entries and 8 lines the last first entry is 4. The clamp is repeated at each
        // refresh because OnNotify stores the scroll position unchecked.
        const int32_t last = std::max(entries - m_LineCount, 0);
        m_First = std::clamp(m_First, 0, last);
        // 4
        CMarketSystem* market = Market();
        for (int32_t j = 0; j < m_LineCount; ++j)
        {
            TLine& line = m_Lines[size_t(j)];
            const int32_t e = m_First + j;
            if (e >= entries)
            {
                // Marks the line as standing for no entry, which LineEntry and OnDrop both test
                // before using it.
                line.m_Entry = -1;
                ShowWindow(line.m_Back, false);
                continue;
            }
            line.m_Entry = e;
            ShowWindow(line.m_Back, true);
            const TEntry& entry = m_Entries[size_t(e)];
            ShowIcon(*line.m_Icon, entry.m_Type);
            // A cell with stock keeps its resource: its icon cannot be dragged away.
            if (entry.m_Type != 0 && store->GetStockAmount(entry.m_Type) == 0)
            {
                TDragPayload payload;
                payload.m_Kind = TDragPayload::c_Resource;
                // Carries the entry it came from, so that a drop on the strip knows which cell to
                // clear.
                payload.m_Extra = {entry.m_Type, e, 0, 0};
                line.m_Icon->SetDragData(payload);
                line.m_Icon->Enable(true, true);
                line.m_Icon->SetDraggable(true);
            }
            else
            {
                // Lines are reused when the list scrolls, so the payload of the entry shown before
                // has to be removed.
                line.m_Icon->ClearDragData();
                line.m_Icon->Enable(false, true);
                line.m_Icon->SetDraggable(false);
            }
            // An empty cell hides its name, prices and arrows but keeps its back window, which is
            // where a resource is dropped.
            const bool shown = entry.m_Type != 0;
            if (shown)
            {
                // A type past the market's range, or a missing market, shows an empty name and
                // does not index out of range.
                const bool named = market && entry.m_Type < market->GetResourceCount();
                line.m_Name->SetText(named ? market->GetResourceName(entry.m_Type) : std::u16string());
                line.m_Sell->SetTextNumber(entry.m_Sell);
                line.m_Buy->SetTextNumber(entry.m_Buy);
            }
            for (DWnd* w : {line.m_Name, line.m_Sell, line.m_Buy, line.m_SellLower, line.m_SellRaise, line.m_BuyLower,
                            line.m_BuyRaise})
                ShowWindow(w, shown);
        }
        // 5
        if (auto* bar = dynamic_cast<DScrollBar*>(m_Scroller))
        {
            bar->SetRange(0, last);
            bar->SetPosition(m_First);
        }
        // 6
        if (m_PlayerQuantity)
            m_PlayerQuantity->SetTextNumber(ClampToInt(int64_t(m_PlayerMoney) + m_Transfer));
        // The transfer counts against the store here and for the player above: with 300 in the
        // store and a transfer of 100 this shows 200 while the player's sum rises by 100.
        if (m_StoreQuantity)
            m_StoreQuantity->SetTextNumber(ClampToInt(int64_t(m_StoreMoney) - m_Transfer));
        if (m_Amount)
            m_Amount->SetTextNumber(m_Transfer);
    }
    // 7
    Redraw();
    DDialogPage::Refresh();
}

void DDialogStorePrice::Redraw()
{
    if (m_Parent)
        m_Parent->Invalidate();
}

// Maps a shown line to its entry, or null for an unused line or an empty cell, which has no price
// to change. The pointer goes into m_Entries and holds only until that vector changes.
DDialogStorePrice::TEntry* DDialogStorePrice::LineEntry(int32_t line)
{
    if (line < 0 || line >= m_LineCount)
        return nullptr;
    const int32_t e = m_Lines[size_t(line)].m_Entry;
    return e >= 0 && e < GetEntryCount() && m_Entries[size_t(e)].m_Type != 0 ? &m_Entries[size_t(e)] : nullptr;
}

void DDialogStorePrice::ChangeSellPrice(int32_t line, int32_t delta)
{
    TEntry* entry = LineEntry(line);
    if (!entry)
        return;
    // The sell price may not fall below the buy price: buy 40, sell 45 and delta -10 give 40, not
    // 35. The cap is applied last and wins. The 64-bit sum cannot overflow.
    entry->m_Sell = int32_t(std::min<int64_t>(std::max<int64_t>(int64_t(entry->m_Sell) + delta, entry->m_Buy),
                                              c_MaxSellPrice));
    Refresh();
}

void DDialogStorePrice::ChangeBuyPrice(int32_t line, int32_t delta)
{
    TEntry* entry = LineEntry(line);
    if (!entry)
        return;
    // The mirror of the sell rule: buy 40, sell 45 and delta 10 give 45, and delta -50 gives 1.
    // The floor of 1 is applied last, so it holds whatever the sell price is.
    entry->m_Buy = int32_t(std::max<int64_t>(std::min<int64_t>(int64_t(entry->m_Buy) + delta, entry->m_Sell), 1));
    Refresh();
}

void DDialogStorePrice::MoveMfuToStore(int32_t step)
{
    // Giving to the store lowers the transfer. With 100 on the player and a step of 250, t goes
    // from 0 to -250 and is held at -100, leaving the player 0.
    int64_t t = int64_t(m_Transfer) - step;
    if (m_PlayerMoney + t < 0)
        t = -int64_t(m_PlayerMoney);
    // Comes second so that the store's limit has the last word: with room for only 60 more, t
    // becomes -60.
    if (m_StoreMoney - t > CStoreElement::s_MaxMFU)
        t = int64_t(m_StoreMoney) - CStoreElement::s_MaxMFU;
    m_Transfer = ClampToInt(t);
    Refresh();
}

void DDialogStorePrice::MoveMfuToPlayer(int32_t step)
{
    // Works like the move to the store with the limits exchanged. A store of 80 and a step of 100
    // give a transfer of 80; if the player has room for 50 only, the second test makes it 50.
    const int64_t max = PlayerMaxMoney();
    int64_t t = int64_t(m_Transfer) + step;
    if (m_StoreMoney - t < 0)
        t = m_StoreMoney;
    if (m_PlayerMoney + t > max)
        t = max - m_PlayerMoney;
    m_Transfer = ClampToInt(t);
    Refresh();
}

bool DDialogStorePrice::SendChanges()
{
    // 1
    CBaseElement* element = GetElement();
    CStoreElement* store = Store();
    // The message names both the acting element and the store, so it cannot be built once either
    // has gone.
    if (!element || !store)
        return false;
    // 3: from the last cell to the first.
    CStoreStock* stock = store->GetStock();
    std::vector<CUpdateStoreMsg::TCell> cells;
    for (auto e = m_Entries.rbegin(); e != m_Entries.rend(); ++e)
    {
        const int32_t stored = stock ? stock->GetResourceType(e->m_Cell) : 0;
        // Compares with the store as it is now and not with the values copied by Open, so a cell
        // changed there in the meantime also counts as a difference.
        if (e->m_Type == stored && e->m_Sell == store->GetSellPrice(e->m_Type) &&
            e->m_Buy == store->GetBuyPrice(e->m_Type))
            continue;
        // Cell and type travel in 8 bits and prices in 16, so a price limit above 65535 would be
        // cut by these casts.
        cells.push_back({uint8_t(e->m_Cell), uint8_t(e->m_Type), uint16_t(e->m_Sell), uint16_t(e->m_Buy)});
    }
    // 4
    if (m_Transfer == 0 && cells.empty())
        return false;
    // One message holds ten cells: the player undoes some and sends again, nothing is lost.
    if (cells.size() > CUpdateStoreMsg::c_MaxCells)
    {
        ShowLine(m_TooManyText, int32_t(c_WarningColour), c_WarningDurationMs);
        return false;
    }
    CMsg* msg = CUpdateStoreMsg::Build(element->GetUniqueID(), store->GetUniqueID(), m_Transfer, cells);
    // Nothing has been locked or sent yet, so the draft stays open for editing.
    if (!msg)
        return false;
    if (DMMIHandler* mmi = DMMIHandler::GetInstance())
        mmi->LockElement(store->GetUniqueID());
    (void)CMsg_Send(msg, 1);
    // Keeps the same draft from being sent twice while the reply is on its way; Open switches the
    // controls on again.
    EnableControls(false);
    return true;
}

bool DDialogStorePrice::OnDrop(uint32_t keys, int32_t x, int32_t y, DWnd* dragged)
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    // 1: only the page's own drags, which name no element.
    const TDragObject drag = mmi ? mmi->EditDragObject() : TDragObject{};
    if (drag.m_Kind != TDragPayload::c_Resource || drag.m_Element != NullElementID)
        return DWnd::OnDrop(keys, x, y, dragged);
    const int32_t type = drag.m_Extra[0];
    const int32_t entry = drag.m_Extra[1];
    // 2
    if (m_StripWindow && m_StripWindow->HitTest(x, y))
    {
        // The type must still match the entry. A drag from the strip carries entry 0, and this
        // test keeps it from clearing whatever cell 0 holds.
        if (entry >= 0 && entry < GetEntryCount() && m_Entries[size_t(entry)].m_Type == type)
        {
            TEntry& cleared = m_Entries[size_t(entry)];
            // Empties the cell in the draft only; SendChanges later reports it if the store still
            // has a resource there.
            cleared.m_Type = 0;
            cleared.m_Buy = 0;
            cleared.m_Sell = 0;
            Refresh();
        }
        // A drop on the strip is used up even if it cleared nothing.
        return true;
    }
    // 3
    for (const TLine& line : m_Lines)
        if (line.m_Back && line.m_Entry >= 0 && line.m_Entry < GetEntryCount() && line.m_Back->HitTest(x, y))
        {
            // A drag from one line to another ends up refused, because the source cell still holds
            // the resource; it has to go back to the strip first.
            DropResource(line.m_Entry, type);
            return true;
        }
    return DWnd::OnDrop(keys, x, y, dragged);
}

void DDialogStorePrice::DropResource(int32_t target, int32_t type)
{
    CMarketSystem* market = Market();
    // Type 0 stands for an empty cell and cannot be assigned; the upper bound protects GetResource
    // below.
    if (!market || type <= 0 || type >= market->GetResourceCount())
        return;
    // The target is not tested here; OnDrop has already checked it against m_Entries.
    TEntry& entry = m_Entries[size_t(target)];
    // A cell that still has the unpriced values may be overwritten, while one with other prices
    // must be emptied first.
    const bool free = entry.m_Type == 0 || (entry.m_Sell == c_UnpricedSell && entry.m_Buy == c_UnpricedBuy);
    const bool twice =
        std::any_of(m_Entries.begin(), m_Entries.end(), [&](const TEntry& e) { return e.m_Type == type; });
    if (!free || twice)
        return;
    entry.m_Type = type;
    // Starts with the widest span, from a buy price of 1 to the market's highest price, which the
    // arrows then narrow.
    entry.m_Buy = 1;
    entry.m_Sell = market->GetResource(type).m_MaxPrice;
    Refresh();
}

void DDialogStorePrice::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    // HideOnCancel has already hidden the dialog when it returns true, and the draft is not sent.
    if (!sender || HideOnCancel(sender, m_Cancel))
        return;
    if (sender == m_Ok)
    {
        (void)SendChanges();
        return;
    }
    if (sender == m_Scroller)
    {
        if (event == 1)
        {
            // Taken as it comes; Refresh clamps it to the last possible first entry.
            m_First = param;
            Refresh();
        }
        return;
    }
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    // For the arrows, param serves as the repeat count that sets the step.
    const int32_t step = ButtonStep(mmi && mmi->IsKeyDown(VK_CONTROL), param);
    if (sender == m_MfuLower)
    {
        MoveMfuToStore(step);
        return;
    }
    if (sender == m_MfuRaise)
    {
        MoveMfuToPlayer(step);
        return;
    }
    for (int32_t j = 0; j < m_LineCount; ++j)
    {
        // The line's number is passed on, not its entry; LineEntry finds the entry the line shows
        // at present.
        const TLine& line = m_Lines[size_t(j)];
        if (sender == line.m_SellRaise)
            ChangeSellPrice(j, step);
        else if (sender == line.m_SellLower)
            ChangeSellPrice(j, -step);
        else if (sender == line.m_BuyRaise)
            ChangeBuyPrice(j, step);
        else if (sender == line.m_BuyLower)
            ChangeBuyPrice(j, -step);
        else
            continue;
        return;
    }
}

void DDialogStorePrice::OnContentReply(CBaseElement* element, int32_t, int32_t value)
{
    // Replies about other elements are ignored, so they do not discard the draft.
    if (!element || element->GetUniqueID() != m_NonPlayerID)
        return;
    // A value of 0 ends the dialog. Any other value reopens the page below, which drops the draft,
    // reads the store again and enables the controls.
    if (value == 0)
    {
        if (m_Parent)
            (void)m_Parent->Hide();
        return;
    }
    Open(GetElement(), GetNonPlayer(), m_Parameter, 0, 0);
}
