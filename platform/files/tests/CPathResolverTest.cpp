/*
 * Checks path resolution against a real directory tree that is built anew for each test. Files are
 * created in two ways: through the client's own helpers, which are expected to keep the listings
 * current by themselves, and through plain streams and std::filesystem, which stand for another
 * program the resolver hears nothing from. The difference between the two shows when a kept
 * listing still answers and when it is read again. Two tests touch process-wide state, the working
 * directory and the platform clock, and put it back at their end.
 */
#include "platform/files/CPathResolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/clock/CClock.h"
#include "platform/process/Process.h"

namespace
{
// A scratch tree: DataFiles/Core/Map.ini, DataFiles/Settings.ini.
class CPathResolverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X's in place with the name it chose.
        char pattern[] = "/tmp/qv_paths_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        std::error_code error;
        std::filesystem::create_directories(m_Root + "/DataFiles/Core", error);
        ASSERT_FALSE(error);
        // The temporary stream is closed at the end of the statement, so the contents are on disk
        // before a test starts.
        std::ofstream(m_Root + "/DataFiles/Core/Map.ini") << "[Map]\n";
        std::ofstream(m_Root + "/DataFiles/Settings.ini") << "x";
    }
    void TearDown() override
    {
        // With an error code the removal reports a failure there instead of throwing out of the
        // teardown.
        std::error_code error;
        std::filesystem::remove_all(m_Root, error);
    }
    std::string m_Root;
};

TEST_F(CPathResolverTest, MatchesComponentsIgnoringCase)
{
    struct TCase
    {
        const char* m_Given;  // below the root
        const char* m_Expected;
    };
    // Separators are unified and doubled ones collapse, while a trailing slash, "." and ".." stay
    // in the result. Only a whole component matches, so "map.ini.bak" does not pick up the case of
    // Map.ini.
    const TCase cases[] = {
        {"/DataFiles/Core/Map.ini", "/DataFiles/Core/Map.ini"},
        {"\\datafiles\\CORE\\map.INI", "/DataFiles/Core/Map.ini"},
        {"/Datafiles/settings.ini", "/DataFiles/Settings.ini"},
        {"/DATAFILES//core/", "/DataFiles/Core/"},
        {"/DataFiles/Core/../settings.ini", "/DataFiles/Core/../Settings.ini"},
        {"/datafiles/./core", "/DataFiles/./Core"},
        {"/datafiles/NewDir/Sub/file.TXT", "/DataFiles/NewDir/Sub/file.TXT"},  // kept from the first missing part
        {"/datafiles/core/map.ini.bak", "/DataFiles/Core/map.ini.bak"},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Given);
        EXPECT_EQ(ResolvePath(m_Root + test.m_Given), m_Root + test.m_Expected);
    }
    // An empty path stays empty and does not turn into the working directory.
    EXPECT_EQ(ResolvePath(""), "");
}

TEST_F(CPathResolverTest, RelativePathsResolveFromTheWorkingDirectory)
{
    // The working directory belongs to the whole process; it is restored below, before the
    // teardown removes the tree it points into.
    const std::string previous = GetCurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectory(m_Root + "\\datafiles\\core"));
    EXPECT_EQ(GetCurrentDirectory(), m_Root + "/DataFiles/Core");
    // A relative name stays relative: it is matched from the working directory but not made
    // absolute.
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
    // Spelled in another case than on disk, so the write has to replace Settings.ini rather than
    // put a second file beside it.
    const std::string target = m_Root + "/datafiles/SETTINGS.INI";
    const char text[] = "new contents";
    // The size leaves out the literal's terminating null.
    ASSERT_TRUE(WriteFileAtomically(target, text, sizeof(text) - 1));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(m_Root + "/DataFiles/Settings.ini", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new contents");
    // Zero bytes are a valid write and leave an empty file behind.
    ASSERT_TRUE(WriteFileAtomically(m_Root + "/DataFiles/Fresh.ini", "", 0));
    size_t entries = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_Root + "/DataFiles", error))
    {
        (void)entry;
        ++entries;
    }
    // A leftover temporary file or a second spelling of Settings.ini would raise this count.
    EXPECT_EQ(entries, 3u);  // Core, Settings.ini, Fresh.ini
    // Missing directories are not created by a write.
    EXPECT_FALSE(WriteFileAtomically(m_Root + "/NoDir/x.ini", "x", 1));
    EXPECT_FALSE(ReadWholeFile(m_Root + "/NoDir/x.ini", bytes));
}

