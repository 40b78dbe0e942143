/*
 * Hosts litehtml: it supplies fonts, text widths, picture sizes and media facts, and turns the
 * library's draw calls into pixel operations on a TWebPicture. Load parses and lays out a page,
 * during which litehtml calls back for fonts and pictures. Draw passes the picture's address
 * through the library as an opaque handle, which the draw callbacks cast back. Nothing is fetched
 * here: picture addresses queue for TakeImageRequests, pixels return through AddImage, and a
 * further Render lays the page out with the real sizes. Link clicks are likewise only recorded.
 */
#include "platform/web/CWebDocumentContainer.h"

#include <algorithm>
#include <climits>

#include "platform/device/GfxLog.h"
#include "platform/http/HttpUrl.h"
#include "platform/text/Utf16.h"
#include "platform/web/WebMasterStyleSheet.h"
#include "platform/web/WebPageNesting.h"

namespace
{
// Counts each combination of file, size and style. Clear drops them all once half this number is
// open.
constexpr size_t c_MaxFaces = 64;
constexpr size_t c_MaxFamilies = 16;  // distinct family names a page may make us look for
// Further glyphs are still drawn, but rasterised anew each time.
constexpr size_t c_MaxGlyphsPerFace = 4096;
const char* const c_DefaultFamily = "sans-serif";

uint32_t Argb(const litehtml::web_color& color)
{
    // Opaque red, with alpha and red at 255, gives 0xFFFF0000.
    return uint32_t(color.alpha) << 24 | uint32_t(color.red) << 16 | uint32_t(color.green) << 8 | color.blue;
}

bool IsQuoteOrBlank(char c)
{
    return c == ' ' || c == '\t' || c == '"' || c == '\'';
}

// The first family of a CSS list, without quotes or blanks.
std::string FirstFamily(const char* list)
{
    // A null list counts as empty, for which create_font takes the default family. Without a
    // comma, find gives npos and the whole text is kept.
    std::string_view text = list ? list : "";
    text = text.substr(0, text.find(','));
    while (!text.empty() && IsQuoteOrBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsQuoteOrBlank(text.back()))
        text.remove_suffix(1);
    // The cut at 64 bytes bounds the keys a page can put into the family map.
    return std::string(text.substr(0, 64));
}

// Turns each run of blanks into one space and drops those at both ends. A space is only noted when
// met and is written when the next visible character comes, so "  a \n b " gives "a b".
std::string CollapseBlanks(std::string_view text)
{
    std::string out;
    bool blank = false;
    for (char c : text)
    {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}
}  // namespace

CWebDocumentContainer::CWebDocumentContainer(std::string fontFolder) : m_FontFolder(std::move(fontFolder))
{
    // Documents are created from this context, so it needs the style sheet before the first Load.
    m_Context.load_master_stylesheet(c_WebMasterStyleSheet);
}

CWebDocumentContainer::~CWebDocumentContainer()
{
    // Done in the body because the document calls back into this object, which must still be whole
    // with m_Fonts alive. The loop then frees whatever fonts were not given back.
    m_Document.reset();  // gives its fonts back through delete_font
    for (TFont* font : m_Fonts)
        delete font;
}

void CWebDocumentContainer::Load(std::string_view html, std::string_view url)
{
    // This empties the container's own strings, so html and url must not be views into them.
    Clear();
    // Both addresses are set before parsing, since the callbacks made during it resolve base and
    // picture addresses against them.
    m_PageUrl = url;
    m_BaseUrl = m_PageUrl;
    const size_t keep = LimitPageNesting(html, c_MaxPageDepth, c_MaxPageTables);
    if (keep < html.size())
        GfxLog(glvMinor, "Web: %s nests its elements too deeply; it is shown up to byte %d of %d",
               UrlForLog(url).c_str(), int(keep), int(html.size()));
    // The copy also supplies the terminating NUL, which a string_view need not have.
    const std::string text(html.substr(0, keep));  // litehtml reads up to the first NUL
    m_Document = litehtml::document::createFromUTF8(text.c_str(), this, &m_Context);
    // The width is raised to at least 1, so a view without width still gets a layout.
    if (m_Document)
        m_Document->render(std::max(m_ViewWidth, 1));
}

void CWebDocumentContainer::Clear()
{
    // The document goes before the fonts it uses, and the fonts before the faces, because each
    // TFont holds a plain pointer to its face.
    m_Document.reset();
    for (TFont* font : m_Fonts)
        delete font;
    m_Fonts.clear();
    // Faces stay open for the next page while there are few; families are looked up anew.
    m_FamilyPaths.clear();
    if (m_Faces.size() >= c_MaxFaces / 2)
        m_Faces.clear();
    m_PageUrl.clear();
    m_BaseUrl.clear();
    m_Title.clear();
    m_LinkClick.clear();
    m_Images.clear();
    m_ImageRequests.clear();
    m_ImageLimitLogged = false;
    m_Clips.clear();
}

void CWebDocumentContainer::SetViewSize(int32_t width, int32_t height)
{
    if (width == m_ViewWidth && height == m_ViewHeight)
        return;
    // Stored before media_changed, because litehtml then asks get_media_features for the new size
    // to evaluate the page's media queries again.
    m_ViewWidth = std::max(width, 0);
    m_ViewHeight = std::max(height, 0);
    if (m_Document)
    {
        m_Document->media_changed();
        m_Document->render(std::max(m_ViewWidth, 1));
    }
}

// Lays out again at the same width. This is needed after AddImage, because layout takes picture
// sizes from get_image_size.
void CWebDocumentContainer::Render()
{
    if (m_Document)
        m_Document->render(std::max(m_ViewWidth, 1));
}

void CWebDocumentContainer::Draw(TWebPicture& picture, int32_t scrollX, int32_t scrollY)
{
    picture.Fill(0xFFFFFFFF);
    if (!m_Document)
        return;
    // Every draw starts with an empty clip stack, whatever the last one left.
    m_Clips.clear();
    const litehtml::position clip(0, 0, int(picture.m_Width), int(picture.m_Height));
    // Scroll offsets are negated: with scrollY at 100, document row 100 lands on picture row 0.
    // The handle is the picture's address and is valid only for this call.
    m_Document->draw(reinterpret_cast<litehtml::uint_ptr>(&picture), -scrollX, -scrollY, &clip);
    m_Clips.clear();
}

int32_t CWebDocumentContainer::DocumentWidth() const
{
    return m_Document ? m_Document->width() : 0;
}

int32_t CWebDocumentContainer::DocumentHeight() const
{
    return m_Document ? m_Document->height() : 0;
}

// The swap leaves the queue empty, so an address is handed out once. Its entry in m_Images stays
// and keeps load_image from queuing it again.
std::vector<std::string> CWebDocumentContainer::TakeImageRequests()
{
    std::vector<std::string> requests;
    requests.swap(m_ImageRequests);
    return requests;
}

// Takes pixels only for an address the present page has asked for, so a late answer for an earlier
// page is dropped unless this page names it too. The pixel data must be exactly four bytes a
// pixel, so 10 by 5 needs 200 bytes. The layout is left as it is until the next render.
void CWebDocumentContainer::AddImage(const std::string& url, TImage image)
{
    const auto found = m_Images.find(url);
    if (found == m_Images.end() || image.m_Format != gfA8R8G8B8 ||
        image.m_Pixels.size() != size_t(image.m_Width) * image.m_Height * 4)
        return;
    found->second.m_Image = std::move(image);
    found->second.m_Loaded = true;
}

// x and y are in document coordinates; the client pair is in view coordinates, which litehtml uses
// for elements fixed to the view.
bool CWebDocumentContainer::HasElementAt(int32_t x, int32_t y, int32_t clientX, int32_t clientY) const
{
    if (!m_Document || !m_Document->root())
        return false;
    return m_Document->root()->get_element_by_point(x, y, clientX, clientY) != nullptr;
}

// True means that an element was hit, not that it was a link; TakeLinkClick tells whether an
// address was recorded.
bool CWebDocumentContainer::ClickAt(int32_t x, int32_t y, int32_t clientX, int32_t clientY)
{
    if (!m_Document || !m_Document->root())
        return false;
    const litehtml::element::ptr element = m_Document->root()->get_element_by_point(x, y, clientX, clientY);
    if (!element)
        return false;
    element->on_click();  // a link only records its address (on_anchor_click)
    return true;
}

// Empties the record, so one click gives its address once; an empty result means no link is
// waiting.
std::string CWebDocumentContainer::TakeLinkClick()
{
    std::string link;
    link.swap(m_LinkClick);
    return link;
}

bool CWebDocumentContainer::MouseOver(int32_t x, int32_t y, int32_t clientX, int32_t clientY)
{
    if (!m_Document)
        return false;
    litehtml::position::vector boxes;
    // The flag says whether the hover changed the look of the page; the boxes to redraw are not
    // passed on.
    return m_Document->on_mouse_over(x, y, clientX, clientY, boxes);
}

// Looks up in two stages: family and style give a font file, then file, size and style give an
// open face. Bold "Arial" has the family key "arial|bn". Null means that no face could be had;
// text in such a font has width 0 and is not drawn.
CWebDocumentContainer::TFace* CWebDocumentContainer::FindFace(const std::string& family, int size, bool bold,
                                                              bool italic)
{
    std::string familyKey = StrAsciiLower(family);
    familyKey += bold ? "|b" : "|n";
    familyKey += italic ? "i" : "n";
    auto path = m_FamilyPaths.find(familyKey);
    // The last three characters of the key are the style, so only the name is exchanged. The
    // default family may still be added past the limit, once for each of its four styles, so the
    // map holds at most 20 entries.
    if (path == m_FamilyPaths.end() && m_FamilyPaths.size() >= c_MaxFamilies)
    {
        // A page can name any number of families; past a few, they all get the default.
        familyKey = std::string(c_DefaultFamily) + familyKey.substr(familyKey.size() - 3);
        path = m_FamilyPaths.find(familyKey);
    }
    if (path == m_FamilyPaths.end())
    {
        const std::string name = familyKey.substr(0, familyKey.size() - 3);
        std::string file = ResolveFontFace(Utf8ToUtf16(name), bold ? 700 : 400, italic, m_FontFolder);
        path = m_FamilyPaths.emplace(familyKey, std::move(file)).first;
    }
    // An empty path is remembered like any other, so a family without a file is looked up once per
    // page and style.
    if (path->second.empty())
        return nullptr;

    // Keyed by file and not by family, so two families that resolve to the same file share one
    // face and its glyph cache.
    const std::string faceKey =
        path->second + "|" + std::to_string(size) + (bold ? "|b" : "|n") + (italic ? "i" : "n");
    const auto found = m_Faces.find(faceKey);
    if (found != m_Faces.end())
        return found->second.get();
    if (m_Faces.size() >= c_MaxFaces)
    {
        // Full: the nearest size of any face already open stands in.
        TFace* nearest = nullptr;
        int best = INT_MAX;
        for (const auto& [key, face] : m_Faces)
        {
            // Line height is compared with the wanted size: for 20, a face of height 21 is taken
            // before one of height 17. On a tie the first one found stays.
            const int distance = std::abs(face->m_Face->LineHeight() - size);
            if (distance < best)
            {
                best = distance;
                nearest = face.get();
            }
        }
        return nearest;
    }
    std::unique_ptr<CFontFace> opened = CFontFace::Open(path->second, -size, 0, bold ? 700 : 400, italic, true);
    if (!opened)
        return nullptr;
    auto face = std::make_unique<TFace>();
    face->m_Face = std::move(opened);
    return m_Faces.emplace(faceKey, std::move(face)).first->second.get();
}

litehtml::uint_ptr CWebDocumentContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                                      litehtml::font_style italic, unsigned int decoration,
                                                      litehtml::font_metrics* fm)
{
    std::string family = FirstFamily(faceName);
    if (family.empty())
        family = c_DefaultFamily;
    const int pixels = std::clamp(size, 1, c_MaxFontSize);
    // The handle is made even when no face is found, so litehtml gets a font with usable metrics
    // in either case.
    auto* font = new TFont;
    font->m_Face = FindFace(family, pixels, weight >= c_BoldWeight, italic == litehtml::fontStyleItalic);
    font->m_Decoration = decoration;
    font->m_Size = pixels;
    // Registers ownership: delete_font frees only what is in this set, and Clear and the
    // destructor free the rest.
    m_Fonts.insert(font);

    // Estimates for a font without a face: 20 pixels give ascent 16, height 24 and so descent 4.
    int ascent = pixels * 4 / 5;
    int height = pixels + pixels / 5;
    if (font->m_Face)
    {
        ascent = font->m_Face->m_Face->Ascent();
        height = font->m_Face->m_Face->LineHeight();
        std::vector<TShapedGlyph> glyphs;
        // The x-height is measured as the height of a rasterised "x" above the baseline. If that
        // yields nothing, half the size is used.
        font->m_Face->m_Face->Shape(u"x", glyphs);
        TGlyphBitmap bitmap;
        if (!glyphs.empty() && font->m_Face->m_Face->Rasterise(glyphs[0].m_Glyph, bitmap))
            font->m_XHeight = bitmap.m_Top;
    }
    if (font->m_XHeight <= 0)
        font->m_XHeight = pixels / 2;
    if (fm)
    {
        fm->ascent = ascent;
        fm->height = height;
        fm->descent = height - ascent;
        fm->x_height = font->m_XHeight;
        // Makes litehtml send the blanks to draw_text as well, so an underline runs on between
        // words.
        fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
    }
    return reinterpret_cast<litehtml::uint_ptr>(font);
}

