/*
 * Tests the font code at three depths: face files and layout directly, drawn quads through a
 * recording device, and finished pixels through an OpenGL device. The fixture gives each test a
 * fresh recording device and a font whose face name falls back to DejaVu Sans, so a CFontFace
 * opened on that file at the same height serves as the reference for glyph shapes and positions.
 * Most expected numbers are multiples of the cell height, 16 for the fixture's font.
 */
#include "platform/font/CGfxFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>

#include "platform/device/CGfxBuffers.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/GfxLog.h"
#include "platform/device/CGfxTexture.h"
#include "platform/device/recording/CRecordingGfxDevice.h"
#include "platform/font/CFontFace.h"
#include "platform/font/CTextLayout.h"
#include "platform/font/FontFaceResolver.h"

namespace
{
const char* const c_DejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A font folder of the test's own, holding copies of the system's DejaVu faces under
// other names.
class CFontFolder
{
public:
    // mkdtemp writes the unique name into the array, so the pattern cannot be a string constant.
    // The path ends in a slash because names are simply appended to it; it stays empty if the
    // folder could not be made.
    CFontFolder()
    {
        char pattern[] = "/tmp/qv_fonts_XXXXXX";
        if (mkdtemp(pattern))
            m_Path = std::string(pattern) + "/";
    }
    ~CFontFolder()
    {
        // With an error code the removal does not throw, which a destructor must not do.
        std::error_code error;
        std::filesystem::remove_all(m_Path, error);
    }
    // A failed copy is not reported here; it shows up later as a face that resolves to some other
    // file.
    void Add(const char* name, const char* source = c_DejaVu)
    {
        std::error_code error;
        std::filesystem::copy_file(source, m_Path + name, error);
    }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

std::unique_ptr<CFontFace> OpenDejaVu(int height)
{
    // Regular weight, upright and smoothed, matching the fixture's font, so that glyph bitmaps
    // from both can be compared byte for byte.
    return CFontFace::Open(c_DejaVu, height, 0, 400, false, true);
}

// Lays the text out as a measurement does: from (0, 0, 1, 1) with the calculate flag.
TGfxRect Measure(CFontFace& face, std::u16string_view text, uint32_t format)
{
    CTextLayout layout;
    // The one-pixel width matters only with DT_WORDBREAK, where it puts each word on its own line
    // and makes the result as wide as the widest word.
    const TGfxRect rect{0, 0, 1, 1};
    layout.LayOut(face, text, rect, format | DT_CALCRECT);
    return {0, 0, layout.Width(), layout.Height()};
}
}  // namespace

namespace
{
// Mirrors the vertex the font hands to the device: four position floats, a 32-bit colour and two
// texture coordinates, 28 bytes in all. The recorded draws are read through this type, so its
// layout must follow the font's; one test compares the stride.
struct TFontVertex
{
    float m_X, m_Y, m_Z, m_Rhw;
    uint32_t m_Diffuse;
    float m_U, m_V;
};

// A recording device of 640 x 480 and a 16-pixel font on it; the font-file and layout
// tests ignore them.
class CGfxFontTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Params.m_BackBufferWidth = 640;
        m_Params.m_BackBufferHeight = 480;
        m_Device = std::make_unique<CRecordingGfxDevice>(m_Params, TGfxDeviceOptions());
        // The tests count on "Arial" having no file in the default font folder: the expected
        // glyphs and sizes are those of DejaVu Sans.
        ASSERT_EQ(CGfxFont::Create(*m_Device, 16, 0, 400, 1, false, 0, 4, 0, 0, u"Arial", &m_Font), grOk);
        ASSERT_TRUE(m_Font);
    }
    void TearDown() override
    {
        if (m_Font)
        {
            // Release returns the references left, so 0 shows that nothing else still holds the
            // font. This happens while the device is alive, since m_Device goes only with the
            // fixture. The null check covers a SetUp that stopped early.
            EXPECT_EQ(m_Font->Release(), 0u);
        }
    }
    // The quads of one recorded draw.
    static std::vector<TFontVertex> Vertices(const TGfxDrawCall& draw)
    {
        const auto* first = static_cast<const TFontVertex*>(draw.m_UpVertices);
        // A triangle list has three vertices per primitive and a glyph takes two triangles, so
        // glyph g starts at vertex g * 6. In that group vertex 0 is the top left corner and vertex
        // 4 the bottom right.
        return std::vector<TFontVertex>(first, first + draw.m_PrimitiveCount * 3);
    }
    // The rectangle is taken by value because DrawText writes to its argument when measuring;
    // callers here keep theirs unchanged.
    int32_t Draw(std::u16string_view text, TGfxRect rect, uint32_t format, uint32_t argb = 0xffffffff)
    {
        return m_Font->DrawText(text, rect, format, argb);
    }

    TGfxPresentParams m_Params;
    std::unique_ptr<CRecordingGfxDevice> m_Device;
    CGfxFont* m_Font = nullptr;
};
}  // namespace

