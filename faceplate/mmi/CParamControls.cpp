/*
 * Builds rows of child windows (a grey background, labels and scrollers) with which a number, a
 * vector or an ARGB colour is set. Each Create divides the row's width into fractions, makes the
 * windows as children of the owner and fills the labels with the same formatting that later
 * updates use. The scroller holds the current position and the setters and getters read it back
 * from there, so there is no second copy to keep in step. Until Create has succeeded the scroller
 * pointers are null: position getters give 0 and setters return. The windows are made with new and
 * nothing here deletes them.
 */
#include "faceplate/mmi/CParamControls.h"
#include <algorithm>
#include <cmath>
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DScroller.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "platform/text/SNPrintf.h"

namespace
{
constexpr uint32_t c_BackgroundFlags = DS_NOALPHAWRITE | DS_SHOWBACK | DS_REND2TEXTR | DS_NOTEXTURE | DS_VISIBLE;
constexpr uint32_t c_LabelFlags = DS_REND2TEXTR | DS_SHOWTEXT | DS_VISIBLE;
// The knob shows as a light block on the control's grey.
constexpr uint32_t c_ScrollerFlags = DS_RENDERTARGET | DS_VISIBLE | DS_ENABLED | DS_SHOWBACK | DS_NOTEXTURE;
constexpr int32_t c_KnobWidth = 6;
constexpr uint32_t c_KnobColour = 0xFFB4B4B4;
constexpr std::array<uint32_t, 4> c_ChannelColours = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

uint32_t Grey(int32_t level)
{
    const uint32_t v = uint32_t(std::clamp(level, 0, 255));
    return 0xFF000000u | (v << 16) | (v << 8) | v;
}

DWnd* MakeBackground(DWnd* owner, const TGfxRect& rect, int32_t depth)
{
    auto* background = new DWnd();
    (void)background->Create(u"Background", c_BackgroundFlags, &rect, owner, 0);
    // Deeper rows are darker: depth 0 gives level 100, depth 3 level 70 and depth 10 level 0,
    // which is black. The depth limit in the Create methods keeps the level from going below that.
    const uint32_t grey = Grey(100 - 10 * depth);
    background->SetBackColors(grey, grey, grey, grey);
    return background;
}

DLabel* MakeLabel(DWnd* owner, const std::u16string& name, int32_t left, int32_t right, const TGfxRect& rect)
{
    auto* label = new DLabel();
    // Only the horizontal span is the caller's; top and bottom come from the row, so all parts of
    // a row line up.
    const TGfxRect where{left, rect.m_Top, right, rect.m_Bottom};
    (void)label->Create(name.c_str(), c_LabelFlags, &where, owner, 0);
    label->SetTextColors(CParamSlider::c_LabelColour, CParamSlider::c_LabelColour, CParamSlider::c_LabelColour,
                         CParamSlider::c_LabelColour);
    return label;
}

// A knob over [left, right) of the control's row, its value range minimum..maximum.
DScroller* MakeScroller(DWnd* owner, const std::u16string& name, int32_t left, int32_t right, const TGfxRect& rect,
                        int32_t minimum, int32_t maximum, int32_t start)
{
    auto* scroller = new DScroller();
    // The rectangle is that of the knob at its start, not of the whole track. The furthest left
    // edge passed to Create is right - 6, so a knob there ends at right: for 120..200 it runs from
    // 120 to 194. The max keeps that limit from lying left of the start when the span is narrower
    // than a knob.
    const TGfxRect knob{left, rect.m_Top, left + c_KnobWidth, rect.m_Bottom};
    (void)scroller->Create(name.c_str(), c_ScrollerFlags, &knob, std::max(left, right - c_KnobWidth), false, owner,
                           0);
    scroller->SetBackColors(c_KnobColour, c_KnobColour, c_KnobColour, c_KnobColour);
    // The range goes in before the start position, so that the position is set against the final
    // range.
    scroller->SetRange(minimum, maximum);
    scroller->SetPosition(start);
    return scroller;
}

// Picks the number of decimals from the size of the unit, so that one step of the scroller is
// visible in the text. A unit of 0.1 shows position 25 as 2.5, and a unit of 0.01 shows it as
// 0.25. The sign of the unit plays no part, and units below 0.001 get four decimals.
std::u16string ByUnit(float value, float unit)
{
    const float size = std::fabs(unit);
    if (size >= 1.f)
        return StrPrintfW(u"%3.0f", value);
    if (size >= 0.1f)
        return StrPrintfW(u"%3.1f", value);
    if (size >= 0.01f)
        return StrPrintfW(u"%3.2f", value);
    if (size >= 0.001f)
        return StrPrintfW(u"%3.3f", value);
    return StrPrintfW(u"%3.4f", value);
}
}  // namespace