void CWebDocumentContainer::delete_font(litehtml::uint_ptr handle)
{
    TFont* font = reinterpret_cast<TFont*>(handle);
    // The erase tells whether the font is still owned here, so an unknown or already returned
    // handle is not deleted.
    if (m_Fonts.erase(font))
        delete font;
}

int CWebDocumentContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle)
{
    const TFont* font = reinterpret_cast<const TFont*>(handle);
    if (!text || !font || !font->m_Face)
        return 0;
    // m_Shaped is a buffer shared with draw_text and spares an allocation per call, so the two
    // must not run at the same time.
    font->m_Face->m_Face->Shape(Utf8ToUtf16(text), m_Shaped);
    int64_t advance = 0;
    for (const TShapedGlyph& glyph : m_Shaped)
        advance += glyph.m_XAdvance;
    // Advances are in 64ths of a pixel and the sum is rounded to the nearest: 100 becomes (100 +
    // 32) / 64 = 2. The cap leaves litehtml room to add widths without overflow.
    return int(std::min<int64_t>((advance + 32) / 64, INT_MAX / 4));
}

void CWebDocumentContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text,
                                      litehtml::uint_ptr handle, litehtml::web_color color,
                                      const litehtml::position& pos)
{
    TWebPicture* picture = Target(hdc);
    TFont* font = reinterpret_cast<TFont*>(handle);
    if (!picture || !text || !font || !font->m_Face)
        return;
    const TWebClip clip = CurrentClip(*picture);
    if (clip.IsEmpty())
        return;
    CFontFace& face = *font->m_Face->m_Face;
    // pos.y is the top of the text, so the baseline lies one ascent below it.
    const int32_t baseline = pos.y + face.Ascent();
    // Whole lines above or below the clip draw nothing.
    if (baseline - face.LineHeight() >= clip.m_Bottom || baseline + face.LineHeight() <= clip.m_Top)
        return;
    const uint32_t argb = Argb(color);
    face.Shape(Utf8ToUtf16(text), m_Shaped);
    // The pen stays in 64ths, so fractions of a pixel add up along the line instead of being lost
    // at each glyph.
    int64_t pen = int64_t(pos.x) * 64;
    for (const TShapedGlyph& glyph : m_Shaped)
    {
        // A hidden glyph draws nothing but still moves the pen below.
        if (!glyph.m_Hidden)
        {
            auto cached = font->m_Face->m_Glyphs.find(glyph.m_Glyph);
            // Lives outside the branch because bitmap may point to it until the blend, when the
            // glyph cache is full.
            TGlyphBitmap scratch;
            const TGlyphBitmap* bitmap = nullptr;
            if (cached != font->m_Face->m_Glyphs.end())
                bitmap = &cached->second;
            else if (face.Rasterise(glyph.m_Glyph, scratch))
            {
                if (font->m_Face->m_Glyphs.size() < c_MaxGlyphsPerFace)
                    bitmap = &font->m_Face->m_Glyphs.emplace(glyph.m_Glyph, std::move(scratch)).first->second;
                else
                    bitmap = &scratch;
            }
            if (bitmap && bitmap->m_Width > 0 && bitmap->m_Height > 0)
            {
                const int64_t x = (pen + glyph.m_XOffset) / 64 + bitmap->m_Left;
                // The offset and m_Top both count upwards while rows count downwards, so both are
                // subtracted: baseline 100 and top 12 start at row 88.
                const int64_t y = int64_t(baseline) - glyph.m_YOffset / 64 - bitmap->m_Top;
                // Keeps the casts to 32 bits exact and leaves room for adding the bitmap's size.
                if (x > -65536 && x < INT32_MAX / 2 && y > -65536 && y < INT32_MAX / 2)
                    WebBlendCoverage(*picture, clip, int32_t(x), int32_t(y), bitmap->m_Coverage.data(),
                                     bitmap->m_Width, bitmap->m_Height, argb);
            }
        }
        pen += glyph.m_XAdvance;
        // The rest of the line is beyond the clip. The decorations below are still drawn, as they
        // take their width from pos and not from the pen.
        if (pen / 64 >= clip.m_Right)
            break;
    }

    // At size 48 the lines are 3 pixels thick and the underline starts 4 below the baseline; small
    // sizes get at least 1 for both.
    const int32_t thickness = std::max(1, font->m_Size / 16);
    const int32_t width = pos.width;
    if (font->m_Decoration & litehtml::font_decoration_underline)
        WebFillRect(*picture, clip, pos.x, baseline + std::max(1, font->m_Size / 10), width, thickness, argb);
    if (font->m_Decoration & litehtml::font_decoration_linethrough)
        WebFillRect(*picture, clip, pos.x, baseline - font->m_XHeight / 2, width, thickness, argb);
    if (font->m_Decoration & litehtml::font_decoration_overline)
        WebFillRect(*picture, clip, pos.x, baseline - face.Ascent(), width, thickness, argb);
}

