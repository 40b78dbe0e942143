/*
 * Runs the chat window: it files incoming lines into channels, shows the selected channel in a few
 * label rows and resizes between three modes. AddLine splits a text into records, and each
 * accepting channel gets pointers to the same records; RefreshLines then draws the current channel
 * from m_FirstLine on. The selected channel, the first line and the mode are state these steps
 * share, and the scroll bar has to agree with them. Create must have run before rows are drawn.
 * Chat partners and the mode are kept in the settings file, and element lookups are made under the
 * tick lock.
 */
#include "faceplate/mmi/DChatBox.h"
#include <algorithm>
#include <optional>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CAdminPlayerElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/mmi/DHeader.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/WritePrivateProfileInt.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "platform/clock/CClock.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint8_t c_ContentPlayerType = 22;
constexpr size_t c_RecipientAt = 8;
constexpr size_t c_KindAt = 16;
constexpr uint32_t c_OwnColour = 0xFF00B9FF;
constexpr uint32_t c_HostileColour = 0xFFFF645F;
constexpr uint32_t c_MarkColour = 0x64009696;
constexpr int32_t c_FriendlyHostility = 63;
constexpr int32_t c_HostileHostility = 128;
// The low 13 bits of an id's low part, which must be zero in a player id: 0x4000 passes and 0x4001
// does not.
constexpr uint32_t c_PlayerIdBits = 0x1FFF;
constexpr const char* c_TabSections[3] = {"Header Chat All", "Header Chat Friends", "Header Chat Sys"};
constexpr const char* c_NameKeys[3] = {"Header Chat Text All", "Header Chat Text Friends", "Header Chat Text Sys"};

DMMIHandler* Controller()
{
    return DMMIHandler::GetInstance();
}

// The kind and recipient a chat message carries; none without one or for a short body.
struct TChatFields
{
    int32_t m_Kind = -1;
    TUniqueID m_Recipient = NullElementID;
};

TChatFields FieldsOf(const CMsg* message)
{
    TChatFields fields;
    // The kind is the last field read, so a body of at least 20 bytes covers the recipient before
    // it too.
    if (!message || message->GetDataLen() < c_KindAt + 4)
        return fields;
    fields.m_Recipient = ReadBodyID(*message, c_RecipientAt);
    const uint8_t* body = message->GetBody();
    // Put together byte by byte, lowest first, so the result does not depend on the machine's byte
    // order: 05 00 00 00 gives 5. The casts come before the shifts so that a high top byte does
    // not overflow a signed int.
    fields.m_Kind = int32_t(uint32_t(body[c_KindAt]) | uint32_t(body[c_KindAt + 1]) << 8 |
                            uint32_t(body[c_KindAt + 2]) << 16 | uint32_t(body[c_KindAt + 3]) << 24);
    return fields;
}

// Fills the caller's optional, so the lock lasts until the caller's block ends. Without a core
// object or timer the optional stays empty and the caller carries on without the lock.
void TakeTickLock(std::optional<CTickLockScope>& scope)
{
    if (CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr)
        scope.emplace(*timer, tlhNone);
}

bool IsPlayerId(const TUniqueID& id)
{
    return id != NullElementID && (id.GetLowPart() & c_PlayerIdBits) == 0;
}

std::string PartnerKey(int32_t channel)
{
    return std::to_string(channel);
}
}  // namespace

DChatBox::DChatBox()
{
    ClearChannels();
}

DChatBox::~DChatBox()
{
    ClearChannels();
}

// Once the window is built, a redraw also refills the rows. RefreshLines finishes with the base
// class's Invalidate, so the two do not call each other in a circle.
void DChatBox::Invalidate()
{
    if (m_Created)
        RefreshLines();
    else
        DWnd::Invalidate();
}

