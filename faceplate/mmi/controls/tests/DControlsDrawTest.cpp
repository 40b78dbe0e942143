/*
 * Draws a set of controls on a headless OpenGL desktop, reads the back buffer and checks it first
 * against fixed colours at chosen points and then against a stored picture. The set-up writes the
 * window sections and starts the device before textures and windows are made. The dialog's fade
 * and the caret's blinking need time, so the test renders many frames and judges the last one. The
 * expected points follow from the rectangles given to the controls, so moving a control means
 * moving its points too.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "faceplate/graphics/device/tests/GlFrameTestSupport.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DList.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/controls/DSysDlg.h"
#include "faceplate/mmi/controls/tests/TControlsFixture.h"
#include "faceplate/mmi/tests/MMIGlTestSupport.h"

namespace
{
// The size is shared by the rendering, the row stride used to find a pixel and the allowance of
// the final comparison.
constexpr uint32_t c_Width = 640;
constexpr uint32_t c_Height = 480;
const std::filesystem::path c_OutputDir = QV_TEST_OUTPUT;
const std::filesystem::path c_Reference = std::filesystem::path(QV_SOURCE_DIR) /
                                          "faceplate/mmi/controls/tests/data/DControlsDrawTest-gallery.png";

// The controls on one desktop, drawn headless on the OpenGL device.
class DControlsDrawTest : public TControlsFixture
{
protected:
    // Calls the set-up of TMMIFixture and passes over that of the direct base, then does the steps
    // needed here itself, with the OpenGL start among them. The section file has to be written
    // before it is added to the configuration, and both come before the start.
    void SetUp() override
    {
        TMMIFixture::SetUp();
        WriteDataFile("MMI/MMIWnd.dat", c_Sections);
        ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMIWnd.dat"));
        ASSERT_TRUE(StartOnOpenGl());
        m_Desktop = m_Controller->GetGameDesktop();
        ASSERT_NE(m_Desktop, nullptr);
        m_Controller->SetDesktop(m_Desktop);
        // The texture has to exist before it can be put into slot 0. Its 128 rows leave room for
        // the four button looks, which end at row 96.
        m_WindowTexture = MakeTexture(128, 128, &WindowTexel);
        m_Controller->SetTextureSlot(0, m_WindowTexture);
    }
    // A plain coloured window drawn into its composed parent.
    DWnd* Plain(const TGfxRect& rect, uint32_t colour, DWnd* parent)
    {
        DWnd* window = Make(rect, DS_VISIBLE | DS_REND2TEXTR | DS_SHOWBACK | DS_NOTEXTURE, parent);
        window->SetBackColors(colour, DWnd::c_NoColour, DWnd::c_NoColour, DWnd::c_NoColour);
        return window;
    }
    // Just the left edge varies. With edges at 20, 130 and 240 and a width of 96, the buttons
    // stand in one row with gaps of 14 pixels.
    DButton* MakeButton(int32_t left, const char16_t* text)
    {
        auto* button = new DButton();
        const TGfxRect rect{left, 20, left + 96, 44};
        EXPECT_TRUE(button->CreateButton(u"Gallery Button",
                                         DS_VISIBLE | DS_ENABLED | DS_RENDERTARGET | DS_SHOWBACK | DS_SHOWTEXT, &rect,
                                         nullptr, 0, true, false, false, false));
        const TGfxRect looks[4] = {{0, 0, 96, 24}, {0, 24, 96, 48}, {0, 48, 96, 72}, {0, 72, 96, 96}};
        button->SetTextures(m_WindowTexture, &looks[0], &looks[1], &looks[2], &looks[3]);
        button->SetText(text);
        return button;
    }
    // The back buffer after one frame.
    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> pixels;
        // The colour given here is what remains visible where no window is drawn; the background
        // checks expect it without its alpha.
        EXPECT_TRUE(RenderFramePixels(*m_Controller, c_Width, c_Height, 0xFF203040, pixels));
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y)
    {
        // Rows lie one after the other from the top, so point (10, 10) is entry 10 * 640 + 10 =
        // 6410. The alpha byte is masked off, and expected colours are therefore written with six
        // digits. There is no range check: the point must lie inside the picture.
        return pixels[size_t(y) * c_Width + x] & 0x00FFFFFF;
    }
    // Pixels in the rectangle whose red channel is above `red` and green and blue below 0x60.
    static size_t Reddish(const std::vector<uint32_t>& pixels, const TGfxRect& r, uint32_t red)
    {
        size_t count = 0;
        // Right and bottom edges are exclusive, as in the controls' rectangles, so neighbouring
        // rows of a list share no pixels.
        for (int32_t y = r.m_Top; y < r.m_Bottom; ++y)
            for (int32_t x = r.m_Left; x < r.m_Right; ++x)
            {
                const uint32_t p = At(pixels, uint32_t(x), uint32_t(y));
                // With a limit of 0xC0 the colour 0xE03020 counts, while the light line colour
                // 0xF0F0F0 fails on green and blue.
                count += ((p >> 16) & 0xFF) > red && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60 ? 1 : 0;
            }
        return count;
    }
};
}  // namespace

// Buttons in their normal, pressed and disabled looks, a list of 12 lines with its scroll
// bar, a label, a value label, status bars at low, medium and full, an input box with its
// text and caret, and a type 3 system dialog. Compared with the reference a developer looked
// at.
TEST_F(DControlsDrawTest, TheControlsGallery)
{
    (void)MakeButton(20, u"Normal");
    // The press is sent straight to the handler and is not followed by a release, so the button
    // stays pressed in all frames.
    DButton* pressed = MakeButton(130, u"Pressed");
    DButton* disabled = MakeButton(240, u"Disabled");
    (void)pressed->OnLButtonDown(MK_LBUTTON, 150, 30);
    disabled->Enable(false, true);

    auto* list = new DList();
    // The height of 144 is exactly the 8 visible lines of 18 pixels passed to Create.
    const TGfxRect listRect{20, 70, 244, 214};
    ASSERT_TRUE(list->Create(u"Gallery List",
                             DS_VISIBLE | DS_ENABLED | DS_RENDERTARGET | DS_SHOWBACK | DS_NOTEXTURE, &listRect,
                             nullptr, 0, 8, 18, true));
    list->SetBackColors(0xFF101820, DWnd::c_NoColour, DWnd::c_NoColour, DWnd::c_NoColour);
    auto* bar = new DScrollBar();
    const TGfxRect barRect{246, 70, 262, 214};
    ASSERT_TRUE(bar->Create(u"Gallery Bar", DS_VISIBLE | DS_ENABLED | DS_RENDERTARGET | DS_SHOWBACK | DS_NOTEXTURE,
                            &barRect, true, nullptr, 0));
    bar->SetBackColors(0xFF303030, DWnd::c_NoColour, DWnd::c_NoColour, DWnd::c_NoColour);
    // This must agree with the list's 8 lines: 12 lines less 8 visible ones give a scroll range of
    // 0 to 4.
    bar->SetVisibleCount(8);
    list->SetScrollBar(bar);
    const char16_t* names[12] = {u"Avalon", u"Brennock", u"Caer Dun", u"Dunmore", u"Eskar", u"Fennwick",
                                 u"Galloway", u"Harrow", u"Iskelde", u"Jorvik", u"Kelmar", u"Lyndhurst"};
    // Each line is expected to get its own loop index back from AddLine, which the selection and
    // scrolling below rely on.
    for (int32_t i = 0; i < 12; ++i)
        ASSERT_EQ(list->AddLine(names[i], i, i % 2 ? 0xFFB0C0D0 : 0xFFF0F0F0), i);
    list->SetSelection(3, true);
    list->ScrollTo(2);
    ASSERT_TRUE(bar->IsVisible());
    ASSERT_EQ(bar->GetValue(), 2);

    auto* dialog = dynamic_cast<DSysDlg*>(m_Controller->CreateWndFromDat(u"SysDlg Window", nullptr, 0));
    ASSERT_NE(dialog, nullptr);
    // ShowSysDlg is expected to use the dialog created just above, so the pointer can serve for
    // the alpha check later.
    ASSERT_EQ(m_Controller->ShowSysDlg(nullptr, 3, u"Leave the game and close the client?", 0), dialog);

    // The labels, bars and input box in a composed panel on the right.
    DWnd* panel = Make(TGfxRect{350, 20, 620, 250},
                       DS_VISIBLE | DS_ENABLED | DS_RENDERTARGET | DS_REND2TEXTR | DS_SHOWBACK | DS_NOTEXTURE);
    panel->SetBackColors(0xFF182028, DWnd::c_NoColour, DWnd::c_NoColour, DWnd::c_NoColour);
    auto* label = new DLabel();
    // Child rectangles count from the panel's corner at (350, 20), so this label begins at (360,
    // 28) on the screen. The pixel checks of the bars add the same offset.
    const TGfxRect labelRect{10, 8, 260, 32};
    ASSERT_TRUE(label->Create(u"Label", DS_VISIBLE | DS_REND2TEXTR | DS_SHOWTEXT, &labelRect, panel, 0));
    label->SetText(u"Trade with Brennock");
    auto* value = new DValueLabel();
    const TGfxRect valueRect{10, 38, 260, 62};
    ASSERT_TRUE(value->CreateValueLabel(u"Gold", DS_VISIBLE | DS_REND2TEXTR | DS_SHOWTEXT, &valueRect, 130, panel, 0));
    value->SetCaptionAndPair(u"Cargo:", 35, 60, 0xFF30D040);
    const int32_t fills[] = {15, 50, 100};
    for (int32_t i = 0; i < 3; ++i)
    {
        // A plain grey window of the same size is made first and lies behind the bar, so the part
        // the bar leaves unfilled shows 0x404040.
        const TGfxRect rect{10, 74 + i * 30, 260, 94 + i * 30};
        (void)Plain(rect, 0xFF404040, panel);
        auto* status = new DStatusBar();
        ASSERT_TRUE(status->CreateStatusBar(u"Bar", DS_VISIBLE | DS_REND2TEXTR | DS_SHOWBACK | DS_NOTEXTURE, &rect,
                                            DStatusBar::sbaLeft, panel, 0, 0xFF30D040, 0xFFE0D030, 0xFFE03020));
        status->SetValue(fills[i], 100);
    }
    (void)Plain(TGfxRect{10, 172, 260, 202}, 0xFF000000, panel);
    // The box has no background flag of its own. The black window made before it, a few pixels
    // larger on each side, serves as its field.
    auto* box = new DInputBox();
    const TGfxRect boxRect{14, 174, 256, 200};
    ASSERT_TRUE(box->Create(u"Name", DS_VISIBLE | DS_ENABLED | DS_REND2TEXTR | DS_SHOWTEXT, &boxRect, panel, 0));
    box->SetText(u"Lyndhurst");

    std::vector<uint32_t> pixels;
    // The dialog's fade-in ends on the sixth frame; the box then takes the focus (the dialog
    // keeps being drawn) until its caret shows.
    for (int i = 0; i < 8; ++i)
        pixels = Pixels();
    ASSERT_FLOAT_EQ(dialog->GetAlpha(), 1.f);
    m_Controller->SetFocusWnd(box);
    // Renders at least one frame after the focus change, even if the caret already reads as shown,
    // and gives up after 20 steps of 100 ms. The loop ends on a frame with the caret shown, and
    // that frame becomes the picture.
    for (int i = 0; i < 20 && (i == 0 || !box->IsCaretShown()); ++i)
    {
        m_Clock.Advance(100);
        pixels = Pixels();
    }
    ASSERT_TRUE(box->IsCaretShown());
    const std::filesystem::path written = c_OutputDir / "DControlsDrawTest-gallery.png";
    // Written before the pixel checks, so the picture is there to look at when one of them fails.
    ASSERT_TRUE(WriteTestPicture(written, pixels, c_Width, c_Height));

    // What the picture must hold whatever the reference.
    EXPECT_EQ(At(pixels, 10, 10), 0x203040u) << "the background";
    EXPECT_EQ(At(pixels, 20, 30), 0xE0D0A0u) << "the normal button's frame";
    // All three points lie 10 pixels right of and 5 below their button's corner, so a difference
    // comes from the state and not from the place.
    const uint32_t normal = At(pixels, 30, 25), down = At(pixels, 140, 25), off = At(pixels, 250, 25);
    EXPECT_NE(normal, down);
    EXPECT_NE(normal, off);
    EXPECT_NE(down, off);
    EXPECT_GT(down & 0xFF, (down >> 16) & 0xFF) << "pressed is tinted blue";
    EXPECT_EQ(At(pixels, 290, 100), 0x203040u) << "between the list and the panel";
    // The first bar covers x 360 to 610. 15 of 100 is about 37 of its 250 pixels, so the fill ends
    // near x 397, between this point and the next.
    EXPECT_EQ(At(pixels, 365, 104), 0xE03020u) << "15 of 100 in the low colour";
    EXPECT_EQ(At(pixels, 450, 104), 0x404040u) << "beyond 15 of 100";
    EXPECT_EQ(At(pixels, 600, 164), 0x30D040u) << "100 of 100 in the full colour";
    EXPECT_EQ(At(pixels, 230, 210), 0x101820u) << "the list's field";
    // Value 2 of 0 .. 4: the 64-pixel thumb halfway down its track.
    EXPECT_EQ(At(pixels, 254, 140), 0xC0A060u) << "the thumb";
    // Halfway, the thumb's middle is near y 142, the middle of the bar, so it covers about 110 to
    // 174; 140 is inside and 100 above.
    EXPECT_EQ(At(pixels, 254, 100), 0x303030u) << "the track above it";
    // The selected line (3, the second shown) is red.
    EXPECT_GT(Reddish(pixels, TGfxRect{20, 88, 244, 106}, 0xC0), 20u);
    EXPECT_EQ(Reddish(pixels, TGfxRect{20, 70, 244, 88}, 0xC0), 0u);
    EXPECT_EQ(At(pixels, 140, 330), 0x203870u) << "the dialog's field";

    // The last argument comes to 307 in whole numbers, a thousandth of the picture's 307200
    // pixels.
    ExpectNearReference(written, c_Reference, size_t(c_Width) * c_Height / 1000);
}
