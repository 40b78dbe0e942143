/*
 * Converts between a pixel position and a value, both ways by linear proportion in whole numbers.
 * SetPosition goes from value to pixel and sends no notification; a drag goes from pixel to value
 * and may notify. A press stores where the knob was grabbed and takes the focus, moves use that
 * offset, and release gives the focus up. Losing the focus also ends a drag, and is the point
 * where a report held back until release is sent.
 */
#include "faceplate/mmi/controls/DScroller.h"
#include <algorithm>
#include <tuple>
#include <utility>
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/ControlNotify.h"
#include "platform/window/WindowMessages.h"

DScroller::DScroller()
{
    m_KeepsInput = true;
}

bool DScroller::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, int32_t maxPos, bool vertical,
                       DWnd* parent, int32_t id)
{
    m_Vertical = vertical;
    // The knob is taken to start at its lowest position, so the rectangle's near edge is the
    // minimum and matches the value 0 set below.
    m_MinPos = rect ? (vertical ? rect->m_Top : rect->m_Left) : 0;
    m_RangeMin = 0;
    m_RangeMax = 100;
    m_Value = 0;
    m_Dragging = 0;
    m_MaxPos = maxPos;
    return DWnd::Create(name, flags, rect, parent, id);
}

bool DScroller::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool absolute)
{
    const TGfxRect current = GetRect();
    const int32_t newLeft = absolute ? left : current.m_Left + left;
    const int32_t newTop = absolute ? top : current.m_Top + top;
    // Each call makes the new near edge the minimum position and leaves the maximum alone. A
    // relative call with top 5 on a knob at 40 gives 45. A caller that only resizes a moved knob
    // must restore the minimum with SetMinPos.
    m_MinPos = m_Vertical ? newTop : newLeft;
    return DWnd::SetRect(left, top, right, bottom, absolute);
}

int32_t DScroller::GetValue() const
{
    return m_Value;
}

int32_t DScroller::GetRangeMin() const
{
    return m_RangeMin;
}

int32_t DScroller::GetRangeMax() const
{
    return m_RangeMax;
}

int32_t DScroller::GetMinPos() const
{
    return m_MinPos;
}

int32_t DScroller::GetMaxPos() const
{
    return m_MaxPos;
}

void DScroller::SetMinPos(int32_t position)
{
    m_MinPos = position;
}

void DScroller::SetMaxPos(int32_t position)
{
    m_MaxPos = position;
}

void DScroller::MoveToEdge(int32_t edge)
{
    CCriticalSectionLock hold(m_Lock);
    if (m_Vertical)
    {
        // The far edge goes first because it needs the old near edge: 20..50 moved to 35 becomes
        // 35..65.
        m_Rect.m_Bottom += edge - m_Rect.m_Top;
        m_Rect.m_Top = edge;
    }
    else
    {
        m_Rect.m_Right += edge - m_Rect.m_Left;
        m_Rect.m_Left = edge;
    }
}

// Clamps the value to the range and places the knob to match. With positions 20..120 and a range
// of 0..50, value 10 lands at 20 + 100 * 10 / 50 = 40.
void DScroller::SetPosition(int32_t value)
{
    // 1
    value = std::min(value, m_RangeMax);
    value = std::max(value, m_RangeMin);
    m_Value = value;
    // 2: 64-bit products, a span of 0 taken as 1.
    const int64_t span = m_RangeMax == m_RangeMin ? 1 : int64_t(m_RangeMax) - m_RangeMin;
    // 3
    const int64_t edge = m_MinPos + (int64_t(m_MaxPos) - m_MinPos) * (int64_t(m_Value) - m_RangeMin) / span;
    MoveToEdge(int32_t(edge));
    // 4
    InvalidateGeometry();
    Invalidate();
}

void DScroller::SetRange(int32_t a, int32_t b)
{
    if (a == m_RangeMin && b == m_RangeMax)
        return;
    // Reversed bounds are not swapped: (5, 2) gives the range 5..5. The old value is then clamped
    // to the new range without a notification.
    m_RangeMax = std::max(a, b);
    m_RangeMin = a;
    SetPosition(m_Value);
}

bool DScroller::OnLButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    // 1
    if (m_Dragging != 0)
        return true;
    const auto [gx, gy] = ScreenToClient(x, y, false);
    m_GrabX = gx;
    m_GrabY = gy;
    // The added flag keeps this nonzero even if keys is 0, since zero means no drag.
    m_Dragging = keys | MK_LBUTTON;
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!controller || controller->GetFocusWindow() != this)
        SetFocus();
    return true;
}

bool DScroller::OnMouseMove(uint32_t keys, int32_t x, int32_t y)
{
    // 2
    if (m_Dragging != 0)
    {
        // The mouse less the grab offset is where the knob's own corner belongs, so the knob does
        // not jump to the pointer when a drag begins.
        auto [px, py] = std::pair<int32_t, int32_t>{x - m_GrabX, y - m_GrabY};
        if (m_Parent)
            std::tie(px, py) = m_Parent->ScreenToClient(px, py, false);
        int32_t edge = m_Vertical ? py : px;
        if (edge < m_MinPos)
            edge = m_MinPos;
        else if (edge > m_MaxPos)
            edge = m_MaxPos;
        MoveToEdge(edge);
        const int64_t positions = m_MaxPos == m_MinPos ? 1 : int64_t(m_MaxPos) - m_MinPos;
        // The reverse of SetPosition: with positions 20..120 and a range of 0..50, edge 71 gives
        // 50 * 51 / 100 = 25. The knob stays at 71, although SetPosition(25) would put it at 70.
        m_Value = int32_t(m_RangeMin + (int64_t(m_RangeMax) - m_RangeMin) * (int64_t(edge) - m_MinPos) / positions);
        Invalidate();
        InvalidateGeometry();
        // Sent for each move during a drag, even when the value has not changed.
        if (!m_NotifyOnRelease)
            NotifyOwner(*this, c_ValueEvent, m_Value);
    }
    return DWnd::OnMouseMove(keys, x, y);
}

bool DScroller::OnLButtonUp(uint32_t, int32_t, int32_t)
{
    // 3
    m_Dragging = 0;
    if (m_HasFocus)
        if (DMMIHandler* controller = DMMIHandler::GetInstance())
            controller->SetFocusWnd(nullptr);
    return true;
}

bool DScroller::OnFocus(bool got)
{
    // 4
    if (got)
        m_ValueAtFocus = m_Value;
    else
    {
        // Compared with the value at the time the focus came, so a drag that ends where it began
        // reports nothing.
        if (m_Parent && m_NotifyOnRelease && m_Value != m_ValueAtFocus)
            NotifyOwner(*this, c_ValueEvent, m_Value);
        // Without this, a knob that lost the focus while held would go on following the mouse.
        m_Dragging = 0;
    }
    return DWnd::OnFocus(got);
}