// Makes the base window first, since the parts need it as their parent, then the parts from the
// controller's data. Any part may be missing and its pointer null, which is why the other methods
// test them. Without a controller it stops after the base window, m_Created stays false and
// RefreshLines does nothing.
bool DChatBox::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    DMMIHandler* mmi = Controller();
    // 1
    if (rect)
        m_BaseRect = *rect;
    if (mmi)
        m_MaximizedRect = mmi->GetRect(u"Header Window ChatBox Maximized", u"loc");
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    if (!mmi)
        return made;
    // 2
    m_Top = mmi->CreateWndFromDat(u"Header Top ChatBox", this, 0);
    // The height as created is the one for mode 0; SetMode adds the extra rows to it.
    m_BaseHeight = m_Rect.m_Bottom - m_Rect.m_Top;
    m_Middle = mmi->CreateWndFromDat(u"Header Mid ChatBox", this, 0);
    if (m_Top && m_Middle)
    {
        // The middle piece is put directly below the top piece and keeps its height: with the top
        // ending at 20, a middle of 0..50 moves to 20..70.
        const TGfxRect top = m_Top->GetRect();
        const TGfxRect mid = m_Middle->GetRect();
        (void)m_Middle->SetRect(mid.m_Left, top.m_Bottom, mid.m_Right, top.m_Bottom + (mid.m_Bottom - mid.m_Top),
                                true);
    }
    m_ChannelLabel = mmi->CreateWndFromDat(u"Header Window Chat Type", this, 0);
    m_InputBox = dynamic_cast<DInputBox*>(mmi->CreateWndFromDat(u"Header Window Chat", this, 0));
    if (m_InputBox)
    {
        m_InputBox->SetMaxLength(c_InputLength);
        m_InputBox->SetBackColors(0xA5464646, c_NoColour, c_NoColour, c_NoColour);
        m_InputBox->SetNotifyParent(true);
    }
    m_ScrollBar = dynamic_cast<DScrollBar*>(mmi->CreateWndFromDat(u"Header Window Chat Scroll", this, 0));
    if (m_ScrollBar)
    {
        m_ScrollBar->SetVisibleCount(c_HistoryLines);
        m_ScrollBar->SetNotifyParent(true);
        (void)m_ScrollBar->Show();
    }
    m_Enlarge = mmi->CreateWndFromDat(u"Header ChatBox Enlarge Button", this, 0);
    m_Reduce = mmi->CreateWndFromDat(u"Header ChatBox Reduce Button", this, 0);
    // Text rows end two pixels short of the scroll bar, or at the window's right edge when there
    // is none.
    const int32_t lineRight = m_ScrollBar ? m_ScrollBar->GetRect().m_Left - 2 : m_Rect.m_Right - m_Rect.m_Left;
    // 3
    if (m_InputBox)
    {
        const TGfxRect box = m_InputBox->GetRect();
        (void)m_InputBox->SetRect(9, box.m_Top, lineRight, box.m_Bottom, true);
    }
    // 4
    for (int32_t k = 0; k < c_HistoryLines; ++k)
    {
        DLabel* line = new DLabel();
        // Rows are 16 high and 18 apart, so row 2 covers 39..55. They start without DS_VISIBLE,
        // and RefreshLines shows those that have a line.
        const TGfxRect r{9, 3 + 18 * k, lineRight, 19 + 18 * k};
        (void)line->Create(u"History Line", DS_REND2TEXTR | DS_SHOWTEXT, &r, this, 0);
        m_History[size_t(k)] = line;
    }
    // 5
    TGfxRect first{};
    // The private tabs are channels 3 to 10, set in two columns from the place of the first. If
    // that one covers 10..50 by 100..120, tab k = 3 goes to column 52 and row 120.
    for (int32_t k = 0; k < 8; ++k)
    {
        DWnd* tab = mmi->CreateWndFromDat(u"Header Chat Single", this, 0);
        m_Tabs[size_t(3 + k)] = tab;
        if (!tab)
            continue;
        if (k == 0)
            first = tab->GetRect();
        const int32_t x = k % 2 == 0 ? first.m_Left : first.m_Right + 2;
        const int32_t y = first.m_Top + (first.m_Bottom - first.m_Top) * (k / 2);
        (void)tab->Move(x, y, true);
    }
    // The index is the channel number, which the other methods rely on: 0 takes every line, 1
    // friends, 2 system lines.
    m_Tabs[1] = mmi->CreateWndFromDat(u"Header Chat Friends", this, 0);
    m_Tabs[0] = mmi->CreateWndFromDat(u"Header Chat All", this, 0);
    m_Tabs[2] = mmi->CreateWndFromDat(u"Header Chat Sys", this, 0);
    for (int32_t n = 0; n < c_Channels; ++n)
        m_ChannelList[size_t(n)].m_Name = mmi->GetText(n < 3 ? c_NameKeys[n] : "Header Chat Text Single");
    // 6
    for (int32_t n = 0; n < c_Channels; ++n)
    {
        // A mark is a blinking overlay with the rectangle of its tab, so it is made after the tabs
        // have been moved. It starts hidden, and a channel without a tab gets none.
        if (!m_Tabs[size_t(n)])
            continue;
        DWnd* mark = new DWnd();
        const TGfxRect r = m_Tabs[size_t(n)]->GetRect();
        (void)mark->Create(nullptr, DS_DIFFUSEADD | DS_BLINKING | DS_SHOWBACK | DS_NOTEXTURE | DS_RENDERTARGET, &r,
                           this, 0);
        mark->SetBackColors(c_MarkColour, c_NoColour, c_NoColour, c_NoColour);
        m_Marks[size_t(n)] = mark;
    }
    m_Created = true;
    // 7
    m_Mode = 0;
    // The mode was put to 0 just above because SetMode returns at once for an unchanged mode;
    // going to 1 makes it lay out the window. Passing false leaves the saved mode alone.
    SetMode(1, false);
    ClickTab(0);
    return made;
}

