/*
 * Loads pages into a CWebDocumentContainer, draws them into a picture in memory and checks pixels,
 * counts of inked pixels, sizes and return values. Picture addresses come out through
 * TakeImageRequests; the first test hands the picture back with AddImage and calls Render before
 * it draws. Each test gets a fresh container whose view is already 600 x 400 before its first
 * Load. Several tests load again into the same container, so their later checks also rely on a
 * Load replacing the earlier page.
 */
#include "platform/web/CWebDocumentContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/device/GfxLog.h"
#include "platform/image/PngWriter.h"
#include "platform/web/tests/WebTestPages.h"

namespace
{
const char* const c_PageUrl = "http://web.example/info/page.html?ElementID=5&ID=7&Key=k";

class CWebDocumentContainerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Page.SetViewSize(600, 400); }

    // Each call draws into the same m_Picture and returns a reference to it, so a later Draw
    // overwrites what an earlier reference shows.
    const TWebPicture& Draw(int32_t scrollX = 0, int32_t scrollY = 0)
    {
        m_Picture.Resize(600, 400);
        m_Page.Draw(m_Picture, scrollX, scrollY);
        return m_Picture;
    }

    CWebDocumentContainer m_Page;
    TWebPicture m_Picture;
};

// The sink is a plain function pointer and can carry no state, so KeepLine stores its lines here.
// The list outlives a test, so whoever installs KeepLine must clear it afterwards.
std::vector<std::string> s_LogLines;
void KeepLine(TGfxLogLevel, const char* line)
{
    s_LogLines.push_back(line);
}

// Pixels of a rectangle that are not the colour given.
uint32_t CountOther(const TWebPicture& picture, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t argb)
{
    uint32_t count = 0;
    // The upper bounds are exclusive: 0, 0, 600, 400 covers columns 0 to 599 and rows 0 to 399,
    // the whole view.
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            count += picture.PixelAt(x, y) != argb ? 1 : 0;
    return count;
}
}  // namespace

TEST_F(CWebDocumentContainerTest, DrawsBackgroundsBordersPicturesMarkersAndText)
{
    m_Page.Load(c_TestPage, c_PageUrl);
    ASSERT_TRUE(m_Page.HasDocument());
    const std::vector<std::string> requests = m_Page.TakeImageRequests();
    // Fatal on a mismatch, because the lines below index requests[0].
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "http://web.example/info/pictures/red.png");
    // The picture goes back under the exact address that was handed out, and before Render and
    // Draw, so that the scaled picture can be checked below.
    m_Page.AddImage(requests[0], TestPicture(0xFFE02020));
    m_Page.Render();
    const TWebPicture& picture = Draw();

    std::filesystem::create_directories(QV_TEST_OUTPUT);
    EXPECT_TRUE(WritePngFile(QV_TEST_OUTPUT "/CWebDocumentContainer-page.png", picture.m_Pixels.data(),
                             picture.m_Width, picture.m_Height, picture.Pitch(), false));

    EXPECT_EQ(picture.PixelAt(2, 2), c_PageBackground);  // the body's colour fills the view
    EXPECT_EQ(picture.PixelAt(599, 399), c_PageBackground);
    EXPECT_EQ(picture.PixelAt(c_BoxX + 2, c_BoxY + 2), c_BoxBorder);            // the box's border
    EXPECT_EQ(picture.PixelAt(c_BoxX + 40, c_BoxY + 30), c_BoxFill);            // and its inside
    EXPECT_EQ(picture.PixelAt(c_PictureX + 20, c_PictureY + 15), 0xFFE02020u);  // the picture, scaled
    EXPECT_GT(CountOther(picture, 8, 8, 300, 40, c_PageBackground), 100u);      // ink of the heading
    // The rectangle is 6 x 6, so more than 10 of its 36 pixels must be ink of the list marker.
    EXPECT_GT(CountOther(picture, c_ListX + 8, c_ListY + 6, c_ListX + 14, c_ListY + 12, c_PageBackground), 10u);
    EXPECT_GT(CountOther(picture, c_LinkX, c_LinkY, c_LinkX + 100, c_LinkY + 20, c_PageBackground), 100u);
}

