/*
 * Turns a font file into shaped glyph runs and 8-bit coverage bitmaps. Opening loads the face with
 * FreeType, converts the requested height and width into a character size, then wraps the sized
 * face for HarfBuzz. Shaping yields glyph indices, and rasterising renders one such index. Both
 * work through the same face with the same load flags, so hinting is alike for advances and
 * pixels. FreeType renders into the face's single glyph slot, which the next load overwrites, so
 * the pixels are copied out each time.
 */
#include "platform/font/CFontFace.h"

#include <algorithm>
#include <cmath>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include "platform/font/FontFaceResolver.h"
#include "platform/device/GfxLog.h"

namespace
{
// Cell metrics in font units: the Windows ascent and descent when the face has them, as a
// cell height means their sum; else the horizontal header's.
void CellMetrics(FT_Face face, double& ascent, double& descent)
{
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType reports a missing OS/2 table either as null or as version 0xFFFF.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0)
    {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
        return;
    }
    ascent = face->ascender;
    // FreeType's descender is negative below the baseline, so -300 becomes a descent of 300.
    descent = -face->descender;
    // The caller divides by the sum, so it must end up positive: 1000 units per em give 800 and
    // 200.
    if (ascent + descent <= 0)
    {
        ascent = face->units_per_EM * 0.8;
        descent = face->units_per_EM * 0.2;
    }
}
}  // namespace

std::unique_ptr<CFontFace> CFontFace::Open(const std::string& path, int height, int width, int weight,
                                           bool italic, bool antialiased)
{
    // From here on every early return leaves the clean-up to the destructor, which skips handles
    // that are null.
    std::unique_ptr<CFontFace> font(new CFontFace());
    if (FT_Init_FreeType(&font->m_Library) != 0)
    {
        font->m_Library = nullptr;
        GfxLog(glvSevere, "Cannot start the font rasteriser");
        return nullptr;
    }
    if (FT_New_Face(font->m_Library, path.c_str(), 0, &font->m_Face) != 0)
    {
        font->m_Face = nullptr;
        GfxLog(glvSevere, "Cannot open font file %s", path.c_str());
        return nullptr;
    }
    FT_Face face = font->m_Face;
    // Bitmap-only faces have no font units to scale by, and the em size is a divisor below.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0)
    {
        GfxLog(glvSevere, "Font file %s holds no scalable face", path.c_str());
        return nullptr;
    }

    double ascent = 0, descent = 0;
    CellMetrics(face, ascent, descent);
    const double units = face->units_per_EM;
    if (height == 0)
        height = c_DefaultCellHeight;
    // A height beyond any screen is a caller's mistake; keep FreeType's sizes sane.
    height = std::clamp(height, -4096, 4096);
    // With 1000 units per em, ascent 900 and descent 300, a cell height of 24 gives an em of 24 *
    // 1000 / 1200 = 20 pixels. A height of -20 gives the same em directly.
    const double em = height > 0 ? height * units / (ascent + descent) : -height;
    double emX = em;
    if (width > 0)
    {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // Width scales the horizontal em alone: an average of 500 units in 1000 and a width of 10
        // give 20 pixels. Without a usable average, half an em stands in.
        const double average = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : units / 2;
        emX = std::min(width, 4096) * units / average;
    }
    // FreeType takes 1/64 points, and at 72 dpi a point is a pixel, so 20 pixels are passed as
    // 1280.
    if (FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(emX * 64)),
                         static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0)
    {
        GfxLog(glvSevere, "Font file %s cannot be sized to %d pixels", path.c_str(), height);
        return nullptr;
    }

    const double scale = em / units;
    if (height > 0)
    {
        // The requested cell height is kept exactly. Only the ascent is rounded, and it is capped
        // so that the baseline cannot fall below the cell.
        font->m_LineHeight = height;
        font->m_Ascent = std::min(height, static_cast<int32_t>(std::lround(ascent * scale)));
    }
    else
    {
        // Both parts round up so that neither is cut: 18.9 and 6.3 pixels become an ascent of 19
        // and a line height of 26.
        font->m_Ascent = static_cast<int32_t>(std::ceil(ascent * scale));
        font->m_LineHeight = font->m_Ascent + static_cast<int32_t>(std::ceil(descent * scale));
    }

    font->m_Antialiased = antialiased;
    font->m_LoadFlags = FT_LOAD_DEFAULT | (antialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    // A face that is already bold or italic is left alone, otherwise the style would be applied
    // twice.
    font->m_SynthesiseBold = weight >= c_BoldWeight && !(face->style_flags & FT_STYLE_FLAG_BOLD);
    font->m_SynthesiseItalic = italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);

    // This must follow the sizing, because HarfBuzz takes its scale from the face's current size.
    // The font holds its own reference to the face.
    font->m_Font = hb_ft_font_create_referenced(face);
    hb_ft_font_set_load_flags(font->m_Font, font->m_LoadFlags);
    font->m_Buffer = hb_buffer_create();
    // HarfBuzz returns an inert buffer rather than null when memory runs out, so success has to be
    // asked for.
    if (!hb_buffer_allocation_successful(font->m_Buffer))
    {
        GfxLog(glvSevere, "Out of memory shaping with %s", path.c_str());
        return nullptr;
    }
    return font;
}

