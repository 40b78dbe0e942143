/*
 * Shows a value as a partly covered rectangle whose colour changes with the fill. SetValue works
 * out the covered part and takes the colour from ColourFor. Both clamp the value to 0..maximum and
 * treat a maximum below 1 as 1, so neither divides by zero.
 */
#include "faceplate/mmi/controls/DStatusBar.h"
#include <algorithm>

namespace
{
// (a x first + t x second) / half for each of the four bytes, alpha included.
uint32_t Blend(uint32_t first, uint32_t second, int64_t a, int64_t t, int64_t half)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int64_t x = (first >> shift) & 0xFF;
        const int64_t y = (second >> shift) & 0xFF;
        // The callers' weights add up to half, so each result stays within its byte and does not
        // spill into the next.
        out |= uint32_t((x * a + y * t) / half) << shift;
    }
    return out;
}
}  // namespace

DStatusBar::DStatusBar()
{
    DWnd::Enable(false, true);
}

DStatusBar::~DStatusBar() = default;

bool DStatusBar::CreateStatusBar(const char16_t* name, uint32_t flags, const TGfxRect* rect, int32_t alignment,
                                 DWnd* parent, int32_t id, uint32_t full, uint32_t medium, uint32_t low)
{
    // Kept apart because SetValue shrinks the window itself; measuring from the current rectangle
    // would make each update build on the last.
    m_FullRect = rect ? *rect : TGfxRect{};
    const bool created = Create(name, flags, rect, parent, id);
    // The order matters: medium may copy the full colour and low the medium, so each must be
    // settled before the next.
    if (full == c_NoColour)
        full = GetBackColor();
    if (medium == c_NoColour)
        medium = full;
    if (low == c_NoColour)
        low = medium;
    m_Alignment = alignment;
    m_Colours = {full, medium, low};
    return created;
}

// With a maximum of 100, half is 50: below 25 the colour is plain low. Value 30 mixes 10/50 medium
// with 40/50 low, and value 60 mixes 10/50 full with 40/50 medium.
uint32_t DStatusBar::ColourFor(int32_t value, int32_t maximum) const
{
    const int64_t most = std::max<int64_t>(maximum, 1);
    const int64_t v = std::clamp<int64_t>(value, 0, most);
    // A bar of maximum 1 would blend to medium at its end: a full bar is full.
    if (v == most)
        return m_Colours[0];
    const int64_t half = std::max<int64_t>(most / 2, 1);
    if (v < half / 2)
        return m_Colours[2];
    if (v < half)
    {
        const int64_t a = 2 * v - 2 * (half / 2);
        return Blend(m_Colours[1], m_Colours[2], a, half - a, half);
    }
    const int64_t a = std::min(v - half, half);
    return Blend(m_Colours[0], m_Colours[1], a, half - a, half);
}

void DStatusBar::SetValue(int32_t value, int32_t maximum)
{
    const int64_t most = std::max<int64_t>(maximum, 1);
    const int64_t v = std::clamp<int64_t>(value, 0, most);
    // 64-bit products: money values times a width pass 32 bits.
    TGfxRect r = m_FullRect;
    switch (m_Alignment)
    {
    case sbaRight:
        // The right edge stays fixed: 30 of 120 in a rectangle from 10 to 110 covers 25 pixels, so
        // left becomes 85.
        r.m_Left = int32_t(r.m_Right - v * (int64_t(r.m_Right) - r.m_Left) / most);
        break;
    case sbaTop:
        r.m_Bottom = int32_t(r.m_Top + v * (int64_t(r.m_Bottom) - r.m_Top) / most);
        break;
    case sbaBottom:
        r.m_Top = int32_t(r.m_Bottom - v * (int64_t(r.m_Bottom) - r.m_Top) / most);
        break;
    default:
        r.m_Right = int32_t(r.m_Left + v * (int64_t(r.m_Right) - r.m_Left) / most);
        break;
    }
    SetBackColors(ColourFor(value, maximum), c_NoColour, c_NoColour, c_NoColour);
    (void)SetRect(r.m_Left, r.m_Top, r.m_Right, r.m_Bottom, true);
    Invalidate();
}