TEST_F(CGfxFontTest, ResolvesFaceNamesToFolderFilesThenDejaVu)
{
    CFontFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    folder.Add("MyFace.TTF");
    folder.Add("Other.otf");
    folder.Add("Plain.txt");
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    struct TCase
    {
        const char* m_Name;
        std::u16string m_Face;
        int m_Weight;
        bool m_Italic;
        std::string m_Expected;
    };
    // The second case asks for bold italic and still gets the plain folder file, because style
    // plays no part once a name matches. "../MyFace" finds nothing because names are compared with
    // directory entries, which hold no slash. 600 and 500 sit on either side of the bold
    // threshold.
    const TCase cases[] = {
        {"exact name", u"MyFace", 400, false, folder.Path() + "MyFace.TTF"},
        {"any letter case", u"myFACE", 700, true, folder.Path() + "MyFace.TTF"},
        {"another extension", u"other", 400, false, folder.Path() + "Other.otf"},
        {"not a font extension", u"Plain", 400, false, dejavu + "DejaVuSans.ttf"},
        {"unknown face", u"Arial", 400, false, dejavu + "DejaVuSans.ttf"},
        {"bold weight", u"Arial", 700, false, dejavu + "DejaVuSans-Bold.ttf"},
        {"semi-bold counts as bold", u"Arial", 600, false, dejavu + "DejaVuSans-Bold.ttf"},
        {"medium is not bold", u"Arial", 500, false, dejavu + "DejaVuSans.ttf"},
        {"italic", u"Arial", 400, true, dejavu + "DejaVuSans-Oblique.ttf"},
        {"bold italic", u"Arial", 800, true, dejavu + "DejaVuSans-BoldOblique.ttf"},
        {"a path is no face name", u"../" + std::u16string(u"MyFace"), 400, false, dejavu + "DejaVuSans.ttf"},
        {"empty face", u"", 400, false, dejavu + "DejaVuSans.ttf"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(ResolveFontFace(c.m_Face, c.m_Weight, c.m_Italic, folder.Path()), c.m_Expected);
    }
}

TEST_F(CGfxFontTest, HeightsAreCellOrCharacterHeights)
{
    for (int height : {10, 16, 23, 40})
    {
        SCOPED_TRACE(height);
        std::unique_ptr<CFontFace> cell = OpenDejaVu(height);
        // A positive height is that of the whole cell, a negative one that of the characters
        // alone. With -16 the cell comes out taller than 16, and the letters are larger than with
        // 16.
        std::unique_ptr<CFontFace> character = OpenDejaVu(-height);
        ASSERT_TRUE(cell && character);
        EXPECT_EQ(cell->LineHeight(), height);
        EXPECT_LT(cell->Ascent(), height);
        // The cell holds the character height plus the face's internal leading.
        EXPECT_GT(character->LineHeight(), height);
        EXPECT_GT(Measure(*character, u"M", 0).m_Right, Measure(*cell, u"M", 0).m_Right);
    }
    // Height 0 selects the default cell height.
    std::unique_ptr<CFontFace> fallback = OpenDejaVu(0);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->LineHeight(), CFontFace::c_DefaultCellHeight);
}

TEST_F(CGfxFontTest, MeasuringGrowsWithTheText)
{
    std::unique_ptr<CFontFace> face = OpenDejaVu(16);
    ASSERT_TRUE(face);
    const std::u16string texts[] = {u"i", u"in", u"ink", u"ink w", u"ink we", u"ink well", u"ink wells!"};
    int32_t previous = 0;
    for (const std::u16string& text : texts)
    {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        const TGfxRect size = Measure(*face, text, DT_SINGLELINE);
        EXPECT_GT(size.m_Right, previous);
        EXPECT_EQ(size.m_Bottom, 16);
        previous = size.m_Right;
    }
    // Spaces count, except where a line wraps; line ends add lines.
    EXPECT_GT(Measure(*face, u"ink   ", 0).m_Right, Measure(*face, u"ink", 0).m_Right);
    CTextLayout wrapped;
    // The rectangle is as wide as "wells", so the second word cannot join the first. The four
    // spaces between them vanish at the wrap, which leaves "wells" as the widest line.
    wrapped.LayOut(*face, u"ink    wells", {0, 0, Measure(*face, u"wells", 0).m_Right, 100}, DT_WORDBREAK);
    EXPECT_EQ(wrapped.LineCount(), 2);
    EXPECT_EQ(wrapped.Width(), Measure(*face, u"wells", 0).m_Right);
    const TGfxRect two = Measure(*face, u"ink\r\nwells!", 0);
    EXPECT_EQ(two.m_Bottom, 32);
    EXPECT_EQ(two.m_Right, Measure(*face, u"wells!", 0).m_Right);
    // Each kind of line end breaks once and the last one opens no further line: three lines of 16
    // make 48. With DT_SINGLELINE the same characters do not break, so the height stays at 16.
    EXPECT_EQ(Measure(*face, u"a\nb\rc\n", 0).m_Bottom, 48);
    EXPECT_EQ(Measure(*face, u"a\nb", DT_SINGLELINE).m_Bottom, 16);
}

TEST_F(CGfxFontTest, EmptyTextMeasuresAsTheEmptyRectangle)
{
    std::unique_ptr<CFontFace> face = OpenDejaVu(16);
    ASSERT_TRUE(face);
    // Empty text has no lines at all, so the height is 0 and not one cell, whichever path through
    // the layout the flags choose.
    const uint32_t formats[] = {0, DT_SINGLELINE, DT_WORDBREAK, DT_CENTER | DT_VCENTER};
    for (uint32_t format : formats)
    {
        SCOPED_TRACE(format);
        const TGfxRect size = Measure(*face, u"", format);
        EXPECT_EQ(size.m_Right, 0);
        EXPECT_EQ(size.m_Bottom, 0);
    }
}