CFontFace::~CFontFace()
{
    // Users go before what they use: the HarfBuzz font gives up its reference to the face, then
    // the face closes, and the library it came from goes last.
    if (m_Buffer)
        hb_buffer_destroy(m_Buffer);
    if (m_Font)
        hb_font_destroy(m_Font);
    if (m_Face)
        FT_Done_Face(m_Face);
    if (m_Library)
        FT_Done_FreeType(m_Library);
}

uint32_t CFontFace::GlyphCount() const
{
    return static_cast<uint32_t>(m_Face->num_glyphs);
}

void CFontFace::Shape(std::u16string_view text, std::vector<TShapedGlyph>& glyphs)
{
    glyphs.clear();
    if (text.empty())
        return;
    // Clearing also drops the script and direction of the previous run, so they are guessed again
    // for each text.
    hb_buffer_clear_contents(m_Buffer);
    const int length = static_cast<int>(std::min<size_t>(text.size(), 1u << 30));
    // The clusters HarfBuzz assigns here are UTF-16 indices into the text, which the control
    // character test below relies on.
    hb_buffer_add_utf16(m_Buffer, reinterpret_cast<const uint16_t*>(text.data()), length, 0, length);
    hb_buffer_guess_segment_properties(m_Buffer);
    hb_shape(m_Font, m_Buffer, nullptr, 0);

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(m_Buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(m_Buffer, nullptr);
    // The glyph count can differ from the text length: a ligature turns several units into one
    // glyph, for instance.
    glyphs.resize(count);
    for (unsigned i = 0; i < count; ++i)
    {
        TShapedGlyph& glyph = glyphs[i];
        glyph.m_Glyph = infos[i].codepoint;
        glyph.m_Cluster = infos[i].cluster;
        glyph.m_XAdvance = positions[i].x_advance;
        glyph.m_XOffset = positions[i].x_offset;
        glyph.m_YOffset = positions[i].y_offset;
        if (glyph.m_Cluster < text.size() && text[glyph.m_Cluster] < 0x20)
        {
            // Line ends and tabs would otherwise show the face's missing-glyph box.
            glyph.m_Glyph = 0;
            glyph.m_XAdvance = 0;
            glyph.m_Hidden = true;
        }
    }
}

bool CFontFace::Rasterise(uint32_t glyph, TGlyphBitmap& bitmap)
{
    // Resetting first means that a failed load or render leaves an empty bitmap, not the previous
    // glyph.
    bitmap = TGlyphBitmap();
    if (FT_Load_Glyph(m_Face, glyph, m_LoadFlags) != 0)
        return false;
    FT_GlyphSlot slot = m_Face->glyph;
    // Both effects reshape the outline, so they come before it is rendered to pixels.
    if (m_SynthesiseBold)
        FT_GlyphSlot_Embolden(slot);
    if (m_SynthesiseItalic)
        FT_GlyphSlot_Oblique(slot);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, m_Antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
        return false;

    const FT_Bitmap& source = slot->bitmap;
    bitmap.m_Width = static_cast<int32_t>(source.width);
    bitmap.m_Height = static_cast<int32_t>(source.rows);
    bitmap.m_Left = slot->bitmap_left;
    bitmap.m_Top = slot->bitmap_top;
    // A glyph without ink, such as a space, has no rows: the coverage stays empty and the call
    // succeeds.
    bitmap.m_Coverage.assign(static_cast<size_t>(bitmap.m_Width) * bitmap.m_Height, 0);
    for (int32_t y = 0; y < bitmap.m_Height; ++y)
    {
        // A negative pitch means the rows are stored bottom-up.
        const int32_t row = source.pitch >= 0 ? y : bitmap.m_Height - 1 - y;
        // With a pitch of -8 and 5 rows, output row 0 reads from byte 32.
        const uint8_t* in = source.buffer + static_cast<ptrdiff_t>(row) * std::abs(source.pitch);
        uint8_t* out = bitmap.m_Coverage.data() + static_cast<size_t>(y) * bitmap.m_Width;
        for (int32_t x = 0; x < bitmap.m_Width; ++x)
        {
            switch (source.pixel_mode)
            {
            case FT_PIXEL_MODE_MONO:
                // Eight pixels share a byte, leftmost in the highest bit: x = 10 tests bit 0x20 of
                // byte 1.
                out[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                break;
            case FT_PIXEL_MODE_GRAY:
                // Fewer grey levels are stretched to the full range: with 16 levels, 7 becomes 119
                // and 15 becomes 255.
                out[x] = source.num_grays == 256
                             ? in[x]
                             : static_cast<uint8_t>(in[x] * 255 / std::max<int>(1, source.num_grays - 1));
                break;
            case FT_PIXEL_MODE_BGRA:
                // Colour glyphs keep just their alpha, the fourth byte, since the bitmap has no
                // room for colour.
                out[x] = in[x * 4 + 3];
                break;
            default:
                return false;
            }
        }
    }
    return true;
}
