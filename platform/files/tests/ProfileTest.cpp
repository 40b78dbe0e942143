/*
 * Runs the profile functions against a small ini file in a scratch directory. The tests address
 * the file by a name whose case and separators differ from those on disk, so path resolution is
 * exercised along with parsing. Reads cover number formats, trimming, cutting and lists; writes
 * are checked both through the functions and by looking at the raw text. The last two tests aim at
 * the cache: it must notice a replaced file and stay consistent while several threads read and one
 * writes.
 */
#include "platform/files/Profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/files/CPathResolver.h"

namespace
{
// Two spellings of one section surround another, and LogLevel occurs three times, as 3, 9 and 11,
// so a lookup that takes the wrong one is noticed. The byte order mark and the CRLF ends have to
// survive the writes.
const char c_Settings[] =
    "\xEF\xBB\xBF; client settings\r\n"
    "[DEBUG]\r\n"
    "  LogLevel = 3  \r\n"
    "Mask=0x1F\r\n"
    "UpperHex=0XfF\r\n"
    "Negative=-42\r\n"
    "NegativeHex=  -0x10\r\n"
    "Plus=+7\r\n"
    "Wrapped=4294967295\r\n"
    "Garbage=abc\r\n"
    "Trailing=12abc\r\n"
    "Empty=\r\n"
    "Spaces=   padded value   \r\n"
    "Quoted=\"  quoted  \"\r\n"
    "LogLevel=9\r\n"
    "a line without an equals sign\r\n"
    ";Commented=5\r\n"
    "\r\n"
    "[Affinity]\r\n"
    "Render=0x3\r\n"
    "\r\n"
    "[Debug]\r\n"
    "ExtraKey=5\r\n"
    "loglevel=11\r\n";

// A scratch install: <root>/DataFiles/Settings.ini, addressed the system's way as
// "<root>\Datafiles\settings.ini".
class ProfileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qv_profile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        std::error_code error;
        std::filesystem::create_directories(m_Root + "/DataFiles", error);
        ASSERT_FALSE(error);
        WriteFixture(c_Settings);
        m_File = m_Root + "\\Datafiles\\settings.ini";
    }
    void TearDown() override
    {
        // The cache outlives a single test, so what was parsed from this tree is dropped before
        // the tree goes.
        FlushPrivateProfileCache();
        std::error_code error;
        std::filesystem::remove_all(m_Root, error);
    }
    void WriteFixture(const std::string& text)
    {
        // Binary mode keeps the CRLF ends exactly as given.
        std::ofstream(m_Root + "/DataFiles/Settings.ini", std::ios::binary) << text;
    }
    std::string ReadBack()
    {
        std::string text;
        // Reads the file itself and not the profile cache, so the tests see what was really
        // written.
        EXPECT_TRUE(ReadWholeTextFile(m_File, text));
        return text;
    }
    std::string m_Root;
    std::string m_File;
};

TEST_F(ProfileTest, IntegersCaseInsensitiveHexAndDefaults)
{
    struct TCase
    {
        const char* m_Section;
        const char* m_Key;
        int32_t m_Expected;
    };
    const TCase cases[] = {
        {"DEBUG", "LogLevel", 3},  // trimmed; the first of two wins
        {"debug", "LOGLEVEL", 3},
        {"Debug", "Mask", 0x1F},
        {"Debug", "UpperHex", 0xFF},
        {"Debug", "Negative", -42},
        {"Debug", "NegativeHex", -16},
        {"Debug", "Plus", 7},
        {"Debug", "Wrapped", -1},  // unsigned wrap as the Windows function
        {"Debug", "Garbage", 0},   // present but no number
        {"Debug", "Trailing", 12},
        {"Debug", "Empty", -5},  // empty reads as missing
        {"Debug", "Missing", -5},
        {"Debug", "Commented", -5},
        {"Debug", "ExtraKey", 5},  // from the second spelling of the section
        {"affinity", "render", 3},
        {"Affinity", "Physics", 255},
        {"NoSection", "LogLevel", 255},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.m_Section << "." << test.m_Key);
        // The default must differ from what the section holds. UpperHex is 255, so the Debug cases
        // use -5, and a stored value cannot be mistaken for a fallback.
        const int32_t fallback = test.m_Section[0] == 'D' || test.m_Section[0] == 'd' ? -5 : 255;
        EXPECT_EQ(GetPrivateProfileInt(test.m_Section, test.m_Key, fallback, m_File.c_str()), test.m_Expected);
    }
    // The file does not exist, which also gives the default.
    EXPECT_EQ(GetPrivateProfileInt("Debug", "LogLevel", 77, (m_Root + "/DataFiles/None.ini").c_str()), 77);
}