TEST_F(CGfxFontTest, WordBreakWrapsAtTheRectangle)
{
    std::unique_ptr<CFontFace> face = OpenDejaVu(16);
    ASSERT_TRUE(face);
    const int32_t one = Measure(*face, u"one", 0).m_Right;
    const int32_t oneTwo = Measure(*face, u"one two", 0).m_Right;
    const int32_t all = Measure(*face, u"one two three", 0).m_Right;
    struct TCase
    {
        const char* m_Name;
        int32_t m_Width;
        int32_t m_Lines;
        int32_t m_Widest;
    };
    // Measured widths are rounded up to whole pixels. A rectangle of exactly oneTwo therefore
    // holds both words, while one pixel less is below their true width and forces a third line.
    // Once each word stands alone, "three" is the widest, even when the rectangle is only 1 wide
    // and the words stick out of it.
    const TCase cases[] = {
        {"all fits", all, 1, all},
        {"two words fit exactly", oneTwo, 2, oneTwo},
        {"one pixel short of two words", oneTwo - 1, 3, Measure(*face, u"three", 0).m_Right},
        {"a word wider than the rectangle keeps its line", 1, 3, Measure(*face, u"three", 0).m_Right},
        {"one word", one, 3, Measure(*face, u"three", 0).m_Right},
    };
    CTextLayout layout;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The rectangle starts at 10 so that a layout ignoring the left edge would fail the
        // position check below.
        layout.LayOut(*face, u"one two three", {10, 20, 10 + c.m_Width, 400}, DT_WORDBREAK);
        EXPECT_EQ(layout.LineCount(), c.m_Lines);
        EXPECT_EQ(layout.Height(), 16 * c.m_Lines);
        EXPECT_EQ(layout.Width(), c.m_Widest);
        for (const TPlacedGlyph& glyph : layout.Glyphs())
            EXPECT_GE(glyph.m_X, 10);
        // Without the flag the text keeps one line whatever the width.
        layout.LayOut(*face, u"one two three", {10, 20, 10 + c.m_Width, 400}, 0);
        EXPECT_EQ(layout.LineCount(), 1);
    }
}

TEST_F(CGfxFontTest, SurrogatePairIsOneGlyph)
{
    std::unique_ptr<CFontFace> face = OpenDejaVu(16);
    ASSERT_TRUE(face);
    CTextLayout layout;
    const std::u16string pair = u"\U0001F600";  // a face outside the basic plane
    // Two UTF-16 units go in and one glyph must come out. Number 0 is the font's glyph for missing
    // characters, so a non-zero number shows that the pair was read as one character.
    ASSERT_EQ(pair.size(), 2u);
    layout.LayOut(*face, pair, {0, 0, 100, 100}, 0);
    ASSERT_EQ(layout.Glyphs().size(), 1u);
    EXPECT_NE(layout.Glyphs()[0].m_Glyph, 0u);  // the face has it
    // A lone half of a pair is one replacement, not two.
    layout.LayOut(*face, std::u16string(1, char16_t(0xD835)), {0, 0, 100, 100}, 0);
    EXPECT_EQ(layout.Glyphs().size(), 1u);
}

