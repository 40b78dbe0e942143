/*
 * Turns a text into lines of shaped glyphs and then into pixel positions. LayOut cuts the text at
 * line ends, BreakParagraph wraps each piece and AddLine appends a line with its glyphs to the
 * shared buffers. Only when all lines are known are they placed, because vertical alignment needs
 * the height of the whole block. Widths are summed in 1/64 pixel and become whole pixels per line
 * and per glyph.
 */
#include "platform/font/CTextLayout.h"

#include <algorithm>

namespace
{
// 1/64 pixel to whole pixels, rounding to nearest (the shift floors negative values too).
int32_t RoundPixels(int32_t value)
{
    // 31 gives 0, 32 gives 1, -32 gives 0 and -33 gives -1.
    return (value + 32) >> 6;
}

bool IsLineEnd(char16_t c)
{
    return c == u'\n' || c == u'\r';
}
}  // namespace

void CTextLayout::AddLine(CFontFace& face, std::u16string_view text, uint32_t start, uint32_t length,
                          const std::vector<TShapedGlyph>* shaped)
{
    TLine line;
    line.m_Start = start;
    line.m_Length = length;
    line.m_Glyph = static_cast<uint32_t>(m_LineGlyphs.size());
    if (!shaped)
    {
        // This overwrites m_Shaped, so BreakParagraph must be done with the paragraph's glyphs
        // before it adds wrapped lines.
        face.Shape(text.substr(start, length), m_Shaped);
        shaped = &m_Shaped;
    }
    int64_t width = 0;
    for (const TShapedGlyph& glyph : *shaped)
        width += glyph.m_XAdvance;
    m_LineGlyphs.insert(m_LineGlyphs.end(), shaped->begin(), shaped->end());
    line.m_GlyphCount = static_cast<uint32_t>(shaped->size());
    // Rounded up so that the line fits in its reported width: 65 units become 2 pixels. A negative
    // sum counts as 0.
    line.m_Width = static_cast<int32_t>(std::min<int64_t>((std::max<int64_t>(width, 0) + 63) >> 6, INT32_MAX));
    m_Lines.push_back(line);
}

void CTextLayout::BreakParagraph(CFontFace& face, std::u16string_view text, uint32_t start, uint32_t length,
                                 int64_t limit)
{
    const std::u16string_view paragraph = text.substr(start, length);
    face.Shape(paragraph, m_Shaped);
    if (limit < 0)
    {
        AddLine(face, text, start, length, &m_Shaped);
        return;
    }

    // Each unit of the text carries the advances of the glyphs of its cluster, so the width
    // of any stretch of text is known without shaping it again.
    m_Advances.assign(length, 0);
    // Glyphs that share a cluster add up in its first unit and the cluster's other units stay 0,
    // so a sum over whole words counts each glyph once.
    for (const TShapedGlyph& glyph : m_Shaped)
        if (glyph.m_Cluster < length)
            m_Advances[glyph.m_Cluster] += glyph.m_XAdvance;

    uint32_t lineStart = 0, contentEnd = 0, pos = 0;
    int64_t fullWidth = 0;  // of the line so far, trailing spaces included
    bool hasContent = false;
    std::vector<std::pair<uint32_t, uint32_t>>& breaks = m_Breaks;
    breaks.clear();
    while (pos < length)
    {
        const uint32_t wordStart = pos;
        int64_t body = 0;
        while (pos < length && paragraph[pos] != u' ')
            body += m_Advances[pos++];
        const uint32_t wordEnd = pos;
        int64_t spaces = 0;
        while (pos < length && paragraph[pos] == u' ')
            spaces += m_Advances[pos++];
        if (wordEnd == wordStart && !hasContent)
        {
            // Spaces that open the line stay part of it.
            fullWidth += spaces;
            continue;
        }
        // The spaces after the new word are not counted, so a word that just fits stays. The first
        // word of a line is never tested, which is how an overlong word keeps a line of its own.
        if (hasContent && fullWidth + body > limit)
        {
            breaks.emplace_back(lineStart, contentEnd - lineStart);
            lineStart = wordStart;
            fullWidth = 0;
        }
        hasContent = true;
        // Spaces after the word count towards fullWidth but not contentEnd, so they disappear if
        // the line breaks here.
        contentEnd = wordEnd;
        fullWidth += body + spaces;
    }
    if (breaks.empty())
    {
        // One line: draw the glyphs already shaped, kerning and all.
        AddLine(face, text, start, length, &m_Shaped);
        return;
    }
    breaks.emplace_back(lineStart, contentEnd - lineStart);
    for (const auto& [lineOffset, lineLength] : breaks)
        AddLine(face, text, start + lineOffset, lineLength, nullptr);
}