bool CParamSlider::Create(DWnd* owner, const char16_t* name, const TGfxRect& rect, int32_t minimum,
                          int32_t maximum, float start, float unit, int32_t depth)
{
    // Checked before any window is made, so a refused call leaves the control as it was.
    if (depth > c_MaxDepth || !owner)
        return false;
    m_Owner = owner;
    m_Name = name ? name : u"";
    m_Unit = unit;
    const int32_t w = rect.m_Right - rect.m_Left;
    m_Background = MakeBackground(owner, rect, depth);
    // The name takes two fifths of the width, the value one fifth and the scroller the rest: a row
    // 200 wide splits at 80 and 120.
    m_NameLabel = MakeLabel(owner, m_Name, rect.m_Left, rect.m_Left + w * 2 / 5, rect);
    m_NameLabel->SetText(m_Name);
    m_ValueLabel = MakeLabel(owner, u"label" + m_Name, rect.m_Left + w * 2 / 5, rect.m_Left + w * 3 / 5, rect);
    m_Scroller = MakeScroller(owner, u"scroller" + m_Name, rect.m_Left + w * 3 / 5, rect.m_Right, rect, minimum,
                              maximum, int32_t(start));
    // The start is a scroller position, not a value, and its fraction was cut off above: 2.7
    // becomes 2. FormatValue is virtual, so a derived slider shows its own format here already.
    m_ValueLabel->SetText(FormatValue(m_Scroller->GetValue()));
    return true;
}

int32_t CParamSlider::GetPosition() const
{
    return m_Scroller ? m_Scroller->GetValue() : 0;
}

void CParamSlider::SetValue(int32_t position)
{
    if (!m_Scroller)
        return;
    // An unchanged position is not set again, so a call with the scroller's own value just
    // refreshes the text. The label is then made from what the scroller holds, not from the
    // argument.
    if (m_Scroller->GetValue() != position)
        m_Scroller->SetPosition(position);
    m_ValueLabel->SetText(FormatValue(m_Scroller->GetValue()));
    m_Owner->Invalidate();
}

std::u16string CParamSlider::FormatValue(int32_t position) const
{
    return ByUnit(float(position) * m_Unit, m_Unit);
}

std::u16string CParamHexSlider::FormatValue(int32_t position) const
{
    // The product is cut to a signed integer before it becomes unsigned, because converting a
    // negative float straight to unsigned is undefined. Position 26 with unit 1 gives 0x1a; larger
    // values take more than two digits.
    return StrPrintfW(u"0x%02x", uint32_t(int32_t(float(position) * m_Unit)));
}

bool CParamVector::Create(DWnd* owner, const char16_t* name, const TGfxRect& rect, int32_t minimum,
                          int32_t maximum, float start, float unit, int32_t depth)
{
    if (depth > CParamSlider::c_MaxDepth || !owner)
        return false;
    m_Owner = owner;
    m_Name = name ? name : u"";
    m_Unit = unit;
    const int32_t w = rect.m_Right - rect.m_Left;
    m_Background = MakeBackground(owner, rect, depth);
    m_NameLabel = MakeLabel(owner, m_Name, rect.m_Left, rect.m_Left + w / 6, rect);
    m_NameLabel->SetText(m_Name);
    // Each component: a label of a ninth and a scroller of a sixth.
    const int32_t step = w / 9 + w / 6;
    for (int32_t i = 0; i < 3; ++i)
    {
        // With a width of 180 the name ends at 30 and a component takes 20 + 30 = 50, so the three
        // start at 30, 80 and 130 and the last ends at 180.
        const int32_t left = rect.m_Left + w / 6 + i * step;
        m_Labels[size_t(i)] = MakeLabel(owner, u"label" + m_Name, left, left + w / 9, rect);
        m_Scrollers[size_t(i)] = MakeScroller(owner, u"scroller" + m_Name, left + w / 9, left + step, rect, minimum,
                                              maximum, int32_t(start));
        SetComponent(i, int32_t(start));
    }
    return true;
}

int32_t CParamVector::GetPosition(int32_t component) const
{
    if (component < 0 || component > 2 || !m_Scrollers[size_t(component)])
        return 0;
    return m_Scrollers[size_t(component)]->GetValue();
}

