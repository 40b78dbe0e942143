/*
 * Checks what a window draws, either from the calls listed by a recording graphics device or from
 * the pixels of a headless OpenGL frame. A test first calls Begin, which starts the controller on
 * one of the two and fetches the game desktop, and only then makes its windows. Frame and Pixels
 * render one frame per call, and a frame also moves a running fade on by a step, so the number of
 * frames rendered is part of what the tests check.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "faceplate/graphics/device/tests/GlFrameTestSupport.h"
#include "faceplate/mmi/controls/tests/TWndFixture.h"
#include "faceplate/mmi/tests/MMIGlTestSupport.h"

namespace
{
constexpr uint32_t c_PanelWidth = 640;
constexpr uint32_t c_PanelHeight = 480;
// Both this path and the reference path come from macros that the build has to define.
const std::filesystem::path c_OutputDir = QV_TEST_OUTPUT;
const std::filesystem::path c_Reference = std::filesystem::path(QV_SOURCE_DIR) /
                                          "faceplate/mmi/controls/tests/data/DWndDrawTest-panel.png";

// The frame on the recording device (the calls each window's drawing makes) or on the
// OpenGL device headless (the pixels).
class DWndDrawTest : public TWndFixture
{
protected:
    // Goes past TWndFixture straight to TMMIFixture, because the device is chosen per test and
    // Begin starts the controller on it.
    void SetUp() override { TMMIFixture::SetUp(); }
    // Starts the controller on the recording device, or on the OpenGL one.
    bool Begin(bool openGl)
    {
        if (!openGl)
        {
            if (!Start())
                return false;
        }
        else
        {
            if (!StartOnOpenGl())
                return false;
        }
        // The desktop belongs to the controller just started, so it can only be fetched now. A
        // false result means there is no controller or no desktop to work with, which is why the
        // tests stop on it.
        m_Desktop = m_Controller->GetGameDesktop();
        m_Controller->SetDesktop(m_Desktop);
        return m_Desktop != nullptr;
    }
    std::vector<std::string> Frame()
    {
        // Cleared first, so that the list returned holds the calls of this frame alone.
        m_Device->ClearCalls();
        (void)m_Controller->RenderFrame(1);
        return m_Device->GetCalls();
    }
    // Gives the index of the first exact match at or after `from`, or -1. The index of one call
    // can be passed as `from` to look for another that follows it. A negative `from` turns into a
    // huge index, so the loop does not run and the result is -1.
    static int Find(const std::vector<std::string>& calls, const std::string& call, int from = 0)
    {
        for (size_t i = size_t(from); i < calls.size(); ++i)
            if (calls[i] == call)
                return int(i);
        return -1;
    }
    // The back buffer after one frame.
    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> pixels;
        // 0xFF203040 is the background colour that the picture test expects wherever no window
        // lies.
        EXPECT_TRUE(RenderFramePixels(*m_Controller, c_PanelWidth, c_PanelHeight, 0xFF203040, pixels));
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y)
    {
        // The pixels lie row by row, so (10, 10) is at 10 * 640 + 10 = 6410. The alpha byte is cut
        // off, and expected colours are therefore written without one.
        return pixels[size_t(y) * c_PanelWidth + x] & 0x00FFFFFF;
    }
    int32_t Texture()
    {
        return MakeTexture(16, 16, [](uint32_t, uint32_t) { return 0xFF808080u; });
    }
};
}  // namespace

TEST_F(DWndDrawTest, StageZeroOperationsFollowTheFlagsAndAreSetBack)
{
    ASSERT_TRUE(Begin(false));
    struct TCase
    {
        const char* m_Name;
        uint32_t m_Flags;
        int m_ColourOp;  // -1: left as the frame set it
        int m_AlphaOp;
    };
    // The numbers are the operations as they appear in the recorded calls, which list the stage,
    // the state and the value: state 1 is the colour operation and state 4 the alpha operation.
    const TCase cases[] = {
        {"no texture", DS_NOTEXTURE, 3, 3},
        {"signed addition", DS_DIFFUSEADD, 8, 8},
        {"smooth addition and doubled modulation", DS_DIFFUSEMULT, 11, 5},
        {"plain", 0, -1, -1},
    };
    const int32_t texture = Texture();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        DWnd* window = Make(TGfxRect{10, 10, 60, 40}, DS_VISIBLE | DS_RENDERTARGET | DS_SHOWBACK | c.m_Flags);
        if (!(c.m_Flags & DS_NOTEXTURE))
            window->SetTexture(texture, nullptr);
        const std::vector<std::string> calls = Frame();
        // The window's quad goes out as two triangles in one call. Its place in the list divides
        // the frame: the operations must be set before it and set back after it.
        const int draw = Find(calls, "DrawPrimitiveUP 4 2 28");
        ASSERT_GE(draw, 0);
        const int setColour = c.m_ColourOp < 0 ? -1 : Find(calls, "SetTextureStageState 0 1 " + std::to_string(c.m_ColourOp));
        const int setAlpha = c.m_AlphaOp < 0 ? -1 : Find(calls, "SetTextureStageState 0 4 " + std::to_string(c.m_AlphaOp));
        if (c.m_ColourOp < 0)
        {
            // A plain window sets no operation of its own, so there is no call to look for; the
            // state left after the frame is checked instead.
            EXPECT_EQ(m_Device->GetTextureStageState(0, gtssColorOp), uint32_t(gtoModulate));
        }
        else
        {
            ASSERT_GE(setColour, 0);
            ASSERT_GE(setAlpha, 0);
            EXPECT_LT(setColour, draw);
            EXPECT_LT(setAlpha, draw);
            // The search starts at the draw, because the same call made earlier in the frame would
            // not show that the window restored the state. If none follows, Find gives -1 and the
            // comparison fails.
            EXPECT_GT(Find(calls, "SetTextureStageState 0 1 4", draw), draw) << "colour set back";
            EXPECT_GT(Find(calls, "SetTextureStageState 0 4 4", draw), draw) << "alpha set back";
        }
        // The window has to leave the tree before the next row, or its draw would be the first one
        // found there.
        window->Destroy();
        delete window;
    }
}

TEST_F(DWndDrawTest, FadesShowFiveAlphasAndEndOnTheSixthFrame)
{
    ASSERT_TRUE(Begin(false));
    // Without DS_VISIBLE the window starts hidden, so that Show has something to do; DS_EFFECTS
    // turns showing and hiding into fades.
    DWnd* window = Make(TGfxRect{0, 0, 20, 20}, DS_ENABLED | DS_EFFECTS | DS_RENDERTARGET | DS_SHOWBACK | DS_NOTEXTURE);
    EXPECT_FALSE(window->IsVisible());
    ASSERT_TRUE(window->Show());
    // A fade-in moves by 0.2 per frame and starts at 0, so the first frame after Show still shows
    // nothing and the sixth reaches 1 and ends the effect.
    const float fadeIn[] = {0.f, 0.2f, 0.4f, 0.6f, 0.8f};
    for (float alpha : fadeIn)
    {
        (void)Frame();
        EXPECT_FLOAT_EQ(window->GetAlpha(), alpha);
        EXPECT_EQ(window->GetEffect(), DWnd::efFadeIn);
    }
    (void)Frame();
    EXPECT_FLOAT_EQ(window->GetAlpha(), 1.f);
    EXPECT_EQ(window->GetEffect(), DWnd::efNone);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_TRUE(window->IsEnabled());

    ASSERT_TRUE(window->Hide());
    const float fadeOut[] = {1.f, 0.8f, 0.6f, 0.4f, 0.2f};
    for (float alpha : fadeOut)
    {
        (void)Frame();
        EXPECT_FLOAT_EQ(window->GetAlpha(), alpha);
    }
    (void)Frame();
    // The window stays visible through the whole fade-out and is hidden only by the frame that
    // ends it.
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(window->GetEffect(), DWnd::efNone);

    // Hidden during a fade-in: the fade-out starts from where the fade-in stood.
    ASSERT_TRUE(window->Show());
    (void)Frame();
    (void)Frame();
    ASSERT_TRUE(window->Hide());
    (void)Frame();
    // The fade-in had taken two steps and last showed 0.2. The step count carries over, not the
    // alpha, so the fade-out goes on with its third value, 1 - 2 * 0.2 = 0.6.
    EXPECT_FLOAT_EQ(window->GetAlpha(), 0.6f);
    EXPECT_EQ(window->GetEffect(), DWnd::efFadeOut);
}

TEST_F(DWndDrawTest, BlinkingIsInvisibleInTheFirstQuarterAndFullInTheThird)
{
    ASSERT_TRUE(Begin(false));
    DWnd* window = Make(TGfxRect{0, 0, 20, 20}, DS_VISIBLE | DS_BLINKING | DS_RENDERTARGET | DS_SHOWBACK | DS_NOTEXTURE);
    window->SetBackColors(0xFF102030, DWnd::c_NoColour, DWnd::c_NoColour, DWnd::c_NoColour);
    struct TCase
    {
        const char* m_Name;
        uint32_t m_Phase;  // milliseconds into the second
        uint32_t m_Alpha;
    };
    // The alpha rises over the second quarter and falls over the fourth. At 375 ms it is (375 -
    // 250) / 250 = 0.5, and 0.5 * 255 = 127.5 is cut to 0x7F; 875 ms is the same point on the way
    // down.
    const TCase cases[] = {
        {"first quarter", 100, 0x00},
        {"rising", 375, 0x7F},
        {"third quarter", 600, 0xFF},
        {"falling", 875, 0x7F},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const uint32_t now = m_Clock.GetTickCount();
        // Moves the clock forward to the wanted phase: at 600 ms into the second, phase 100 needs
        // (1000 + 100 - 600) % 1000 = 500 ms. The added 1000 keeps the unsigned difference from
        // going below zero.
        m_Clock.Advance((1000 + c.m_Phase - now % 1000) % 1000);
        (void)Frame();
        EXPECT_EQ(window->GetScreenQuad()[0].m_Diffuse >> 24, c.m_Alpha);
        EXPECT_EQ(window->GetScreenQuad()[0].m_Diffuse & 0xFFFFFF, 0x102030u);
    }
}

TEST_F(DWndDrawTest, TextAtHalfAlphaHasAlphaByte7F)
{
    ASSERT_TRUE(Begin(false));
    // The mask has all colour bits set and the alpha in its top byte, so ANDing it with an opaque
    // colour changes the alpha alone. The fraction is cut off: 127.5 becomes 0x7F.
    EXPECT_EQ(0xFFF0F0F0u & DWnd::TextMask(0.5f), 0x7FF0F0F0u);
    EXPECT_EQ(DWnd::TextMask(1.f), 0xFFFFFFFFu);
    EXPECT_EQ(DWnd::TextMask(0.f), 0x00FFFFFFu);
}

TEST_F(DWndDrawTest, AComposedPanelWaitsForItsContentAfterAGeometryChange)
{
    ASSERT_TRUE(Begin(false));
    const int32_t texture = Texture();
    DWnd* panel = Make(TGfxRect{10, 10, 110, 60}, DS_VISIBLE | DS_RENDERTARGET | DS_REND2TEXTR | DS_SHOWBACK);
    panel->SetTexture(texture, nullptr);
    (void)Frame();
    ASSERT_FALSE(panel->IsDirty()) << "drawn into the texture";
    // The size stays 100 by 50 and only the place changes, yet even that makes the composed
    // content stale.
    ASSERT_TRUE(panel->SetRect(20, 20, 120, 70, true));
    EXPECT_FALSE(panel->Draw(0, 0, 1.f, 1.f)) << "not before its content is in the texture again";
    EXPECT_TRUE(panel->RenderToTexture());
    EXPECT_TRUE(panel->Draw(0, 0, 1.f, 1.f));
    EXPECT_EQ(panel->GetScreenQuad()[0].m_X, 20.f);
    EXPECT_EQ(panel->GetScreenQuad()[0].m_Diffuse, 0xFFFFFFFFu) << "the texture holds the colours";
    // One draw of a clean panel per frame, no redraw into the texture.
    const std::vector<std::string> calls = Frame();
    int draws = 0;
    for (const std::string& call : calls)
        draws += call == "DrawPrimitiveUP 4 2 28" ? 1 : 0;
    EXPECT_EQ(draws, 1);
}

TEST_F(DWndDrawTest, TheQuadIsTwoTrianglesOverTheScreenRectangle)
{
    ASSERT_TRUE(Begin(false));
    DWnd* parent = Make(TGfxRect{100, 50, 300, 250});
    DWnd* window = Make(TGfxRect{10, 20, 60, 40}, DS_VISIBLE | DS_RENDERTARGET | DS_SHOWBACK | DS_NOTEXTURE, parent);
    window->SetBackColors(0xC0112233, DWnd::c_NoColour, DWnd::c_NoColour, DWnd::c_NoColour);
    (void)Frame();
    const std::array<TMMIVertex, 6>& q = window->GetScreenQuad();
    // The parent's corner (100, 50) plus the window's (10, 20) gives (110, 70), and the size of 50
    // by 20 gives (160, 90). The top right and bottom left corners appear twice, once in each
    // triangle.
    const float expected[6][2] = {{110, 70}, {160, 70}, {110, 90}, {110, 90}, {160, 70}, {160, 90}};
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(q[i].m_X, expected[i][0]);
        EXPECT_EQ(q[i].m_Y, expected[i][1]);
        EXPECT_EQ(q[i].m_Rhw, 1.f);
        EXPECT_EQ(q[i].m_Diffuse, 0xC0112233u);
    }
}

// A framed panel with a text child (shadowed) composed in the render texture, and a child
// half faded in, drawn to the screen; compared with the reference a developer looked at.
TEST_F(DWndDrawTest, AComposedPanelWithTextAndAFadedChild)
{
    ASSERT_TRUE(Begin(true));
    // The frame picture: a light border two texels wide around a dark blue field.
    const int32_t frame = MakeTexture(64, 64, [](uint32_t x, uint32_t y) {
        const bool border = x < 2 || y < 2 || x >= 62 || y >= 62;
        // The field gets redder downwards, to at most 0x20 + 2 * 61 = 0x9A inside the border. That
        // stays below the 0xC8 above which the check at the end counts a pixel as text.
        return border ? 0xFFD0C090u : 0xFF203870u + ((y * 2) << 16);
    });
    // At 320 by 200 the picture is stretched, so its border of two texels becomes 10 pixels wide
    // at the sides and about 6 high at top and bottom.
    DWnd* panel = Make(TGfxRect{40, 40, 360, 240},
                       DS_VISIBLE | DS_ENABLED | DS_RENDERTARGET | DS_REND2TEXTR | DS_SHOWBACK);
    panel->SetTexture(frame, nullptr);
    DWnd* label = Make(TGfxRect{10, 10, 310, 60}, DS_VISIBLE | DS_REND2TEXTR | DS_SHOWTEXT, panel);
    label->SetText(u"Composed panel", nullptr, 0xFFF0F0F0);
    label->SetTextShadow(true, 0xFF000000);
    DWnd* bar = Make(TGfxRect{10, 80, 310, 120}, DS_VISIBLE | DS_REND2TEXTR | DS_SHOWBACK | DS_NOTEXTURE, panel);
    bar->SetBackColors(0xFFC03020, DWnd::c_NoColour, DWnd::c_NoColour, DWnd::c_NoColour);
    DWnd* faded = Make(TGfxRect{400, 60, 600, 200}, DS_ENABLED | DS_EFFECTS | DS_RENDERTARGET | DS_SHOWBACK | DS_NOTEXTURE);
    faded->SetBackColors(0xFFFFFFFF - 1, DWnd::c_NoColour, DWnd::c_NoColour, DWnd::c_NoColour);
    ASSERT_TRUE(faded->Show());
    std::vector<uint32_t> pixels;
    // The third frame of the fade shows it at 0.4.
    for (int i = 0; i < 3; ++i)
        pixels = Pixels();
    ASSERT_FLOAT_EQ(faded->GetAlpha(), 0.4f);
    // Written before the checks, so the picture is there to look at when one of them fails.
    const std::filesystem::path written = c_OutputDir / "DWndDrawTest-panel.png";
    ASSERT_TRUE(WriteTestPicture(written, pixels, c_PanelWidth, c_PanelHeight));

    // What the picture must hold, whatever the reference: the border, the field, the bar
    // composed in the panel, the background around, the faded child between.
    EXPECT_EQ(At(pixels, 40, 120), 0xD0C090u) << "the frame's left border";
    EXPECT_EQ(At(pixels, 10, 10), 0x203040u) << "the background";
    EXPECT_EQ(At(pixels, 200, 140), 0xC03020u) << "the bar";
    const uint32_t mid = At(pixels, 500, 130);
    // Red goes from 0x20 = 32 towards 255: 32 + 223 * 0.4 = 121.2. The margin of 3 leaves room for
    // rounding in the blend.
    EXPECT_NEAR(int((mid >> 16) & 0xFF), int(0x20 + (0xFF - 0x20) * 0.4), 3) << "white at 0.4 over the background";
    size_t lit = 0;
    // The area starts at 50 and ends before 350 across, just inside the side borders, whose red of
    // 0xD0 would otherwise count as text.
    for (uint32_t y = 50; y < 100; ++y)
        for (uint32_t x = 50; x < 350; ++x)
            lit += ((At(pixels, x, y) >> 16) & 0xFF) > 0xC8 ? 1 : 0;
    EXPECT_GT(lit, 50u) << "the text";

    // The last argument comes to 307, a thousandth of the picture's 307200 pixels.
    ExpectNearReference(written, c_Reference, size_t(c_PanelWidth) * c_PanelHeight / 1000);
}
