/*
 * Draws text through the device from a cache of rasterised glyphs. A draw lays out the text,
 * rasterises glyphs the atlas lacks, uploads the changed parts of its pages, and gathers two
 * triangles per visible glyph into the batch of its page. Each filled batch is then drawn between
 * applying and restoring the device states. Textures and batches are added in step with the atlas
 * pages, so one page index serves all three.
 */
#include "platform/font/CGfxFont.h"

#include <algorithm>

#include "platform/device/CGfxDevice.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxTexture.h"
#include "platform/device/GfxLog.h"
#include "platform/font/CFontFace.h"
#include "platform/font/CGfxFontStates.h"

namespace
{
// Pages large enough for a few hundred glyphs of the font's size, within the device's limit.
int32_t PageSizeFor(const CGfxDevice& device, int32_t lineHeight)
{
    // A line height of 36 gets 512 texels and one of 60 gets 1024.
    int32_t size = lineHeight <= 40 ? 512 : lineHeight <= 100 ? 1024
                                                              : 2048;
    const TGfxCaps& caps = device.GetDeviceCaps();
    const uint32_t limit = std::min(caps.m_MaxTextureWidth, caps.m_MaxTextureHeight);
    // A reported limit of 0 leaves the size as chosen. Capping the limit at 16384 first keeps the
    // signed conversion in range.
    if (limit > 0)
        size = std::min<int32_t>(size, static_cast<int32_t>(std::min<uint32_t>(limit, 1u << 14)));
    return std::max(size, 16);
}

// Counts the mip levels down to a single texel: 512 halves nine times, which makes 10 levels.
uint32_t FullChain(int32_t size)
{
    uint32_t levels = 1;
    while (size > 1)
    {
        size /= 2;
        ++levels;
    }
    return levels;
}
}  // namespace

TGfxResult CGfxFont::Create(CGfxDevice& device, int32_t height, uint32_t width, uint32_t weight, uint32_t mipLevels,
                            bool italic, uint32_t /*charSet*/, uint32_t /*outputPrecision*/, uint32_t quality,
                            uint32_t /*pitchAndFamily*/, std::u16string_view faceName, CGfxFont** font,
                            std::string_view fontFolder)
{
    *font = nullptr;
    // Clamping while still unsigned keeps a huge weight from turning negative in the conversion;
    // the width below gets the same treatment.
    const int32_t clampedWeight = static_cast<int32_t>(std::min<uint32_t>(weight, 1000));
    const std::string path = ResolveFontFace(faceName, clampedWeight, italic, fontFolder);
    if (path.empty())
        return grInvalidCall;
    std::unique_ptr<CFontFace> face =
        CFontFace::Open(path, height, static_cast<int32_t>(std::min<uint32_t>(width, 4096)), clampedWeight,
                        italic, quality != c_NonAntialiasedQuality);
    if (!face)
        return grInvalidCall;
    const int32_t pageSize = PageSizeFor(device, face->LineHeight());
    const uint32_t chain = FullChain(pageSize);
    // Requests beyond the full chain are cut to it: 20 levels on a 512 texel page become 10.
    const uint32_t levels = mipLevels == 0 ? chain : std::min(mipLevels, chain);
    *font = new CGfxFont(device, std::move(face), pageSize, levels);
    return grOk;
}

