#pragma once
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/font/CFontFace.h"
#include "platform/font/FontFormat.h"

// A glyph placed on the screen: its pen position on the baseline, in whole pixels.
struct TPlacedGlyph
{
    uint32_t m_Glyph = 0;
    int32_t m_X = 0;
    int32_t m_Y = 0;
};

// Breaks text into lines and places its glyphs in a rectangle by the format flags: line
// ends break unless single line; word break wraps between words at the rectangle's width
// (a word wider than that keeps its own line); alignment applies to every line and to the
// block of lines. Keeps its buffers between calls; one caller at a time.
class CTextLayout
{
public:
    void LayOut(CFontFace& face, std::u16string_view text, const TGfxRect& rect, uint32_t format);

    const std::vector<TPlacedGlyph>& Glyphs() const { return m_Placed; }
    int32_t Width() const { return m_Width; }    // the widest line (spaces at a wrap left out)
    int32_t Height() const { return m_Height; }  // lines times the cell height
    int32_t LineCount() const { return m_LineCount; }

private:
    struct TLine
    {
        uint32_t m_Start = 0;  // in the text
        uint32_t m_Length = 0;
        uint32_t m_Glyph = 0;  // first of its glyphs in m_LineGlyphs
        uint32_t m_GlyphCount = 0;
        int32_t m_Width = 0;  // pixels
    };
    void AddLine(CFontFace& face, std::u16string_view text, uint32_t start, uint32_t length,
                 const std::vector<TShapedGlyph>* shaped);
    void BreakParagraph(CFontFace& face, std::u16string_view text, uint32_t start, uint32_t length,
                        int64_t limit);

    std::vector<TShapedGlyph> m_Shaped;
    std::vector<TShapedGlyph> m_LineGlyphs;
    std::vector<int32_t> m_Advances;
    std::vector<TLine> m_Lines;
    std::vector<std::pair<uint32_t, uint32_t>> m_Breaks;  // start and length in a paragraph
    std::vector<TPlacedGlyph> m_Placed;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_LineCount = 0;
};
