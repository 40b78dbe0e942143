#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/files/CPathResolver.h"
#include "platform/image/ImageFile.h"
#include "tools/assetgen/AssetGen.h"

namespace
{
namespace fs = std::filesystem;

std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            names.insert(entry.path().filename().string());
    return names;
}

bool IsImage(const std::string& name)
{
    const std::string extension = fs::path(name).extension().string();
    return extension == ".png" || extension == ".jpg" || extension == ".bmp" || extension == ".tga" ||
           extension == ".dds";
}

class AssetGenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Out = (fs::temp_directory_path() / ("qv-assetgen-" + std::to_string(getpid()))).string();
        fs::remove_all(m_Out);
        ASSERT_TRUE(GenerateSampleMedia(m_Out));
        ForgetResolvedPaths();
    }
    void TearDown() override { fs::remove_all(m_Out); }

    std::string m_Out;
};

TEST_F(AssetGenTest, TheCommittedMediaAreWhatTheGeneratorWrites)
{
    const std::set<std::string> generated = FilesIn(m_Out);
    const std::set<std::string> committed = FilesIn(QV_MEDIA_DIR);
    for (const std::string& name : generated)
        EXPECT_TRUE(committed.count(name)) << name << " is generated but not committed";
    for (const std::string& name : committed)
        EXPECT_TRUE(generated.count(name)) << name << " is committed but not generated";
    for (const std::string& name : generated) {
        if (!committed.count(name))
            continue;
        const std::string mine = m_Out + "/" + name;
        const std::string theirs = std::string(QV_MEDIA_DIR) + "/" + name;
        if (IsImage(name)) {
            TImage a;
            TImage b;
            ASSERT_TRUE(ReadImageFile(mine, a)) << name;
            ASSERT_TRUE(ReadImageFile(theirs, b)) << name;
            EXPECT_EQ(a.m_Width, b.m_Width) << name;
            EXPECT_EQ(a.m_Height, b.m_Height) << name;
            EXPECT_EQ(a.m_Format, b.m_Format) << name;
            EXPECT_TRUE(a.m_Pixels == b.m_Pixels) << name << " differs in its pixels";
        } else {
            std::vector<uint8_t> a;
            std::vector<uint8_t> b;
            ASSERT_TRUE(ReadWholeFile(mine, a)) << name;
            ASSERT_TRUE(ReadWholeFile(theirs, b)) << name;
            EXPECT_TRUE(a == b) << name << " differs";
        }
    }
}

TEST_F(AssetGenTest, TheListedTexturesAreThereAndReadable)
{
    const std::set<std::string> generated = FilesIn(m_Out);
    for (const char* name : {"Shadow.png", "circle-green.png", "circle-green-3.png", "circle-highlight.png",
                             "circle-highlight-1.png", "Water.fca", "Water00.png", "Water07.png", "Rock.dds",
                             "Glass.dds", "Sand.jpg", "Grass.bmp", "Bark.tga", "Dirt.ref", "SampleUnit.png",
                             "SampleUnit-3.png", "SampleHouse-self.png", "SampleHouse-foe.png"})
        EXPECT_TRUE(generated.count(name)) << name;
    EXPECT_FALSE(generated.count("Water08.png"));
    struct TCase
    {
        const char* name;
        TGfxFormat format;
    } formats[] = {{"Rock.dds", gfDxt1}, {"Glass.dds", gfDxt5}, {"Sand.jpg", gfX8R8G8B8}, {"Bark.tga", gfA8R8G8B8}};
    for (const TCase& c : formats) {
        TImage image;
        ASSERT_TRUE(ReadImageFile(m_Out + "/" + c.name, image)) << c.name;
        EXPECT_EQ(image.m_Format, c.format) << c.name;
        EXPECT_EQ(image.m_Width, 64u) << c.name;
    }
    // A second run writes the same bytes.
    const std::string again = m_Out + "-again";
    ASSERT_TRUE(GenerateSampleMedia(again));
    for (const std::string& name : generated) {
        std::vector<uint8_t> a;
        std::vector<uint8_t> b;
        ASSERT_TRUE(ReadWholeFile(m_Out + "/" + name, a));
        ASSERT_TRUE(ReadWholeFile(again + "/" + name, b));
        EXPECT_TRUE(a == b) << name;
    }
    fs::remove_all(again);
}
}  // namespace