TEST_F(CGfxFontTest, GlyphQuadsSampleTheirTexelsExactly)
{
    const size_t before = m_Device->GetDraws().size();
    // The return value is the text height, one line of 16. The colour has four different bytes, so
    // swapped channels would show in the vertex comparison below.
    EXPECT_EQ(Draw(u"Hg", {10, 20, 300, 100}, 0, 0x80123456), 16);
    ASSERT_EQ(m_Device->GetDraws().size(), before + 1);
    const TGfxDrawCall& draw = m_Device->GetDraws().back();
    EXPECT_EQ(draw.m_Type, gptTriangleList);
    // Two glyphs of two triangles each, all in one draw because both glyphs lie on the same page.
    EXPECT_EQ(draw.m_PrimitiveCount, 4u);
    EXPECT_EQ(draw.m_UpStride, sizeof(TFontVertex));

    // Each glyph's quad, read back through its texture coordinates, is the glyph's
    // coverage as the rasteriser makes it, texel for pixel.
    std::unique_ptr<CFontFace> face = OpenDejaVu(16);
    CTextLayout layout;
    layout.LayOut(*face, u"Hg", {10, 20, 300, 100}, 0);
    ASSERT_EQ(layout.Glyphs().size(), 2u);
    const std::vector<TFontVertex> vertices = Vertices(draw);
    const CGfxTexture& page = *m_Font->GetAtlasTexture(0);
    const float size = static_cast<float>(m_Font->GetAtlasPageSize());
    for (size_t g = 0; g < 2; ++g)
    {
        SCOPED_TRACE(g);
        TGlyphBitmap bitmap;
        ASSERT_TRUE(face->Rasterise(layout.Glyphs()[g].m_Glyph, bitmap));
        const TFontVertex& topLeft = vertices[g * 6];
        const TFontVertex& bottomRight = vertices[g * 6 + 4];
        // Half a pixel up and left of the glyph's pixel rectangle.
        EXPECT_FLOAT_EQ(topLeft.m_X, layout.Glyphs()[g].m_X + bitmap.m_Left - 0.5f);
        EXPECT_FLOAT_EQ(topLeft.m_Y, layout.Glyphs()[g].m_Y - bitmap.m_Top - 0.5f);
        EXPECT_FLOAT_EQ(bottomRight.m_X - topLeft.m_X, float(bitmap.m_Width));
        EXPECT_FLOAT_EQ(bottomRight.m_Y - topLeft.m_Y, float(bitmap.m_Height));
        EXPECT_FLOAT_EQ((bottomRight.m_U - topLeft.m_U) * size, float(bitmap.m_Width));
        EXPECT_FLOAT_EQ((bottomRight.m_V - topLeft.m_V) * size, float(bitmap.m_Height));
        EXPECT_EQ(topLeft.m_Diffuse, 0x80123456u);
        EXPECT_EQ(topLeft.m_Rhw, 1.0f);
        // Texture coordinates are fractions of the page, and multiplying back may miss the whole
        // number slightly: column 33 may return as 32.99999. Rounding recovers it where a plain
        // cast would give 32.
        const int32_t u0 = static_cast<int32_t>(std::lround(topLeft.m_U * size));
        const int32_t v0 = static_cast<int32_t>(std::lround(topLeft.m_V * size));
        const std::vector<uint8_t>& texels = page.GetLevel(0).m_Memory;
        int mismatches = 0;
        for (int32_t y = 0; y < bitmap.m_Height; ++y)
            for (int32_t x = 0; x < bitmap.m_Width; ++x)
            {
                // Four bytes per texel: the last one carries the coverage, and the first must be
                // 255 so that the colour comes from the vertices alone. A shift of one texel in
                // any direction would show up as mismatches.
                const size_t at = (static_cast<size_t>(v0 + y) * page.GetWidth() + u0 + x) * 4;
                mismatches += texels[at + 3] != bitmap.m_Coverage[y * bitmap.m_Width + x] || texels[at] != 255;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(CGfxFontTest, SurrogatePairDrawsOneGlyph)
{
    struct TCase
    {
        const char* m_Name;
        std::u16string m_Text;
        uint32_t m_Glyphs;
    };
    // The counts are quads, not characters: "a b" has three characters but two quads, because the
    // space has no ink. The pair between letters checks that the glyphs after it are neither lost
    // nor doubled.
    const TCase cases[] = {
        {"one pair", u"\U0001F600", 1},
        {"two letters", u"ab", 2},
        {"pair between letters", u"a\U0001F600b", 3},
        {"spaces have no ink", u"a b", 2},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const size_t before = m_Device->GetDraws().size();
        Draw(c.m_Text, {0, 0, 200, 50}, 0);
        ASSERT_EQ(m_Device->GetDraws().size(), before + 1);
        EXPECT_EQ(m_Device->GetDraws().back().m_PrimitiveCount, 2 * c.m_Glyphs);
    }
}

TEST_F(CGfxFontTest, EmptyTextDrawsNothingAndMeasuresEmpty)
{
    // Calls recorded while the font was created are dropped, so the empty list at the end covers
    // just the two DrawText calls.
    m_Device->ClearCalls();
    TGfxRect rect{30, 40, 31, 41};
    EXPECT_EQ(Draw(u"", rect, 0), 0);
    EXPECT_EQ(m_Font->DrawText(u"", rect, DT_CALCRECT | DT_WORDBREAK, 0xffffffff), 0);
    EXPECT_EQ(rect.m_Left, 30);
    EXPECT_EQ(rect.m_Top, 40);
    // Measuring keeps the left and top corner and moves the other one: 31 becomes 30 and 41
    // becomes 40, an empty rectangle.
    EXPECT_EQ(rect.m_Right, 30);
    EXPECT_EQ(rect.m_Bottom, 40);
    EXPECT_TRUE(m_Device->GetCalls().empty());
}

TEST_F(CGfxFontTest, MeasuringMatchesWhatIsDrawn)
{
    // The calculated rectangle of a text bounds the quads drawn for it.
    TGfxRect measured{50, 60, 51, 61};
    // The rectangle is one pixel wide, so each of the six words gets a line: 6 * 16 = 96.
    // Measuring also widens the rectangle to the widest word, and drawing into that result must
    // wrap in the same places.
    EXPECT_EQ(m_Font->DrawText(u"Wrap me, then wrap me again", measured, DT_CALCRECT | DT_WORDBREAK, 0), 16 * 6);
    EXPECT_TRUE(m_Device->GetDraws().empty());
    const TGfxRect drawn = measured;
    EXPECT_EQ(Draw(u"Wrap me, then wrap me again", drawn, DT_WORDBREAK), 16 * 6);
    ASSERT_EQ(m_Device->GetDraws().size(), 1u);
    for (const TFontVertex& vertex : Vertices(m_Device->GetDraws().back()))
    {
        EXPECT_GE(vertex.m_X, drawn.m_Left - 0.5f);
        // Quads are shifted by half a pixel up and left, so an edge at pixel 120 lies at 119.5.
        // The same shift applies to all four limits.
        EXPECT_LE(vertex.m_X, drawn.m_Right - 0.5f);
        EXPECT_GE(vertex.m_Y, drawn.m_Top - 0.5f);
        EXPECT_LE(vertex.m_Y, drawn.m_Bottom - 0.5f);
    }
}

TEST_F(CGfxFontTest, ClipsToTheRectangleUnlessToldNot)
{
    struct TCase
    {
        const char* m_Name;
        uint32_t m_Format;
        bool m_Inside;
    };
    const TCase cases[] = {{"clipped", 0, true}, {"no clip", DT_NOCLIP, false}};
    // The rectangle is 20 by 8 and the text 16 high. Vertical centring starts the line at 100 + (8
    // - 16) / 2 = 96, so the cell reaches beyond the top and the bottom as well as the right edge.
    const TGfxRect rect{100, 100, 120, 108};  // narrower and lower than the text
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Draw(u"WWWW", rect, c.m_Format | DT_VCENTER);
        ASSERT_FALSE(m_Device->GetDraws().empty());
        bool inside = true;
        const std::vector<TFontVertex> vertices = Vertices(m_Device->GetDraws().back());
        for (const TFontVertex& vertex : vertices)
            inside = inside && vertex.m_X >= 99.5f && vertex.m_X <= 119.5f && vertex.m_Y >= 99.5f &&
                     vertex.m_Y <= 107.5f;
        EXPECT_EQ(inside, c.m_Inside);
        // A clipped quad keeps one texel per pixel.
        for (size_t q = 0; q + 4 < vertices.size(); q += 6)
            EXPECT_FLOAT_EQ((vertices[q + 4].m_U - vertices[q].m_U) * m_Font->GetAtlasPageSize(),
                            vertices[q + 4].m_X - vertices[q].m_X);
    }
}

TEST_F(CGfxFontTest, AlignsLinesAndTheBlockInTheRectangle)
{
    std::unique_ptr<CFontFace> face = OpenDejaVu(16);
    const TGfxRect rect{40, 50, 240, 150};
    const int32_t width = Measure(*face, u"Middle", 0).m_Right;
    struct TCase
    {
        const char* m_Name;
        uint32_t m_Format;
        int32_t m_Left;  // where the line starts
        int32_t m_Top;   // where the block starts
    };
    // Worked through for a block 16 high: vertical centring gives 50 + (100 - 16) / 2 = 92 and
    // bottom alignment 150 - 16 = 134.
    const TCase cases[] = {
        {"left top", DT_LEFT | DT_TOP, 40, 50},
        {"centre", DT_CENTER, 40 + (200 - width) / 2, 50},
        {"right", DT_RIGHT, 240 - width, 50},
        {"vertical centre", DT_VCENTER, 40, 50 + (100 - 16) / 2},
        {"bottom", DT_BOTTOM | DT_SINGLELINE, 40, 150 - 16},
    };
    CTextLayout layout;
    CTextLayout origin;
    // The same word laid out at the origin gives each glyph's offset within its line, so
    // subtracting it leaves just where the line and the block start.
    origin.LayOut(*face, u"Middle", {0, 0, 200, 100}, 0);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        layout.LayOut(*face, u"Middle", rect, c.m_Format);
        ASSERT_EQ(layout.Glyphs().size(), origin.Glyphs().size());
        EXPECT_EQ(layout.Glyphs()[0].m_X - origin.Glyphs()[0].m_X, c.m_Left);
        EXPECT_EQ(layout.Glyphs()[0].m_Y - origin.Glyphs()[0].m_Y, c.m_Top);
    }
}

TEST_F(CGfxFontTest, AtlasIsReusedAcrossCalls)
{
    Draw(u"Hello", {0, 0, 200, 40}, 0);
    const uint32_t glyphs = m_Font->GetRasterisedGlyphCount();
    EXPECT_EQ(glyphs, 4u);  // H, e, l, o
    EXPECT_EQ(m_Font->GetAtlasPageCount(), 1);

    m_Device->ClearCalls();
    Draw(u"Hello", {0, 100, 200, 140}, 0);
    Draw(u"hole", {0, 200, 200, 240}, 0);
    EXPECT_EQ(m_Font->GetRasterisedGlyphCount(), glyphs + 1);  // only h is new
    // The new letter goes into free space on the existing page, so its texture is refilled but
    // none is created.
    EXPECT_EQ(m_Device->FindCall("CreateTexture"), -1);

    m_Device->ClearCalls();
    Draw(u"olleH", {0, 100, 200, 140}, 0);
    EXPECT_EQ(m_Font->GetRasterisedGlyphCount(), glyphs + 1);
    EXPECT_EQ(m_Device->FindCall("CreateTexture"), -1);
    // With no new glyph the page has no dirty rectangle, so the texture is not even locked.
    EXPECT_EQ(m_Device->FindCall("LockRect"), -1);
    EXPECT_EQ(m_Font->GetAtlasPageCount(), 1);
}

TEST_F(CGfxFontTest, ManyGlyphsSpillToFurtherPages)
{
    std::u16string text;
    // 1024 characters at a height of 40, far more than the few glyphs of the other tests, so that
    // they overflow one page.
    for (char16_t c = 0x0100; c < 0x0500; ++c)  // Latin, Greek and Cyrillic letters
        text += c;
    CGfxFont* big = nullptr;
    ASSERT_EQ(CGfxFont::Create(*m_Device, 40, 0, 400, 1, false, 0, 4, 0, 0, u"Arial", &big), grOk);
    TGfxRect rect{0, 0, 640, 480};
    // The text is one long line that runs far past the rectangle. Clipping would leave nothing of
    // the glyphs outside, and a page holding just those would get no draw.
    big->DrawText(text, rect, DT_NOCLIP, 0xffffffff);
    EXPECT_GT(big->GetAtlasPageCount(), 1);
    // One draw per page.
    EXPECT_EQ(m_Device->GetDraws().size(), static_cast<size_t>(big->GetAtlasPageCount()));
    EXPECT_EQ(big->Release(), 0u);
}

TEST_F(CGfxFontTest, LeavesTheDeviceStatesAsItFoundThem)
{
    // A caller's states: additive blending, its own texture and stream, another format.
    CGfxTexture* texture = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(4, 4, 1, 0, gfA8R8G8B8, gpManaged, &texture), grOk);
    CGfxVertexBuffer* buffer = nullptr;
    ASSERT_EQ(m_Device->CreateVertexBuffer(256, GUSAGE_WRITEONLY, GFVF_XYZ | GFVF_TEX1, gpManaged, &buffer), grOk);
    // These values differ from what text needs, so the draw has to change them and put them back;
    // states that already matched would prove nothing.
    m_Device->SetRenderState(grsAlphaBlendEnable, 1);
    m_Device->SetRenderState(grsSrcBlend, gbSrcAlpha);
    m_Device->SetRenderState(grsDestBlend, gbOne);
    m_Device->SetRenderState(grsZEnable, gzbTrue);
    m_Device->SetRenderState(grsLighting, 1);
    m_Device->SetTextureStageState(0, gtssColorOp, gtoSelectArg1);
    m_Device->SetTextureStageState(1, gtssColorOp, gtoModulate);
    m_Device->SetSamplerState(0, gssMagFilter, gtfLinear);
    m_Device->SetTexture(0, texture);
    m_Device->SetFVF(GFVF_XYZ | GFVF_TEX1);
    m_Device->SetStreamSource(0, buffer, 20, 20);
    // A copy, whereas "after" below is a reference to the live state. Were both references, the
    // comparisons would hold whatever the draw did.
    const TGfxDeviceState before = m_Device->GetState();

    m_Device->ClearCalls();
    EXPECT_EQ(Draw(u"States", {0, 0, 200, 40}, 0), 16);
    ASSERT_EQ(m_Device->GetDraws().size(), 1u);

    const TGfxDeviceState& after = m_Device->GetState();
    EXPECT_EQ(after.m_RenderStates, before.m_RenderStates);
    EXPECT_EQ(after.m_StageStates, before.m_StageStates);
    EXPECT_EQ(after.m_SamplerStates, before.m_SamplerStates);
    EXPECT_EQ(after.m_Textures, before.m_Textures);
    EXPECT_EQ(after.m_Fvf, before.m_Fvf);
    EXPECT_EQ(after.m_Declaration, before.m_Declaration);
    EXPECT_EQ(after.m_Streams[0].m_Buffer, buffer);
    EXPECT_EQ(after.m_Streams[0].m_Offset, 20u);
    EXPECT_EQ(after.m_Streams[0].m_Stride, 20u);
    // Stage 0 was bound to the atlas for the draw, then given back.
    const int32_t draw = m_Device->FindCall("DrawPrimitiveUP");
    ASSERT_GE(draw, 0);
    const int32_t bind = m_Device->FindCall("SetTexture 0");
    EXPECT_GE(bind, 0);
    EXPECT_LT(bind, draw);
    // The second search starts at the draw, so it finds the call that puts the caller's texture
    // back and not the first bind.
    EXPECT_GT(m_Device->FindCall("SetTexture 0", draw), draw);
    buffer->Release();
    texture->Release();
}