void CParamVector::SetComponent(int32_t component, int32_t position)
{
    if (component < 0 || component > 2 || !m_Scrollers[size_t(component)])
        return;
    DScroller* scroller = m_Scrollers[size_t(component)];
    if (scroller->GetValue() != position)
        scroller->SetPosition(position);
    // Components 0, 1 and 2 become X, Y and Z. Unlike the slider, the text has one decimal
    // whatever the unit is.
    const char16_t axis = char16_t(u'X' + component);
    m_Labels[size_t(component)]->SetText(StrPrintfW(u"%c= %3.1f", axis, float(scroller->GetValue()) * m_Unit));
    m_Owner->Invalidate();
}

int32_t CParamVector::ComponentOf(const DWnd* sender) const
{
    // The scrollers share one name, so they are told apart by pointer. The test for a null sender
    // keeps it from matching a scroller that has not been made.
    for (int32_t i = 0; i < 3; ++i)
        if (sender && sender == m_Scrollers[size_t(i)])
            return i;
    return -1;
}

bool CParamColour::Create(DWnd* owner, const char16_t* name, const TGfxRect& rect, int32_t depth)
{
    if (depth > CParamSlider::c_MaxDepth || !owner)
        return false;
    m_Owner = owner;
    m_Name = name ? name : u"";
    const int32_t w = rect.m_Right - rect.m_Left;
    m_Background = MakeBackground(owner, rect, depth);
    m_NameLabel = MakeLabel(owner, m_Name, rect.m_Left, rect.m_Left + w / 9, rect);
    m_NameLabel->SetText(m_Name);
    const int32_t labelWidth = w / 16;
    const int32_t scrollerWidth = w * 23 / 144;
    for (int32_t i = 0; i < 4; ++i)
    {
        // The name takes a ninth, and each channel a sixteenth for its label and 23/144 for its
        // scroller. At a width of 144 that is 16 + 4 * (9 + 23) = 144; other widths round down.
        const int32_t left = rect.m_Left + w / 9 + i * (labelWidth + scrollerWidth);
        m_Labels[size_t(i)] = MakeLabel(owner, u"label" + m_Name, left, left + labelWidth, rect);
        const uint32_t colour = c_ChannelColours[size_t(i)];
        m_Labels[size_t(i)]->SetTextColors(colour, colour, colour, colour);
        m_Scrollers[size_t(i)] = MakeScroller(owner, u"scroller" + m_Name, left + labelWidth,
                                              left + labelWidth + scrollerWidth, rect, 0, 255, 0);
        SetChannel(i, 0);
    }
    return true;
}

void CParamColour::SetChannel(int32_t channel, int32_t value)
{
    if (channel < 0 || channel > 3 || !m_Scrollers[size_t(channel)])
        return;
    DScroller* scroller = m_Scrollers[size_t(channel)];
    if (scroller->GetValue() != value)
        scroller->SetPosition(value);
    const uint32_t v = uint32_t(scroller->GetValue()) & 0xFF;
    // Red, green and blue shift by 16, 8 and 0 bits, so each label glows in its own channel. Alpha
    // would give a negative shift and is shown as a grey instead.
    const uint32_t colour = channel == 3 ? Grey(int32_t(v)) : 0xFF000000u | (v << (16 - 8 * channel));
    m_Labels[size_t(channel)]->SetText(StrPrintfW(u"%d", int32_t(v)), nullptr, colour);
    m_Labels[size_t(channel)]->SetTextColors(colour, colour, colour, colour);
    // The name is drawn in the mixed colour with alpha forced to full, so it stays visible at
    // alpha 0.
    const uint32_t shown = 0xFF000000u | (GetColour() & 0x00FFFFFFu);
    m_NameLabel->SetTextColors(shown, shown, shown, shown);
    m_NameLabel->SetText(m_Name);
    m_Owner->Invalidate();
}

void CParamColour::SetColour(uint32_t argb)
{
    // 0x80FF4020 sets red 255, green 64, blue 32 and alpha 128.
    SetChannel(0, (argb >> 16) & 0xFF);
    SetChannel(1, (argb >> 8) & 0xFF);
    SetChannel(2, argb & 0xFF);
    SetChannel(3, argb >> 24);
}

uint32_t CParamColour::GetColour() const
{
    const auto channel = [this](int32_t i) {
        // A missing scroller counts as 0. Create needs this, as it calls SetChannel, which reads
        // the whole colour, while the later channels have no scroller yet.
        return m_Scrollers[size_t(i)] ? uint32_t(m_Scrollers[size_t(i)]->GetValue()) & 0xFF : 0u;
    };
    return (channel(3) << 24) | (channel(0) << 16) | (channel(1) << 8) | channel(2);
}

int32_t CParamColour::ChannelOf(const DWnd* sender) const
{
    for (int32_t i = 0; i < 4; ++i)
        if (sender && sender == m_Scrollers[size_t(i)])
            return i;
    return -1;
}