uint32_t CGfxFont::AddRef()
{
    // Relaxed order is enough, because the caller already holds a reference that keeps the font
    // alive.
    return m_RefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t CGfxFont::Release()
{
    // The acquire and release order makes other threads' earlier work on the font visible before
    // it is deleted. The count is kept in a local, as no member may be read after the delete.
    const uint32_t left = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

// The atlas reads the glyph count through the member, not the parameter, which is empty after the
// move. This needs m_Face to stay declared before m_Atlas.
CGfxFont::CGfxFont(CGfxDevice& device, std::unique_ptr<CFontFace> face, int32_t pageSize, uint32_t mipLevels)
    : m_Device(device), m_Face(std::move(face)), m_Atlas(pageSize, m_Face->GlyphCount()), m_MipLevels(mipLevels)
{
}

CGfxFont::~CGfxFont()
{
    // The lock covers the release of the page textures, so the device must still exist when the
    // last reference goes.
    CGfxDeviceLock lock(m_Device);
    for (CGfxTexture* page : m_Pages)
        page->Release();
}

int32_t CGfxFont::GetHeight() const
{
    return m_Face->LineHeight();
}

void CGfxFont::OnLostDevice()
{
    // This only holds back the draw itself; glyphs are still laid out, rasterised and uploaded
    // while the flag is set.
    m_Lost = true;
}

void CGfxFont::OnResetDevice()
{
    m_Lost = false;
}

bool CGfxFont::PrepareGlyphs()
{
    TGlyphBitmap bitmap;
    for (const TPlacedGlyph& placed : m_Layout.Glyphs())
    {
        if (m_Atlas.Find(placed.m_Glyph))
            continue;
        // A glyph that cannot be rasterised is entered as an empty bitmap, so the rest of the text
        // still draws.
        if (!m_Face->Rasterise(placed.m_Glyph, bitmap))
            bitmap = TGlyphBitmap();
        const TAtlasGlyph& entry = m_Atlas.Add(placed.m_Glyph, bitmap);
        ++m_RasterisedGlyphs;
        // Empty bitmaps are left out of the message, as they have no pixels to place.
        if (entry.m_Page < 0 && bitmap.m_Width > 0 && bitmap.m_Height > 0)
            GfxLog(glvMinor, "Glyph %u of %d x %d pixels does not fit a font page", placed.m_Glyph,
                   bitmap.m_Width, bitmap.m_Height);
    }
    // This runs even when no glyph was new, so that pages left dirty by a failed upload get
    // another try.
    return UploadPages();
}

bool CGfxFont::UploadPages()
{
    const int32_t size = m_Atlas.PageSize();
    // If a texture cannot be made, both lists keep equal lengths and the next draw resumes with
    // the same page.
    while (static_cast<int32_t>(m_Pages.size()) < m_Atlas.PageCount())
    {
        CGfxTexture* texture = nullptr;
        if (m_Device.CreateTexture(size, size, m_MipLevels, 0, gfA8R8G8B8, gpManaged, &texture) != grOk || !texture)
        {
            GfxLog(glvSevere, "Cannot create a font page of %d x %d texels", size, size);
            return false;
        }
        m_Pages.push_back(texture);
        m_Batches.emplace_back();
    }
    for (int32_t page = 0; page < m_Atlas.PageCount(); ++page)
    {
        TGfxRect dirty;
        if (!m_Atlas.TakeDirty(page, dirty))
            continue;
        const uint8_t* coverage = m_Atlas.PageCoverage(page);
        CGfxTexture* texture = m_Pages[page];
        // Level 0 takes the rows written since the last upload; smaller levels are boxed
        // down from the level above, over the whole level (pages change rarely).
        std::vector<uint8_t> above, current;
        for (uint32_t level = 0; level < texture->GetLevelCount(); ++level)
        {
            // Level 3 of a 512 texel page is 64 texels wide; the floor of 1 guards the end of the
            // chain.
            const int32_t levelSize = std::max(size >> level, 1);
            TGfxRect rect = level == 0 ? dirty : TGfxRect{0, 0, levelSize, levelSize};
            if (level > 0)
            {
                const int32_t aboveSize = std::max(size >> (level - 1), 1);
                // Level 1 is reduced straight from the page's coverage, later levels from the one
                // just computed.
                const uint8_t* source = level == 1 ? coverage : above.data();
                current.assign(static_cast<size_t>(levelSize) * levelSize, 0);
                for (int32_t y = 0; y < levelSize; ++y)
                    for (int32_t x = 0; x < levelSize; ++x)
                    {
                        // Column 3 averages columns 6 and 7 of the level above, and rows work
                        // alike. The clamp keeps samples inside that level. Adding 2 rounds to
                        // nearest: 255, 255, 0 and 0 give 128.
                        const int32_t x0 = std::min(2 * x, aboveSize - 1), x1 = std::min(2 * x + 1, aboveSize - 1);
                        const int32_t y0 = std::min(2 * y, aboveSize - 1), y1 = std::min(2 * y + 1, aboveSize - 1);
                        current[static_cast<size_t>(y) * levelSize + x] = static_cast<uint8_t>(
                            (source[y0 * aboveSize + x0] + source[y0 * aboveSize + x1] + source[y1 * aboveSize + x0] +
                             source[y1 * aboveSize + x1] + 2) /
                            4);
                    }
            }
            const uint8_t* texels = level == 0 ? coverage : current.data();
            TGfxLockedRect locked;
            if (texture->LockRect(level, locked, &rect, 0) != grOk || !locked.m_Bits)
            {
                GfxLog(glvSevere, "Cannot lock font page %d", page);
                m_Atlas.MarkAllDirty();  // the next draw tries again
                return false;
            }
            for (int32_t y = rect.m_Top; y < rect.m_Bottom; ++y)
            {
                // The locked bits start at the rectangle's corner, while the source is indexed
                // from the corner of the whole level. Hence only the output row subtracts the top.
                uint8_t* out = static_cast<uint8_t*>(locked.m_Bits) +
                               static_cast<ptrdiff_t>(y - rect.m_Top) * locked.m_Pitch;
                const uint8_t* in = texels + static_cast<size_t>(y) * levelSize;
                // White texels whose alpha is the coverage: the vertex colour tints them.
                for (int32_t x = rect.m_Left; x < rect.m_Right; ++x, out += 4)
                {
                    out[0] = out[1] = out[2] = 255;
                    out[3] = in[x];
                }
            }
            texture->UnlockRect(level);
            // The finished level becomes the source for the next, and the swap lets the older
            // buffer be reused.
            if (level > 0)
                above.swap(current);
        }
    }
    return true;
}

void CGfxFont::AddQuad(const TAtlasGlyph& glyph, int32_t x, int32_t y, const TGfxRect* clip, uint32_t argb)
{
    // The glyph's pixel rectangle on screen and in the page.
    int32_t left = x + glyph.m_Left, top = y - glyph.m_Top;
    int32_t right = left + glyph.m_Width, bottom = top + glyph.m_Height;
    int32_t u = glyph.m_X, v = glyph.m_Y;
    if (clip)
    {
        const int32_t clipLeft = std::max(left, clip->m_Left), clipTop = std::max(top, clip->m_Top);
        right = std::min(right, clip->m_Right);
        bottom = std::min(bottom, clip->m_Bottom);
        if (clipLeft >= right || clipTop >= bottom)
            return;
        // Cutting the left or top edge moves the texture origin equally: a glyph at 10 clipped at
        // 14 skips 4 texels. Right and bottom cuts need no shift, since the far coordinates follow
        // from the remaining size.
        u += clipLeft - left;
        v += clipTop - top;
        left = clipLeft;
        top = clipTop;
    }
    const float scale = 1.0f / static_cast<float>(m_Atlas.PageSize());
    // Pixel centres lie on whole coordinates, so the quad's edges sit half a pixel up and
    // left of the pixel rectangle: each texel then lands on exactly one pixel.
    const float x0 = left - 0.5f, y0 = top - 0.5f;
    const float x1 = right - 0.5f, y1 = bottom - 0.5f;
    // Texels become fractions of the page: column 64 of 512 is 0.125.
    const float u0 = u * scale, v0 = v * scale;
    const float u1 = (u + right - left) * scale, v1 = (v + bottom - top) * scale;
    std::vector<TVertex>& batch = m_Batches[glyph.m_Page];
    const TVertex topLeft{x0, y0, 0, 1, argb, u0, v0};
    const TVertex topRight{x1, y0, 0, 1, argb, u1, v0};
    const TVertex bottomLeft{x0, y1, 0, 1, argb, u0, v1};
    const TVertex bottomRight{x1, y1, 0, 1, argb, u1, v1};
    // Two triangles share the diagonal from top right to bottom left, so each glyph adds six
    // vertices.
    batch.insert(batch.end(), {topLeft, topRight, bottomLeft, topRight, bottomRight, bottomLeft});
}

bool CGfxFont::DrawBatches()
{
    CGfxFontStates states(m_Device);
    // If the states cannot be applied, the loop is skipped but the restore below still undoes the
    // changes made so far.
    bool ok = states.Apply();
    for (size_t page = 0; ok && page < m_Batches.size(); ++page)
    {
        std::vector<TVertex>& batch = m_Batches[page];
        if (batch.empty())
            continue;
        // Three vertices make a triangle: 10 glyphs are 60 vertices and 20 triangles. A failure
        // stops the remaining pages.
        ok = m_Device.SetTexture(0, m_Pages[page]) == grOk &&
             m_Device.DrawPrimitiveUP(gptTriangleList, static_cast<uint32_t>(batch.size() / 3), batch.data(),
                                      sizeof(TVertex)) == grOk;
    }
    states.Restore();
    return ok;
}

int32_t CGfxFont::DrawText(std::u16string_view text, TGfxRect& rect, uint32_t format, uint32_t argb)
{
    // Layout needs only the face, so measuring returns before the device lock is taken.
    m_Layout.LayOut(*m_Face, text, rect, format);
    if (format & DT_CALCRECT)
    {
        rect.m_Right = rect.m_Left + m_Layout.Width();
        rect.m_Bottom = rect.m_Top + m_Layout.Height();
        return m_Layout.Height();
    }
    if (m_Layout.Glyphs().empty())
        return m_Layout.Height();

    CGfxDeviceLock lock(m_Device);
    // Batches are emptied here rather than after the draw: a recording device keeps
    // pointers to the vertices it was given until the next text is drawn.
    for (std::vector<TVertex>& batch : m_Batches)
        batch.clear();
    // This has to finish before quads are added: it puts the glyphs into the atlas and makes a
    // batch for every page they may name.
    if (!PrepareGlyphs())
        return 0;
    const TGfxRect* clip = (format & DT_NOCLIP) ? nullptr : &rect;
    for (const TPlacedGlyph& placed : m_Layout.Glyphs())
    {
        const TAtlasGlyph* glyph = m_Atlas.Find(placed.m_Glyph);
        // Entries without a page have nothing to draw, but the layout has already given them their
        // space.
        if (glyph && glyph->m_Page >= 0)
            AddQuad(*glyph, placed.m_X, placed.m_Y, clip, argb);
    }
    // A lost device still reports the full height, so callers that stack lines by the result keep
    // their positions.
    if (m_Lost)
        return m_Layout.Height();
    if (!DrawBatches())
        return 0;
    return m_Layout.Height();
}