TEST_F(CGfxFontTest, SurvivesALostDeviceAndItsReset)
{
    Draw(u"Before", {0, 0, 200, 40}, 0);
    const uint32_t glyphs = m_Font->GetRasterisedGlyphCount();
    const size_t draws = m_Device->GetDraws().size();

    // The order matters: loss, notice to the font, regain, reset, second notice. In between,
    // DrawText still reports the height of 16 but sends no draw, so callers that stack lines by
    // the returned height are not disturbed.
    m_Device->SimulateDeviceLoss();
    m_Font->OnLostDevice();
    EXPECT_EQ(Draw(u"Before", {0, 0, 200, 40}, 0), 16);
    EXPECT_EQ(m_Device->GetDraws().size(), draws);
    m_Device->SimulateDeviceRegain();
    EXPECT_EQ(m_Device->TestCooperativeLevel(), grDeviceNotReset);
    // The atlas lives in the managed pool: nothing of the font holds the reset back.
    EXPECT_EQ(m_Device->Reset(m_Params), grOk);
    m_Font->OnResetDevice();

    m_Device->ClearCalls();
    EXPECT_EQ(Draw(u"Before", {0, 0, 200, 40}, 0), 16);
    EXPECT_EQ(m_Device->GetDraws().size(), draws + 1);
    // The glyph coverage is kept in memory and the textures survive the reset, so nothing is
    // rasterised or created a second time.
    EXPECT_EQ(m_Font->GetRasterisedGlyphCount(), glyphs);
    EXPECT_EQ(m_Device->FindCall("CreateTexture"), -1);
}