TEST_F(ProfileTest, StringsAreTrimmedCutAndTerminated)
{
    char out[32];
    // The three blanks on either side are gone, leaving 12 characters.
    EXPECT_EQ(GetPrivateProfileString("debug", "spaces", "x", out, sizeof(out), m_File.c_str()), 12u);
    EXPECT_STREQ(out, "padded value");
    // Two blanks, six letters and two blanks: the quotes are removed but the padding inside them
    // counts.
    EXPECT_EQ(GetPrivateProfileString("Debug", "Quoted", "x", out, sizeof(out), m_File.c_str()), 10u);
    EXPECT_STREQ(out, "  quoted  ");
    EXPECT_EQ(GetPrivateProfileString("Debug", "Missing", "fallback", out, sizeof(out), m_File.c_str()), 8u);
    EXPECT_STREQ(out, "fallback");
    // A null default behaves like an empty one.
    EXPECT_EQ(GetPrivateProfileString("Debug", "Missing", nullptr, out, sizeof(out), m_File.c_str()), 0u);
    EXPECT_STREQ(out, "");
    // A buffer of 5 holds 4 characters and the terminator, and the return value tells the cut
    // length.
    EXPECT_EQ(GetPrivateProfileString("Debug", "Spaces", "", out, 5, m_File.c_str()), 4u);
    EXPECT_STREQ(out, "padd");
    EXPECT_EQ(GetPrivateProfileStdString("DEBUG", "mask", "", m_File.c_str()), "0x1F");
}

