/*
 * Shows m_VisibleLines lines of a fixed pool, beginning at m_FirstVisible. A press selects a line
 * and tells the owner, while the scroll bar's reports arrive in OnNotify and move the view through
 * ScrollTo. In the other direction, Invalidate brings the bar into step with the line count and
 * the first visible line. m_LineCount, not the size of the pool, bounds every line access.
 */
#include "faceplate/mmi/controls/DList.h"
#include <algorithm>
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/mmi/controls/ControlNotify.h"
#include "faceplate/mmi/controls/DScrollBar.h"

// The whole pool is made here and AddLine fills it in order, so adding does not move a line that
// GetSelectedLine returned.
DList::DList() : m_Lines(size_t(c_Capacity)) {}

bool DList::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id,
                   int32_t visibleLines, int32_t lineHeight, bool selectable)
{
    m_VisibleLines = visibleLines;
    m_LineHeight = lineHeight;
    m_Selectable = selectable;
    m_FirstVisible = 0;
    m_Selected = -1;
    // Drops any bar attached earlier, so a bar has to be attached after Create.
    m_ScrollBar = nullptr;
    return DWnd::Create(name, flags, rect, parent, id);
}

int32_t DList::AddLine(std::u16string_view text, int32_t data, uint32_t colour)
{
    // A full list refuses the line; otherwise the result is the new line's index, starting at 0.
    // No redraw is requested, so many lines can be added before one.
    if (m_LineCount >= c_Capacity)
        return -1;
    CCriticalSectionLock hold(m_Lock);
    TLine& line = m_Lines[size_t(m_LineCount)];
    line.m_Text.assign(text);
    line.m_Data = data;
    line.m_Colour = colour;
    return m_LineCount++;
}

void DList::InvalidateView()
{
    // A list without its own render target passes the request to its parent, or marks itself when
    // it has none.
    if ((m_Flags & DS_RENDERTARGET) || !m_Parent)
        Invalidate();
    else
        m_Parent->Invalidate();
}

void DList::ScrollTo(int32_t line)
{
    {
        CCriticalSectionLock hold(m_Lock);
        // With 20 lines and 8 visible the last start is 12, so 15 becomes 12 and -3 becomes 0. A
        // list that fits entirely stays at 0.
        const int32_t last = std::max(0, m_LineCount - m_VisibleLines);
        m_FirstVisible = std::max(0, std::min(line, last));
    }
    InvalidateView();
}

void DList::SetSelection(int32_t line, bool scrollIntoView)
{
    // -1 is allowed and clears the selection.
    if (!m_Selectable || line < -1 || line >= m_LineCount)
        return;
    {
        // The frame draws the selected line in its own colour.
        CCriticalSectionLock hold(m_Lock);
        m_Selected = line;
    }
    if (!scrollIntoView || line < 0)
        return;
    if (line < m_FirstVisible)
    {
        {
            CCriticalSectionLock hold(m_Lock);
            m_FirstVisible = line;
        }
        InvalidateView();
    }
    else if (line > m_FirstVisible + m_VisibleLines - 1)
    {
        {
            CCriticalSectionLock hold(m_Lock);
            m_FirstVisible = line - m_VisibleLines + 1;
        }
        InvalidateView();
    }
}

void DList::Clear()
{
    {
        CCriticalSectionLock hold(m_Lock);
        // The texts stay in the pool until AddLine overwrites them.
        m_LineCount = 0;
        m_FirstVisible = 0;
        m_Selected = -1;
    }
    InvalidateView();
}

const DList::TLine* DList::GetSelectedLine() const
{
    return m_Selected >= 0 && m_Selected < m_LineCount ? &m_Lines[size_t(m_Selected)] : nullptr;
}

void DList::Invalidate()
{
    if (m_ScrollBar)
    {
        if (m_LineCount > m_VisibleLines)
        {
            (void)m_ScrollBar->Show();
            // The same upper limit as in ScrollTo, so the bar cannot ask for a start that would be
            // clamped.
            m_ScrollBar->SetRange(0, m_LineCount - m_VisibleLines);
            // Setting the position only when it differs ends the circle if the bar reports the
            // change back through OnNotify.
            if (m_ScrollBar->GetValue() != m_FirstVisible)
                m_ScrollBar->SetPosition(m_FirstVisible);
        }
        else
            (void)m_ScrollBar->Hide();
    }
    DWnd::Invalidate();
}

void DList::OnNotify(DWnd* sender, int32_t, int32_t param)
{
    // Only the attached bar's reports count; nothing goes further.
    if (sender && sender == m_ScrollBar)
        ScrollTo(param);
}

bool DList::OnLButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    if (m_Selectable)
    {
        const auto [cx, cy] = ScreenToClient(x, y, false);
        (void)cx;
        // A line height of 0 in the data is taken as 1.
        const int32_t row = cy / std::max(1, m_LineHeight);
        // The test of cy is needed because division rounds toward zero: -3 / 16 would pass as row
        // 0. Space below the last line selects nothing.
        if (cy >= 0 && row < m_VisibleLines && m_FirstVisible + row < m_LineCount)
        {
            {
                CCriticalSectionLock hold(m_Lock);
                m_Selected = m_FirstVisible + row;
            }
            // Sent after the lock is released, and also when the pressed line was already
            // selected.
            NotifyOwner(*this, c_SelectEvent, m_Selected);
            InvalidateView();
        }
    }
    return DWnd::OnLButtonDown(keys, x, y);
}

void DList::OnRender(bool)
{
    const int32_t width = m_Rect.m_Right - m_Rect.m_Left;
    bool drew = false;
    for (int32_t i = 0; i < m_VisibleLines && m_FirstVisible + i < m_LineCount; ++i)
    {
        const TLine& line = m_Lines[size_t(m_FirstVisible + i)];
        // At a line height of 16 the rows run from 0 to 15, then 16 to 31.
        const TGfxRect rect{0, i * m_LineHeight, width, (i + 1) * m_LineHeight - 1};
        drew = true;
        // False ends the pass early; this class's DrawLine returns true even when it has no usable
        // font.
        if (!DrawLine(rect, line.m_Text, line.m_Colour, line.m_Data, m_FirstVisible + i))
            break;
    }
    // Reset once after all lines, and only if at least one was attempted.
    if (C3DManager* manager = Manager(); drew && manager)
        manager->ResetFontState();
}

bool DList::DrawLine(const TGfxRect& rect, const std::u16string& text, uint32_t colour, int32_t, int32_t index)
{
    C3DManager* manager = Manager();
    if (!manager || m_Font < 0 || m_Font >= manager->GetFontCount())
        return true;
    // Rows are laid out in client coordinates, but the text is drawn in screen coordinates.
    const TGfxRect place = ClientToScreen(rect, false);
    (void)manager->DrawText(m_Font, text, place, c_LineFormat, index == m_Selected ? c_SelectedColour : colour);
    return true;
}
