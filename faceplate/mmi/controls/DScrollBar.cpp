/*
 * Turns clicks on the step buttons, clicks on the bar itself and drags of the thumb into one
 * value, which the thumb stores and the bar reads back or forwards. Creation makes the three
 * parts, measures the thumb, then places them with LayOut and sizes the thumb with SetRange.
 * LayOut must run first, because SetRange takes the track length from the placed buttons. User
 * input moves the thumb and then notifies the owner, while SetPosition and SetRange called from
 * code send no notification from here.
 */
#include "faceplate/mmi/controls/DScrollBar.h"
#include <algorithm>
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/ControlNotify.h"
#include "faceplate/mmi/controls/DButton.h"
#include "groundwork/logger/CLogger.h"

DScrollBar::DScrollBar()
{
    Enable(false, true);
    m_TextFormat = 4;
}

bool DScrollBar::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, bool vertical,
                        DWnd* parent, int32_t id)
{
    const bool created = DWnd::Create(name, flags, rect, parent, id);
    // Start and End choose their axis by this flag, so it must be set before any part is measured.
    m_Vertical = vertical;
    // 1
    if (DMMIHandler* controller = DMMIHandler::GetInstance())
    {
        m_First = dynamic_cast<DButton*>(controller->CreateWndFromDat(
            vertical ? u"ScrollBar Button Scroll Up" : u"ScrollBar Button Scroll Left", this, 0));
        m_Second = dynamic_cast<DButton*>(controller->CreateWndFromDat(
            vertical ? u"ScrollBar Button Scroll Down" : u"ScrollBar Button Scroll Right", this, 0));
        m_Thumb = dynamic_cast<DScroller*>(controller->CreateWndFromDat(
            vertical ? u"ScrollBar Vertical Scroller" : u"ScrollBar Horizontal Scroller", this, 0));
    }
    // The cast gives null when a section makes a window of another class. The result of the bar's
    // own creation is still returned, and the methods that use a part test it first.
    if (!m_First || !m_Second || !m_Thumb)
    {
        GLog(lmMMI, lsSevere, "Scroll bar %S lacks its buttons or thumb: it does not scroll\n", m_Name);
        return created;
    }
    // 2
    const TGfxRect thumb = m_Thumb->GetRect();
    // Taken before LayOut stretches the thumb: this length from the section is the cap that
    // SetRange applies later.
    m_LargestThumb = End(thumb) - Start(thumb);
    const TGfxRect texture = m_Thumb->GetTextureRect();
    m_TextureCentre = (Start(texture) + End(texture)) / 2;
    // 3
    LayOut();
    // An empty range makes the wanted length the whole track, so the thumb starts at its largest
    // length if the track has room for it.
    SetRange(0, 0);
    return created;
}

// Places the parts in the bar's own coordinates. In a vertical bar 200 high with buttons 16 high,
// the buttons take 0..16 and 184..200 and the thumb 17..183. The thumb fills that gap until
// SetRange gives it a length that fits the range.
void DScrollBar::LayOut()
{
    if (!m_First || !m_Second || !m_Thumb)
        return;
    const TGfxRect bar = GetRect();
    const int32_t across = m_Vertical ? bar.m_Right - bar.m_Left : bar.m_Bottom - bar.m_Top;
    const int32_t along = m_Vertical ? bar.m_Bottom - bar.m_Top : bar.m_Right - bar.m_Left;
    // A rectangle from `start` to `end` along the axis, the bar's width across it.
    const auto span = [&](int32_t start, int32_t end) {
        return m_Vertical ? TGfxRect{0, start, across, end} : TGfxRect{start, 0, end, across};
    };
    const TGfxRect first = m_First->GetRect();
    const TGfxRect second = m_Second->GetRect();
    // 1, 2
    const TGfxRect firstAt = span(0, End(first) - Start(first));
    (void)m_First->SetRect(firstAt.m_Left, firstAt.m_Top, firstAt.m_Right, firstAt.m_Bottom, true);
    const TGfxRect secondAt = span(along - (End(second) - Start(second)), along);
    (void)m_Second->SetRect(secondAt.m_Left, secondAt.m_Top, secondAt.m_Right, secondAt.m_Bottom, true);
    // 3: the thumb's minimum position follows its new start.
    const TGfxRect thumbAt = span(End(m_First->GetRect()) + 1, Start(m_Second->GetRect()) - 1);
    (void)m_Thumb->SetRect(thumbAt.m_Left, thumbAt.m_Top, thumbAt.m_Right, thumbAt.m_Bottom, true);
    // 4
    const TGfxRect thumb = m_Thumb->GetRect();
    m_Thumb->SetMaxPos(Start(m_Second->GetRect()) - (End(thumb) - Start(thumb)));
}

