/*
 * Shows the radar's markers as a scrollable list whose lines can centre the view on a marker, hide
 * it or freeze it. Create builds a fixed set of lines, and RefreshLines fills them from the radar,
 * starting at the scroll position. OnNotify turns scrolling and clicks into changes and refreshes
 * the list. The window's lock is taken before the radar's, and child windows are shown or hidden
 * after both are released.
 */
#include "faceplate/mmi/DMarker.h"
#include <algorithm>
#include <string>
#include "faceplate/mmi/DHelpWnd.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DRadar.h"
#include "faceplate/mmi/DRadarBack.h"
#include "faceplate/mmi/DRadarMarker.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DScroller.h"

namespace
{
constexpr uint32_t c_LabelFlags = DS_VISIBLE | DS_SHOWTEXT | DS_REND2TEXTR;
constexpr uint32_t c_LabelFormat = 16;
constexpr int32_t c_FirstLineTop = 32;

// With a controller the window is created by name, and the rectangle and flags given here are not
// used. Without one a plain DWnd is made from them, so callers cannot count on getting a button or
// scroller and cast before using one.
DWnd* MakeChild(const char16_t* name, DWnd* parent, const TGfxRect& rect, uint32_t flags)
{
    if (DMMIHandler* controller = DMMIHandler::GetInstance())
        return controller->CreateWndFromDat(name, parent, 0);
    auto* window = new DWnd();
    (void)window->Create(name, flags, &rect, parent, 0);
    return window;
}
// A real button is asked for its state after the click. A plain window has none, so the remembered
// state is flipped: false becomes true.
bool PressedAfterClick(DWnd* sender, bool was)
{
    auto* button = dynamic_cast<DButton*>(sender);
    return button ? button->IsDown() : !was;
}

// Does nothing for null or for a window that is not a button.
void PressButton(DWnd* window, bool down)
{
    if (auto* button = dynamic_cast<DButton*>(window))
        button->SetPressed(down);
}
}  // namespace

DMarker::~DMarker() = default;

// Builds the children whatever the base class returns, and passes that result on. The rectangle is
// read after the base Create, since the children's places are derived from it.
bool DMarker::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    DMMIHandler* controller = DMMIHandler::GetInstance();
    const TGfxRect r = GetRect();
    const int32_t width = r.m_Right - r.m_Left;
    constexpr uint32_t c_Shown = DS_VISIBLE | DS_ENABLED;
    for (const char16_t* skin : {u"Help Window Top Skin", u"Help Window Bottom Skin", u"Help Seperator Title"})
        (void)MakeChild(skin, this, TGfxRect{0, 0, width, 4}, DS_VISIBLE);
    m_Scroller = MakeChild(u"Marker Text Scroll", this, TGfxRect{width - 18, c_FirstLineTop, width - 2, 157}, c_Shown);
    if (m_Scroller)
        m_Scroller->SetNotifyParent(true);
    (void)MakeChild(u"Marker Header", this, TGfxRect{8, 2, width - 8, 24}, DS_VISIBLE | DS_SHOWTEXT);
    for (int32_t i = 0; i < c_Lines; ++i)
    {
        TLine& line = m_Lines[size_t(i)];
        const int32_t top = c_FirstLineTop + i * c_LineHeight;
        // With a width of 200 a line runs from 4 to 180, clear of the scroller at 182. It is 176
        // wide: the label ends at 128, the freeze button takes 132 to 151 and the show button 154
        // to 173.
        const TGfxRect lineRect{4, top, width - 20, top + c_LineHeight};
        auto* button = new DButton();
        (void)button->CreateButton(u"LineParent", c_LineFlags, &lineRect, this, 0, false, false, false, false);
        line.m_Button = button;
        const uint32_t back = i % 2 == 0 ? c_EvenLine : c_OddLine;
        line.m_Button->SetBackColors(back, back, back, back);
        // Lets OnNotify hear of clicks on the line itself; the two small buttons get the same
        // setting below.
        line.m_Button->SetNotifyParent(true);
        const TGfxRect labelRect{4, 0, lineRect.m_Right - lineRect.m_Left - 48, c_LineHeight};
        line.m_Label = new DLabel();
        (void)line.m_Label->Create(u"Marker Line Text", c_LabelFlags, &labelRect, line.m_Button, 0);
        line.m_Label->SetTextFormat(c_LabelFormat);
        (void)line.m_Label->SetFont(controller ? controller->GetCurrentFont() : -1);
        const int32_t lineWidth = lineRect.m_Right - lineRect.m_Left;
        line.m_Freeze = MakeChild(u"Marker Line Freeze", line.m_Button,
                                  TGfxRect{lineWidth - 44, 2, lineWidth - 25, 22}, c_Shown);
        line.m_Show = MakeChild(u"Marker Line Hide", line.m_Button, TGfxRect{lineWidth - 22, 2, lineWidth - 3, 22},
                                c_Shown);
        for (DWnd* button : {line.m_Freeze, line.m_Show})
            if (button)
                button->SetNotifyParent(true);
    }
    return made;
}

// Puts the help window away first, and marks the button on the radar's back as pressed if there is
// one. The lines are refreshed last, so the list opens with the present markers.
bool DMarker::Show()
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (DHelpWnd* help = controller ? controller->GetHelpWindow() : nullptr; help && help->IsVisible())
        (void)help->Hide();
    if (m_Back)
        m_Back->SetMarkersPressed(true);
    const bool shown = DWnd::Show();
    RefreshLines();
    return shown;
}

