/*
 * Draws a panel with a label, a value label, three status bars and an input box, then checks the
 * frame twice: by probes at fixed places and by comparison with a stored picture. Begin has to
 * succeed before a window is made, since it starts the device and sets the desktop. Child
 * rectangles count from the panel's corner, so a probe in the frame adds 20 to both coordinates.
 * The frame is rendered again until the caret shows, and the last rendering is the one saved and
 * checked.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "faceplate/graphics/device/tests/GlFrameTestSupport.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/controls/tests/TWndFixture.h"
#include "faceplate/mmi/tests/MMIGlTestSupport.h"

namespace
{
constexpr uint32_t c_Width = 640;
constexpr uint32_t c_Height = 480;
// Colours are 0xAARRGGBB; the probes look only at the lower 24 bits, so alpha decides no check.
constexpr uint32_t c_Clear = 0xFF203040;
constexpr uint32_t c_Panel = 0xFF182028;
constexpr uint32_t c_BarBack = 0xFF404040;
constexpr uint32_t c_Full = 0xFF30D040;
constexpr uint32_t c_Medium = 0xFFE0D030;
constexpr uint32_t c_Low = 0xFFE03020;
const std::filesystem::path c_OutputDir = QV_TEST_OUTPUT;
const std::filesystem::path c_Reference = std::filesystem::path(QV_SOURCE_DIR) /
                                          "faceplate/mmi/controls/tests/data/DLabelsDrawTest-gallery.png";

// The passive controls and an input box composed in one panel, drawn headless on the OpenGL
// device.
class DLabelsDrawTest : public TWndFixture
{
protected:
    // Goes straight to TMMIFixture and skips the step of TWndFixture; the device is started in
    // Begin, where a failure can be returned.
    void SetUp() override { TMMIFixture::SetUp(); }
    bool Begin()
    {
        if (!StartOnOpenGl())
            return false;
        m_Desktop = m_Controller->GetGameDesktop();
        m_Controller->SetDesktop(m_Desktop);
        return m_Desktop != nullptr;
    }
    DWnd* Plain(const TGfxRect& rect, uint32_t colour, DWnd* parent)
    {
        DWnd* window = Make(rect, DS_VISIBLE | DS_REND2TEXTR | DS_SHOWBACK | DS_NOTEXTURE, parent);
        window->SetBackColors(colour, DWnd::c_NoColour, DWnd::c_NoColour, DWnd::c_NoColour);
        return window;
    }
    // The back buffer after one frame.
    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(RenderFramePixels(*m_Controller, c_Width, c_Height, c_Clear, pixels));
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int32_t x, int32_t y)
    {
        return pixels[size_t(y) * c_Width + size_t(x)] & 0x00FFFFFF;
    }
    // Pixels of `rect` brighter than the panel in the red channel.
    static size_t Lit(const std::vector<uint32_t>& pixels, const TGfxRect& rect)
    {
        // Red must exceed 0xA0, far above the panel's 0x18 and the 0 of a black strip, so dim edge
        // pixels of glyphs do not count.
        size_t lit = 0;
        for (int32_t y = rect.m_Top; y < rect.m_Bottom; ++y)
            for (int32_t x = rect.m_Left; x < rect.m_Right; ++x)
                lit += ((At(pixels, x, y) >> 16) & 0xFF) > 0xA0 ? 1 : 0;
        return lit;
    }
};
}  // namespace

// A label, a value label, status bars at low, medium and full and an input box with its text
// and caret; compared with the reference a developer looked at.
TEST_F(DLabelsDrawTest, TheGalleryOfLabelsBarsAndAnInputBox)
{
    ASSERT_TRUE(Begin());
    DWnd* panel = Make(TGfxRect{20, 20, 620, 460},
                       DS_VISIBLE | DS_ENABLED | DS_RENDERTARGET | DS_REND2TEXTR | DS_SHOWBACK | DS_NOTEXTURE);
    panel->SetBackColors(c_Panel, DWnd::c_NoColour, DWnd::c_NoColour, DWnd::c_NoColour);

    auto* label = new DLabel();
    const TGfxRect labelRect{20, 20, 400, 50};
    ASSERT_TRUE(label->Create(u"Label", DS_VISIBLE | DS_REND2TEXTR | DS_SHOWTEXT, &labelRect, panel, 0));
    label->SetText(u"A plain label");

    auto* value = new DValueLabel();
    const TGfxRect valueRect{20, 60, 400, 90};
    ASSERT_TRUE(value->CreateValueLabel(u"Gold", DS_VISIBLE | DS_REND2TEXTR | DS_SHOWTEXT, &valueRect, 140, panel, 0));
    value->SetCaptionAndPair(u"Gold and room:", 12345, 20000, 0xFF30D040);

    // One value for each colour: 15 lies below a quarter, 50 is exactly half, 100 is full.
    const int32_t values[] = {15, 50, 100};
    std::vector<DStatusBar*> bars;
    for (int32_t i = 0; i < 3; ++i)
    {
        // The strip keeps the full size and is made before the bar, so it shows wherever the
        // shortened bar does not reach.
        const TGfxRect rect{20, 110 + i * 40, 420, 134 + i * 40};
        (void)Plain(rect, c_BarBack, panel);
        auto* bar = new DStatusBar();
        ASSERT_TRUE(bar->CreateStatusBar(u"Bar", DS_VISIBLE | DS_REND2TEXTR | DS_SHOWBACK | DS_NOTEXTURE, &rect,
                                         DStatusBar::sbaLeft, panel, 0, c_Full, c_Medium, c_Low));
        bar->SetValue(values[i], 100);
        bars.push_back(bar);
    }

    (void)Plain(TGfxRect{20, 250, 420, 284}, 0xFF000000, panel);
    auto* box = new DInputBox();
    const TGfxRect boxRect{26, 252, 414, 282};
    ASSERT_TRUE(box->Create(u"Name", DS_VISIBLE | DS_ENABLED | DS_REND2TEXTR | DS_SHOWTEXT, &boxRect, panel, 0));
    box->SetText(u"Player One");
    m_Controller->SetFocusWnd(box);
    ASSERT_TRUE(box->HasFocus());

    std::vector<uint32_t> pixels = Pixels();
    // Tries up to 20 more frames, moving the clock by 100 before each, and keeps the newest pixels
    // so they match the caret state. The bound lets a caret that never shows fail below instead of
    // looping for ever.
    for (int i = 0; i < 20 && !box->IsCaretShown(); ++i)
    {
        m_Clock.Advance(100);
        pixels = Pixels();
    }
    ASSERT_TRUE(box->IsCaretShown());
    // Saved before the checks, so a failed probe still leaves a picture to look at.
    const std::filesystem::path written = c_OutputDir / "DLabelsDrawTest-gallery.png";
    ASSERT_TRUE(WriteTestPicture(written, pixels, c_Width, c_Height));

    // What the picture must hold, whatever the reference. The panel lies at (20, 20).
    EXPECT_EQ(At(pixels, 10, 10), c_Clear & 0xFFFFFF) << "the background";
    EXPECT_EQ(At(pixels, 600, 440), c_Panel & 0xFFFFFF) << "the panel";
    // The bars start at x = 40 and are 400 wide at most: 15 of 100 is 60 pixels and ends at 100,
    // between the probes at 60 and 120. 50 of 100 ends at 240, between 200 and 250.
    EXPECT_EQ(At(pixels, 60, 142), c_Low & 0xFFFFFF) << "15 of 100 in the low colour";
    EXPECT_EQ(At(pixels, 120, 142), c_BarBack & 0xFFFFFF) << "beyond 15 of 100";
    EXPECT_EQ(At(pixels, 200, 182), c_Medium & 0xFFFFFF) << "50 of 100 in the medium colour";
    EXPECT_EQ(At(pixels, 250, 182), c_BarBack & 0xFFFFFF) << "beyond 50 of 100";
    EXPECT_EQ(At(pixels, 430, 222), c_Full & 0xFFFFFF) << "100 of 100 in the full colour";
    EXPECT_GT(Lit(pixels, TGfxRect{40, 40, 420, 70}), 30u) << "the label's text";
    EXPECT_GT(Lit(pixels, TGfxRect{40, 80, 160, 110}), 30u) << "the caption";
    // The value's 0xFF30D040 has green 0xD0 and red 0x30; the limit on red keeps out light text,
    // which Lit would count.
    size_t green = 0;
    for (int32_t y = 80; y < 110; ++y)
        for (int32_t x = 160; x < 420; ++x)
            green += ((At(pixels, x, y) >> 8) & 0xFF) > 0xA0 && ((At(pixels, x, y) >> 16) & 0xFF) < 0x80 ? 1 : 0;
    EXPECT_GT(green, 30u) << "the value in its colour";
    const TGfxRect caret = box->GetCaretRect();
    EXPECT_GT(caret.m_Left, 46 + 20) << "after the text";
    EXPECT_GT(Lit(pixels, TGfxRect{caret.m_Left, caret.m_Top + (caret.m_Bottom - caret.m_Top) / 2, caret.m_Right,
                                   caret.m_Bottom + 1}),
              3u)
        << "the caret";
    EXPECT_GT(Lit(pixels, TGfxRect{46, 272, caret.m_Left, 302}), 30u) << "the box's text";

    // The last argument is 640 x 480 / 1000 = 307, a thousandth of the picture's pixels.
    ExpectNearReference(written, c_Reference, size_t(c_Width) * c_Height / 1000);
}
