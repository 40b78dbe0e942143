/*
 * Renders the particle editor on the OpenGL device without a visible window and judges it by the
 * colours of single pixels. The fixture starts the controller on a virtual clock, takes the view
 * out of the graphics core so that no other frames are drawn, and shows the window. The test then
 * advances the clock itself, reads frames back and looks up rows, knob and lettering relative to
 * the window's screen rectangle.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/device/tests/GlFrameTestSupport.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/DParticlesWnd.h"
#include "faceplate/mmi/controls/DScroller.h"
#include "faceplate/mmi/tests/MMIGlTestSupport.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/clock/CClock.h"

namespace
{
// Has to match the resolution in the Settings.ini written below; At also uses the width as the
// length of a pixel row.
constexpr uint32_t c_Width = 1024;
constexpr uint32_t c_Height = 768;

// The particle editor on the OpenGL device, headless, over a Gfx.ini with emitter 2.
class DParticlesWndGlTest : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(UseSampleWindowSet(true));
        WriteDataFile("Gfx.ini", MinimalGfxIni("[Emitters]\n0x02=0,0x05,Particle_type=GraphicsParticles; Freq=800 "
                                               "Speed=12.5 Grav=-3 Life=2500 Fade=(500,2000) "
                                               "color0=0xffff8000 color1=0x8000ff00 Description=Sparks\n"));
        WriteDataFile("Settings.ini", "[Graphics]\nResolutionX=1024\nResolutionY=768\nFullScreen=0\n"
                                      "ChangeResolution=0\n[Sound]\nActive=0\n");
        EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
        if (!types.IsRegistered(16))
            types.RegisterElementClass(16, 0, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 8,
                                       "GraphicsParticles", "../DataFiles/", 0.f, nullptr, 24, false);
        // Set before the controller is made, so that its start already runs on the virtual time.
        SetPlatformClock(&m_Clock);
        MakeController();
        TMMIStartOptions options;
        options.m_Backend = wbHeadless;
        options.m_DeviceFactory = OpenGlDeviceFactory();
        m_Controller->SetStartOptions(std::move(options));
        ASSERT_TRUE(m_Controller->Init(nullptr, 0));
        Pump();
        // The frames are this test's.
        if (CGraphicCore* graphics = m_Core.GetGraphicCore(); graphics && m_Controller->GetView())
            graphics->RemoveView(m_Controller->GetView());
        EnterGame();
        m_Window = m_Controller->GetParticlesWindow();
        ASSERT_NE(m_Window, nullptr);
        (void)m_Window->Show();
    }
    void TearDown() override
    {
        // The base is torn down while the virtual clock is still in place. The clock is a member
        // of this fixture, so the platform has to let go of it before the fixture is destroyed.
        TMMIFixture::TearDown();
        SetPlatformClock(nullptr);
    }
    std::vector<uint32_t> Frame()
    {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(RenderFramePixels(*m_Controller, c_Width, c_Height, 0xFF203040, pixels));
        return pixels;
    }
    // Cuts off the alpha byte, so the clear colour 0xFF203040 reads back as 0x203040. Both x and y
    // have to lie within the frame.
    static uint32_t At(const std::vector<uint32_t>& pixels, int32_t x, int32_t y)
    {
        return pixels[size_t(y) * c_Width + size_t(x)] & 0x00FFFFFF;
    }
    CVirtualClock m_Clock{100000};
    DParticlesWnd* m_Window = nullptr;
};
}  // namespace

TEST_F(DParticlesWndGlTest, DrawsTheSlidersOfEmitterTwo)
{
    std::vector<uint32_t> pixels;
    // Twelve steps of 100 bring the clock from 100000 to 101200; the last frame is the one
    // examined.
    for (int i = 0; i < 12; ++i)
    {
        m_Clock.Advance(100);
        pixels = Frame();
    }
    EXPECT_TRUE(
        WriteTestPicture(std::filesystem::path(QV_TEST_OUTPUT) / "DParticlesWnd.png", pixels, c_Width, c_Height));
    const TGfxRect window = m_Window->GetScreenRect(false);
    // Below the window the clear colour; the rows of depth 0 and 3 in their greys.
    EXPECT_EQ(At(pixels, window.m_Left + 10, window.m_Bottom + 20), 0x203040u);
    // Rows are 15 pixels high and 7 is the middle of one, so row 1 is read 22 below the window's
    // top. The point lies just past the 150 pixels of the name column. One colour byte is enough
    // for a grey.
    const auto grey = [&](int32_t row) {
        const uint32_t seen = At(pixels, window.m_Left + 150, window.m_Top + 15 * row + 7);
        return int32_t(seen & 0xFF);
    };
    EXPECT_NEAR(grey(1), 100, 8) << "the frequency row, depth 0";
    EXPECT_NEAR(grey(2), 70, 8) << "the speed row, depth 3";
    // The frequency knob stands at 800 of 20..3000, a light block.
    const TGfxRect knob = m_Window->GetScalar(DParticlesWnd::psFrequency).GetScroller()->GetScreenRect(false);
    // A low byte above 0xA0, 160, sets the knob apart from its row, which is near 100.
    EXPECT_GT(At(pixels, (knob.m_Left + knob.m_Right) / 2, (knob.m_Top + knob.m_Bottom) / 2) & 0xFF, 0xA0u);
    // Text in the name column of the first rows.
    size_t lit = 0;
    // Covers three rows of 15 pixels. The greys checked above, about 100 and 70, stay well below
    // 0xC0, 192, so they do not count as lettering.
    for (int32_t y = window.m_Top; y < window.m_Top + 45; ++y)
        for (int32_t x = window.m_Left; x < window.m_Left + 150; ++x)
            lit += (At(pixels, x, y) & 0xFF) > 0xC0 ? 1 : 0;
    EXPECT_GT(lit, 30u);
}