TEST_F(ProfileTest, ListsSectionsAndKeysDoubleTerminated)
{
    char out[64];
    // "DEBUG" and "Affinity" with a null each make 15 characters; the comparison takes one more to
    // see the closing null. "Debug" is not listed a second time.
    const uint32_t sections = GetPrivateProfileString(nullptr, nullptr, "", out, sizeof(out), m_File.c_str());
    EXPECT_EQ(std::string(out, sections + 1), std::string("DEBUG\0Affinity\0\0", 16));
    EXPECT_EQ(out[sections], 0);
    const uint32_t keys = GetPrivateProfileString("affinity", nullptr, "", out, sizeof(out), m_File.c_str());
    // The length is passed explicitly because the expected text contains nulls.
    EXPECT_EQ(std::string(out, keys + 1), std::string("Render\0\0", 8));
    // Cut lists still end in two nulls.
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", out, 8, m_File.c_str()), 6u);
    EXPECT_EQ(std::string(out, 8), std::string("DEBUG\0\0\0", 8));
    // An unknown section gives an empty list, which still needs both nulls.
    EXPECT_EQ(GetPrivateProfileString("Nothing", nullptr, "", out, sizeof(out), m_File.c_str()), 0u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
}

TEST_F(ProfileTest, WriteKeepsTheFileAndIsSeenAtOnce)
{
    // Read first, so a stale cache would show the old value.
    EXPECT_EQ(GetPrivateProfileInt("Affinity", "Render", 0, m_File.c_str()), 3);
    // The key exists as "Render", and the text check below expects that spelling to be kept
    // despite the lower case used here.
    ASSERT_TRUE(WritePrivateProfileString("AFFINITY", "render", "0x7", m_File.c_str()));
    EXPECT_EQ(GetPrivateProfileInt("Affinity", "Render", 0, m_File.c_str()), 7);
    // A new key belongs right after the last key of its section, before the blank line that leads
    // to the next one.
    ASSERT_TRUE(WritePrivateProfileString("Affinity", "Physics", "2", m_File.c_str()));
    // No such section exists yet, so it is added at the end of the file.
    ASSERT_TRUE(WritePrivateProfileString("Sound", "Volume", "80", m_File.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Debug", "Garbage", nullptr, m_File.c_str()));
    const std::string text = ReadBack();
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    // An untouched line keeps even its odd spacing.
    EXPECT_NE(text.find("; client settings\r\n[DEBUG]\r\n  LogLevel = 3  \r\n"), std::string::npos);
    EXPECT_NE(text.find("[Affinity]\r\nRender=0x7\r\nPhysics=2\r\n\r\n[Debug]"), std::string::npos);
    EXPECT_NE(text.find("loglevel=11\r\n[Sound]\r\nVolume=80\r\n"), std::string::npos);
    EXPECT_EQ(text.find("Garbage"), std::string::npos);
    EXPECT_EQ(GetPrivateProfileInt("sound", "volume", 0, m_File.c_str()), 80);
    EXPECT_EQ(GetPrivateProfileInt("Debug", "Garbage", -1, m_File.c_str()), -1);

    // A null key removes the section under both spellings; ExtraKey, which stood in the second, is
    // checked for that reason.
    ASSERT_TRUE(WritePrivateProfileString("debug", nullptr, nullptr, m_File.c_str()));
    EXPECT_EQ(GetPrivateProfileInt("Debug", "LogLevel", -1, m_File.c_str()), -1);
    EXPECT_EQ(GetPrivateProfileInt("Debug", "ExtraKey", -1, m_File.c_str()), -1);
    EXPECT_EQ(GetPrivateProfileInt("Affinity", "Physics", 0, m_File.c_str()), 2);
}

TEST_F(ProfileTest, WriteCreatesAMissingFileAndRefusesLineBreaks)
{
    const std::string fresh = m_Root + "/datafiles/New.ini";
    ASSERT_TRUE(WritePrivateProfileString("Main", "Name", "Alice", fresh.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Main", "Level", "4", fresh.c_str()));
    std::string text;
    ASSERT_TRUE(ReadWholeTextFile(fresh, text));
    // A file that starts out empty has no CRLF to follow, so its lines end in plain newlines.
    EXPECT_EQ(text, "[Main]\nName=Alice\nLevel=4\n");
    // Written as given, this value would open a section named Admin; the last check of this test
    // makes sure that none appeared.
    EXPECT_FALSE(WritePrivateProfileString("Main", "Name", "x\n[Admin]\nRights=all", fresh.c_str()));
    // Read back, "[Ma]in]" would be the section "Ma".
    EXPECT_FALSE(WritePrivateProfileString("Ma]in", "Name", "x", fresh.c_str()));
    // Read back, "Na=me=x" would be the key "Na" with the value "me=x".
    EXPECT_FALSE(WritePrivateProfileString("Main", "Na=me", "x", fresh.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("Main", "Name", "x", (m_Root + "/NoDir/a.ini").c_str()));
    EXPECT_EQ(GetPrivateProfileStdString("Admin", "Rights", "none", fresh.c_str()), "none");
}

TEST_F(ProfileTest, CacheNoticesOutsideRewrites)
{
    EXPECT_EQ(GetPrivateProfileInt("Debug", "LogLevel", 0, m_File.c_str()), 3);
    std::string replaced = c_Settings;
    // Twelve characters replace twelve, so the size gives no hint and the cache has to go by the
    // rest of the file's identity.
    replaced.replace(replaced.find("LogLevel = 3"), 12, "LogLevel = 4");  // same size
    ASSERT_TRUE(WriteFileAtomically(m_File, replaced.data(), replaced.size()));
    EXPECT_EQ(GetPrivateProfileInt("Debug", "LogLevel", 0, m_File.c_str()), 4);
}

TEST_F(ProfileTest, ReadersAndAWriterShareTheCache)
{
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([this] {
            for (int i = 0; i < 50; ++i)
            {
                // Until the first write there is no Counter and the default 0 is returned, so the
                // value is at least 0 at every moment.
                const int32_t value = GetPrivateProfileInt("Affinity", "Counter", 0, m_File.c_str());
                EXPECT_GE(value, 0);
                // The writer does not change Mask. Any other value would mean that a reader saw a
                // half-written file or a damaged cache entry.
                EXPECT_EQ(GetPrivateProfileInt("Debug", "Mask", 0, m_File.c_str()), 0x1F);
            }
        });
    // Each round replaces the file and drops the cache entry, which forces the readers to parse
    // again while they compete for the lock.
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(WritePrivateProfileString("Affinity", "Counter", std::to_string(i).c_str(), m_File.c_str()));
    for (std::thread& reader : readers)
        reader.join();
    // The last round wrote 20, and no reader may have left an older state in the cache.
    EXPECT_EQ(GetPrivateProfileInt("Affinity", "Counter", 0, m_File.c_str()), 20);
}
}  // namespace