// The last component in lower case, as a resolver that has not seen the file keeps it.
std::string FoldedName(const std::string& path)
{
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole name is
    // taken.
    std::string name = path.substr(path.find_last_of('/') + 1);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// What a directory holds is read once: a file another program adds in a case other than
// the one asked for is seen once the client changes the directory, or a second later.
TEST_F(CPathResolverTest, ADirectoryIsReadOnceUntilTheClientChangesIt)
{
    CVirtualClock clock(5000);
    // The clock is a local object, so it must be taken out again before this test returns.
    SetPlatformClock(&clock);
    const std::string core = m_Root + "/DataFiles/Core";
    // This miss makes the resolver read and keep the listing before Extra.ini exists.
    EXPECT_EQ(ResolvePath(m_Root + "/datafiles/core/extra.ini"), core + "/extra.ini");
    std::ofstream(core + "/Extra.ini") << "x";
    EXPECT_EQ(ResolvePath(m_Root + "/datafiles/core/extra.ini"), core + "/extra.ini") << "the kept listing answers";
    EXPECT_EQ(ResolvePath(m_Root + "/datafiles/core/Extra.ini"), core + "/Extra.ini") << "a name as on disk stays itself";
    std::ofstream(core + "/Late.ini") << "x";
    // The listing was read at 5000. At 5999 it still answers; one step later, at 6000, it is old
    // enough for a miss to read it again.
    clock.Advance(999);
    EXPECT_EQ(ResolvePath(m_Root + "/datafiles/core/late.ini"), core + "/late.ini");
    clock.Advance(1);
    EXPECT_EQ(ResolvePath(m_Root + "/datafiles/core/late.ini"), core + "/Late.ini") << "a miss reads a stale listing again";

    struct TCase
    {
        const char* m_Noted;  // below the root
        const char* m_Asked;
        const char* m_Expected;
    };
    // The clock stands still from here on, so a listing cannot grow stale and only the note can
    // reveal a new file. The cases note a file, a file through backslashes and a "." component,
    // and the directory itself.
    const TCase cases[] = {
        {"/DataFiles/Core/Fourth.ini", "/datafiles/core/fourth.ini", "/DataFiles/Core/Fourth.ini"},
        {"\\DataFiles\\.\\Core\\Other.ini", "/datafiles/core/other.ini", "/DataFiles/Core/Other.ini"},
        {"/DataFiles/Core/", "/datafiles/core/third.ini", "/DataFiles/Core/Third.ini"},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Noted);
        const std::string asked = m_Root + test.m_Asked;
        (void)ResolvePath(asked);
        std::ofstream(m_Root + test.m_Expected) << "x";
        const std::string expected = m_Root + test.m_Expected;
        // Without this check the next one would prove nothing, as the file might have been visible
        // before the note.
        EXPECT_EQ(ResolvePath(asked), core + "/" + FoldedName(expected)) << "not seen yet";
        NoteFileCreated(m_Root + test.m_Noted);
        EXPECT_EQ(ResolvePath(asked), m_Root + test.m_Expected);
    }
    // A noted file joins the kept listing without reading the directory again.
    EXPECT_EQ(ResolvePath(m_Root + "/datafiles/core/map.ini"), core + "/Map.ini");
    // Sneaky.ini is left unannounced: if noting Fifth.ini caused a full read, it would appear in
    // its true case below.
    std::ofstream(core + "/Sneaky.ini") << "x";
    std::ofstream(core + "/Fifth.ini") << "x";
    NoteFileCreated(core + "/Fifth.ini");
    EXPECT_EQ(ResolvePath(m_Root + "/datafiles/core/fifth.ini"), core + "/Fifth.ini");
    EXPECT_EQ(ResolvePath(m_Root + "/datafiles/core/sneaky.ini"), core + "/sneaky.ini");
    SetPlatformClock(nullptr);
}

TEST_F(CPathResolverTest, TheClientsOwnWritesRenamesAndRemovalsAreSeen)
{
    const std::string core = m_Root + "/DataFiles/Core";
    // Puts a listing without the file in place, so that the next steps depend on the write
    // updating it.
    EXPECT_EQ(ResolvePath(m_Root + "/datafiles/core/fresh.ini"), core + "/fresh.ini");
    // No note follows in the test; the helper has to announce the file itself.
    ASSERT_TRUE(WriteFileAtomically(core + "/Fresh.ini", "x", 1));
    EXPECT_EQ(ResolvePath(m_Root + "/datafiles/core/FRESH.ini"), core + "/Fresh.ini");

    // A directory renamed: its own listing and its parent's are read again.
    EXPECT_EQ(ResolvePath(m_Root + "/datafiles/core/map.ini"), core + "/Map.ini");
    // Done behind the resolver's back, hence the two notes, one for the old name and one for the
    // new.
    std::filesystem::rename(core, m_Root + "/DataFiles/Maps");
    NoteFileRemoved(core);
    NoteFileCreated(m_Root + "/DataFiles/Maps");
    // "core" no longer matches anything, so the name is kept as asked from there on, while the
    // parent is still corrected.
    EXPECT_EQ(ResolvePath(m_Root + "/datafiles/core/map.ini"), m_Root + "/DataFiles/core/map.ini");
    EXPECT_EQ(ResolvePath(m_Root + "/datafiles/MAPS/map.ini"), m_Root + "/DataFiles/Maps/Map.ini");

    std::filesystem::remove(m_Root + "/DataFiles/Maps/Map.ini");
    NoteFileRemoved(m_Root + "/DataFiles/Maps/Map.ini");
    // With the entry gone from the listing, the asked spelling comes back.
    EXPECT_EQ(ResolvePath(m_Root + "/datafiles/maps/map.ini"), m_Root + "/DataFiles/Maps/map.ini");
    EXPECT_FALSE(FileExists(m_Root + "/datafiles/maps/map.ini"));
}

TEST_F(CPathResolverTest, ResolvingRunsBesideForgetting)
{
    std::atomic<bool> stop{false};
    // Readers count mismatches here and the total is checked once, after they have ended.
    std::atomic<uint32_t> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!stop.load())
                if (ResolvePath(m_Root + "/DATAFILES/core/MAP.INI") != m_Root + "/DataFiles/Core/Map.ini")
                    wrong.fetch_add(1);
        });
    // Map.ini stays on disk throughout, so whatever moment a reader hits, it must get the same
    // answer. Other.ini does not exist; its notes and the one for the directory merely keep the
    // listing changing.
    for (int round = 0; round < 500; ++round)
    {
        NoteFileCreated(m_Root + "/DataFiles/Core/Other.ini");
        NoteFileCreated(m_Root + "/DataFiles/Core");
        NoteFileRemoved(m_Root + "/DataFiles/Core/Other.ini");
    }
    // Must precede the joins, since the readers loop until they see it.
    stop.store(true);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0u);
}
}  // namespace