// Presses the chosen tab, releases the others and then selects the channel. Code that changes
// channel calls this rather than SelectChannel, so that the pressed tab matches the lines shown.
void DChatBox::ClickTab(int32_t channel)
{
    if (channel < 0 || channel >= c_Channels)
        return;
    for (int32_t n = 0; n < c_Channels; ++n)
        if (DButton* tab = dynamic_cast<DButton*>(m_Tabs[size_t(n)]))
            tab->SetPressed(n == channel);
    SelectChannel(channel);
}

void DChatBox::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (!sender)
        return;
    if (sender == m_ScrollBar)
    {
        // The first line stays within the channel; for an empty one the upper limit would be -1,
        // so it is raised to 0.
        m_FirstLine = std::clamp(param, 0, std::max(LineCount(m_CurrentChannel) - 1, 0));
        RefreshLines();
        return;
    }
    if (sender == m_Reduce)
    {
        // SetMode clamps the mode, so stepping below 0 or above 2 changes nothing.
        SetMode(m_Mode - 1, true);
        return;
    }
    if (sender == m_Enlarge)
    {
        SetMode(m_Mode + 1, true);
        return;
    }
    if (sender == m_InputBox)
    {
        // A param of 13 sends the input to the selected channel; 10 sends it to c_UnitChannel
        // whichever tab is selected.
        if (m_Header && param == 13)
            m_Header->SendChatInput(m_CurrentChannel);
        else if (m_Header && param == 10)
            m_Header->SendChatInput(c_UnitChannel);
        return;
    }
    for (int32_t n = 0; n < c_Channels; ++n)
        if (sender == m_Tabs[size_t(n)] && event != DButton::c_RightPressEvent)
        {
            ClickTab(n);
            return;
        }
    (void)event;
}

bool DChatBox::OnMouseWheel(uint32_t, int32_t delta, int32_t, int32_t)
{
    if (!m_ScrollBar || delta == 0)
        return true;
    // Moves one line for each wheel event, whatever the size of delta; a positive delta goes
    // towards older lines. The bar's value is read back and handed to OnNotify, so that the rows
    // follow the position the bar really has.
    m_ScrollBar->SetPosition(m_ScrollBar->GetValue() + (delta > 0 ? -1 : 1));
    OnNotify(m_ScrollBar, 1, m_ScrollBar->GetValue());
    return true;
}

