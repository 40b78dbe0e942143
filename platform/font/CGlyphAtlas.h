#pragma once
#include <cstdint>
#include <vector>

#include "platform/font/FontFormat.h"

struct TGlyphBitmap;

// Where a glyph sits in the atlas. Page -1: nothing to draw (no ink, or too big for a page).
struct TAtlasGlyph
{
    int32_t m_Page = -1;
    int32_t m_X = 0;
    int32_t m_Y = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Left = 0;
    int32_t m_Top = 0;
};

// Glyph coverage packed into square pages by shelves, kept in memory so that the textures
// can be refilled at any time. Glyphs are never evicted: a face has a bounded glyph count.
// Each page tracks the rectangle written since its texture was last filled.
class CGlyphAtlas
{
public:
    CGlyphAtlas(int32_t pageSize, uint32_t glyphCount);

    // Null when the glyph has not been added yet.
    const TAtlasGlyph* Find(uint32_t glyph) const
    {
        return glyph < m_Glyphs.size() && m_Known[glyph] ? &m_Glyphs[glyph] : nullptr;
    }
    const TAtlasGlyph& Add(uint32_t glyph, const TGlyphBitmap& bitmap);

    int32_t PageSize() const { return m_PageSize; }
    int32_t PageCount() const { return static_cast<int32_t>(m_Pages.size()); }
    const uint8_t* PageCoverage(int32_t page) const { return m_Pages[page].m_Coverage.data(); }
    // The rectangle written since the last call, false when none; clears it.
    bool TakeDirty(int32_t page, TGfxRect& rect);
    void MarkAllDirty();

private:
    struct TShelf
    {
        int32_t m_Y = 0;
        int32_t m_Height = 0;
        int32_t m_Used = 0;
    };
    struct TPage
    {
        std::vector<uint8_t> m_Coverage;
        std::vector<TShelf> m_Shelves;
        int32_t m_Bottom = 0;
        TGfxRect m_Dirty;
    };
    bool Place(TPage& page, int32_t width, int32_t height, int32_t& x, int32_t& y);

    int32_t m_PageSize;
    std::vector<TAtlasGlyph> m_Glyphs;
    std::vector<bool> m_Known;
    std::vector<TPage> m_Pages;
    TAtlasGlyph m_Outside;  // for glyph numbers beyond the face's count
};
