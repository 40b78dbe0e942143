/*
 * Tests animated textures: an ".fca" text file names a numbered series of images, and a position
 * between 0 and 1 in the cycle picks the frame. Each test writes its files into the fixture's
 * media folder, finds the texture by name, and reads back from the device slot which image was
 * chosen.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "faceplate/graphics/textures/C3DAnimatedTexture.h"
#include "faceplate/graphics/textures/tests/TextureTestSupport.h"

namespace
{
namespace fs = std::filesystem;

class C3DAnimatedTextureTest : public CTextureFixture
{
protected:
    // Frame files 00 to count - 1 of a pattern with "??", each of its own colour.
    void Frames(const std::string& pattern, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            // Two digits cover frames 00 to 99.
            const char number[3] = {char('0' + i / 10), char('0' + i % 10), 0};
            std::string file = pattern;
            file.replace(file.find("??"), 2, number);
            Image(file, 0xFF000000u | uint32_t(i * 20));
        }
    }
    void Fca(const std::string& name, const std::string& text) { Text(name + ".fca", "[Animation]\n" + text); }
    std::string FileOfSlot(int32_t slot)
    {
        return slot < 0 ? "" : fs::path(Utf16ToUtf8(m_Device.M().GetTextureSlot(slot).m_Name)).filename().string();
    }
};

TEST_F(C3DAnimatedTextureTest, FramesEndAtTheFirstMissingFile)
{
    Frames("fire??.png", 2);
    // Three frames are announced but fire02.png does not exist, so the count must come out as 2.
    // Position 0.6 then falls in the second half of the cycle, which is frame 1.
    Fca("fire", "TimeMillis=750\nFrames=3\nFiles=fire??.png\n");
    TTexture fire = Find("fire");
    ASSERT_TRUE(fire);
    ASSERT_TRUE(fire->IsAnimated());
    EXPECT_EQ(static_cast<C3DAnimatedTexture*>(fire.get())->GetFrameCount(), 2);
    EXPECT_EQ(fire->GetAnimationTime(), 750);
    EXPECT_EQ(FileOfSlot(fire->GetDeviceTexture(0.f)), "fire00.png");
    EXPECT_EQ(FileOfSlot(fire->GetDeviceTexture(0.6f)), "fire01.png");
}

TEST_F(C3DAnimatedTextureTest, FramesAreChosenByTheirShareOfTheCycle)
{
    Frames("Water??.png", 10);
    Fca("Water", "Frames=10\nFiles=Water??.png\n");
    TTexture water = Find("water");
    ASSERT_TRUE(water);
    EXPECT_EQ(water->GetAnimationTime(), 1000);  // the default cycle
    struct TCase
    {
        // Ten frames share the cycle equally, so each covers a tenth: 0.099 still lies in frame 0,
        // 0.1 starts frame 1 and 0.55 lies in frame 5.
        float t;
        const char* file;
    } cases[] = {{0.f, "Water00.png"}, {0.099f, "Water00.png"}, {0.1f, "Water01.png"}, {0.55f, "Water05.png"}, {0.99f, "Water09.png"}};
    for (const TCase& c : cases)
        EXPECT_EQ(FileOfSlot(water->GetDeviceTexture(c.t)), c.file) << c.t;
    water->ApplyToStage(0, 0.99f);
    EXPECT_EQ(m_Device.Rec().GetTexture(0), m_Device.M().GetTextureSlot(water->GetDeviceTexture(0.99f)).Texture);

    // A texture object over it animates with it.
    const int32_t index = m_Content->LoadTexture("Water", m_Media.c_str());
    ASSERT_GE(index, 0);
    C3DTextureObject* object = m_Content->GetTextureObjectAt(index);
    EXPECT_TRUE(object->IsAnimated());
    EXPECT_EQ(object->GetAnimationTime(), 1000);
    object->Release();
}

TEST_F(C3DAnimatedTextureTest, RefusedFiles)
{
    Frames("bad??.png", 2);
    struct TCase
    {
        const char* why;
        const char* text;
    } cases[] = {
        {"too many frames", "Frames=101\nFiles=bad??.png\n"},
        {"no frames", "Frames=0\nFiles=bad??.png\n"},
        {"frame count missing", "Files=bad??.png\n"},
        {"empty file name", "Frames=2\nFiles=\n"},
        {"no number in the name", "Frames=2\nFiles=bad.png\n"},
        {"leaves the folder", "Frames=2\nFiles=..\\bad??.png\n"},
    };
    for (const TCase& c : cases)
    {
        // The same file is rewritten for each case; Text drops the cached profile, so the new
        // contents are what gets read.
        Fca("bad", c.text);
        EXPECT_FALSE(Find("bad")) << c.why;
    }
    EXPECT_TRUE(m_Device.m_Log.Contains("has 101 frames"));
    EXPECT_TRUE(m_Device.m_Log.Contains("names no numbered frame files"));
}

TEST_F(C3DAnimatedTextureTest, WithoutFramesItBindsNothingAndHasNoCycle)
{
    // The description is valid but not one image exists. Loading still succeeds, and the result is
    // a texture with slot -1 and a cycle of 0.
    Fca("empty", "Frames=4\nFiles=empty??.png\n");
    TTexture empty = Find("empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->IsAnimated());
    EXPECT_EQ(empty->GetDeviceTexture(0.5f), -1);
    EXPECT_EQ(empty->GetAnimationTime(), 0);
    Frames("full??.png", 1);
    TTexture full = Find("full00");
    ASSERT_TRUE(full);
    // A real texture is bound first, so that the null afterwards shows the empty animation
    // clearing the stage and not a stage that was never set.
    full->ApplyToStage(0, 0.f);
    ASSERT_NE(m_Device.Rec().GetTexture(0), nullptr);
    empty->ApplyToStage(0, 0.f);
    EXPECT_EQ(m_Device.Rec().GetTexture(0), nullptr);
}
}  // namespace