bool DChatBox::OnLButtonDown(uint32_t, int32_t, int32_t)
{
    if (m_InputBox && Controller())
        Controller()->SetFocusWnd(m_InputBox);
    return true;
}

// Decides whether a channel takes a line. The user's own lines are judged by the message's kind or
// recipient, those of others by who the sender is. A sender that was not found leaves just channel
// 0. The caller holds the tick lock, as elements are read here.
bool DChatBox::AcceptsLine(CBaseElement* sender, const CMsg* message, int32_t channel) const
{
    if (channel == 0)
        return true;
    if (!sender || channel < 0 || channel >= c_Channels)
        return false;
    DMMIHandler* mmi = Controller();
    const bool mine = mmi && mmi->IsElementMine(sender);
    const TChatFields fields = FieldsOf(message);
    const bool player = sender->IsElementOfType(CPlayerElement::c_ElementType);
    if (channel == 1)
    {
        if (!player)
            return false;
        // The user's own line goes to the friends channel by its kind, not by hostility; those of
        // other players need a hostility of 63 or less.
        if (mine)
            return fields.m_Kind == 5;
        CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
        auto* other = dynamic_cast<CMapLocatedElement*>(sender);
        return client && other && client->GetHostilityTo(*other) <= c_FriendlyHostility;
    }
    if (channel == 2)
    {
        if (mine)
            return fields.m_Kind == 3;
        return sender->IsElementOfType(CAdminPlayerElement::c_ElementType) ||
               sender->IsElementOfType(CConnectionManagerElement::c_ElementType);
    }
    if (!player)
        return false;
    // Both tests rule out the null id. A message without a recipient and a tab without a partner
    // both hold it, so a plain comparison would put such lines into every free tab.
    const TUniqueID partner = m_ChannelList[size_t(channel)].m_Partner;
    if (mine)
        return fields.m_Recipient != NullElementID && fields.m_Recipient == partner;
    return partner != NullElementID && sender->GetUniqueID() == partner;
}

// Cuts the text into records, finds the accepting channels, files the records and redraws. Whether
// the view follows the new lines is settled before they are filed, because filing changes the
// count that the test uses.
void DChatBox::AddLine(std::u16string_view text, const TUniqueID& senderId, const CMsg* message, uint32_t colour)
{
    // 1: one record per part that fits a history line
    std::vector<std::shared_ptr<TChatLine>> made;
    const uint32_t now = PlatformGetTickCount();
    auto add = [&](std::u16string_view part) {
        auto line = std::make_shared<TChatLine>();
        line->m_Text = std::u16string(part);
        line->m_Colour = colour;
        line->m_Time = now;
        // Serials rise with each record, so every channel's list is in serial order, which Trim
        // depends on.
        line->m_Serial = m_NextSerial++;
        made.push_back(std::move(line));
    };
    // The first row serves as the ruler, as all rows have the same width. Without it the text is
    // kept as one record.
    DLabel* measure = m_History[0];
    if (!measure || measure->MeasureText(text, nullptr))
        add(text);
    else
    {
        std::u16string rest(text);
        while (!rest.empty())
        {
            std::u16string fit, after;
            measure->FitTextToWidth(rest, fit, after);
            // A head that cannot shrink further goes whole, so the loop always ends.
            if (fit.empty())
            {
                fit = rest.substr(0, 1);
                after = rest.substr(1);
            }
            add(fit);
            rest = after;
        }
    }
    std::array<bool, c_Channels> accepts{};
    bool senderIsMine = false;
    TUniqueID sender = NullElementID;
    {
        // The lock covers the lookup and the channel tests, which use the element pointer;
        // afterwards just the id and the results are used.
        std::optional<CTickLockScope> tick;
        TakeTickLock(tick);
        CBaseElement* element = dynamic_cast<CBaseElement*>(FindElementByID(senderId));
        // When the element is not found, the record keeps the null id and ColourOf will use the
        // line's own colour.
        if (element)
            sender = senderId;
        senderIsMine = element && Controller() && Controller()->IsElementMine(element);
        for (int32_t n = 0; n < c_Channels; ++n)
            accepts[size_t(n)] = AcceptsLine(element, message, n);
    }
    for (const auto& line : made)
        line->m_Sender = sender;
    // 2
    const bool stick = m_FirstLine == LineCount(m_CurrentChannel) ||
                       (m_ScrollBar && m_ScrollBar->GetValue() >= m_ScrollBar->GetThumbRangeMax());
    // 3, 4
    const bool currentAccepts = accepts[size_t(m_CurrentChannel)];
    bool marked = false;
    // Runs from the highest channel down so that at most one tab is marked, the most specific one.
    // A line taken by 0, 1 and 4 while channel 2 is open marks 4 alone. Nothing is marked for the
    // user's own line or when the open channel shows it anyway.
    for (int32_t n = c_Channels - 1; n >= 0; --n)
    {
        if (!accepts[size_t(n)])
            continue;
        TChatChannel& channel = m_ChannelList[size_t(n)];
        channel.m_Lines.insert(channel.m_Lines.end(), made.begin(), made.end());
        if (n == m_CurrentChannel || marked || senderIsMine || currentAccepts)
            continue;
        marked = true;
        channel.m_NewLines = true;
        if (m_Mode > 0 && m_Marks[size_t(n)])
            (void)m_Marks[size_t(n)]->Show();
    }
    Trim();
    // 5
    UpdateScrollRange(stick);
    RefreshLines();
}

