#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/textures/C3DAnimatedTexture.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "platform/files/CPathResolver.h"
#include "platform/files/Profile.h"
#include "platform/image/PngWriter.h"

namespace
{
namespace fs = std::filesystem;

class C3DAnimatedTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device.Start());
        m_Content = std::make_unique<C3DContentManager>(m_Device.M());
        m_Media = (fs::temp_directory_path() / ("qv-anim-" + std::to_string(getpid()))).string();
        fs::remove_all(m_Media);
        fs::create_directories(m_Media);
    }
    void TearDown() override
    {
        m_Content.reset();
        fs::remove_all(m_Media);
        Changed();
    }
    static void Changed()
    {
        ForgetResolvedPaths();
        FlushPrivateProfileCache();
    }
    void Frames(const std::string& pattern, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            const std::vector<uint32_t> pixels(4, 0xFF000000u | uint32_t(i * 20));
            char number[3] = {char('0' + i / 10), char('0' + i % 10), 0};
            std::string file = pattern;
            file.replace(file.find("??"), 2, number);
            ASSERT_TRUE(WritePngFile(m_Media + "/" + file, reinterpret_cast<const uint8_t*>(pixels.data()), 2, 2, 8,
                                     true));
        }
        Changed();
    }
    void Fca(const std::string& name, const std::string& text)
    {
        std::ofstream(m_Media + "/" + name + ".fca") << "[Animation]\n" << text;
        Changed();
    }
    // The animated texture of a name, or null; the caller releases it.
    C3DBaseObject* Find(const std::string& name) { return FindTextureFile(name.c_str(), m_Media.c_str()); }
    std::string FileOfSlot(int32_t slot)
    {
        return slot < 0 ? "" : fs::path(Utf16ToUtf8(m_Device.M().GetTextureSlot(slot).m_Name)).filename().string();
    }

    CRecordingManagerFixture m_Device;
    std::unique_ptr<C3DContentManager> m_Content;
    std::string m_Media;
};

TEST_F(C3DAnimatedTextureTest, FramesEndAtTheFirstMissingFile)
{
    Frames("fire??.png", 2);
    Fca("fire", "TimeMillis=750\nFrames=3\nFiles=fire??.png\n");
    C3DBaseObject* fire = Find("fire");
    ASSERT_NE(fire, nullptr);
    ASSERT_TRUE(fire->IsAnimated());
    EXPECT_EQ(static_cast<C3DAnimatedTexture*>(fire)->GetFrameCount(), 2);
    EXPECT_EQ(fire->GetAnimationTime(), 750);
    EXPECT_EQ(FileOfSlot(fire->GetDeviceTexture(0.f)), "fire00.png");
    EXPECT_EQ(FileOfSlot(fire->GetDeviceTexture(0.6f)), "fire01.png");
    fire->Release();
}

TEST_F(C3DAnimatedTextureTest, FramesAreChosenByTheirShareOfTheCycle)
{
    Frames("Water??.png", 10);
    Fca("Water", "Frames=10\nFiles=Water??.png\n");
    C3DBaseObject* water = Find("water");
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->GetAnimationTime(), 1000);   // the default cycle
    struct TCase
    {
        float t;
        const char* file;
    } cases[] = {{0.f, "Water00.png"}, {0.099f, "Water00.png"}, {0.1f, "Water01.png"}, {0.55f, "Water05.png"},
                 {0.99f, "Water09.png"}};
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
    water->Release();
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
    for (const TCase& c : cases) {
        Fca("bad", c.text);
        EXPECT_EQ(Find("bad"), nullptr) << c.why;
    }
    EXPECT_TRUE(m_Device.m_Log.Contains("has 101 frames"));
    EXPECT_TRUE(m_Device.m_Log.Contains("names no numbered frame files"));
}

TEST_F(C3DAnimatedTextureTest, WithoutFramesItBindsNothingAndHasNoCycle)
{
    Fca("empty", "Frames=4\nFiles=empty??.png\n");
    C3DBaseObject* empty = Find("empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->IsAnimated());
    EXPECT_EQ(empty->GetDeviceTexture(0.5f), -1);
    EXPECT_EQ(empty->GetAnimationTime(), 0);
    Frames("full??.png", 1);
    C3DBaseObject* full = FindTextureFile("full00", m_Media.c_str());
    ASSERT_NE(full, nullptr);
    full->ApplyToStage(0, 0.f);
    ASSERT_NE(m_Device.Rec().GetTexture(0), nullptr);
    empty->ApplyToStage(0, 0.f);
    EXPECT_EQ(m_Device.Rec().GetTexture(0), nullptr);
    full->Release();
    empty->Release();
}
}  // namespace