// White text on black through the OpenGL device: every pixel of the glyph's rectangle is
// its coverage, blended over black, and nothing is drawn beside it.
TEST_F(CGfxFontTest, GlyphPixelsOnTheOpenGlDevice)
{
    std::unique_ptr<CGfxWindow> window = CGfxWindow::CreateHeadless(64, 64);
    ASSERT_TRUE(window);
    TGfxPresentParams params;
    params.m_BackBufferWidth = 64;
    params.m_BackBufferHeight = 64;
    std::unique_ptr<CGfxDevice> device = CreateGfxDevice(gbkOpenGl, *window, params);
    // A machine without OpenGL skips the test; it does not fail there.
    if (!device)
        GTEST_SKIP() << "no OpenGL context here";
    CGfxFont* font = nullptr;
    ASSERT_EQ(CGfxFont::Create(*device, 24, 0, 400, 1, false, 0, 4, 0, 0, u"Arial", &font), grOk);
    {
        // The lock covers clearing, drawing and ending the scene, and is released with the block
        // before the pixels are read back.
        CGfxDeviceLock lock(*device);
        ASSERT_EQ(device->Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0), grOk);
        ASSERT_EQ(device->BeginScene(), grOk);
        TGfxRect rect{10, 12, 64, 64};
        EXPECT_EQ(font->DrawText(u"g", rect, 0, 0xffffffff), 24);
        ASSERT_EQ(device->EndScene(), grOk);
    }
    std::filesystem::create_directories(QV_TEST_OUTPUT);
    EXPECT_TRUE(device->SaveScreenshot(QV_TEST_OUTPUT "/CGfxFontTest-glyph.png"));

    CGfxSurface* backBuffer = nullptr;
    CGfxSurface* copy = nullptr;
    ASSERT_EQ(device->GetBackBuffer(&backBuffer), grOk);
    // The rendered image is copied to a system-memory surface, which can then be locked for
    // reading.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 64, gfA8R8G8B8, gpSystemMem, &copy), grOk);
    ASSERT_EQ(device->GetRenderTargetData(backBuffer, copy), grOk);
    TGfxLockedRect locked;
    ASSERT_EQ(copy->LockRect(locked, nullptr, GLOCK_READONLY), grOk);

    std::unique_ptr<CFontFace> face = CFontFace::Open(c_DejaVu, 24, 0, 400, false, true);
    CTextLayout layout;
    layout.LayOut(*face, u"g", {10, 12, 64, 64}, 0);
    ASSERT_EQ(layout.Glyphs().size(), 1u);
    TGlyphBitmap bitmap;
    ASSERT_TRUE(face->Rasterise(layout.Glyphs()[0].m_Glyph, bitmap));
    ASSERT_GT(bitmap.m_Width * bitmap.m_Height, 0);
    // The layout gives the pen position on the baseline; the bitmap's own offsets lead from there
    // to its top left pixel. m_Top counts upwards while y grows downwards, hence the minus.
    const int32_t left = layout.Glyphs()[0].m_X + bitmap.m_Left;
    const int32_t top = layout.Glyphs()[0].m_Y - bitmap.m_Top;
    int worst = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
        {
            // Rows are m_Pitch bytes apart, which may be more than 64 * 4.
            const uint8_t* pixel = static_cast<const uint8_t*>(locked.m_Bits) + y * locked.m_Pitch + x * 4;
            const bool inside = x >= left && x < left + bitmap.m_Width && y >= top && y < top + bitmap.m_Height;
            const int expected = inside ? bitmap.m_Coverage[(y - top) * bitmap.m_Width + (x - left)] : 0;
            // White blended over black leaves the coverage itself in each colour channel: coverage
            // 100 gives 100. The fourth byte, alpha, is not compared.
            for (int channel = 0; channel < 3; ++channel)
                worst = std::max(worst, std::abs(pixel[channel] - expected));
        }
    // A difference of up to 3 out of 255 is allowed for rounding in the blend; an offset of one
    // pixel would be far larger at the glyph's edges.
    EXPECT_LE(worst, 3);
    copy->UnlockRect();
    copy->Release();
    backBuffer->Release();
    EXPECT_EQ(font->Release(), 0u);
}