// Limits the history. Channel 0 accepts every line, so it is cut to c_MaxLines first and its
// oldest serial then decides what the others drop: if it now starts at 120, their lines below 120
// go. This way no channel keeps a line that channel 0 has lost.
void DChatBox::Trim()
{
    auto& all = m_ChannelList[0].m_Lines;
    if (all.size() <= c_MaxLines)
        return;
    all.erase(all.begin(), all.begin() + std::ptrdiff_t(all.size() - c_MaxLines));
    const uint64_t oldest = all.front()->m_Serial;
    for (int32_t n = 1; n < c_Channels; ++n)
    {
        auto& lines = m_ChannelList[size_t(n)].m_Lines;
        int32_t dropped = 0;
        while (!lines.empty() && lines.front()->m_Serial < oldest)
        {
            lines.pop_front();
            ++dropped;
        }
        if (n == m_CurrentChannel)
            m_FirstLine = std::max(m_FirstLine - dropped, 0);
    }
}

// A line given a colour other than white keeps it. A white one is coloured from its sender at each
// redraw, so it follows a change in hostility, and it is white again once the sender cannot be
// found. RefreshLines holds the tick lock around this call.
uint32_t DChatBox::ColourOf(const TChatLine& line) const
{
    if (line.m_Colour != 0xFFFFFFFF || line.m_Sender == NullElementID)
        return line.m_Colour;
    CBaseElement* sender = dynamic_cast<CBaseElement*>(FindElementByID(line.m_Sender));
    if (!sender || !sender->IsElementOfType(c_ContentPlayerType))
        return line.m_Colour;
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    if (sender == client)
        return c_OwnColour;
    auto* player = dynamic_cast<CPlayerElement*>(sender);
    if (player && client && player->GetHostilityTo(*client) >= c_HostileHostility)
        return c_HostileColour;
    return line.m_Colour;
}

void DChatBox::RefreshLines()
{
    if (!m_Created)
        return;
    const auto& lines = m_ChannelList[size_t(m_CurrentChannel)].m_Lines;
    {
        std::optional<CTickLockScope> tick;
        TakeTickLock(tick);
        for (int32_t k = 0; k < c_HistoryLines; ++k)
        {
            DLabel* label = m_History[size_t(k)];
            if (!label)
                continue;
            const size_t index = size_t(m_FirstLine + k);
            if (k < m_VisibleLines && m_FirstLine >= 0 && index < lines.size())
            {
                const TChatLine& line = *lines[index];
                const uint32_t colour = ColourOf(line);
                label->SetText(line.m_Text);
                label->SetTextColors(colour, c_NoColour, c_NoColour, c_NoColour);
                (void)label->Show();
            }
            else
                (void)label->Hide();
        }
    }
    // The base version is named on purpose: this class's own Invalidate would call RefreshLines
    // again without end.
    DWnd::Invalidate();
}

