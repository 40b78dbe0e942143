/*
 * Opens a real SDL window, fills the left part of its back buffer with green through an OpenGL
 * device, and checks the pixels read back after Present. It then switches the window to full
 * screen and follows the device from needing a reset, through Reset, to a Present that works
 * again.
 */
#include <gtest/gtest.h>

#include "platform/device/CGfxWindow.h"
#include "platform/device/tests/GfxTestHelpers.h"

// Runs under xvfb-run (label "window"): a real SDL2 window with a 3.3 core context.
TEST(CGfxSdlWindowTest, AWindowDeviceDrawsPresentsAndLosesTheDeviceOnAModeChange)
{
    auto window = CGfxWindow::CreateSdl("device test", 96, 64, false);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->IsHeadless());
    EXPECT_EQ(window->GetWidth(), 96u);
    TGfxDeviceOptions options;
    options.m_NoMultisample = true;
    auto device = CreateGfxDevice(gbkOpenGl, *window, TGfxPresentParams{}, options);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetPresentParams().m_BackBufferWidth, 96u);
    device->SetRenderState(grsLighting, 0);
    device->SetRenderState(grsZEnable, 0);
    device->SetTextureStageState(0, gtssColorOp, gtoSelectArg1);
    device->SetTextureStageState(0, gtssColorArg1, gtaDiffuse);
    ASSERT_EQ(device->Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0), grOk);
    ASSERT_EQ(DrawRhwQuad(*device, 0, 0, 48, 64, 0xff00ff00), grOk);
    EXPECT_EQ(device->Present(), grOk);

    // The back buffer keeps its orientation whatever the window does.
    const std::vector<uint32_t> pixels = ReadBackPixels(*device);
    // Both samples lie in row 0: x = 10 is inside the quad, which ends at 48, and x = 80 keeps the
    // black of the clear. Alpha is masked off.
    ASSERT_EQ(pixels.size(), 96u * 64u);
    EXPECT_EQ(pixels[10] & 0xffffff, 0x00ff00u);
    EXPECT_EQ(pixels[80] & 0xffffff, 0u);

    ASSERT_TRUE(window->SetFullScreen(true));
    EXPECT_EQ(device->TestCooperativeLevel(), grDeviceNotReset);
    EXPECT_EQ(device->Present(), grDeviceLost);
    ASSERT_EQ(device->Reset(device->GetPresentParams()), grOk);
    EXPECT_EQ(device->Present(), grOk);
}