TEST_F(CWebDocumentContainerTest, TitleAndPictureAddressesComeFromThePage)
{
    m_Page.Load(c_TestPage, c_PageUrl);
    EXPECT_EQ(m_Page.Title(), "Clan Information");
    EXPECT_EQ(m_Page.BaseUrl(), c_PageUrl);

    // A base element moves relative addresses; each picture is asked for once; only
    // http addresses are fetched.
    m_Page.Load(R"html(<html><head><base href="/media/"></head><body>
        <img src="a.png"><img src="a.png"><img src="../a.png">
        <div style="background-image: url(b.png); width: 10px; height: 10px"></div>
        <img src="file:///etc/passwd"><img src="javascript:alert(1)"><img src="">
        <img src="http://other.example/c.png"></body></html>)html",
                c_PageUrl);
    // This page has no title, so the empty result also shows that the first page's title does not
    // linger.
    EXPECT_EQ(m_Page.Title(), "");
    EXPECT_EQ(m_Page.BaseUrl(), "http://web.example/media/");
    // The two a.png elements give one request, ../a.png climbs from /media/ to the root, and the
    // style's b.png counts like an img. The file, javascript and empty sources give none.
    const std::vector<std::string> expected = {"http://web.example/media/a.png", "http://web.example/a.png",
                                               "http://web.example/media/b.png", "http://other.example/c.png"};
    std::vector<std::string> requests = m_Page.TakeImageRequests();
    // Both lists are sorted because the order of the requests is not part of what is checked.
    std::sort(requests.begin(), requests.end());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(requests, sorted);
    EXPECT_TRUE(m_Page.TakeImageRequests().empty());

    // A page naming a great many pictures gets only the first ones.
    std::string many = "<body>";
    // The 100 names all differ, so dropping duplicates cannot shorten the list and only the cap
    // can. The check below therefore needs c_MaxImages to be no more than 100.
    for (int i = 0; i < 100; ++i)
        many += "<img src=\"p" + std::to_string(i) + ".png\">";
    m_Page.Load(many, c_PageUrl);
    EXPECT_EQ(m_Page.TakeImageRequests().size(), CWebDocumentContainer::c_MaxImages);
}

TEST_F(CWebDocumentContainerTest, ClicksHandLinksOutResolvedAgainstTheBase)
{
    m_Page.Load(c_TestPage, c_PageUrl);
    EXPECT_TRUE(m_Page.ClickAt(c_LinkX + 10, c_LinkY + 8, c_LinkX + 10, c_LinkY + 8));
    EXPECT_EQ(m_Page.TakeLinkClick(), "http://web.example/next.html?from=info");
    // Taking the click empties it, so a second call returns an empty string.
    EXPECT_EQ(m_Page.TakeLinkClick(), "");
    EXPECT_TRUE(m_Page.HasElementAt(c_BoxX + 50, c_BoxY + 30, c_BoxX + 50, c_BoxY + 30));
    // A true result means that the click hit an element, not that it followed a link: the box
    // returns true and leaves no link behind.
    EXPECT_TRUE(m_Page.ClickAt(c_BoxX + 50, c_BoxY + 30, c_BoxX + 50, c_BoxY + 30));
    EXPECT_EQ(m_Page.TakeLinkClick(), "");

    m_Page.Load(R"html(<body style="margin:0">
        <a href="#top" style="position:absolute;left:0;top:0">top</a></body>)html",
                c_PageUrl);
    EXPECT_TRUE(m_Page.ClickAt(5, 5, 5, 5));
    // A link to a place within the page is hit like any other but hands out no address, so it
    // cannot start a load.
    EXPECT_EQ(m_Page.TakeLinkClick(), "");

    m_Page.Clear();
    EXPECT_FALSE(m_Page.HasElementAt(5, 5, 5, 5));
    EXPECT_FALSE(m_Page.ClickAt(5, 5, 5, 5));
}