int32_t DChatBox::FirstHistoryHeight() const
{
    // 16 is the height that Create gives the rows.
    if (!m_History[0])
        return 16;
    const TGfxRect r = m_History[0]->GetRect();
    return r.m_Bottom - r.m_Top;
}

// Lays the window out for 1, 4 or 7 rows (modes 0, 1 and 2), as far as c_HistoryLines allows. With
// 16-pixel rows each mode adds 3 * 18 = 54 pixels to the base height. Parts are hidden first and
// those that fit are shown again, so the same steps serve growing and shrinking.
void DChatBox::SetMode(int32_t mode, bool save)
{
    // 1
    mode = std::clamp(mode, 0, 2);
    if (mode == m_Mode)
        return;
    // 2
    for (int32_t n = 5; n < c_Channels; ++n)
    {
        if (m_Tabs[size_t(n)])
            (void)m_Tabs[size_t(n)]->Hide();
        if (m_Marks[size_t(n)])
            (void)m_Marks[size_t(n)]->Hide();
    }
    // 3
    const int32_t height = m_BaseHeight + 3 * mode * (FirstHistoryHeight() + 2);
    // The bottom edge stays where it is and the top edge moves, so the window grows upwards.
    const TGfxRect box = GetRect();
    (void)SetRect(box.m_Left, box.m_Bottom - height + 1, box.m_Right, box.m_Bottom, true);
    m_VisibleLines = std::min(3 * mode + 1, c_HistoryLines);
    for (DLabel* line : m_History)
        if (line)
            (void)line->Hide();
    // 4
    const bool atNewest = m_ScrollBar && m_ScrollBar->GetValue() >= m_ScrollBar->GetThumbRangeMax();
    // The first line of the last page: 50 lines with 4 rows give 46. Whether the bar stood at its
    // end was read just before, since the new range below would change the answer.
    const int32_t last = std::max(LineCount(m_CurrentChannel) - m_VisibleLines, 0);
    if (m_InputBox)
    {
        const TGfxRect r = m_InputBox->GetRect();
        (void)m_InputBox->SetRect(r.m_Left, height - (r.m_Bottom - r.m_Top), r.m_Right, height, true);
    }
    if (m_ScrollBar)
    {
        const TGfxRect r = m_ScrollBar->GetRect();
        (void)m_ScrollBar->SetRect(r.m_Left, 0, r.m_Right, height, true);
        m_ScrollBar->SetVisibleCount(m_VisibleLines);
        m_ScrollBar->SetRange(0, last);
        // A view at the newest line stays there; otherwise it keeps its first line, as far as the
        // new range allows.
        m_ScrollBar->SetPosition(atNewest ? last : std::min(m_FirstLine, last));
    }
    // 5
    if (mode == 0)
    {
        // With a single row the newest line is shown, wherever the view was before.
        m_FirstLine = std::max(LineCount(m_CurrentChannel) - 1, 0);
        if (m_Enlarge)
            m_Enlarge->Enable(true, true);
        if (m_Reduce)
            m_Reduce->Enable(false, true);
        if (m_Middle)
            (void)m_Middle->Hide();
    }
    else
    {
        m_FirstLine = m_ScrollBar ? m_ScrollBar->GetValue() : 0;
        if (m_Middle)
        {
            const TGfxRect r = m_Middle->GetRect();
            (void)m_Middle->SetRect(r.m_Left, r.m_Top, r.m_Right, height, true);
            (void)m_Middle->Show();
        }
        if (m_Reduce)
            m_Reduce->Enable(true, true);
        if (m_Enlarge)
            m_Enlarge->Enable(mode == 1, true);
        for (int32_t n = 5; n < c_Channels; ++n)
        {
            DWnd* tab = m_Tabs[size_t(n)];
            // Tabs 5 and up appear only if they fit whole into the new height.
            if (!tab || tab->GetRect().m_Bottom > height)
                continue;
            (void)tab->Show();
            // A mark hidden along with its tab comes back from the channel's flag.
            if (m_ChannelList[size_t(n)].m_NewLines && m_Marks[size_t(n)])
                (void)m_Marks[size_t(n)]->Show();
        }
    }
    // 6
    m_Mode = mode;
    DWnd::Invalidate();
    // Create and LoadChatPartners pass false, as they apply a default or a mode just read; the
    // enlarge and reduce buttons pass true.
    if (save)
        (void)WritePrivateProfileInt(c_Section, "Mode", mode, DMMIHandler::c_SettingsFile);
    RefreshLines();
}

