/*
 * Shows a caption and a value as two windows: the caption is this window's own text, the value
 * that of a child label which CreateValueLabel makes. The caption setters set the caption and then
 * go through SetPair, SetNumber or SetValueText, which hand the text to the child. Before
 * CreateValueLabel the value part of a call does nothing.
 */
#include "faceplate/mmi/controls/DValueLabel.h"
#include "platform/text/SNPrintf.h"

DValueLabel::DValueLabel() = default;

DValueLabel::~DValueLabel() = default;

bool DValueLabel::SetFont(int32_t font)
{
    if (m_ValueLabel)
        (void)m_ValueLabel->SetFont(font);
    return DWnd::SetFont(font);
}

bool DValueLabel::Show()
{
    if (m_ValueLabel)
        (void)m_ValueLabel->Show();
    return DWnd::Show();
}

bool DValueLabel::Hide()
{
    if (m_ValueLabel)
        (void)m_ValueLabel->Hide();
    return DWnd::Hide();
}

bool DValueLabel::CreateValueLabel(const char16_t* name, uint32_t flags, const TGfxRect* rect, int32_t indent,
                                   DWnd* parent, int32_t id)
{
    const TGfxRect where = rect ? *rect : TGfxRect{};
    // In the caption's own coordinates, ending at its right edge: a caption from 100 to 300 with
    // an indent of 80 gives the child 80 to 200.
    const TGfxRect valueRect{indent, 0, where.m_Right - where.m_Left, where.m_Bottom - where.m_Top};
    // The value goes into the caption's child list before the caption is linked itself.
    m_ValueLabel = new DLabel();
    (void)m_ValueLabel->Create(nullptr, flags & ~DS_SHOWBACK, &valueRect, this, 0);
    // Create calls SetFont, which by now reaches the child as well.
    return DWnd::Create(name, flags, rect, parent, id);
}

void DValueLabel::SetColors(uint32_t captionColour, uint32_t valueColour)
{
    // Unlike SetTextColors alone, the new colour is drawn at once.
    if (captionColour != c_NoColour)
    {
        SetTextColors(captionColour, c_NoColour, c_NoColour, c_NoColour);
        Invalidate();
    }
    if (valueColour != c_NoColour && m_ValueLabel)
    {
        m_ValueLabel->SetTextColors(valueColour, c_NoColour, c_NoColour, c_NoColour);
        m_ValueLabel->Invalidate();
    }
}

void DValueLabel::SetCaptionAndPair(const char16_t* caption, int32_t a, int32_t b, uint32_t colour)
{
    if (caption)
        DWnd::SetText(caption);
    SetPair(a, b, colour);
}

void DValueLabel::SetCaptionAndNumber(const char16_t* caption, int32_t n, uint32_t colour)
{
    if (caption)
        DWnd::SetText(caption);
    SetNumber(n, colour);
}

void DValueLabel::SetCaptionAndText(const char16_t* caption, const char16_t* text, uint32_t colour)
{
    if (caption)
        DWnd::SetText(caption);
    SetValueText(text, colour);
}

void DValueLabel::SetPair(int32_t a, int32_t b, uint32_t colour)
{
    // Two numbers of at most 11 characters and the slash need 23.
    char16_t buffer[c_PairCharacters + 1];
    (void)SNPrintfW(buffer, std::size(buffer), u"%i/%i", a, b);
    if (m_ValueLabel)
        m_ValueLabel->SetText(buffer, nullptr, colour);
}

void DValueLabel::SetNumber(int32_t n, uint32_t colour)
{
    char16_t buffer[c_NumberCharacters + 1];
    (void)SNPrintfW(buffer, std::size(buffer), u"%i", n);
    if (m_ValueLabel)
        m_ValueLabel->SetText(buffer, nullptr, colour);
}

void DValueLabel::SetValueText(const char16_t* text, uint32_t colour)
{
    if (!m_ValueLabel)
        return;
    // A colour without a text sends the child its own text back, so that the colour is applied.
    if (text)
        m_ValueLabel->SetText(text, nullptr, colour);
    else if (colour != c_NoColour)
        m_ValueLabel->SetText(m_ValueLabel->GetText(), nullptr, colour);
}
