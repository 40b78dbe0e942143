#include "platform/files/CPathResolver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/process/Process.h"

namespace
{
// A scratch tree: DataFiles/Core/Map.ini, DataFiles/Settings.ini.
class CPathResolverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qv_paths_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        std::error_code error;
        std::filesystem::create_directories(m_Root + "/DataFiles/Core", error);
        ASSERT_FALSE(error);
        std::ofstream(m_Root + "/DataFiles/Core/Map.ini") << "[Map]\n";
        std::ofstream(m_Root + "/DataFiles/Settings.ini") << "x";
    }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_Root, error);
    }
    std::string m_Root;
};

TEST_F(CPathResolverTest, MatchesComponentsIgnoringCase)
{
    struct TCase
    {
        const char* m_Given;                 // below the root
        const char* m_Expected;
    };
    const TCase cases[] = {
        {"/DataFiles/Core/Map.ini", "/DataFiles/Core/Map.ini"},
        {"\\datafiles\\CORE\\map.INI", "/DataFiles/Core/Map.ini"},
        {"/Datafiles/settings.ini", "/DataFiles/Settings.ini"},
        {"/DATAFILES//core/", "/DataFiles/Core/"},
        {"/DataFiles/Core/../settings.ini", "/DataFiles/Core/../Settings.ini"},
        {"/datafiles/./core", "/DataFiles/./Core"},
        {"/datafiles/NewDir/Sub/file.TXT", "/DataFiles/NewDir/Sub/file.TXT"},   // kept from the first missing part
        {"/datafiles/core/map.ini.bak", "/DataFiles/Core/map.ini.bak"},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Given);
        EXPECT_EQ(ResolvePath(m_Root + test.m_Given), m_Root + test.m_Expected);
    }
    EXPECT_EQ(ResolvePath(""), "");
}

TEST_F(CPathResolverTest, RelativePathsResolveFromTheWorkingDirectory)
{
    const std::string previous = GetCurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectory(m_Root + "\\datafiles\\core"));
    EXPECT_EQ(GetCurrentDirectory(), m_Root + "/DataFiles/Core");
    EXPECT_EQ(ResolvePath("..\\SETTINGS.ini"), "../Settings.ini");
    EXPECT_EQ(ResolvePath("map.ini"), "Map.ini");
    EXPECT_TRUE(FileExists("..\\..\\DATAFILES\\Core\\MAP.INI"));
    EXPECT_FALSE(FileExists("missing.ini"));
    std::string text;
    EXPECT_TRUE(ReadWholeTextFile("MAP.ini", text));
    EXPECT_EQ(text, "[Map]\n");
    ASSERT_TRUE(SetCurrentDirectory(previous));
    EXPECT_FALSE(SetCurrentDirectory(m_Root + "/no/such/dir"));
}

TEST_F(CPathResolverTest, AtomicWriteReplacesAndLeavesNoTemporaryFile)
{
    const std::string target = m_Root + "/datafiles/SETTINGS.INI";
    const char text[] = "new contents";
    ASSERT_TRUE(WriteFileAtomically(target, text, sizeof(text) - 1));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(m_Root + "/DataFiles/Settings.ini", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new contents");
    ASSERT_TRUE(WriteFileAtomically(m_Root + "/DataFiles/Fresh.ini", "", 0));
    size_t entries = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_Root + "/DataFiles", error))
    {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 3u);                  // Core, Settings.ini, Fresh.ini
    EXPECT_FALSE(WriteFileAtomically(m_Root + "/NoDir/x.ini", "x", 1));
    EXPECT_FALSE(ReadWholeFile(m_Root + "/NoDir/x.ini", bytes));
}
}