// A page of text for a person to look at: wrapping, alignment, colours, sizes.
TEST_F(CGfxFontTest, WritesASampleOfTextToLookAt)
{
    std::unique_ptr<CGfxWindow> window = CGfxWindow::CreateHeadless(320, 200);
    ASSERT_TRUE(window);
    TGfxPresentParams params;
    std::unique_ptr<CGfxDevice> device = CreateGfxDevice(gbkOpenGl, *window, params);
    if (!device)
        GTEST_SKIP() << "no OpenGL context here";
    CGfxFont* normal = nullptr;
    CGfxFont* bold = nullptr;
    // Weight 500 stays below the bold threshold and resolves to the regular face, while 700 with
    // italic resolves to the bold oblique file.
    ASSERT_EQ(CGfxFont::Create(*device, 16, 0, 500, 1, false, 0, 4, 0, 0, u"Arial", &normal), grOk);
    ASSERT_EQ(CGfxFont::Create(*device, 24, 0, 700, 1, true, 0, 4, 0, 0, u"Arial", &bold), grOk);
    {
        CGfxDeviceLock lock(*device);
        ASSERT_EQ(device->Clear(GCLEAR_TARGET, 0xff203040, 1.0f, 0), grOk);
        ASSERT_EQ(device->BeginScene(), grOk);
        TGfxRect title{0, 4, 320, 34};
        EXPECT_EQ(bold->DrawText(u"Centred, bold italic", title, DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0xffffd040),
                  24);
        TGfxRect body{10, 40, 150, 190};
        // More than 16 means at least two lines, so the text did wrap. The exact number is left
        // open because it depends on the widths of the words.
        EXPECT_GT(normal->DrawText(u"Word break wraps this text at the rectangle's edge.", body, DT_WORDBREAK,
                                   0xfff0f0f0),
                  16);
        TGfxRect right{160, 40, 310, 190};
        // Two line ends make three lines, 3 * 16 = 48. The colour's alpha of 0xc0 makes this block
        // partly transparent.
        EXPECT_EQ(normal->DrawText(u"Right\nand bottom\n\U0001F600 \u00e9\u00df\u0416", right, DT_RIGHT | DT_BOTTOM,
                                   0xc080ff80),
                  48);
        ASSERT_EQ(device->EndScene(), grOk);
    }
    std::filesystem::create_directories(QV_TEST_OUTPUT);
    EXPECT_TRUE(device->SaveScreenshot(QV_TEST_OUTPUT "/CGfxFontTest-sample.png"));
    EXPECT_EQ(bold->Release(), 0u);
    EXPECT_EQ(normal->Release(), 0u);
}

// A face file without bold or italic styles is emboldened or slanted when asked; quality 3
// draws hard edges.
TEST_F(CGfxFontTest, SynthesisesStylesAndHardEdges)
{
    struct TCase
    {
        const char* m_Name;
        int m_Weight;
        bool m_Italic;
        bool m_Antialiased;
    };
    // The regular case must come first: its ink and width are what the emboldened and slanted
    // cases are compared with.
    const TCase cases[] = {
        {"regular", 400, false, true},
        {"emboldened", 700, false, true},
        {"slanted", 400, true, true},
        {"hard edges", 400, false, false},
    };
    uint32_t regularInk = 0;
    int32_t regularWidth = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        std::unique_ptr<CFontFace> face = CFontFace::Open(c_DejaVu, 32, 0, c.m_Weight, c.m_Italic, c.m_Antialiased);
        ASSERT_TRUE(face);
        std::vector<TShapedGlyph> glyphs;
        // A lower-case "l" is little more than an upright stem, so extra weight shows as ink and a
        // slant as width.
        face->Shape(u"l", glyphs);
        ASSERT_EQ(glyphs.size(), 1u);
        TGlyphBitmap bitmap;
        ASSERT_TRUE(face->Rasterise(glyphs[0].m_Glyph, bitmap));
        uint32_t ink = 0;
        bool onlyHardEdges = true;
        for (uint8_t coverage : bitmap.m_Coverage)
        {
            ink += coverage;
            onlyHardEdges = onlyHardEdges && (coverage == 0 || coverage == 255);
        }
        // This works both ways: the unsmoothed glyph may hold only 0 and 255, and the smoothed
        // ones must have at least one value in between.
        EXPECT_EQ(onlyHardEdges, !c.m_Antialiased);
        if (c.m_Weight == 400 && !c.m_Italic && c.m_Antialiased)
        {
            regularInk = ink;
            regularWidth = bitmap.m_Width;
        }
        else if (c.m_Weight > 400)
        {
            // At least a quarter more ink than the regular glyph, so that a rounding difference
            // does not pass for bold.
            EXPECT_GT(ink, regularInk * 5 / 4);
        }
        else if (c.m_Italic)
        {
            EXPECT_GT(bitmap.m_Width, regularWidth + 2);  // the slant widens an upright stem
        }
    }
}

