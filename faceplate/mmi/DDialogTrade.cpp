/*
 * Runs a trade page between two traders: it merges both cargoes into one row per resource, lets
 * the player shift amounts row by row, and turns the result into per-cell amounts for the trade
 * messages. Open fills the rows and picks the buttons by the state of the exchange; the arrows
 * change a row's offer and ShowLines redraws the visible part. OnNotify sends offers, acceptances
 * and cancellations, and after a step that needs an answer Wait remembers the state and switches
 * the controls off. OnContentReply then advances the state, returns to the remembered one through
 * Resume, or ends the page. The rows hold the offer being edited, while the lines are only a
 * window on them chosen by the scroll position.
 */
#include "faceplate/mmi/DDialogTrade.h"
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/unit/CTraderUnit.h"

namespace
{
constexpr uint8_t c_ResourceIconType = 95;
constexpr int32_t c_IconSheet = 4;
constexpr uint32_t c_LabelFlags = 0x62;
constexpr uint32_t c_LineFlags = 0x215A;
constexpr uint32_t c_IconFlags = 0x142;
// Line i starts at 23 + 38 * i, so the seven lines start at 23, 61 and so on down to 251, the last
// being the money line.
constexpr int32_t c_LineTop = 23;
constexpr int32_t c_LineHeight = 38;

// Offer and Accept of each state.
constexpr bool c_StateButtons[9][2] = {
    {true, false},
    {false, true},
    {true, true},
    {false, false},
    {false, false},
    {true, true},
    {false, true},
    {false, false},
    {false, false},
};

// Null stands for both a missing element and one that is no trader, so callers need a single test.
CTraderUnit* AsTrader(CBaseElement* element)
{
    return element && element->IsElementOfType(CTraderUnit::c_ElementType) ? dynamic_cast<CTraderUnit*>(element)
                                                                           : nullptr;
}
}  // namespace

DDialogTrade::DDialogTrade() = default;

DDialogTrade::~DDialogTrade() = default;

