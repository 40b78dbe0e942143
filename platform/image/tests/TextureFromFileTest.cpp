/*
 * Runs CreateTextureFromFile on real files in a temporary folder, with a gbkRecording device on a
 * headless window. The tests write their input, load it, compare the description and the texels
 * read back through a lock, and release the texture while the fixture's device still lives. Log
 * lines pass through a sink into one shared list, so a test can check that a good load is silent
 * and a refused one is logged.
 */
#include "platform/image/TextureFromFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device/CGfxDevice.h"
#include "platform/device/CGfxTexture.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/GfxLog.h"
#include "platform/files/CPathResolver.h"
#include "platform/image/ImageFile.h"
#include "platform/image/PngWriter.h"

namespace
{
// The sink lambda captures nothing, so its lines are kept here, outside the fixture.
std::vector<std::string> s_Lines;

class TextureFromFileTest : public testing::Test
{
protected:
    // If an assertion fails here, gtest skips the test body but still runs TearDown. The sink is
    // set last, so lines logged while the window and device are made do not count towards a test.
    void SetUp() override
    {
        m_Dir = std::filesystem::path(testing::TempDir()) / "TextureFromFileTest";
        std::filesystem::create_directories(m_Dir);
        m_Window = CGfxWindow::CreateHeadless(64, 64);
        ASSERT_TRUE(m_Window);
        m_Device = CreateGfxDevice(gbkRecording, *m_Window, TGfxPresentParams{});
        ASSERT_TRUE(m_Device);
        s_Lines.clear();
        SetGfxLogSink([](TGfxLogLevel, const char* line) { s_Lines.push_back(line); });
    }
    void TearDown() override { SetGfxLogSink(nullptr); }

    std::string Path(const char* name) const { return (m_Dir / name).string(); }

    // The level's texels as a lock hands them back, rows packed.
    std::vector<uint8_t> ReadLevel(CGfxTexture& texture, uint32_t level)
    {
        TGfxSurfaceDesc desc;
        EXPECT_EQ(texture.GetLevelDesc(level, desc), grOk);
        TGfxLockedRect locked;
        EXPECT_EQ(texture.LockRect(level, locked, nullptr, GLOCK_READONLY), grOk);
        const uint32_t rowBytes = GfxRowPitch(desc.m_Format, desc.m_Width);
        std::vector<uint8_t> bytes;
        for (uint32_t row = 0; row < GfxRowCount(desc.m_Format, desc.m_Height); ++row)
        {
            // Steps by the lock's pitch but copies only rowBytes, so padding between rows stays
            // out of the comparison.
            const uint8_t* p = static_cast<const uint8_t*>(locked.m_Bits) + size_t(row) * locked.m_Pitch;
            bytes.insert(bytes.end(), p, p + rowBytes);
        }
        texture.UnlockRect(level);
        return bytes;
    }

