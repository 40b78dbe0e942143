/*
 * Packs glyph bitmaps into square coverage pages and records where each one landed. Add stores the
 * metrics, has Place find room on the newest page, copies the rows in and widens that page's dirty
 * rectangle; TakeDirty later hands that rectangle over and empties it. Older pages are not
 * searched again, so a page takes no more glyphs once a further one is opened.
 */
#include "platform/font/CGlyphAtlas.h"

#include <algorithm>
#include <cstring>

#include "platform/font/CFontFace.h"

namespace
{
// A blank texel around every glyph keeps filtered samples from reaching a neighbour.
constexpr int32_t c_Padding = 1;

void Include(TGfxRect& dirty, const TGfxRect& rect)
{
    // An empty rectangle is replaced, not joined: joining {0, 0, 0, 0} with {10, 10, 20, 20} would
    // give {0, 0, 20, 20} and cover texels that were not written.
    if (RectWidth(dirty) <= 0 || RectHeight(dirty) <= 0)
    {
        dirty = rect;
        return;
    }
    dirty.m_Left = std::min(dirty.m_Left, rect.m_Left);
    dirty.m_Top = std::min(dirty.m_Top, rect.m_Top);
    dirty.m_Right = std::max(dirty.m_Right, rect.m_Right);
    dirty.m_Bottom = std::max(dirty.m_Bottom, rect.m_Bottom);
}
}  // namespace

CGlyphAtlas::CGlyphAtlas(int32_t pageSize, uint32_t glyphCount)
    : m_PageSize(pageSize), m_Glyphs(glyphCount), m_Known(glyphCount, false)
{
}

bool CGlyphAtlas::Place(TPage& page, int32_t width, int32_t height, int32_t& x, int32_t& y)
{
    // The lowest shelf that is tall enough without wasting more than a quarter of its height.
    for (TShelf& shelf : page.m_Shelves)
    {
        // A box 16 high accepts shelves from 16 to 22 high (16 + 4 + 2); a taller shelf is left
        // for taller glyphs.
        if (shelf.m_Height >= height && shelf.m_Height <= height + height / 4 + 2 &&
            m_PageSize - shelf.m_Used >= width)
        {
            x = shelf.m_Used;
            y = shelf.m_Y;
            shelf.m_Used += width;
            return true;
        }
    }
    if (m_PageSize - page.m_Bottom < height)
        return false;
    page.m_Shelves.push_back({page.m_Bottom, height, width});
    x = 0;
    y = page.m_Bottom;
    page.m_Bottom += height;
    return true;
}

const TAtlasGlyph& CGlyphAtlas::Add(uint32_t glyph, const TGlyphBitmap& bitmap)
{
    // Glyph numbers beyond the count share one entry, so the reference returned for one of them
    // holds its values only until the next such call.
    TAtlasGlyph& entry = glyph < m_Glyphs.size() ? m_Glyphs[glyph] : m_Outside;
    entry = TAtlasGlyph();
    entry.m_Width = bitmap.m_Width;
    entry.m_Height = bitmap.m_Height;
    entry.m_Left = bitmap.m_Left;
    entry.m_Top = bitmap.m_Top;
    if (glyph >= m_Glyphs.size())
        return entry;  // not the face's: never looked up again, so never packed
    // Marked before the size test, so that Find also returns glyphs without ink and they are not
    // added again.
    m_Known[glyph] = true;

    const int32_t width = bitmap.m_Width + 2 * c_Padding;
    const int32_t height = bitmap.m_Height + 2 * c_Padding;
    if (bitmap.m_Width <= 0 || bitmap.m_Height <= 0 || width > m_PageSize || height > m_PageSize)
        return entry;

    int32_t x = 0, y = 0;
    int32_t page = PageCount() - 1;
    if (page < 0 || !Place(m_Pages[page], width, height, x, y))
    {
        m_Pages.emplace_back();
        m_Pages.back().m_Coverage.assign(static_cast<size_t>(m_PageSize) * m_PageSize, 0);
        page = PageCount() - 1;
        // Cannot fail: the page is empty and both sizes were checked against it above.
        Place(m_Pages[page], width, height, x, y);
    }
    TPage& target = m_Pages[page];
    entry.m_Page = page;
    entry.m_X = x + c_Padding;
    entry.m_Y = y + c_Padding;
    for (int32_t row = 0; row < bitmap.m_Height; ++row)
        std::memcpy(&target.m_Coverage[static_cast<size_t>(entry.m_Y + row) * m_PageSize + entry.m_X],
                    &bitmap.m_Coverage[static_cast<size_t>(row) * bitmap.m_Width], bitmap.m_Width);
    Include(target.m_Dirty, {entry.m_X, entry.m_Y, entry.m_X + entry.m_Width, entry.m_Y + entry.m_Height});
    return entry;
}

bool CGlyphAtlas::TakeDirty(int32_t page, TGfxRect& rect)
{
    TGfxRect& dirty = m_Pages[page].m_Dirty;
    if (RectWidth(dirty) <= 0 || RectHeight(dirty) <= 0)
        return false;
    rect = dirty;
    dirty = TGfxRect();
    return true;
}

void CGlyphAtlas::MarkAllDirty()
{
    for (TPage& page : m_Pages)
        page.m_Dirty = {0, 0, m_PageSize, m_PageSize};
}