bool DMarker::Hide()
{
    if (m_Back)
        m_Back->SetMarkersPressed(false);
    return DWnd::Hide();
}

// Refreshing changes labels, buttons and the scroller, which can invalidate this window again; the
// flag stops that from recursing without end.
void DMarker::Invalidate()
{
    DWnd::Invalidate();
    if (m_Refreshing)
        return;
    m_Refreshing = true;
    RefreshLines();
    m_Refreshing = false;
}

// Works in three steps: copies marker data under both locks, sets labels and buttons under the
// window's own lock, then shows or hides the lines with no lock held. Without a radar it leaves
// the lines as they are.
void DMarker::RefreshLines()
{
    std::array<bool, c_Lines> shown{};
    {
        CCriticalSectionLock hold(m_Lock);
        if (!m_Radar)
            return;
        std::array<std::u16string, c_Lines> texts;
        {
            CCriticalSectionLock radar(m_Radar->GetLock());
            m_Sorted = m_Radar->GetMarkers();
            // Brings the markers in use to the front without keeping their order; m_InUse is then
            // the number of them, and list indexes below it are valid lines.
            const auto used = std::partition(m_Sorted.begin(), m_Sorted.end(),
                                             [](const DRadarMarker* marker) { return marker->IsInUse(); });
            m_InUse = int32_t(used - m_Sorted.begin());
            m_ScrollRange = std::max(0, m_InUse - c_Lines);
            // Keeps the list from scrolling past its end when markers vanish. Were c_Lines 5, 12
            // markers would give a range of 7, and a first line of 9 would become 7.
            m_FirstLine = std::clamp(m_FirstLine, 0, m_ScrollRange);
            if (auto* scroller = dynamic_cast<DScroller*>(m_Scroller))
            {
                scroller->SetRange(0, m_ScrollRange);
                scroller->SetPosition(m_FirstLine);
            }
            for (int32_t i = 0; i < c_Lines; ++i)
            {
                const int32_t index = m_FirstLine + i;
                if (index >= m_InUse)
                    continue;
                const DRadarMarker& marker = *m_Sorted[size_t(index)];
                TLine& line = m_Lines[size_t(i)];
                texts[size_t(i)] = marker.m_Text;
                // The button means "show", so it is pressed when the marker is not hidden.
                line.m_ShowPressed = !marker.m_Hidden;
                line.m_FreezePressed = marker.m_Frozen;
                shown[size_t(i)] = true;
            }
        }
        for (int32_t i = 0; i < c_Lines; ++i)
        {
            TLine& line = m_Lines[size_t(i)];
            if (!shown[size_t(i)])
                continue;
            if (line.m_Label)
                line.m_Label->SetText(texts[size_t(i)]);
            PressButton(line.m_Show, line.m_ShowPressed);
            PressButton(line.m_Freeze, line.m_FreezePressed);
        }
    }
    // Showing and hiding may move the hover: outside the locks.
    for (int32_t i = 0; i < c_Lines; ++i)
    {
        DWnd* button = m_Lines[size_t(i)].m_Button;
        if (!button)
            continue;
        if (shown[size_t(i)])
            (void)button->Show();
        else
            (void)button->Hide();
    }
}

DRadarMarker* DMarker::MarkerOnLine(int32_t line) const
{
    const int32_t index = m_FirstLine + line;
    return index >= 0 && index < m_InUse && size_t(index) < m_Sorted.size() ? m_Sorted[size_t(index)] : nullptr;
}

void DMarker::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (!sender)
        return;
    if (sender == m_Scroller && event == 1)
    {
        {
            CCriticalSectionLock hold(m_Lock);
            // Stored as it comes, since RefreshLines limits it to the range. The lock is released
            // first so that the refresh can show and hide windows without it.
            m_FirstLine = param;
        }
        RefreshLines();
        return;
    }
    for (int32_t i = 0; i < c_Lines; ++i)
    {
        TLine& line = m_Lines[size_t(i)];
        // The line's button reports a click as event 3, the two small buttons as event 2; other
        // combinations fall through to the base class.
        const bool onButton = sender == line.m_Button && event == 3;
        const bool onShow = sender == line.m_Show && event == 2;
        const bool onFreeze = sender == line.m_Freeze && event == 2;
        if (!onButton && !onShow && !onFreeze)
            continue;
        CMapLocation where;
        {
            CCriticalSectionLock hold(m_Lock);
            DRadarMarker* marker = MarkerOnLine(i);
            // A line without a marker swallows the click.
            if (!marker || !m_Radar)
                return;
            // The marker belongs to the radar's list, so it is read and changed under the radar's
            // lock, taken second as in RefreshLines.
            CCriticalSectionLock radar(m_Radar->GetLock());
            if (onShow)
            {
                line.m_ShowPressed = PressedAfterClick(sender, line.m_ShowPressed);
                marker->m_Hidden = !line.m_ShowPressed;
            }
            else if (onFreeze)
            {
                line.m_FreezePressed = PressedAfterClick(sender, line.m_FreezePressed);
                marker->m_Frozen = line.m_FreezePressed;
            }
            where = marker->m_Location;
        }
        // The location was copied under the locks, so the view can move after they are released.
        if (onButton)
            m_Radar->CentreView(where);
        else
        {
            // Hiding or freezing changes both the map and the list, so both are brought up to
            // date.
            m_Radar->InvalidateMap();
            RefreshLines();
        }
        return;
    }
    DWnd::OnNotify(sender, event, param);
}