// Makes a channel current: clears its mark, checks its partner, updates the names and jumps to the
// newest lines. It leaves the pressed state of the tabs to ClickTab.
void DChatBox::SelectChannel(int32_t n)
{
    if (n < 0 || n >= c_Channels)
        return;
    // 1
    m_CurrentChannel = n;
    TChatChannel& channel = m_ChannelList[size_t(n)];
    channel.m_NewLines = false;
    if (m_Marks[size_t(n)])
        (void)m_Marks[size_t(n)]->Hide();
    // 2, 3, 4
    std::u16string partnerName;
    CBaseElement* partner = nullptr;
    {
        std::optional<CTickLockScope> tick;
        TakeTickLock(tick);
        if (channel.m_Partner != NullElementID)
        {
            partner = dynamic_cast<CBaseElement*>(FindElementByID(channel.m_Partner));
            // A partner that no longer exists or is not a player is dropped from the channel,
            // which makes the tab free for OpenPrivateChat. The saved entry is not touched.
            if (!partner || !partner->IsElementOfType(CPlayerElement::c_ElementType))
            {
                partner = nullptr;
                channel.m_Partner = NullElementID;
            }
        }
        // The name is copied under the lock so that the labels can be set after it is released.
        if (partner)
            partnerName = partner->GetName();
    }
    if (DMMIHandler* mmi = Controller())
        mmi->SetCurrentElement(partner, 0, false);
    if (partner)
    {
        if (m_ChannelLabel)
            m_ChannelLabel->SetText(partnerName);
        if (m_Tabs[size_t(n)])
            m_Tabs[size_t(n)]->SetText(partnerName);
    }
    else if (m_ChannelLabel)
        m_ChannelLabel->SetText(channel.m_Name);
    // 5
    UpdateScrollRange(true);
    RefreshLines();
}

// Opens the tab that already has this player, otherwise takes the first private tab without a
// partner, so a player never gets a second tab here.
void DChatBox::OpenPrivateChat(CBaseElement* player)
{
    if (!player)
        return;
    const TUniqueID id = player->GetUniqueID();
    for (int32_t n = 3; n < c_Channels; ++n)
        if (m_ChannelList[size_t(n)].m_Partner == id)
        {
            ClickTab(n);
            return;
        }
    int32_t chosen = -1;
    for (int32_t n = 3; n < c_Channels && chosen < 0; ++n)
        if (m_ChannelList[size_t(n)].m_Partner == NullElementID)
            chosen = n;
    // With all private tabs taken, the open one is reused if it is private, otherwise the last:
    // from tab 5 that is 5, from channel 0 the last tab.
    if (chosen < 0)
        chosen = m_CurrentChannel >= 3 ? m_CurrentChannel : c_Channels - 1;
    m_ChannelList[size_t(chosen)].m_Partner = id;
    // Saved before the click, because SelectChannel clears a partner it cannot find.
    SavePartner(chosen);
    ClickTab(chosen);
}

void DChatBox::SavePartner(int32_t n)
{
    if (n < 3 || n >= c_Channels)
        return;
    // Stored as hexadecimal digits under the channel's number, the entry that LoadChatPartners
    // reads back.
    const std::string value = StrPrintf("%I64X", m_ChannelList[size_t(n)].m_Partner);
    (void)WritePrivateProfileString(c_Section, PartnerKey(n).c_str(), value.c_str(), DMMIHandler::c_SettingsFile);
}