int CWebDocumentContainer::pt_to_px(int pt) const
{
    // 12 points give 16 pixels and 10 give 13, as the division drops the fraction. The product is
    // taken in 64 bits so it cannot overflow.
    return int(int64_t(pt) * 96 / 72);
}

int CWebDocumentContainer::get_default_font_size() const
{
    return 16;
}

const litehtml::tchar_t* CWebDocumentContainer::get_default_font_name() const
{
    return c_DefaultFamily;
}

void CWebDocumentContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker)
{
    TWebPicture* picture = Target(hdc);
    if (!picture)
        return;
    const TWebClip clip = CurrentClip(*picture);
    const litehtml::position& pos = marker.pos;
    // While the marker's picture has not arrived, the drawn shape for its type is used instead.
    if (!marker.image.empty())
        if (const TImage* image = LoadedImage(ImageUrl(marker.image.c_str(), marker.baseurl)))
        {
            WebDrawImage(*picture, clip, *image, pos.x, pos.y, pos.width, pos.height, false, false);
            return;
        }
    const uint32_t argb = Argb(marker.color);
    switch (marker.marker_type)
    {
    case litehtml::list_style_type_none:
        break;
    case litehtml::list_style_type_circle:
        WebFillEllipse(*picture, clip, pos.x, pos.y, pos.width, pos.height, argb, true);
        break;
    case litehtml::list_style_type_square:
        WebFillRect(*picture, clip, pos.x, pos.y, pos.width, pos.height, argb);
        break;
    // Every other type, numbered lists included, gets a filled disc.
    default:
        WebFillEllipse(*picture, clip, pos.x, pos.y, pos.width, pos.height, argb, false);
        break;
    }
}

void CWebDocumentContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool)
{
    const std::string url = ImageUrl(src, baseurl);
    // An address already in the map was requested before, loaded or not, so a picture used many
    // times is queued once.
    if (url.empty() || !IsHttpUrl(url) || m_Images.count(url))
        return;
    if (m_Images.size() >= c_MaxImages)
    {
        if (!m_ImageLimitLogged)
            GfxLog(glvMinor, "Web: %s names more than %d pictures; the rest are not loaded",
                   UrlForLog(m_PageUrl).c_str(), int(c_MaxImages));
        m_ImageLimitLogged = true;
        return;
    }
    // The entry without pixels marks the address as requested, and AddImage accepts only addresses
    // that have one.
    m_Images.emplace(url, TImageEntry());
    m_ImageRequests.push_back(url);
}

void CWebDocumentContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                                           litehtml::size& sz)
{
    // The size stays 0 by 0 until the pixels arrive, so the layout has to be made again
    // afterwards.
    sz.width = 0;
    sz.height = 0;
    if (const TImage* image = LoadedImage(ImageUrl(src, baseurl)))
    {
        sz.width = int(image->m_Width);
        sz.height = int(image->m_Height);
    }
}

void CWebDocumentContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg)
{
    TWebPicture* picture = Target(hdc);
    if (!picture)
        return;
    // The root's background is the canvas's: it fills the whole view.
    TWebClip clip = CurrentClip(*picture);
    if (!bg.is_root)
    {
        const litehtml::position& box = bg.clip_box;
        clip = clip.Intersect(TWebClip::FromRect(box.x, box.y, box.width, box.height));
    }
    if (clip.IsEmpty())
        return;
    const uint32_t argb = Argb(bg.color);
    // A fully transparent colour is skipped. The colour goes down before the picture, so it shows
    // through the picture's transparent parts and around it.
    if (argb >> 24)
        WebFillRect(*picture, clip, clip.m_Left, clip.m_Top, clip.m_Right - clip.m_Left,
                    clip.m_Bottom - clip.m_Top, argb);
    if (bg.image.empty())
        return;
    const TImage* image = LoadedImage(ImageUrl(bg.image.c_str(), bg.baseurl.c_str()));
    if (!image)
        return;
    // A size that is not positive falls back to the picture's own, for width and height
    // separately.
    const int32_t width = bg.image_size.width > 0 ? bg.image_size.width : int32_t(image->m_Width);
    const int32_t height = bg.image_size.height > 0 ? bg.image_size.height : int32_t(image->m_Height);
    // A value that is none of the three repeats leaves both directions off, and the picture is
    // drawn once.
    const bool repeatBoth = bg.repeat == litehtml::background_repeat_repeat;
    const bool repeatX = repeatBoth || bg.repeat == litehtml::background_repeat_repeat_x;
    const bool repeatY = repeatBoth || bg.repeat == litehtml::background_repeat_repeat_y;
    WebDrawImage(*picture, clip, *image, bg.position_x, bg.position_y, width, height, repeatX, repeatY);
}

void CWebDocumentContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                                         const litehtml::position& pos, bool)
{
    TWebPicture* picture = Target(hdc);
    if (!picture)
        return;
    const TWebClip clip = CurrentClip(*picture);
    // Every visible style, dotted and dashed included, is painted as a solid bar, and corner radii
    // are not applied.
    auto visible = [](const litehtml::border& side) {
        return side.width > 0 && side.style != litehtml::border_style_none &&
               side.style != litehtml::border_style_hidden;
    };
    // The bars overlap at the corners, where left and right are painted last and win. bottom() and
    // right() lie just past the box: with y 10, height 20 and a border of 2, the bottom bar starts
    // at row 28.
    if (visible(borders.top))
        WebFillRect(*picture, clip, pos.x, pos.y, pos.width, borders.top.width, Argb(borders.top.color));
    if (visible(borders.bottom))
        WebFillRect(*picture, clip, pos.x, pos.bottom() - borders.bottom.width, pos.width, borders.bottom.width,
                    Argb(borders.bottom.color));
    if (visible(borders.left))
        WebFillRect(*picture, clip, pos.x, pos.y, borders.left.width, pos.height, Argb(borders.left.color));
    if (visible(borders.right))
        WebFillRect(*picture, clip, pos.right() - borders.right.width, pos.y, borders.right.width, pos.height,
                    Argb(borders.right.color));
}

