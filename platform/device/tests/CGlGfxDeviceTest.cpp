#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device/CGfxBuffers.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxQuery.h"
#include "platform/device/CGfxStateBlock.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxTexture.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/gl/CGlGfxDevice.h"
#include "platform/device/tests/GfxTestHelpers.h"
#include "platform/gfxmath/GfxMath.h"

namespace
{
constexpr uint32_t c_Size = 64;
constexpr int c_Tolerance = 3;

class CGlGfxDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Window = CGfxWindow::CreateHeadless(c_Size, c_Size);
        TGfxDeviceOptions options;
        options.m_NoMultisample = true;
        m_Device = CreateGfxDevice(gbkOpenGl, *m_Window, TGfxPresentParams{}, options);
        ASSERT_NE(m_Device, nullptr);
        // Plain colour from the diffuse: no lighting, no texture.
        Gfx().SetRenderState(grsLighting, 0);
        Gfx().SetRenderState(grsCullMode, gcNone);
        Gfx().SetRenderState(grsZEnable, 0);
        Gfx().SetTextureStageState(0, gtssColorOp, gtoSelectArg1);
        Gfx().SetTextureStageState(0, gtssColorArg1, gtaDiffuse);
        Gfx().SetTextureStageState(0, gtssAlphaOp, gtoSelectArg1);
        Gfx().SetTextureStageState(0, gtssAlphaArg1, gtaDiffuse);
    }

    CGfxDevice& Gfx() { return *m_Device; }

    // The back buffer read back, ARGB words, row 0 the top row.
    std::vector<uint32_t> ReadBack(CGfxSurface* target = nullptr)
    {
        CGfxSurface* source = target;
        if (!source) {
            EXPECT_EQ(Gfx().GetBackBuffer(&source), grOk);
        }
        CGfxSurface* memory = nullptr;
        EXPECT_EQ(Gfx().CreateOffscreenPlainSurface(source->GetWidth(), source->GetHeight(), gfA8R8G8B8, gpSystemMem,
                                                    &memory),
                  grOk);
        EXPECT_EQ(Gfx().GetRenderTargetData(source, memory), grOk);
        TGfxLockedRect locked;
        EXPECT_EQ(memory->LockRect(locked, nullptr, GLOCK_READONLY), grOk);
        std::vector<uint32_t> pixels(size_t(source->GetWidth()) * source->GetHeight());
        for (uint32_t y = 0; y < source->GetHeight(); ++y)
            std::memcpy(&pixels[size_t(y) * source->GetWidth()],
                        static_cast<const uint8_t*>(locked.m_Bits) + size_t(y) * uint32_t(locked.m_Pitch),
                        size_t(source->GetWidth()) * 4);
        memory->UnlockRect();
        memory->Release();
        if (!target)
            source->Release();
        return pixels;
    }

    uint32_t Pixel(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y, uint32_t width = c_Size)
    {
        return pixels[size_t(y) * width + x];
    }

    void ExpectColor(uint32_t actual, uint32_t expected, bool alpha = false)
    {
        for (int shift = 0; shift <= (alpha ? 24 : 16); shift += 8)
            EXPECT_NEAR(Channel(actual, shift), Channel(expected, shift), c_Tolerance)
                << std::hex << "actual " << actual << " expected " << expected << " channel " << std::dec << shift;
    }

    void Save(const char* name)
    {
        std::filesystem::create_directories("test-output");
        EXPECT_TRUE(Gfx().SaveScreenshot((std::string("test-output/") + name + ".png").c_str()));
    }

    std::unique_ptr<CGfxWindow> m_Window;
    std::unique_ptr<CGfxDevice> m_Device;
};

TEST_F(CGlGfxDeviceTest, PreTransformedQuadCoversExactlyItsPixelRectangle)
{
    ASSERT_EQ(Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0), grOk);
    ASSERT_EQ(DrawRhwQuad(Gfx(), 8, 10, 24, 30, 0xffff0000), grOk);
    const std::vector<uint32_t> pixels = ReadBack();
    Save("rhw-quad-coverage");
    uint32_t covered = 0;
    for (uint32_t y = 0; y < c_Size; ++y) {
        for (uint32_t x = 0; x < c_Size; ++x) {
            const bool inside = x >= 8 && x < 24 && y >= 10 && y < 30;
            const bool red = Channel(Pixel(pixels, x, y), 16) > 128;
            EXPECT_EQ(red, inside) << x << ", " << y;
            covered += red;
        }
    }
    EXPECT_EQ(covered, 16u * 20u);
}
}  // namespace