// Any UTF-16 (lone surrogates, controls, runs of spaces, long words) in any rectangle and
// format: what is drawn stays inside the rectangle unless told otherwise, and drawing and
// measuring agree on the height.
TEST_F(CGfxFontTest, ArbitraryTextStaysInsideItsRectangle)
{
    // The fixed seed gives the same 300 texts on each run, so the round number in a failure is
    // enough to repeat it.
    std::mt19937 random(19);
    // 0xD83D followed by 0xDE00 forms a valid pair; in any other order they are lone halves. The
    // space is listed twice to make runs of spaces more frequent.
    const char16_t pieces[] = {u'a', u'W', u' ', u' ', u'\n', u'\r', u'\t', 0xD83D, 0xDE00, 0x00e9, 0x0416, 0x05d0,
                               0x0627, 0x200b, 0xFFFF, 0x0301};
    const uint32_t flags[] = {DT_CENTER, DT_RIGHT, DT_VCENTER, DT_BOTTOM, DT_WORDBREAK, DT_SINGLELINE, DT_NOCLIP};
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE(round);
        std::u16string text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % std::size(pieces)];
        uint32_t format = 0;
        // Each flag is set about one time in three, which also produces combinations such as right
        // with centre or bottom with vertical centre.
        for (uint32_t flag : flags)
            format |= (random() % 3 == 0) ? flag : 0;
        const int32_t left = static_cast<int32_t>(random() % 300) - 50, top = static_cast<int32_t>(random() % 300) - 50;
        // Left and top run from -50 to 249, width from 0 to 199 and height from 0 to 79, so empty
        // rectangles and ones partly off the screen occur.
        const int32_t width = static_cast<int32_t>(random() % 200), height = static_cast<int32_t>(random() % 80);
        const TGfxRect rect{left, top, left + width, top + height};

        TGfxRect measured = rect;
        // Measuring writes to a copy. It starts from the same rectangle as the draw below, so both
        // wrap at the same width and must return the same height.
        const int32_t textHeight = m_Font->DrawText(text, measured, format | DT_CALCRECT, 0xffffffff);
        EXPECT_EQ(measured.m_Bottom - measured.m_Top, textHeight);
        const size_t before = m_Device->GetDraws().size();
        EXPECT_EQ(Draw(text, rect, format), textHeight);
        if (format & DT_NOCLIP)
            continue;
        // Draws pile up over the rounds, so only those added by this text are checked. A text
        // without ink adds none.
        for (size_t d = before; d < m_Device->GetDraws().size(); ++d)
            for (const TFontVertex& vertex : Vertices(m_Device->GetDraws()[d]))
            {
                EXPECT_GE(vertex.m_X, rect.m_Left - 0.5f);
                EXPECT_LE(vertex.m_X, rect.m_Right - 0.5f);
                EXPECT_GE(vertex.m_Y, rect.m_Top - 0.5f);
                EXPECT_LE(vertex.m_Y, rect.m_Bottom - 0.5f);
            }
    }
}

namespace
{
// The log sink is a plain function and cannot carry a vector of its own, so it reaches the current
// one through this pointer. While it is null, lines are dropped.
std::vector<std::string>* s_LogLines = nullptr;
void KeepLogLine(TGfxLogLevel, const char* line)
{
    if (s_LogLines)
        s_LogLines->push_back(line);
}
}  // namespace

TEST_F(CGfxFontTest, LogsEachResolutionOnce)
{
    // Resolutions already logged are remembered for the whole process. The temporary folder's
    // unique path and a face name used nowhere else in these tests keep earlier resolutions from
    // swallowing the expected lines.
    CFontFolder folder;
    folder.Add("Logged.ttf");
    std::vector<std::string> lines;
    s_LogLines = &lines;
    SetGfxLogSink(KeepLogLine);
    const std::string path = folder.Path();
    (void)ResolveFontFace(u"Logged", 400, false, path);
    (void)ResolveFontFace(u"LOGGED", 700, true, path);          // the same file again
    (void)ResolveFontFace(u"NotThereAtAll", 400, false, path);  // DejaVu Sans
    (void)ResolveFontFace(u"notthereatall", 500, false, path);
    (void)ResolveFontFace(u"NotThereAtAll", 700, false, path);  // DejaVu Sans Bold: another file
    // The sink is removed before the vector goes out of scope; a later log line would otherwise be
    // written to a dead object.
    SetGfxLogSink(nullptr);
    s_LogLines = nullptr;
    // Five calls, three lines: the second and fourth differ from the one before only in letter
    // case and style and reach the same file. The last has a known name but leads to the bold
    // file, which makes it a new resolution.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(path + "Logged.ttf"), std::string::npos);
    EXPECT_NE(lines[1].find("DejaVuSans.ttf"), std::string::npos);
    EXPECT_NE(lines[2].find("DejaVuSans-Bold.ttf"), std::string::npos);
}
