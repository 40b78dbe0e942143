/*
 * Loads a page through a web view on the OpenGL device, reads the view's texture back and compares
 * single pixels with the places and colours the page should have. The page, its picture and a
 * second page are put on the loopback server before the navigation, so that the requests find
 * them. Pixels are read only after the load has finished. A click at the link's place on the
 * screen then has to load the second page.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/mmi/DWebView.h"
#include "faceplate/mmi/tests/TWebViewFixture.h"
#include "platform/image/PngWriter.h"
#include "platform/web/tests/WebTestPages.h"

namespace
{
const std::filesystem::path c_OutputDir = QV_TEST_OUTPUT;
constexpr uint32_t c_PictureColour = 0xFFE02020;

// The web view on the OpenGL device headless: the test page from the loopback server, laid
// out and drawn into the view's texture, read back from the device.
class DWebViewGlTest : public TWebViewFixture
{
protected:
    static std::string PngBytes(uint32_t argb)
    {
        const TImage image = TestPicture(argb);
        std::vector<uint8_t> png;
        std::string why;
        // Rows are packed, so the stride is the width times 4. A failed encoding gives an empty
        // string, which the test asserts on before serving it.
        if (!EncodePng(image.m_Pixels.data(), image.m_Width, image.m_Height, image.m_Width * 4, true, png, why))
            return {};
        return std::string(png.begin(), png.end());
    }
};
}  // namespace

TEST_F(DWebViewGlTest, ThePageIsCapturedIntoTheTextureAtItsPlaces)
{
    ASSERT_TRUE(StartOnOpenGl(true));
    const std::string picture = PngBytes(c_PictureColour);
    ASSERT_FALSE(picture.empty());
    ServePage("/info/page.html", c_TestPage);
    m_Server.Serve("/info/pictures/red.png", 200, "image/png", picture);
    ServePage("/next.html", "<html><head><title>Next</title></head><body></body></html>");

    // 617 x 417 with the sample's 16-pixel bars: the page's view is 600 x 400.
    auto* frame = new DWnd();
    const TGfxRect screen{0, 0, 640, 480};
    ASSERT_TRUE(frame->Create(u"Test Frame", DS_VISIBLE | DS_ENABLED, &screen, nullptr, 0));
    auto* view = new DWebView();
    const TGfxRect rect{10, 20, 627, 437};
    ASSERT_TRUE(view->Create(u"Test Web View", 0, &rect, frame, 0));
    ASSERT_NE(view->GetWebTexture(), nullptr);
    ASSERT_TRUE(view->Navigate(u"/info/page.html", u"", false));
    ASSERT_TRUE(WaitLoaded(*view));
    ASSERT_EQ(view->GetLoadState(), DWebBrowserHost::blsLoaded);
    EXPECT_EQ(view->GetTitle(), u"Clan Information");
    view->Invalidate();

    C3DRuntimeTexture& texture = *view->GetWebTexture();
    const auto [width, height] = texture.GetSize();
    ASSERT_EQ(width, 617u);
    ASSERT_EQ(height, 417u);
    std::vector<uint32_t> texels(size_t(width) * height);
    {
        TGfxLockedRect locked;
        texture.Lock(locked, C3DRuntimeTexture::lmRead, nullptr);
        // Copied row by row, since the locked pitch may be larger than the 617 x 4 bytes of a row,
        // while the vector has no gaps.
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(&texels[size_t(y) * width], static_cast<const uint8_t*>(locked.m_Bits) + y * size_t(locked.m_Pitch),
                        size_t(width) * 4);
        texture.Unlock();
    }
    // Drops the top byte, so alpha plays no part; the expected colours are masked the same way.
    const auto at = [&](int32_t x, int32_t y) { return texels[size_t(y) * width + size_t(x)] & 0x00FFFFFF; };
    std::filesystem::create_directories(c_OutputDir);
    // Written before the colour checks, so the picture is there to look at when one of them fails.
    EXPECT_TRUE(WritePngFile((c_OutputDir / "DWebView-page.png").string(),
                             reinterpret_cast<const uint8_t*>(texels.data()), width, height, size_t(width) * 4, false));

    EXPECT_EQ(at(590, 390), c_PageBackground & 0xFFFFFF) << "the page's background";
    EXPECT_EQ(at(c_BoxX + 1, c_BoxY + 1), c_BoxBorder & 0xFFFFFF) << "the box's border";
    EXPECT_EQ(at(c_BoxX + 100, c_BoxY + 30), c_BoxFill & 0xFFFFFF) << "the box";
    EXPECT_EQ(at(c_PictureX + 20, c_PictureY + 15), c_PictureColour & 0xFFFFFF) << "the picture at its place";
    EXPECT_EQ(at(608, 10), 0xFFFFFFu) << "beside the page's view: white";
    EXPECT_EQ(at(10, 410), 0xFFFFFFu) << "below it: white";
    // The exact pixels of text depend on how the font is drawn, so only those that differ from the
    // background are counted: more than 100 of the 192 x 32 = 6144 from (8, 8) on.
    int ink = 0;
    for (int32_t y = 8; y < 40; ++y)
        for (int32_t x = 8; x < 200; ++x)
            ink += at(x, y) != (c_PageBackground & 0xFFFFFF) ? 1 : 0;
    EXPECT_GT(ink, 100) << "the heading's text";

    // The link, at its place on the screen, loads the next page.
    (void)view->OnLButtonDown(0, rect.m_Left + c_LinkX + 5, rect.m_Top + c_LinkY + 5);
    ASSERT_TRUE(WaitLoaded(*view));
    EXPECT_EQ(view->GetTitle(), u"Next");
}