void CWebDocumentContainer::set_caption(const litehtml::tchar_t* caption)
{
    m_Title = CollapseBlanks(caption ? caption : "");
}

void CWebDocumentContainer::set_base_url(const litehtml::tchar_t* base_url)
{
    if (!base_url)
        return;
    // A relative base is taken from the page's address. A result that is not an HTTP address is
    // ignored and the earlier base stays.
    const std::string resolved = ResolveUrl(m_PageUrl, base_url);
    if (IsHttpUrl(resolved))
        m_BaseUrl = resolved;
}

void CWebDocumentContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&)
{
}

void CWebDocumentContainer::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&)
{
    // A link within the page itself has nowhere to go: the view does not scroll to anchors.
    if (!url || !*url || *url == '#')
        return;
    // Only recorded until TakeLinkClick, since following it here would replace the document while
    // it is still handling the click. A later click overwrites it.
    m_LinkClick = ResolveUrl(m_BaseUrl, url);
}

void CWebDocumentContainer::set_cursor(const litehtml::tchar_t*)
{
}

// Works byte by byte on ASCII letters, so the bytes of other UTF-8 characters pass unchanged.
// Capitalising turns "well-known fact" into "Well-Known Fact".
void CWebDocumentContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt)
{
    bool wordStart = true;
    for (char& c : text)
    {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (tt == litehtml::text_transform_uppercase || (tt == litehtml::text_transform_capitalize && wordStart))
        {
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        }
        else if (tt == litehtml::text_transform_lowercase && c >= 'A' && c <= 'Z')
        {
            c = char(c - 'A' + 'a');
        }
        // Only a blank or a hyphen starts a word, so the "d" in "3d" stays small.
        wordStart = !letter && (c == ' ' || c == '\t' || c == '\n' || c == '-');
        if (letter)
            wordStart = false;
    }
}