    std::filesystem::path m_Dir;
    // Declared before m_Device so that it is destroyed after the device made on it.
    std::unique_ptr<CGfxWindow> m_Window;
    std::unique_ptr<CGfxDevice> m_Device;
};

// Each byte of a pixel follows x or y, so swapped channels, rows or columns show. Pixel (2, 1) is
// 24, 40, 253, 101. At 20 x 6 nothing wraps: x * 12 reaches 228 and y * 40 reaches 200.
std::vector<uint8_t> Gradient(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels.insert(pixels.end(), {uint8_t(x * 12), uint8_t(y * 40), uint8_t(255 - x), uint8_t(100 + y)});
    return pixels;
}

TEST_F(TextureFromFileTest, OneLevelOfTheFilesSizeAndFormatInThePoolAsked)
{
    const std::vector<uint8_t> pixels = Gradient(20, 6);
    ASSERT_TRUE(WritePngFile(Path("Gradient.png"), pixels.data(), 20, 6, 80, true));

    CGfxTexture* texture = nullptr;
    TTextureFileInfo info;
    // The name differs in case from the file written above, so the load has to find it regardless
    // of case.
    ASSERT_EQ(CreateTextureFromFile(*m_Device, Path("gradient.PNG"), false, gpManaged, &texture, &info), grOk);
    ASSERT_TRUE(texture);
    EXPECT_EQ(info.m_Width, 20u);
    EXPECT_EQ(info.m_Height, 6u);
    EXPECT_EQ(info.m_Format, gfA8R8G8B8);
    EXPECT_EQ(info.m_Levels, 1u);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    EXPECT_EQ(texture->GetPool(), gpManaged);
    EXPECT_EQ(texture->GetUsage(), 0u);
    EXPECT_EQ(ReadLevel(*texture, 0), pixels);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_TRUE(s_Lines.empty());
}

TEST_F(TextureFromFileTest, AFullChainInTheDefaultPoolForTheLowMemoryReload)
{
    const std::vector<uint8_t> pixels = Gradient(20, 6);
    // Written without alpha: the gradient's fourth bytes, 100 to 105, must not survive, and the
    // last level reads 255 there.
    ASSERT_TRUE(WritePngFile(Path("chain.png"), pixels.data(), 20, 6, 80, false));
    CGfxTexture* texture = nullptr;
    ASSERT_EQ(CreateTextureFromFile(*m_Device, Path("chain.png"), true, gpDefault, &texture), grOk);
    EXPECT_EQ(texture->GetPool(), gpDefault);
    ASSERT_EQ(texture->GetLevelCount(), 5u);  // 20 x 6 down to 1 x 1
    TGfxSurfaceDesc desc;
    // Sizes halve, round down and stop at 1: 20 x 6, 10 x 3, 5 x 1, 2 x 1, 1 x 1.
    ASSERT_EQ(texture->GetLevelDesc(2, desc), grOk);
    EXPECT_EQ(desc.m_Width, 5u);
    EXPECT_EQ(desc.m_Height, 1u);
    EXPECT_EQ(desc.m_Format, gfX8R8G8B8);
    // The last level is the average of everything, within rounding of the steps.
    const std::vector<uint8_t> last = ReadLevel(*texture, 4);
    ASSERT_EQ(last.size(), 4u);
    EXPECT_EQ(last[3], 255);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(TextureFromFileTest, DdsBlocksGoIntoTheTextureAsStored)
{
    // Two levels of DXT1: 8 x 8 (4 blocks), then 4 x 4.
    std::vector<uint8_t> file = {'D', 'D', 'S', ' '};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(v >> (8 * i)));
    };
    // 31 values of 4 bytes make the 124 that the first one states; after the four magic bytes, the
    // blocks start at offset 128. The seventh value is the level count.
    const uint32_t header[31] = {124, 0x21007, 8, 8, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 32, 0x4, GfxFourCC('D', 'X', 'T', '1'), 0, 0, 0, 0, 0, 0x401008, 0, 0, 0, 0};
    for (uint32_t v : header)
        put32(v);
    std::vector<uint8_t> blocks;
    // Five blocks of 8 bytes, four for the first level and one for the second. The first and last
    // bytes change with i, so a misplaced block shows.
    for (int i = 0; i < 5; ++i)
        blocks.insert(blocks.end(), {uint8_t(i), 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, uint8_t(i * 3)});
    file.insert(file.end(), blocks.begin(), blocks.end());
    ASSERT_TRUE(WriteFileAtomically(Path("blocks.dds"), file.data(), file.size()));

    CGfxTexture* texture = nullptr;
    TTextureFileInfo info;
    ASSERT_EQ(CreateTextureFromFile(*m_Device, Path("blocks.dds"), false, gpManaged, &texture, &info), grOk);
    EXPECT_EQ(info.m_Format, gfDxt1);
    EXPECT_EQ(texture->GetFormat(), gfDxt1);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    EXPECT_EQ(ReadLevel(*texture, 0), std::vector<uint8_t>(blocks.begin(), blocks.begin() + 32));
    EXPECT_EQ(texture->Release(), 0u);

    // A full chain from 8 x 8 has four levels, 8, 4, 2 and 1, though the file stores two. The
    // second stored one, bytes 32 to 39, is compared.
    ASSERT_EQ(CreateTextureFromFile(*m_Device, Path("blocks.dds"), true, gpManaged, &texture, &info), grOk);
    ASSERT_EQ(texture->GetLevelCount(), 4u);
    EXPECT_EQ(ReadLevel(*texture, 1), std::vector<uint8_t>(blocks.begin() + 32, blocks.end()));
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(TextureFromFileTest, ARefusedFileMakesNoTexture)
{
    const uint8_t junk[] = {'B', 'M', 1, 2, 3};
    ASSERT_TRUE(WriteFileAtomically(Path("junk.bmp"), junk, sizeof(junk)));
    // A non-null start value, never dereferenced, so the nullptr check proves that the failed call
    // cleared it.
    CGfxTexture* texture = reinterpret_cast<CGfxTexture*>(&s_Lines);
    EXPECT_EQ(CreateTextureFromFile(*m_Device, Path("junk.bmp"), false, gpManaged, &texture), grInvalidCall);
    EXPECT_EQ(texture, nullptr);
    ASSERT_EQ(s_Lines.size(), 1u);
    EXPECT_NE(s_Lines[0].find("junk.bmp"), std::string::npos);
    EXPECT_EQ(CreateTextureFromFile(*m_Device, Path("absent.png"), false, gpManaged, &texture), grInvalidCall);
    EXPECT_EQ(s_Lines.size(), 2u);
}
}  // namespace