// Builds the title controls, the buttons and seven line widgets that are reused for whatever rows
// are scrolled into view. The texts and amounts set here are placeholders until FillLine replaces
// them.
bool DDialogTrade::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DDialogPage::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    // Without the handler none of the controls exist and their pointers stay null, which is why
    // the other methods test them before use.
    if (!mmi)
        return made;
    m_SuccessText = mmi->GetText("Dialog Trade Complete Success");
    m_CanceledText = mmi->GetText("Dialog Trade Canceled By Server");
    m_MoneyText = mmi->GetText("Dialog Trade MFU");
    (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Title", this, 0);
    (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Bottom", this, 0);
    m_Offer = mmi->CreateWndFromDat(u"Dialog Box Ok", this, 0);
    m_Offer->SetText(mmi->GetText("Dialog Trade Offer"));
    m_Accept = mmi->CreateWndFromDat(u"Dialog Box Ok", this, 0);
    m_Accept->SetText(mmi->GetText("Dialog Trade Accept"));
    m_Cancel = mmi->CreateWndFromDat(u"Dialog Box Cancel", this, 0);
    m_ScrollBars[0] = mmi->CreateWndFromDat(u"Dialog Trade Scroller Left", this, 0);
    m_ScrollBars[1] = mmi->CreateWndFromDat(u"Dialog Trade Scroller Right", this, 0);
    m_MyName = MakeLabel(u"MyName", TGfxRect{12, 0, 219, 20}, this, std::u16string());
    m_OtherName = MakeLabel(u"OtherName", TGfxRect{351, 0, 559, 20}, this, std::u16string());
    m_AmountLabel = MakeLabel(u"Amount", TGfxRect{221, 0, 347, 20}, this, mmi->GetText("Dialog Trade Amount"));
    // Plain names: a lambda below takes them, which structured bindings do not allow everywhere.
    const auto iconSize = mmi->GetResources().GetIconSize(c_IconSheet);
    const int32_t iconWidth = iconSize.first;
    const int32_t iconHeight = iconSize.second;
    // Centres the text on the icon's height: an icon 32 high gives a text from 13 to 31.
    const int32_t textTop = (iconHeight + 4) / 2 - 5;
    const int32_t textBottom = textTop + 18;
    for (int32_t i = 0; i < c_Lines; ++i)
    {
        TLine& line = m_Lines[size_t(i)];
        const int32_t top = c_LineTop + c_LineHeight * i;
        DWnd* back = MakeLineBack(this, c_LineFlags, TGfxRect{12, top, 559, top + c_LineHeight},
                                  i % 2 == 0 ? 0xFF000000 : 0xFF5A5A5A);
        line.m_Back = back;
        const auto icon = [&](int32_t left) {
            auto* w = new DWnd();
            const TGfxRect r{left, 2, left + iconWidth, 2 + iconHeight};
            (void)w->Create(u"LineIcon", c_IconFlags, &r, back, 0);
            return w;
        };
        line.m_OwnIcon = icon(2);
        line.m_OwnName = MakeLabel(u"LineName", TGfxRect{40, textTop, 120, textBottom}, back, u"?");
        line.m_OwnQuantity = MakeLabel(u"LineClientQuantity", TGfxRect{122, textTop, 180, textBottom}, back, u"0");
        line.m_Increase = mmi->CreateWndFromDat(u"Dialog Box Right Btn", back, 0);
        line.m_Amount = MakeLabel(u"LineAmount", TGfxRect{222, textTop, 322, textBottom}, back, u"0");
        line.m_Decrease = mmi->CreateWndFromDat(u"Dialog Box Left Btn", back, 0);
        // The template fixes an arrow's size but not its place, so the size is read back and kept
        // while the arrow moves to its column.
        for (auto [arrow, x] : {std::pair{line.m_Increase, 200}, std::pair{line.m_Decrease, 328}})
        {
            const TGfxRect r = arrow->GetRect();
            (void)arrow->SetRect(x, textTop, x + (r.m_Right - r.m_Left), textTop + (r.m_Bottom - r.m_Top), false);
            // The arrows are children of the line's back, not of the page, yet the page's OnNotify
            // has to receive them as senders.
            arrow->SetNotifyParent(true);
        }
        line.m_OtherQuantity =
            MakeLabel(u"LineServerQuantity", TGfxRect{350, textTop, 408, textBottom}, back, u"0");
        line.m_OtherName = MakeLabel(u"LineName", TGfxRect{410, textTop, 500, textBottom}, back, u"?");
        // The line is 547 wide, so a right edge at 545 leaves the same gap of 2 as the icon on the
        // left.
        line.m_OtherIcon = icon(545 - iconWidth);
    }
    for (int32_t i = 0; i < 4; ++i)
        (void)mmi->CreateWndFromDat(u"Info Dialog Scroll Seperator", this, 0);
    for (int32_t i = 0; i < 2; ++i)
        (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Title", this, 0);
    return made;
}

// Looked up again at each call instead of being kept as a pointer, so the result can be null and
// callers test it.
CTraderUnit* DDialogTrade::Own() const
{
    return AsTrader(GetElement());
}

CTraderUnit* DDialogTrade::Other() const
{
    return AsTrader(GetNonPlayer());
}

// Cancel is switched on in every case, so the player can leave the page even during a wait.
void DDialogTrade::SetButtons(bool offer, bool accept)
{
    if (m_Cancel)
        m_Cancel->Enable(true, true);
    if (m_Offer)
        m_Offer->Enable(offer, true);
    if (m_Accept)
        m_Accept->Enable(accept, true);
}

// Except for two traders of the same player, the state is taken as found, so SetTradeState has to
// come before Open. Any state other than tsInitialOffer is treated as an offer already received.
void DDialogTrade::Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
                        int32_t extra2)
{
    // 1: the page choice sends traders only; anything else closes the page.
    DDialogPage::Open(element, nonPlayer, parameter, extra1, extra2);
    CTraderUnit* own = AsTrader(element);
    CTraderUnit* other = AsTrader(nonPlayer);
    if (!own || !other)
    {
        GLog(lmMMI, lsSevere, "%s\n", own ? "None-player is not a TraderUnit" : "Element is not a TraderUnit");
        Close();
        return;
    }
    // 2
    const auto ownerName = [](CTraderUnit& trader) {
        auto* owner = dynamic_cast<CBaseElement*>(trader.GetOwnerPtr());
        return owner ? owner->GetName() : std::u16string();
    };
    if (m_MyName)
        m_MyName->SetText(ownerName(*own));
    if (m_OtherName)
        m_OtherName->SetText(ownerName(*other));
    // 3
    BuildRows();
    // A wait on an earlier use of the page may have left the lines and arrows off.
    EnableInterface(true);
    // 4
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (mmi && mmi->IsElementMine(other))
    {
        // With both traders owned by the player nobody has to agree, so Accept alone carries out
        // the exchange.
        m_State = tsOwnTraders;
        SetButtons(false, true);
    }
    else if (m_State == tsInitialOffer)
        SetButtons(true, false);
    else
    {
        // Needs the rows from BuildRows, since it only fills in their offers.
        LoadReceivedOffer();
        SetButtons(true, true);
    }
    // 5
    m_ScrollMax = m_RowCount > c_ResourceLines ? m_RowCount - c_ResourceLines : 0;
    // The range counts the rows that do not fit: nine rows on six lines scroll from 0 to 3, and
    // six or fewer leave the bars disabled.
    m_ScrollPosition = 0;
    for (DWnd* bar : m_ScrollBars)
    {
        if (auto* scroll = dynamic_cast<DScrollBar*>(bar))
        {
            scroll->SetVisibleCount(c_ResourceLines);
            scroll->SetRange(0, m_ScrollMax);
            scroll->SetPosition(0);
        }
        if (bar)
            bar->Enable(m_ScrollMax > 0, true);
    }
    // 6
    ShowLines();
}

// Starts from empty rows, so offers entered before are lost. Cells of the same resource are summed
// over both traders: own cells of 20 and 15 and another trader's cell of 10 make one row with 35
// and 10. Rows keep the order in which their resources are first met, the own cargo first.
void DDialogTrade::BuildRows()
{
    m_RowCount = 0;
    m_Rows = {};
    CTraderUnit* own = Own();
    CTraderUnit* other = Other();
    const auto add = [this](CTraderUnit* trader, bool mine) {
        for (int32_t c = 0; trader && c < c_Cells; ++c)
        {
            const int32_t amount = trader->GetCellAmount(c);
            const int32_t type = trader->GetCellResource(c);
            // An empty cell makes no row. Skipping type 0 also keeps it free for the money row,
            // which FillLine draws with type 0.
            if (amount == 0 || type == 0)
                continue;
            int32_t row = 0;
            // Ends either at the row of this resource or at m_RowCount, which is the next free
            // row.
            while (row < m_RowCount && m_Rows[size_t(row)].m_Type != type)
                ++row;
            if (row == m_RowCount)
            {
                // Two traders' six cells give at most twelve rows.
                if (m_RowCount == c_MoneyRow)
                    continue;
                m_Rows[size_t(row)] = TRow{0, 0, 0, type};
                ++m_RowCount;
            }
            (mine ? m_Rows[size_t(row)].m_Own : m_Rows[size_t(row)].m_Other) += amount;
        }
    };
    add(own, true);
    add(other, false);
    // Money has a fixed place behind the resource rows and is not counted in m_RowCount, so
    // neither scrolling nor the spreading over cells reaches it.
    TRow& money = m_Rows[c_MoneyRow];
    money = TRow{};
    CEngineElement* ownOwner = own ? own->GetOwnerPtr() : nullptr;
    CEngineElement* otherOwner = other ? other->GetOwnerPtr() : nullptr;
    // Money can change hands only between two different players. Otherwise both amounts stay 0 and
    // ShowLines hides the money line.
    if (ownOwner && otherOwner && ownOwner != otherOwner && ownOwner->IsElementOfType(cetAvatarPlayer) &&
        otherOwner->IsElementOfType(cetAvatarPlayer))
    {
        money.m_Own = PlayerMoney(ownOwner);
        money.m_Other = PlayerMoney(otherOwner);
    }
}

// The row a line shows at present, or -1 for a hidden line or an index out of range; callers stop
// on -1.
int32_t DDialogTrade::LineRow(int32_t line) const
{
    return line >= 0 && line < c_Lines ? m_Lines[size_t(line)].m_Row : -1;
}

// Assigns rows to the lines from the scroll position on: with nine rows and position 3 the six
// lines show rows 3 to 8. It must run after each change of offers or position, because the arrows
// find their row through m_Row.
void DDialogTrade::ShowLines()
{
    const int32_t p = std::clamp(m_ScrollPosition, 0, m_RowCount);
    const int32_t shown = std::min(m_RowCount - p, c_ResourceLines);
    for (int32_t j = 0; j < c_ResourceLines; ++j)
    {
        TLine& line = m_Lines[size_t(j)];
        if (j < shown)
        {
            line.m_Row = p + j;
            FillLine(j);
        }
        else
        {
            // Clearing the row as well as hiding the line keeps FillLine and the arrow steps from
            // working on a row shown there earlier.
            line.m_Row = -1;
            if (line.m_Back)
                (void)line.m_Back->Hide();
        }
    }
    TLine& money = m_Lines[c_MoneyLine];
    // The test uses the holdings, not the offer, so the line stays visible when either side has
    // money.
    if (m_Rows[c_MoneyRow].m_Own == 0 && m_Rows[c_MoneyRow].m_Other == 0)
    {
        money.m_Row = -1;
        if (money.m_Back)
            (void)money.m_Back->Hide();
    }
    else
    {
        money.m_Row = c_MoneyRow;
        FillLine(c_MoneyLine);
    }
    if (m_Parent)
        m_Parent->Invalidate();
}

// Shows both holdings as they would be after the exchange. With 20 own, 30 on the other side and
// an offer of 5, the line reads 25, +5 and 25.
void DDialogTrade::FillLine(int32_t index)
{
    const int32_t r = LineRow(index);
    if (r < 0 || r >= c_Rows)
        return;
    TLine& line = m_Lines[size_t(index)];
    const TRow& row = m_Rows[size_t(r)];
    if (line.m_Back)
        (void)line.m_Back->Show();
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    const bool money = r == c_MoneyRow;
    const uint8_t type = money ? 0 : uint8_t(row.m_Type);
    std::u16string name = m_MoneyText;
    if (!money)
    {
        CContentGlobals* content = CoreGlobals ? CoreGlobals->GetContentGlobals() : nullptr;
        CMarketSystem* market = content ? content->GetMarketSystem() : nullptr;
        // A missing market or a type beyond its resource count shows a question mark instead of
        // indexing out of range.
        name = market && row.m_Type < market->GetResourceCount() ? market->GetResourceName(row.m_Type) : u"?";
    }
    for (DWnd* icon : {line.m_OwnIcon, line.m_OtherIcon})
    {
        if (!icon || !mmi)
            continue;
        const TGfxRect rect = mmi->GetResources().GetTypeIconRect(c_ResourceIconType, type, c_IconSheet);
        icon->SetTexture(mmi->GetIconTexture(), &rect);
    }
    for (DWnd* label : {line.m_OwnName, line.m_OtherName})
        if (label)
            label->SetText(name);
    // The number format writes a minus sign but no plus, so the plus is added for positive offers
    // only.
    if (line.m_Amount)
        line.m_Amount->SetText(row.m_Offer > 0   ? FormatNumber(u"+%i", row.m_Offer)
                               : row.m_Offer < 0 ? FormatNumber(u"%i", row.m_Offer)
                                                 : u"0");
    if (line.m_OwnQuantity)
        line.m_OwnQuantity->SetText(FormatNumber(u"%i", row.m_Own + row.m_Offer));
    if (line.m_OtherQuantity)
        line.m_OtherQuantity->SetText(FormatNumber(u"%i", row.m_Other - row.m_Offer));
}

// Moves the offer towards receiving, at most to what the other side holds: an offer of 25 with a
// step of 10 and 30 in the other cargo stops at 30. The sum is made in 64 bits so that a large
// step cannot overflow before the limit applies.
void DDialogTrade::StepIncrease(int32_t line, int32_t step)
{
    const int32_t r = LineRow(line);
    if (r < 0 || r >= c_Rows)
        return;
    TRow& row = m_Rows[size_t(r)];
    row.m_Offer = int32_t(std::min<int64_t>(int64_t(row.m_Offer) + step, row.m_Other));
}

// The opposite direction, limited by the own holding: an offer of -15 with a step of 10 and 20 in
// the own cargo stops at -20. Passing through 0 turns receiving into giving.
void DDialogTrade::StepDecrease(int32_t line, int32_t step)
{
    const int32_t r = LineRow(line);
    if (r < 0 || r >= c_Rows)
        return;
    TRow& row = m_Rows[size_t(r)];
    row.m_Offer = int32_t(std::max<int64_t>(int64_t(row.m_Offer) - step, -int64_t(row.m_Own)));
}

// Spreads each row's net offer over the cells of the side that gives. An offer of +50 against the
// other trader's cells of 30 and 40 takes 30 from the first and 20 from the second. Money is left
// out, as SendOffer passes it separately. After a false result the arrays may be partly filled and
// must not be sent.
bool DDialogTrade::UpdateTradeAmounts()
{
    m_Given.fill(0);
    m_Taken.fill(0);
    CTraderUnit* own = Own();
    CTraderUnit* other = Other();
    if (!own || !other)
        return false;
    for (int32_t r = 0; r < m_RowCount; ++r)
    {
        const TRow& row = m_Rows[size_t(r)];
        if (row.m_Offer == 0)
            continue;
        // The sign chooses both the giving trader and the array to fill, so one row never fills
        // cells on both sides.
        CTraderUnit& from = row.m_Offer > 0 ? *other : *own;
        std::array<uint8_t, c_Cells>& cells = row.m_Offer > 0 ? m_Taken : m_Given;
        int32_t left = row.m_Offer > 0 ? row.m_Offer : -row.m_Offer;
        for (int32_t c = 0; c < c_Cells && left > 0; ++c)
        {
            if (from.GetCellResource(c) != row.m_Type)
                continue;
            const int32_t part = std::min<int32_t>(left, from.GetCellAmount(c) - cells[size_t(c)]);
            cells[size_t(c)] = uint8_t(cells[size_t(c)] + part);
            left -= part;
        }
        // The cargo is read again here, so it may hold less than when BuildRows made the rows.
        if (left > 0)
        {
            GLog(lmMMI, lsSevere, "Illegal trade offer value: %d of resource %d not in the cargo\n", left,
                 row.m_Type);
            return false;
        }
    }
    return true;
}

// The reverse of UpdateTradeAmounts: sums the cell amounts of the offer kept by the own trader
// into one signed number per row. Giving 10 and receiving 25 of the same resource becomes +15.
// Without an offer or either trader the rows stay as they are.
void DDialogTrade::LoadReceivedOffer()
{
    CTraderUnit* own = Own();
    CTraderUnit* other = Other();
    const CTraderUnit::TOffer* offer = own ? own->GetOffer() : nullptr;
    if (!offer || !other)
        return;
    for (int32_t r = 0; r < m_RowCount; ++r)
    {
        TRow& row = m_Rows[size_t(r)];
        int32_t sum = 0;
        for (int32_t c = 0; c < c_Cells; ++c)
        {
            if (own->GetCellResource(c) == row.m_Type)
                sum -= offer->m_MyAmounts[c];
            if (other->GetCellResource(c) == row.m_Type)
                sum += offer->m_OtherAmounts[c];
        }
        // The server's offer is shown within what both sides hold.
        row.m_Offer = std::clamp(sum, -row.m_Own, row.m_Other);
    }
    // The loop ends at m_RowCount and so does not reach the money row.
    m_Rows[c_MoneyRow].m_Offer = offer->m_Money;
}

// The three buttons and the scroll bars are not touched, so the rows can still be scrolled during
// a wait.
void DDialogTrade::EnableInterface(bool enable)
{
    for (TLine& line : m_Lines)
        for (DWnd* w : {line.m_Back, line.m_Increase, line.m_Decrease})
            if (w)
                w->Enable(enable, true);
}

void DDialogTrade::LockOwn()
{
    if (DMMIHandler* mmi = DMMIHandler::GetInstance())
        mmi->LockElement(m_ElementID);
}

// Called only after the message has been sent, so a failed send leaves the page usable.
void DDialogTrade::Wait(int32_t state)
{
    if (m_Parent)
        m_Parent->Invalidate();
    // Must come before the new state is set, because Resume returns to this value.
    m_StateBeforeWait = m_State;
    m_State = state;
    EnableInterface(false);
    SetButtons(false, false);
    LockOwn();
}

// Undoes a wait without touching the offers, so the player can change them and try again.
void DDialogTrade::Resume()
{
    m_State = m_StateBeforeWait;
    EnableInterface(true);
    // The table is indexed by state: after a first offer, state 0, only Offer comes back on; after
    // a counter-offer, state 5, both do. The clamp keeps a number outside the enum within the nine
    // entries.
    const bool* buttons = c_StateButtons[std::clamp(m_State, 0, 8)];
    SetButtons(buttons[0], buttons[1]);
}

// False means that the cargo did not cover the offer or the message was not sent; the caller then
// stays in its state.
bool DDialogTrade::SendOffer(CTraderUnit& own, CTraderUnit& other)
{
    if (!UpdateTradeAmounts())
        return false;
    uint8_t given[c_Cells];
    uint8_t taken[c_Cells];
    std::copy(m_Given.begin(), m_Given.end(), given);
    std::copy(m_Taken.begin(), m_Taken.end(), taken);
    if (!own.SendTradeOfferMsg(other.GetUniqueID(), given, taken, m_Rows[c_MoneyRow].m_Offer))
    {
        GLog(lmMMI, lsMinor, "Trade offer of %I64X not sent\n", own.GetUniqueID());
        return false;
    }
    return true;
}

// Hides the parent directly instead of calling Close, which goes through the Cancel branch and
// could send a cancellation for a finished exchange.
void DDialogTrade::ShowAndClose(const std::u16string& text)
{
    ShowLine(text, -1, c_WarningDurationMs);
    if (m_Parent)
        (void)m_Parent->Hide();
}

// The member pointer selects which control of each line is compared, so one search serves both
// arrows. A null sender is refused because it would match a line whose control was not created.
int32_t DDialogTrade::FindLine(DWnd* sender, DWnd* TLine::*part) const
{
    for (int32_t i = 0; i < c_Lines; ++i)
        if (sender && m_Lines[size_t(i)].*part == sender)
            return i;
    return -1;
}

// Handles the buttons first, then the arrows of the lines, then the scroll bars. Both traders are
// looked up again, since either may be gone since the page opened.
void DDialogTrade::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (!sender)
        return;
    CTraderUnit* own = Own();
    CTraderUnit* other = Other();
    if (sender == m_Cancel)
    {
        // An acceptance already sent stands.
        if (own && m_State != tsAcceptSent && m_State != tsAcceptAcknowledged)
            (void)own->SendTradeCancelMsg(m_NonPlayerID);
        if (m_Parent)
            (void)m_Parent->Hide();
        return;
    }
    if (sender == m_Offer)
    {
        GLog(lmMMI, lsDebug1, "passed: child==m_btOffer\n");
        // The wait begins only once the offer is out; otherwise the page would be off with no
        // reply to expect.
        if (!own || !other || !SendOffer(*own, *other))
            return;
        GLog(lmMMI, lsDebug1, "passed: UpdateTradeAmounts()\n");
        GLog(lmMMI, lsDebug1, "passed: SendTradeOfferMsg()\n");
        GLog(lmMMI, lsDebug1, "m_Parent = %x\n", uint32_t(reinterpret_cast<uintptr_t>(m_Parent)));
        Wait(tsOfferSent);
        GLog(lmMMI, lsDebug1, "passed: m_Parent->Invalidate()\n");
        GLog(lmMMI, lsDebug1, "passed: EnableInterface()\n");
        GLog(lmMMI, lsDebug1, "passed: all EnableWindow()\n");
        GLog(lmMMI, lsDebug1, "passed: LockElement()\n");
        return;
    }
    if (sender == m_Accept)
    {
        if (!own || !other)
            return;
        // Between the player's own traders Accept sends the amounts as an offer. The state stays
        // the same through the wait, which lets OnContentReply take the next good reply as
        // completion.
        if (m_State == tsOwnTraders)
        {
            if (!SendOffer(*own, *other))
                return;
            Wait(tsOwnTraders);
            return;
        }
        if (!own->SendTradeAcceptMsg(m_NonPlayerID))
        {
            GLog(lmMMI, lsMinor, "Trade acceptance of %I64X not sent\n", own->GetUniqueID());
            return;
        }
        // The other side has already agreed to this offer, so the acceptance ends the exchange and
        // no reply is awaited.
        if (m_State == tsFinalOffer)
        {
            ShowAndClose(m_SuccessText);
            return;
        }
        Wait(tsAcceptSent);
        return;
    }
    const int32_t up = FindLine(sender, &TLine::m_Increase);
    const int32_t down = FindLine(sender, &TLine::m_Decrease);
    if (up >= 0 || down >= 0)
    {
        // The acceptance message carries no amounts, so once the player edits the rows it would no
        // longer match what is shown. The change has to go out as a new offer.
        if (m_State != tsOwnTraders && m_Accept)
            m_Accept->Enable(false, true);
        // The step size comes from the notification's parameter.
        const int32_t step = DMMIHandler::GetAmountStep(param);
        if (up >= 0)
            StepIncrease(up, step);
        else
            StepDecrease(down, step);
        ShowLines();
        return;
    }
    if ((sender == m_ScrollBars[0] || sender == m_ScrollBars[1]) && event == 1)
    {
        // The position is limited before use, so ShowLines starts from a row within the scroll
        // range.
        m_ScrollPosition = std::clamp(param, 0, m_ScrollMax);
        // Both lists show the same rows.
        if (auto* other = dynamic_cast<DScrollBar*>(m_ScrollBars[sender == m_ScrollBars[0] ? 1 : 0]))
            other->SetPosition(m_ScrollPosition);
        ShowLines();
    }
}

