#include "faceplate/graphics/device/tests/GlFrameTestSupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>

#include "platform/device/CGfxDevice.h"
#include "platform/device/CGfxSurface.h"
#include "platform/image/ImageFile.h"
#include "platform/image/PngWriter.h"

bool ReadBackBuffer(CGfxDevice& device, uint32_t width, uint32_t height, std::vector<uint32_t>& pixels)
{
    pixels.assign(size_t(width) * height, 0);
    CGfxSurface* back = nullptr;
    if (device.GetBackBuffer(&back) != grOk)
        return false;
    CGfxSurface* memory = nullptr;
    bool read = false;
    if (device.CreateOffscreenPlainSurface(width, height, gfA8R8G8B8, gpSystemMem, &memory) == grOk)
    {
        TGfxLockedRect locked;
        if (device.GetRenderTargetData(back, memory) == grOk &&
            memory->LockRect(locked, nullptr, GLOCK_READONLY) == grOk)
        {
            for (uint32_t y = 0; y < height; ++y)
                std::memcpy(&pixels[size_t(y) * width],
                            static_cast<const uint8_t*>(locked.m_Bits) + size_t(y) * uint32_t(locked.m_Pitch),
                            size_t(width) * 4);
            (void)memory->UnlockRect();
            read = true;
        }
        memory->Release();
    }
    back->Release();
    return read;
}

bool WriteTestPicture(const std::filesystem::path& file, const std::vector<uint32_t>& pixels, uint32_t width,
                      uint32_t height)
{
    if (pixels.size() < size_t(width) * height)
        return false;
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::vector<uint32_t> opaque(pixels);
    for (uint32_t& p : opaque)
        p |= 0xFF000000;
    return WritePngFile(file.string(), reinterpret_cast<const uint8_t*>(opaque.data()), width, height, size_t(width) * 4,
                        true);
}

void ExpectNearReference(const std::filesystem::path& written, const std::filesystem::path& reference,
                         size_t allowedOff)
{
    TImage expected;
    if (!ReadImageFile(reference.string(), expected))
        GTEST_SKIP() << "no reference at " << reference << "; look at " << written;
    TImage drawn;
    ASSERT_TRUE(ReadImageFile(written.string(), drawn));
    ASSERT_EQ(expected.m_Width, drawn.m_Width);
    ASSERT_EQ(expected.m_Height, drawn.m_Height);
    size_t off = 0;
    for (size_t i = 0; i < drawn.m_Pixels.size() && i < expected.m_Pixels.size(); ++i)
        off += std::abs(int(drawn.m_Pixels[i]) - int(expected.m_Pixels[i])) > 2 ? 1 : 0;
    EXPECT_LE(off, allowedOff) << "channels off by more than 2";
}
