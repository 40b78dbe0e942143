#include "platform/font/CGfxFont.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
    CFontFolder()
    {
        char pattern[] = "/tmp/qv_fonts_XXXXXX";
        if (mkdtemp(pattern))
            m_Path = std::string(pattern) + "/";
    }
    ~CFontFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_Path, error);
    }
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
    return CFontFace::Open(c_DejaVu, height, 0, 400, false, true);
}

// Lays the text out as a measurement does: from (0, 0, 1, 1) with the calculate flag.
TGfxRect Measure(CFontFace& face, std::u16string_view text, uint32_t format)
{
    CTextLayout layout;
    const TGfxRect rect{0, 0, 1, 1};
    layout.LayOut(face, text, rect, format | DT_CALCRECT);
    return {0, 0, layout.Width(), layout.Height()};
}
}

TEST(CGfxFontTest, ResolvesFaceNamesToFolderFilesThenDejaVu)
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

TEST(CGfxFontTest, HeightsAreCellOrCharacterHeights)
{
    for (int height : {10, 16, 23, 40})
    {
        SCOPED_TRACE(height);
        std::unique_ptr<CFontFace> cell = OpenDejaVu(height);
        std::unique_ptr<CFontFace> character = OpenDejaVu(-height);
        ASSERT_TRUE(cell && character);
        EXPECT_EQ(cell->LineHeight(), height);
        EXPECT_LT(cell->Ascent(), height);
        // The cell holds the character height plus the face's internal leading.
        EXPECT_GT(character->LineHeight(), height);
        EXPECT_GT(Measure(*character, u"M", 0).m_Right, Measure(*cell, u"M", 0).m_Right);
    }
    std::unique_ptr<CFontFace> fallback = OpenDejaVu(0);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->LineHeight(), CFontFace::c_DefaultCellHeight);
}

TEST(CGfxFontTest, MeasuringGrowsWithTheText)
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
    wrapped.LayOut(*face, u"ink    wells", {0, 0, Measure(*face, u"wells", 0).m_Right, 100}, DT_WORDBREAK);
    EXPECT_EQ(wrapped.LineCount(), 2);
    EXPECT_EQ(wrapped.Width(), Measure(*face, u"wells", 0).m_Right);
    const TGfxRect two = Measure(*face, u"ink\r\nwells!", 0);
    EXPECT_EQ(two.m_Bottom, 32);
    EXPECT_EQ(two.m_Right, Measure(*face, u"wells!", 0).m_Right);
    EXPECT_EQ(Measure(*face, u"a\nb\rc\n", 0).m_Bottom, 48);
    EXPECT_EQ(Measure(*face, u"a\nb", DT_SINGLELINE).m_Bottom, 16);
}

TEST(CGfxFontTest, EmptyTextMeasuresAsTheEmptyRectangle)
{
    std::unique_ptr<CFontFace> face = OpenDejaVu(16);
    ASSERT_TRUE(face);
    const uint32_t formats[] = {0, DT_SINGLELINE, DT_WORDBREAK, DT_CENTER | DT_VCENTER};
    for (uint32_t format : formats)
    {
        SCOPED_TRACE(format);
        const TGfxRect size = Measure(*face, u"", format);
        EXPECT_EQ(size.m_Right, 0);
        EXPECT_EQ(size.m_Bottom, 0);
    }
}

TEST(CGfxFontTest, WordBreakWrapsAtTheRectangle)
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

TEST(CGfxFontTest, SurrogatePairIsOneGlyph)
{
    std::unique_ptr<CFontFace> face = OpenDejaVu(16);
    ASSERT_TRUE(face);
    CTextLayout layout;
    const std::u16string pair = u"\U0001F600";   // a face outside the basic plane
    ASSERT_EQ(pair.size(), 2u);
    layout.LayOut(*face, pair, {0, 0, 100, 100}, 0);
    ASSERT_EQ(layout.Glyphs().size(), 1u);
    EXPECT_NE(layout.Glyphs()[0].m_Glyph, 0u);   // the face has it
    // A lone half of a pair is one replacement, not two.
    layout.LayOut(*face, std::u16string(1, char16_t(0xD835)), {0, 0, 100, 100}, 0);
    EXPECT_EQ(layout.Glyphs().size(), 1u);
}