void CWebDocumentContainer::import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&)
{
    // Outside style sheets are not fetched: a page brings its styles inline.
}

// Pushes one rectangle for each call, to be popped by del_clip. Corner radii are ignored, so a
// rounded box clips as its full rectangle.
void CWebDocumentContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool valid_x,
                                     bool valid_y)
{
    TWebClip clip = TWebClip::FromRect(pos.x, pos.y, pos.width, pos.height);
    // An axis that is not valid is opened to the whole range; CurrentClip brings it back to the
    // picture's bounds.
    if (!valid_x)
    {
        clip.m_Left = INT32_MIN;
        clip.m_Right = INT32_MAX;
    }
    if (!valid_y)
    {
        clip.m_Top = INT32_MIN;
        clip.m_Bottom = INT32_MAX;
    }
    m_Clips.push_back(clip);
}

void CWebDocumentContainer::del_clip()
{
    if (!m_Clips.empty())
        m_Clips.pop_back();
}

void CWebDocumentContainer::get_client_rect(litehtml::position& client) const
{
    client = litehtml::position(0, 0, m_ViewWidth, m_ViewHeight);
}

std::shared_ptr<litehtml::element> CWebDocumentContainer::create_element(const litehtml::tchar_t*,
                                                                         const litehtml::string_map&,
                                                                         const std::shared_ptr<litehtml::document>&)
{
    // Null makes litehtml build its own element for the tag.
    return nullptr;
}

void CWebDocumentContainer::get_media_features(litehtml::media_features& media) const
{
    // The device size equals the view size, so width and device-width queries agree. The
    // resolution of 96 matches the one in pt_to_px.
    media.type = litehtml::media_type_screen;
    media.width = m_ViewWidth;
    media.height = m_ViewHeight;
    media.device_width = m_ViewWidth;
    media.device_height = m_ViewHeight;
    media.color = 8;
    media.color_index = 256;
    media.monochrome = 0;
    media.resolution = 96;
}

void CWebDocumentContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const
{
    language = "en";
    culture.clear();
}

// Resolves src against baseurl, which is itself resolved against the page's base. Requesting,
// measuring and drawing all go through here, so they arrive at the same key in m_Images.
std::string CWebDocumentContainer::ImageUrl(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl) const
{
    if (!src || !*src)
        return {};
    const std::string base = baseurl && *baseurl ? ResolveUrl(m_BaseUrl, baseurl) : m_BaseUrl;
    // If the given base resolves to nothing, the page's base is used.
    return ResolveUrl(base.empty() ? m_BaseUrl : base, src);
}

// Null covers both an address never requested and one whose pixels have not arrived. The pointer
// refers into m_Images and ends with Clear.
const TImage* CWebDocumentContainer::LoadedImage(const std::string& url) const
{
    const auto found = m_Images.find(url);
    return found != m_Images.end() && found->second.m_Loaded ? &found->second.m_Image : nullptr;
}

// Starts from the picture's bounds, so no clip reaches outside the pixels. In a picture 100 wide,
// pushed clips of 10 to 60 and 40 to 90 leave 40 to 60.
TWebClip CWebDocumentContainer::CurrentClip(const TWebPicture& picture) const
{
    TWebClip clip{0, 0, int32_t(picture.m_Width), int32_t(picture.m_Height)};
    for (const TWebClip& pushed : m_Clips)
        clip = clip.Intersect(pushed);
    return clip;
}

TWebPicture* CWebDocumentContainer::Target(litehtml::uint_ptr hdc)
{
    // Undoes the cast made in Draw, so the handle must be one that Draw passed in.
    return reinterpret_cast<TWebPicture*>(hdc);
}
