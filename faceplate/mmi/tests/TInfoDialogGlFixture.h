#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "bedrock/core/CGraphicCore.h"
#include "faceplate/graphics/device/tests/GlFrameTestSupport.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/tests/MMIGlTestSupport.h"
#include "faceplate/mmi/tests/TInfoDialogFixture.h"
#include "platform/clock/CClock.h"
#include "platform/window/headless/CSyntheticInput.h"

// The interface started headless on the OpenGL device over the trader world, the info dialog
// made by the factory on the game desktop, and frames read back from the back buffer.
class TInfoDialogGlFixture : public TInfoDialogFixture
{
protected:
    static constexpr uint32_t c_Width = 1024;
    static constexpr uint32_t c_Height = 768;
    static constexpr uint32_t c_Background = 0xFF203040;

    void StartController() override
    {
        WriteDataFile("Settings.ini", "[Graphics]\nResolutionX=1024\nResolutionY=768\nFullScreen=0\n"
                                      "ChangeResolution=0\n[Sound]\nActive=0\n");
        SetPlatformClock(&m_Clock);
        m_Controller = CreateMMIGlobals(&m_Core, &m_Globals);
        ASSERT_NE(m_Controller, nullptr);
        TMMIStartOptions options;
        options.m_Backend = wbHeadless;
        options.m_BuildWindowSet = false;
        options.m_DeviceFactory = OpenGlDeviceFactory();
        m_Controller->SetStartOptions(std::move(options));
        ASSERT_TRUE(m_Controller->Init(nullptr, 0));
        ASSERT_TRUE(m_Controller->GetWindowSystem()->GetSyntheticInput()->PumpUntilIdle());
        // The frames are the test's: the graphics thread draws the view no more.
        if (CGraphicCore* graphics = m_Core.GetGraphicCore(); graphics && m_Controller->GetView())
            graphics->RemoveView(m_Controller->GetView());
        m_Controller->SetDesktop(m_Controller->GetGameDesktop());
        m_Dialog = dynamic_cast<DInfoDialog*>(
            m_Controller->CreateWndFromDat(u"Info Dialog", m_Controller->GetGameDesktop(), 0));
    }
    void TearDown() override
    {
        TInfoDialogFixture::TearDown();
        SetPlatformClock(nullptr);
    }
    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(RenderFramePixels(*m_Controller, c_Width, c_Height, c_Background, pixels));
        return pixels;
    }
    // Frames until the fades end and `ready` holds (a loaded machine may need more of them),
    // the last one written as a picture under the test output folder.
    std::vector<uint32_t> Draw(const std::string& file,
                               const std::function<bool(const std::vector<uint32_t>&)>& ready = nullptr)
    {
        std::vector<uint32_t> pixels;
        for (int i = 0; i < 60 && (i < 8 || (ready && !ready(pixels))); ++i)
        {
            m_Clock.Advance(100);
            pixels = Pixels();
        }
        EXPECT_TRUE(WriteTestPicture(std::filesystem::path(QV_TEST_OUTPUT) / file, pixels, c_Width, c_Height));
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int32_t x, int32_t y)
    {
        return pixels[size_t(y) * c_Width + size_t(x)] & 0x00FFFFFF;
    }
    // Each channel within 6 levels.
    static bool Near(uint32_t seen, uint32_t wanted)
    {
        for (int shift : {0, 8, 16})
        {
            const int a = int((seen >> shift) & 0xFF);
            const int b = int((wanted >> shift) & 0xFF);
            if (a - b > 6 || b - a > 6)
                return false;
        }
        return true;
    }
    // Pixels of `r` whose channel at `shift` is bright and whose channel at `dark` is not.
    static size_t Lit(const std::vector<uint32_t>& pixels, const TGfxRect& r, int shift = 8, int dark = -1)
    {
        size_t lit = 0;
        for (int32_t y = std::max(r.m_Top, 0); y < std::min(r.m_Bottom, int32_t(c_Height)); ++y)
            for (int32_t x = std::max(r.m_Left, 0); x < std::min(r.m_Right, int32_t(c_Width)); ++x)
            {
                const uint32_t p = At(pixels, x, y);
                lit += ((p >> shift) & 0xFF) > 0xA0 && (dark < 0 || ((p >> dark) & 0xFF) < 0x60) ? 1 : 0;
            }
        return lit;
    }
    static TGfxRect Screen(DWnd* window) { return window->GetScreenRect(false); }

    CVirtualClock m_Clock{100000};
};