void DScrollBar::SetRange(int32_t min, int32_t max)
{
    if (!m_Thumb || !m_First || !m_Second)
        return;
    m_Thumb->SetRange(min, max);
    // 1
    const int32_t kept = m_Thumb->GetMinPos();
    // 2
    const int64_t track = int64_t(Start(m_Second->GetRect())) - End(m_First->GetRect());
    // Read back from the thumb, which does not keep a maximum below the minimum: SetRange(5, 2)
    // becomes 5..5, a range of 0.
    const int64_t range = int64_t(m_Thumb->GetRangeMax()) - m_Thumb->GetRangeMin();
    // 3: a visible count of 0 over an empty range would divide by zero.
    const int64_t shown = m_VisibleCount;
    // The share of the items that shows: a track of 200 with 10 shown and a range of 0..30 gives
    // 200 * 10 / 40 = 50 pixels.
    const int64_t wanted = track * shown / std::max<int64_t>(1, std::max(shown, shown + range));
    // 4
    int32_t length = int32_t(std::min<int64_t>(wanted, m_LargestThumb));
    if (length < c_SmallestThumb)
        length = c_SmallestThumb;
    // 5
    const TGfxRect thumb = m_Thumb->GetRect();
    if (End(thumb) - Start(thumb) == length)
        return;
    // 6
    if (m_Vertical)
        (void)m_Thumb->SetRect(thumb.m_Left, thumb.m_Top, thumb.m_Right, thumb.m_Top + length, true);
    else
        (void)m_Thumb->SetRect(thumb.m_Left, thumb.m_Top, thumb.m_Left + length, thumb.m_Bottom, true);
    // SetRect has just taken the thumb's present edge as its minimum position. Without this line a
    // thumb resized halfway down could not return to the top.
    m_Thumb->SetMinPos(kept);
    // 7: the texture stays, its rectangle follows the length around the centre.
    TGfxRect texture = m_Thumb->GetTextureRect();
    if (m_Vertical)
    {
        // A centre of 100 and a length of 40 give 80..120.
        texture.m_Top = m_TextureCentre - length / 2;
        texture.m_Bottom = m_TextureCentre + length / 2;
    }
    else
    {
        texture.m_Left = m_TextureCentre - length / 2;
        texture.m_Right = m_TextureCentre + length / 2;
    }
    m_Thumb->SetTexture(m_Thumb->GetTexture(), &texture);
    // 8
    m_Thumb->SetMaxPos(Start(m_Second->GetRect()) - length);
    // 9
    m_Thumb->SetPosition(m_Thumb->GetValue());
}

// The base must store the new rectangle first, because LayOut reads it back through GetRect.
bool DScrollBar::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool absolute)
{
    const bool changed = DWnd::SetRect(left, top, right, bottom, absolute);
    LayOut();
    return changed;
}

void DScrollBar::OnNotify(DWnd* sender, int32_t, int32_t)
{
    // A null sender would otherwise equal the null pointer of a missing button and count as a
    // step.
    if (!sender || !m_Thumb)
        return;
    if (sender == m_First)
        m_Thumb->SetPosition(m_Thumb->GetValue() - 1);
    else if (sender == m_Second)
        m_Thumb->SetPosition(m_Thumb->GetValue() + 1);
    else if (sender != m_Thumb)
        return;
    // The value is read again because SetPosition clamps it: a step past the end still notifies,
    // with the value unchanged. After a drag the thumb already holds its new value, so the event
    // is only passed on.
    NotifyOwner(*this, c_ValueEvent, m_Thumb->GetValue());
}

bool DScrollBar::OnLButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    if (m_Thumb)
    {
        const auto [cx, cy] = ScreenToClient(x, y, false);
        const int32_t at = m_Vertical ? cy : cx;
        const int32_t value = m_Thumb->GetValue();
        // Both positions are in the bar's coordinates. A click before the thumb at value 4 asks
        // for -2, which SetPosition clamps to 0.
        m_Thumb->SetPosition(at < Start(m_Thumb->GetRect()) ? value - c_PageStep : value + c_PageStep);
        NotifyOwner(*this, c_ValueEvent, m_Thumb->GetValue());
    }
    // This goes to DWnd and not to DScroller, whose handler would start a drag of the whole bar.
    // The focus, move and release handlers below bypass DScroller's drag handling in the same way.
    return DWnd::OnLButtonDown(keys, x, y);
}

bool DScrollBar::OnFocus(bool got)
{
    return DWnd::OnFocus(got);
}

bool DScrollBar::OnMouseMove(uint32_t keys, int32_t x, int32_t y)
{
    return DWnd::OnMouseMove(keys, x, y);
}

bool DScrollBar::OnLButtonUp(uint32_t keys, int32_t x, int32_t y)
{
    return DWnd::OnLButtonUp(keys, x, y);
}

int32_t DScrollBar::GetValue() const
{
    return GetThumbValue();
}

void DScrollBar::SetPosition(int32_t value)
{
    if (m_Thumb)
        m_Thumb->SetPosition(value);
}

// Both setters do nothing: the thumb's end positions follow from the buttons and its length, so
// LayOut and SetRange set them.
void DScrollBar::SetMinPos(int32_t) {}

void DScrollBar::SetMaxPos(int32_t) {}

int32_t DScrollBar::GetThumbValue() const
{
    return m_Thumb ? m_Thumb->GetValue() : 0;
}

// Calling SetRange with an unchanged range is enough to apply a new count, since the bar
// recalculates the length even when the thumb ignores the call.
void DScrollBar::SetVisibleCount(int32_t count)
{
    m_VisibleCount = count;
}

int32_t DScrollBar::GetVisibleCount() const
{
    return m_VisibleCount;
}

// The inherited GetRangeMin would return the bar's own field, which SetRange on the bar does not
// write.
int32_t DScrollBar::GetThumbRangeMin() const
{
    return m_Thumb ? m_Thumb->GetRangeMin() : 0;
}

int32_t DScrollBar::GetThumbRangeMax() const
{
    return m_Thumb ? m_Thumb->GetRangeMax() : 0;
}

int32_t DScrollBar::GetThumbMinPos() const
{
    return m_Thumb ? m_Thumb->GetMinPos() : 0;
}

int32_t DScrollBar::GetThumbMaxPos() const
{
    return m_Thumb ? m_Thumb->GetMaxPos() : 0;
}