void CTextLayout::LayOut(CFontFace& face, std::u16string_view text, const TGfxRect& rect, uint32_t format)
{
    m_Lines.clear();
    m_LineGlyphs.clear();
    m_Placed.clear();

    const int64_t width = int64_t(rect.m_Right) - rect.m_Left;
    // The limit is in 1/64 pixel: a rectangle 10 wide gives 640. -1 means no wrapping, while an
    // inverted rectangle gives 0 and puts each word on its own line.
    const int64_t limit = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE) ? std::max<int64_t>(width, 0) * 64 : -1;
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(text.size(), UINT32_MAX));
    if (format & DT_SINGLELINE)
    {
        if (length > 0)
            BreakParagraph(face, text, 0, length, -1);
    }
    else
    {
        uint32_t start = 0;
        while (start < length)
        {
            uint32_t end = start;
            while (end < length && !IsLineEnd(text[end]))
                ++end;
            // Two line ends in a row give an empty paragraph, which still adds a line and its
            // height.
            BreakParagraph(face, text, start, end - start, limit);
            // CR LF is one line end; a line end that closes the text opens no new line.
            if (end < length && text[end] == u'\r' && end + 1 < length && text[end + 1] == u'\n')
                ++end;
            start = end + 1;
        }
    }

    const int32_t lineHeight = face.LineHeight();
    m_LineCount = static_cast<int32_t>(m_Lines.size());
    m_Height = m_LineCount * lineHeight;
    m_Width = 0;
    for (const TLine& line : m_Lines)
        m_Width = std::max(m_Width, line.m_Width);

    // Text taller than the rectangle sticks out on both sides when centred and above the top when
    // bottom-aligned. Centring wins if both flags are set.
    int32_t top = rect.m_Top;
    if (format & DT_VCENTER)
        top = rect.m_Top + (RectHeight(rect) - m_Height) / 2;
    else if (format & DT_BOTTOM)
        top = rect.m_Bottom - m_Height;

    for (int32_t i = 0; i < m_LineCount; ++i)
    {
        const TLine& line = m_Lines[i];
        int32_t left = rect.m_Left;
        if (format & DT_CENTER)
            left = rect.m_Left + (RectWidth(rect) - line.m_Width) / 2;
        else if (format & DT_RIGHT)
            left = rect.m_Right - line.m_Width;
        const int32_t baseline = top + i * lineHeight + face.Ascent();
        int32_t pen = 0;
        for (uint32_t g = 0; g < line.m_GlyphCount; ++g)
        {
            const TShapedGlyph& glyph = m_LineGlyphs[line.m_Glyph + g];
            // Hidden glyphs are not placed but still move the pen. The pen stays in 1/64 pixel, so
            // rounding errors do not add up along the line.
            if (!glyph.m_Hidden)
                m_Placed.push_back({glyph.m_Glyph, left + RoundPixels(pen + glyph.m_XOffset),
                                    baseline - RoundPixels(glyph.m_YOffset)});
            pen += glyph.m_XAdvance;
        }
    }
}