TEST_F(CWebDocumentContainerTest, HoverStylesChangeTheLook)
{
    m_Page.Load(R"html(<style>a:hover { color: #FF0000; }</style><body style="margin:0">
        <a href="x.html" style="position:absolute;left:0;top:0">hover me</a></body>)html",
                c_PageUrl);
    EXPECT_TRUE(m_Page.MouseOver(5, 5, 5, 5));
    // Moving one pixel within the same link changes no style, so only the move onto the link
    // reports a change.
    EXPECT_FALSE(m_Page.MouseOver(6, 5, 6, 5));
    const TWebPicture& picture = Draw();
    bool red = false;
    // The search stops at the first pure red pixel. Pixels on the edge of a letter blend with the
    // white page and would not match, so one fully covered pixel is needed.
    for (uint32_t x = 0; x < 60 && !red; ++x)
        for (uint32_t y = 0; y < 20 && !red; ++y)
            red = (picture.PixelAt(x, y) & 0x00FFFFFF) == 0xFF0000;
    EXPECT_TRUE(red);
}

TEST_F(CWebDocumentContainerTest, ScriptsAndTheHeadNeverShow)
{
    m_Page.Load(R"html(<html><head><title>t</title><style>p { color: red }</style>
        <script>document.write("<p>written</p>")</script></head>
        <body><script>var shown = "script text";</script><noscript>no</noscript></body></html>)html",
                c_PageUrl);
    // A page without a background colour draws white, so a single inked pixel from the title, the
    // style, the scripts or the noscript text would make the count non-zero.
    EXPECT_EQ(CountOther(Draw(), 0, 0, 600, 400, 0xFFFFFFFF), 0u);
}

TEST_F(CWebDocumentContainerTest, TheViewWidthLaysTheTextOut)
{
    std::string text = "<p>";
    for (int i = 0; i < 200; ++i)
        text += "word" + std::to_string(i) + " ";
    text += "</p><p>line<br>break</p>";
    m_Page.Load(text, c_PageUrl);
    const int32_t wide = m_Page.DocumentHeight();
    EXPECT_LE(m_Page.DocumentWidth(), 600);
    // A new view size lays the loaded page out again without another Load. At a third of the width
    // the words need about three times the lines, hence more than twice the height.
    m_Page.SetViewSize(200, 400);
    EXPECT_GT(m_Page.DocumentHeight(), wide * 2);
    EXPECT_LE(m_Page.DocumentWidth(), 200);

    // Scrolled, the page moves up by as much.
    m_Page.SetViewSize(600, 400);
    m_Page.Load(R"html(<body style="margin:0"><div style="height:500px"></div>
        <div style="height:20px;background-color:#00FF00"></div></body>)html",
                c_PageUrl);
    // With no body margin the height is 500 + 20, and the green band fills page rows 500 to 519.
    EXPECT_EQ(m_Page.DocumentHeight(), 520);
    EXPECT_EQ(Draw(0, 0).PixelAt(10, 399), 0xFFFFFFFFu);
    // Row 390 scrolled by 120 is page row 510, inside the band; row 379 below is page row 499, the
    // last one above it.
    EXPECT_EQ(Draw(0, 120).PixelAt(10, 390), 0xFF00FF00u);
    EXPECT_EQ(Draw(0, 120).PixelAt(10, 379), 0xFFFFFFFFu);
}