// Closing counts as pressing Cancel: it sends the cancellation unless an acceptance is already
// out, then hides the parent.
void DDialogTrade::Close()
{
    OnNotify(m_Cancel, 2, 0);
}

// Moves the exchange on by the server's answer. A refusal and a cancellation are handled first
// because they apply in any state; the rest depends on what the page is waiting for. Branches that
// end in a break redraw the page, those that close it return.
void DDialogTrade::OnContentReply(CBaseElement* element, int32_t kind, int32_t value)
{
    if (!element || element->GetUniqueID() != m_ElementID)
        return;
    // A refused message puts the page back to the state before the wait, with the offers still in
    // the rows.
    if (value == 1)
    {
        GLog(lmMMI, lsMinor, "Received NAck Unlock message from content (trade)\n");
        Resume();
        ShowLines();
        return;
    }
    if (kind == tnMineCancelled)
    {
        ShowAndClose(m_CanceledText);
        return;
    }
    const bool timeOut = value == 2;
    switch (m_State)
    {
    case tsOwnTraders:
        if (timeOut)
        {
            // The state before this wait was also tsOwnTraders, so Accept comes back on for
            // another try.
            Resume();
            break;
        }
        ShowAndClose(m_SuccessText);
        return;
    case tsOfferSent:
        // The first reply that is no time-out only confirms the offer. The trader is locked again
        // because the other side's decision is still to come.
        if (!timeOut)
        {
            m_State = tsOfferAcknowledged;
            LockOwn();
        }
        break;
    case tsOfferAcknowledged:
        // The other side may take longer than one lock lasts, so a time-out renews the lock and
        // the wait goes on.
        if (timeOut)
            LockOwn();
        else if (kind == tnCounterOffer)
        {
            // The player may now accept the new amounts or edit them and offer again. They are
            // loaded into the existing rows and drawn by ShowLines at the end.
            m_State = tsCounterOffer;
            EnableInterface(true);
            SetButtons(true, true);
            LoadReceivedOffer();
        }
        else if (kind == tnAccept)
        {
            // The amounts are agreed, so the lines stay off and only Accept, or Cancel, is left.
            m_State = tsFinalOffer;
            EnableInterface(false);
            SetButtons(false, true);
        }
        else if (kind != tnOtherCancelled)
        {
            // The wait is given up: a first offer, for example, goes back to tsInitialOffer with
            // Offer enabled.
            GLog(lmMMI, lsMinor, "Trade reply of kind %d unexpected while the offer waits\n", kind);
            Resume();
        }
        break;
    case tsAcceptSent:
        // As with an offer, this reply confirms the message only; completion is reported by a
        // later one.
        if (!timeOut)
        {
            m_State = tsAcceptAcknowledged;
            LockOwn();
        }
        break;
    case tsAcceptAcknowledged:
        // Here too a time-out prolongs the wait, as the acceptance has been sent and Cancel no
        // longer withdraws it.
        if (timeOut)
            LockOwn();
        else if (kind == tnCompleted)
        {
            ShowAndClose(m_SuccessText);
            return;
        }
        else if (kind != tnOtherCancelled)
        {
            GLog(lmMMI, lsMinor, "Trade reply of kind %d unexpected while the acceptance waits\n", kind);
            Resume();
        }
        break;
    default:
        break;
    }
    if (m_Parent)
        m_Parent->Invalidate();
    ShowLines();
}