// Restores the private tabs from the settings file. A partner present as an avatar gets its tab
// clicked; for an absent one a dummy player is requested if `create` is set and there is a client
// player, otherwise the tab is freed.
void DChatBox::LoadChatPartners(bool create)
{
    // The tabs are gathered under the lock and clicked after it, as ClickTab leads to
    // SelectChannel, which takes the lock itself.
    std::vector<int32_t> found;
    {
        std::optional<CTickLockScope> tick;
        TakeTickLock(tick);
        CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
        for (int32_t n = 3; n < c_Channels; ++n)
        {
            TChatChannel& channel = m_ChannelList[size_t(n)];
            const std::string text =
                GetPrivateProfileStdString(c_Section, PartnerKey(n).c_str(), "000", DMMIHandler::c_SettingsFile);
            TUniqueID id = NullElementID;
            channel.m_Partner = DMMIHandler::ParseUniqueID(std::u16string(text.begin(), text.end()), id) ? id : NullElementID;
            if (!IsPlayerId(channel.m_Partner))
                continue;
            CBaseElement* element = dynamic_cast<CBaseElement*>(FindElementByID(channel.m_Partner));
            if (element && element->IsElementOfType(CAvatarPlayer::c_ElementType))
                found.push_back(n);
            else if (create && client)
                (void)client->CreateDummyPlayer(channel.m_Partner);
            else
                channel.m_Partner = NullElementID;
        }
    }
    // Clicking each tab puts the partner's name on it; the click on channel 0 afterwards leaves
    // that one open.
    for (int32_t n : found)
        ClickTab(n);
    ClickTab(0);
    SetMode(GetPrivateProfileInt(c_Section, "Mode", 1, DMMIHandler::c_SettingsFile), false);
}

// Reads each private partner back from the settings file and overwrites the entry with "0" if it
// is a player id, so that the next load does not bring it back. The id just read stays in the
// channel.
void DChatBox::ClearStaleChatPartners(bool resetMode)
{
    for (int32_t n = 3; n < c_Channels; ++n)
    {
        const std::string text =
            GetPrivateProfileStdString(c_Section, PartnerKey(n).c_str(), "000", DMMIHandler::c_SettingsFile);
        TUniqueID id = NullElementID;
        m_ChannelList[size_t(n)].m_Partner =
            DMMIHandler::ParseUniqueID(std::u16string(text.begin(), text.end()), id) ? id : NullElementID;
        if (IsPlayerId(m_ChannelList[size_t(n)].m_Partner))
            (void)WritePrivateProfileString(c_Section, PartnerKey(n).c_str(), "0", DMMIHandler::c_SettingsFile);
    }
    if (resetMode)
        (void)WritePrivateProfileInt(c_Section, "Mode", 1, DMMIHandler::c_SettingsFile);
}

// Empties the channels but keeps their names, and lets the serials run on. It touches no window,
// so the constructor can call it before any exist.
void DChatBox::ClearChannels()
{
    for (TChatChannel& channel : m_ChannelList)
    {
        channel.m_Lines.clear();
        channel.m_Partner = NullElementID;
        channel.m_NewLines = false;
    }
    m_FirstLine = 0;
}

void DChatBox::UpdateScrollRange(bool stick)
{
    // The last page starts at count minus rows: 50 lines with 7 rows give 43, so 43 to 49 are
    // shown. Fewer lines than rows give 0.
    const int32_t last = std::max(LineCount(m_CurrentChannel) - m_VisibleLines, 0);
    if (m_ScrollBar)
        m_ScrollBar->SetRange(0, last);
    // Without `stick` the first line is left alone, so someone reading older lines keeps their
    // place. The range is set beforehand so that the new position lies inside it.
    if (stick)
    {
        m_FirstLine = last;
        if (m_ScrollBar)
            m_ScrollBar->SetPosition(last);
    }
}