TEST_F(CWebDocumentContainerTest, MalformedPagesShowWhatCanBeLaidOut)
{
    std::string nested = "shown";
    for (int i = 0; i < 500; ++i)
        nested += "<div><span>";
    nested += "deep";
    struct TCase
    {
        const char* m_Name;
        std::string m_Html;
        bool m_Ink;  // some text must show
    };
    // A false m_Ink leaves the look unchecked rather than demanding a blank page. The binary case
    // passes its length of 7 because it starts with a zero byte, which would otherwise end the
    // string at once.
    const TCase cases[] = {
        {"empty", "", false},
        {"unclosed tags", "<p>unclosed <b>bold <i>both", true},
        {"stray brackets and ends", "<<<>>></p></div></table>text after", true},
        {"binary", std::string("\x00\xFF\xFE<\x01>\x7F", 7), false},
        {"broken UTF-8", "<p>\xC3\x28 \xF0\x28\x8C\xBC text</p>", true},
        {"huge font", "<div style='font-size:100000px'>huge</div>", true},
        {"huge box", "<div style='width:2000000000px;height:2000000000px;border:200000px solid red'>x</div>",
         false},
        {"huge picture", "<img src='x.png' width='999999999' height='999999999'>", false},
        {"negative sizes", "<div style='width:-50px;margin:-1000000px;padding:-3px'>neg</div>", false},
        {"deep nesting", nested, true},
        {"broken table", "<table><tr><td colspan=100000 rowspan=-4>cell<tr><td>two</table>", true},
        {"broken style", "<style>p { color: ; font: @@@ } }}} {{{ </style><p style='color:#zzzz'>styled</p>",
         true},
        {"many fonts", "<p style='font-family:a1'>1<b style='font-family:\"a2\", serif'>2</b></p>", true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Page.Load(c.m_Html, c_PageUrl);
        const TWebPicture& picture = Draw();
        ASSERT_EQ(picture.m_Pixels.size(), size_t(600) * 400 * 4);
        if (c.m_Ink)
        {
            EXPECT_GT(CountOther(picture, 0, 0, 600, 400, 0xFFFFFFFF), 0u);
        }
        (void)m_Page.ClickAt(10, 10, 10, 10);
        (void)m_Page.MouseOver(20, 20, 20, 20);
    }
}

TEST_F(CWebDocumentContainerTest, APageNamingManyFontFamiliesLooksUpOnlyAFew)
{
    std::string page = "<body>";
    for (int i = 0; i < 40; ++i)
        page += "<p style=\"font-family: manyfam" + std::to_string(i) + ", serif\">text</p>";
    // The sink is in place over both Load and Draw, so a lookup made in either step is counted.
    SetGfxLogSink(&KeepLine);
    m_Page.Load(page, c_PageUrl);
    Draw();
    SetGfxLogSink(nullptr);
    size_t lookups = 0;
    for (const std::string& line : s_LogLines)
        lookups += line.find("\"manyfam") != std::string::npos ? 1 : 0;
    s_LogLines.clear();
    // At least one lookup must be seen, or the upper limit would also hold if the log line's
    // wording changed and nothing matched.
    EXPECT_GT(lookups, 0u);
    EXPECT_LE(lookups, 16u);
    // Every paragraph still shows, the rest in the default face.
    EXPECT_GT(m_Page.DocumentHeight(), 40 * 18);
}

TEST_F(CWebDocumentContainerTest, DeepNestingIsCutSoTheLayoutStaysQuick)
{
    // The opening paragraph stands ahead of the nesting, so it survives the cut and gives the ink
    // looked for in the top 40 rows.
    std::string divs = "<p>before</p>", tables = "<p>before</p>";
    for (int i = 0; i < 20000; ++i)
        divs += "<div>";
    for (int i = 0; i < 30; ++i)
        tables += "<table><tr><td>";
    for (const std::string& page : {divs, tables})
    {
        // The clock runs over Load, Draw and the pixel count, so slow parsing, layout or drawing
        // would each break the limit.
        const auto start = std::chrono::steady_clock::now();
        m_Page.Load(page + "deep text", c_PageUrl);
        EXPECT_GT(CountOther(Draw(), 0, 0, 600, 40, 0xFFFFFFFF), 0u);
        // Uncut, these take minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}
