/*
 * Checks name normalising, ini parsing, pack images and the look-ups of CFileConfiguration against
 * a small data tree on disk. The fixture writes that tree into a fresh temporary folder for each
 * of its tests and removes it afterwards, so a test may delete or rewrite files freely. LoadLoose
 * registers the tree through its two index files; pack tests build images from the same indexes
 * or, through PackBody and SealPack, by hand with chosen faults. The packing tool's test runs a
 * separate program and is skipped where that is not built.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include "groundwork/checksum/Checksum.h"
#include "groundwork/config/CFileConfiguration.h"
#include "groundwork/config/CPackedFile.h"
#include "groundwork/config/ConfigName.h"
#include "groundwork/config/ConfigText.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/files/CPathResolver.h"

namespace
{
namespace fs = std::filesystem;

class CConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/gw_config_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        m_Data = m_Root / "DataFiles";
        // The index holds what its reader has to cope with: a comment, an empty line, a backslash
        // path, blanks around a name and a carriage return.
        Write("Core/CoreIndex.zqx", "; engine files\nMap.ini\n\n  Tables\\Table1.dat  \r\n");
        Write("Core/Map.ini", "[Tables]\n0=Tables/Table1.dat\n[Sizes]\nWidth=0x40\nHeight = 32 \n");
        Write("Core/Tables/Table1.dat", "[Rows]\nb=2\na=1\n[Columns]\nx=\n");
        Write("Content/StringsIndex.zqx", "Strings/MMIText.ini\nStrings/ContentStrings.dat\n");
        Write("Lang/en/Strings/MMIText.ini", "[Text]\nHello=Hello \xC3\xA9t\xC3\xA9\nEmpty=\n[Tips]\nt1=One\nt2=Two\nt3=Three\n");
        Write("Lang/en/Strings/ContentStrings.dat", "[GENERAL]\nSetContract=Contract\n");
    }
    void TearDown() override { fs::remove_all(m_Root); }

    void Write(const std::string& relative, const std::string& text)
    {
        const fs::path path = m_Data / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string Data(const std::string& relative) const { return (m_Data / relative).string(); }
    std::string Lang() const { return Data("Lang/en"); }

    // An ASSERT in a helper returns from the helper only, so after a failed load the calling test
    // still goes on. The string index path starts from the language folder: Lang/en/../../Content
    // is the Content folder beside Core.
    void LoadLoose(CFileConfiguration& config)
    {
        ASSERT_TRUE(config.AddIndexFile(Data("Core/CoreIndex.zqx").c_str()));
        ASSERT_TRUE(config.AddStringIndexFile("../../Content/StringsIndex.zqx", Lang().c_str()));
    }

    fs::path m_Root;
    fs::path m_Data;
};

TEST(ConfigNameTest, SpellingsOfOneFileMatch)
{
    struct TCase
    {
        const char* m_Given;
        const char* m_Normalised;
    };
    // In "./a//b\c.dat" the "." and the empty part between the two slashes vanish, which leaves a,
    // b and c.dat. "../outside.ini" keeps its ".." because no earlier component can absorb it.
    const TCase cases[] = {
        {"../DataFiles/Core/Map.ini", "core/map.ini"},
        {"..\\Datafiles\\core\\MAP.INI", "core/map.ini"},
        {"DataFiles/Core/./Map.ini", "core/map.ini"},
        {"Core/Map.ini", "core/map.ini"},
        {"/tmp/x/DataFiles/Core/Tables/../Map.ini", "core/map.ini"},
        {"../Datafiles/Lang/en/../../Content/StringsIndex.zqx", "content/stringsindex.zqx"},
        {"Strings/MMIText.ini", "strings/mmitext.ini"},
        {"./a//b\\c.dat", "a/b/c.dat"},
        {"../outside.ini", "../outside.ini"},
        {"", ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Given);
        EXPECT_EQ(NormaliseConfigName(c.m_Given), c.m_Normalised);
    }
}

TEST(ConfigTextTest, SectionsAndEntriesKeepFileOrder)
{
    CConfigFile file;
    // Four lines must not be stored: orphan stands before any section, the comment would pass as
    // an entry but for its semicolon, "not an entry" has no equals sign, and "=nokey" has an empty
    // key. "[zeta]" follows "[Alpha]" yet adds y to the first section.
    ParseConfigText("\xEF\xBB\xBF"
                    "orphan=1\r\n[Zeta]\r\nz=1\r\n; comment=no\r\nnot an entry\r\n"
                    "[Alpha]\n b = two words \nA=first\na=second\n[zeta]\ny=2\n[Mid]\n=nokey\nk=caf\xC3\xA9\n",
                    file);
    EXPECT_EQ(file.GetSectionNames(), (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
    const CConfigSection* zeta = file.GetSection("ZETA");
    ASSERT_NE(zeta, nullptr);
    EXPECT_EQ(zeta->GetKeyNames(), (std::vector<std::string>{"z", "y"}));
    const CConfigSection* alpha = file.GetSection("alpha");
    ASSERT_NE(alpha, nullptr);
    ASSERT_EQ(alpha->GetEntries().size(), 2u);
    EXPECT_EQ(alpha->GetEntries()[0], (CConfigSection::TEntry{"b", u"two words"}));
    EXPECT_EQ(*alpha->Find("a"), u"first");
    EXPECT_EQ(*file.GetSection("Mid")->Find("K"), u"caf\u00E9");
    EXPECT_EQ(file.GetSection("Mid")->GetEntries().size(), 1u);
    EXPECT_EQ(file.GetSection("Missing"), nullptr);
    EXPECT_EQ(alpha->Find("none"), nullptr);
}

TEST_F(CConfigurationTest, FileObjectsEnumerateInFileOrder)
{
    CFileConfiguration config;
    LoadLoose(config);
    const CConfigFile* table = config.GetConfigurationFile("../DataFiles/Core/Tables/Table1.dat");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetName(), "core/tables/table1.dat");
    EXPECT_EQ(table->GetSectionNames(), (std::vector<std::string>{"Rows", "Columns"}));
    EXPECT_EQ(table->GetSection("rows")->GetKeyNames(), (std::vector<std::string>{"b", "a"}));
    // Compares pointers: another spelling must reach the very same object, not a second load of
    // the file.
    EXPECT_EQ(config.GetConfigurationFile("Core\\tables\\TABLE1.DAT"), table);
    EXPECT_EQ(config.GetConfigurationFile(Data("Core/Nothing.ini").c_str()), nullptr);
    EXPECT_EQ(config.GetConfigurationFile(nullptr), nullptr);
}

// Registers the same files once loose and once from packs, then compares every section and entry.
// The order of steps matters: the loose side is loaded and the packs are built before the files
// are deleted.
TEST_F(CConfigurationTest, LooseAndPackedFilesGiveTheSameLookUps)
{
    CFileConfiguration loose;
    LoadLoose(loose);

    std::vector<uint8_t> core, strings;
    ASSERT_TRUE(BuildPackFromIndex(Data("Core/CoreIndex.zqx"), ikData, nullptr, core));
    ASSERT_TRUE(BuildPackFromIndex("../../Content/StringsIndex.zqx", ikStrings, Lang().c_str(), strings));
    ASSERT_TRUE(WriteFileAtomically(Data("Core/CoreFiles.zqb"), core.data(), core.size()));
    ASSERT_TRUE(WriteFileAtomically(Data("Lang/en/StringsFiles.zqb"), strings.data(), strings.size()));
    // Hide the loose files, so nothing can come from the disk.
    fs::remove_all(m_Data / "Core/Tables");
    fs::remove(m_Data / "Core/Map.ini");
    fs::remove_all(m_Data / "Lang/en/Strings");

    CFileConfiguration packed;
    const uint32_t signature = packed.AddPackedFile(Data("Core/CoreFiles.zqb").c_str(), 0x1000100);
    EXPECT_EQ(signature, DSCalc(core.data(), core.size() - 4));
    EXPECT_NE(signature, 0u);
    EXPECT_TRUE(packed.AddPackedStringFile(Data("Lang/en/StringsFiles.zqb").c_str(), 0x1000100));

    ASSERT_EQ(loose.GetFileNames(), packed.GetFileNames());
    // The string index lists MMIText.ini first, yet contentstrings.dat is expected before it: the
    // names come in alphabetical order, not in the order of adding.
    EXPECT_EQ(loose.GetFileNames(), (std::vector<std::string>{"core/map.ini", "core/tables/table1.dat",
                                                              "strings/contentstrings.dat", "strings/mmitext.ini"}));
    for (const std::string& name : loose.GetFileNames())
    {
        SCOPED_TRACE(name);
        const CConfigFile* a = loose.GetConfigurationFile(name.c_str());
        const CConfigFile* b = packed.GetConfigurationFile(name.c_str());
        // Stops on a null, since both pointers are used below. The equal section names asserted
        // next make sure that b has each section the loop asks it for.
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->GetSectionNames(), b->GetSectionNames());
        for (const CConfigSection& section : a->GetSections())
            EXPECT_EQ(section.GetEntries(), b->GetSection(section.GetName().c_str())->GetEntries());
    }
    struct TCase
    {
        const char* m_File;
        const char* m_Section;
        const char* m_Key;
        const char16_t* m_Value;
    };
    // Values stay text, so 0x40 is not turned into 64, and a key that does not exist (Depth) reads
    // as an empty string from both sides.
    const TCase cases[] = {
        {"../DataFiles/Core/Map.ini", "Sizes", "Width", u"0x40"},
        {"..\\Datafiles\\core\\map.ini", "SIZES", "height", u"32"},
        {"../DataFiles/Core/Map.ini", "Tables", "0", u"Tables/Table1.dat"},
        {"Strings/MMIText.ini", "Text", "Hello", u"Hello \u00E9t\u00E9"},
        {"Strings/ContentStrings.dat", "GENERAL", "SetContract", u"Contract"},
        {"Core/Map.ini", "Sizes", "Depth", u""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_File) + " " + c.m_Key);
        EXPECT_EQ(loose.ReadSetting(c.m_File, c.m_Section, c.m_Key), c.m_Value);
        EXPECT_EQ(packed.ReadSetting(c.m_File, c.m_Section, c.m_Key), c.m_Value);
        EXPECT_EQ(loose.ReadStringEntry(c.m_File, c.m_Section, c.m_Key),
                  packed.ReadStringEntry(c.m_File, c.m_Section, c.m_Key));
    }
}

TEST_F(CConfigurationTest, PackingToolWritesWhatTheLibraryPacks)
{
    const fs::path tool = fs::current_path() / "bin" / "zqpack";
    if (!fs::exists(tool))
        GTEST_SKIP() << "zqpack not built in " << tool;
    const std::string out = (m_Root / "out.zqb").string();
    const std::string command = tool.string() + " '" + Data("Core/CoreIndex.zqx") + "' '" + out + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<uint8_t> written, expected;
    ASSERT_TRUE(ReadWholeFile(out, written));
    ASSERT_TRUE(BuildPackFromIndex(Data("Core/CoreIndex.zqx"), ikData, nullptr, expected));
    EXPECT_EQ(written, expected);
    // After --strings come the base directory, the index relative to it, and the output, which
    // here replaces the core pack written above.
    const std::string stringsCommand = tool.string() + " --strings '" + Lang() +
                                       "' ../../Content/StringsIndex.zqx '" + out + "' > /dev/null";
    ASSERT_EQ(std::system(stringsCommand.c_str()), 0);
    CFileConfiguration config;
    EXPECT_TRUE(config.AddPackedStringFile(out.c_str(), 0));
    EXPECT_EQ(config.ReadStringEntry("Strings/ContentStrings.dat", "GENERAL", "SetContract"), u"Contract");
    EXPECT_NE(std::system((tool.string() + " only-one-argument 2> /dev/null").c_str()), 0);
}

// A pack image with a correct checksum over whatever body is given.
std::vector<uint8_t> SealPack(std::vector<uint8_t> body)
{
    // The checksum is taken before the writer adds to the same vector, because it must cover the
    // body only. Seek moves behind the last byte, so the four checksum bytes follow the body.
    const uint32_t crc = DSCalc(body.data(), body.size());
    CByteWriter writer(body);
    writer.Seek(body.size());
    writer.WriteU32(crc);
    return body;
}

// Writes one file record whose count and length fields say whatever the caller states, independent
// of the bytes that follow: a nameLength of 200 with the name "a" claims 200 bytes and supplies
// one. `magic` must hold at least four characters. With a one-byte name and one byte of content
// the body has 4 + 4 + 4 + 4 + 1 + 4 + 1 = 22 bytes.
std::vector<uint8_t> PackBody(uint32_t count, uint32_t nameLength, const std::string& name, uint32_t contentLength,
                              const std::string& content, const char* magic = "ZQPK", uint32_t version = 1)
{
    std::vector<uint8_t> body;
    CByteWriter writer(body);
    writer.WriteBytes(magic, 4);
    writer.WriteU32(version);
    writer.WriteU32(count);
    writer.WriteU32(nameLength);
    writer.WriteBytes(name.data(), name.size());
    writer.WriteU32(contentLength);
    writer.WriteBytes(content.data(), content.size());
    return body;
}

TEST_F(CConfigurationTest, TruncatedOrCorruptPacksAreRefused)
{
    // The image has 12 bytes of header, two records of 4 + 10 + 4 + 8 = 26 bytes and the checksum,
    // 68 in all. The cuts and the flipped byte below rely on this layout.
    const std::vector<uint8_t> good = BuildPackImage({{"core/a.ini", "[S]\nk=v\n"}, {"core/b.ini", "[T]\nx=1\n"}});
    std::vector<TPackedEntry> entries;
    uint32_t signature = 0;
    ASSERT_TRUE(ParsePackImage(good.data(), good.size(), "good", entries, signature));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].m_Content, "[T]\nx=1\n");

    struct TCase
    {
        const char* m_Name;
        std::vector<uint8_t> m_Image;
    };
    std::vector<TCase> cases;
    // Sizes 0 and 3 end before the magic is complete, 15 inside the first name length and 20
    // inside the first name; 63 loses the checksum and one content byte, 67 only the last checksum
    // byte.
    for (size_t cut : {size_t(0), size_t(3), size_t(15), size_t(20), good.size() - 5, good.size() - 1})
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
    std::vector<uint8_t> flipped = good;
    // Byte 30 is the first content byte of core/a.ini (12 + 4 + 10 + 4), so '[' becomes 'K' while
    // the lengths stay right; only the checksum gives it away.
    flipped[30] ^= 0x10;
    cases.push_back({"flipped byte", flipped});
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    cases.push_back({"trailing byte", trailing});
    // From here on the checksum is correct, so the refusal has to come from the altered field
    // itself.
    cases.push_back({"wrong magic", SealPack(PackBody(1, 1, "a", 1, "x", "ZQPX"))});
    cases.push_back({"wrong version", SealPack(PackBody(1, 1, "a", 1, "x", "ZQPK", 2))});
    cases.push_back({"huge count", SealPack(PackBody(0xFFFFFFFFu, 1, "a", 1, "x"))});
    cases.push_back({"count beyond the files", SealPack(PackBody(2, 1, "a", 1, "x"))});
    cases.push_back({"empty name", SealPack(PackBody(1, 0, "", 1, "x"))});
    cases.push_back({"name past the end", SealPack(PackBody(1, 200, "a", 1, "x"))});
    cases.push_back({"content past the end", SealPack(PackBody(1, 1, "a", 0x7FFFFFFFu, "x"))});
    // The one content byte and the four checksum bytes make exactly 5, so this is refused only if
    // the checksum is not counted as file content.
    cases.push_back({"content length cut", SealPack(PackBody(1, 1, "a", 5, "x"))});
    cases.push_back({"bytes after the files", SealPack(PackBody(1, 1, "a", 0, "xyz"))});
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_Name) + " size " + std::to_string(c.m_Image.size()));
        std::vector<TPackedEntry> out;
        uint32_t value = 0;
        EXPECT_FALSE(ParsePackImage(c.m_Image.data(), c.m_Image.size(), c.m_Name, out, value));
        // A refused image must leave neither the entries read before the fault nor a signature.
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(value, 0u);
    }
    // The same helpers with truthful fields give an accepted image, which shows that the cases
    // above fail for their altered field and not for a slip in the helpers.
    const std::vector<uint8_t> minimal = SealPack(PackBody(1, 1, "a", 1, "x"));
    EXPECT_TRUE(ParsePackImage(minimal.data(), minimal.size(), "minimal", entries, signature));

    // Seven bytes off the end are the checksum and the last three bytes of content. AddPackedFile
    // answers a refusal with 0, and after both failures no name may be registered.
    std::vector<uint8_t> cut(good.begin(), good.end() - 7);
    ASSERT_TRUE(WriteFileAtomically(Data("Core/Cut.zqb"), cut.data(), cut.size()));
    CFileConfiguration config;
    EXPECT_EQ(config.AddPackedFile(Data("Core/Cut.zqb").c_str(), 0), 0u);
    EXPECT_FALSE(config.AddPackedStringFile(Data("Core/Missing.zqb").c_str(), 0));
    EXPECT_TRUE(config.GetFileNames().empty());
}

TEST_F(CConfigurationTest, StringTablesUseDefaultsAndShowMissingEntries)
{
    CFileConfiguration config;
    LoadLoose(config);
    config.SetDefaultStringFile("Strings/MMIText.ini");
    config.SetDefaultStringSection("Text");
    EXPECT_EQ(config.ReadDefaultStringEntry("hello"), u"Hello \u00E9t\u00E9");
    // Empty exists with an empty value, and a missing entry reads as empty too; only the Has calls
    // tell the two apart.
    EXPECT_TRUE(config.HasDefaultStringEntry("Empty"));
    EXPECT_EQ(config.ReadDefaultStringEntry("Empty"), u"");
    EXPECT_FALSE(config.HasDefaultStringEntry("Nope"));
    // A null file name stands for the default file set above, while the section given here
    // replaces the default one.
    EXPECT_TRUE(config.HasStringEntry(nullptr, "Tips", "t2"));
    EXPECT_TRUE(config.HasStringEntry("Strings/ContentStrings.dat", "GENERAL", "SetContract"));
    EXPECT_FALSE(config.HasStringEntry("Strings/ContentStrings.dat", "GENERAL", "Other"));
    EXPECT_TRUE(config.HasStringEntry("../DataFiles/Core/Map.ini", "Sizes", "Width"));  // plain ini files too
    EXPECT_EQ(config.ReadStringEntry("Strings/Unknown.dat", "A", "B"), u"");
    // The placeholder shows section and key but not the file, and null parts come out empty, as in
    // "<:>".
    EXPECT_EQ(config.MissingEntryText("Strings/X.dat", "GENERAL", "Key"), u"<GENERAL:Key>");
    EXPECT_EQ(config.MissingDefaultEntryText("Nope"), u"<Text:Nope>");
    EXPECT_EQ(config.MissingEntryText(nullptr, nullptr, nullptr), u"<:>");
}

TEST_F(CConfigurationTest, RandomEntriesFollowTheSeed)
{
    CFileConfiguration config;
    LoadLoose(config);
    auto draw = [&config](uint32_t seed) {
        config.SetRandomSeed(seed);
        std::vector<std::u16string> picks;
        for (int i = 0; i < 30; ++i)
            picks.push_back(config.RandomStringEntry("Strings/MMIText.ini", "Tips"));
        return picks;
    };
    const auto first = draw(7);
    EXPECT_EQ(draw(7), first);
    EXPECT_NE(draw(8), first);
    std::set<std::u16string> seen(first.begin(), first.end());
    // All three tips must turn up within the 30 picks. With the seed fixed the outcome is the same
    // on each run.
    EXPECT_EQ(seen, (std::set<std::u16string>{u"One", u"Two", u"Three"}));
    EXPECT_EQ(config.RandomStringEntry("Strings/MMIText.ini", "NoSuchSection"), u"");
    EXPECT_EQ(config.RandomStringEntry("Strings/None.ini", "Tips"), u"");
}

TEST_F(CConfigurationTest, FilesAreAddedDroppedReloadedAndFoundOnDemand)
{
    CFileConfiguration config;
    Write("Client.ini", "[Garbage]\nElementsPerTick=100\n");
    const std::string client = Data("Client.ini");
    // Not added by anyone: read from the disk at the first look-up.
    EXPECT_EQ(config.ReadSetting(client.c_str(), "Garbage", "ElementsPerTick"), u"100");
    Write("Client.ini", "[Garbage]\nElementsPerTick=250\n");
    // The first look-up keeps the parsed file, so the new text on disk stays unseen until
    // ReloadFile.
    EXPECT_EQ(config.ReadSetting(client.c_str(), "Garbage", "ElementsPerTick"), u"100");
    EXPECT_TRUE(config.ReloadFile(client.c_str()));
    EXPECT_EQ(config.ReadSetting(client.c_str(), "Garbage", "ElementsPerTick"), u"250");

    const std::string later = Data("Later.ini");
    EXPECT_EQ(config.GetConfigurationFile(later.c_str()), nullptr);
    Write("Later.ini", "[A]\nb=c\n");
    EXPECT_EQ(config.GetConfigurationFile(later.c_str()), nullptr);  // the miss is remembered
    // Adding the file explicitly overrides the remembered miss. The short name then finds it,
    // since everything up to DataFiles is cut from the full path.
    EXPECT_TRUE(config.AddIniFile(later.c_str()));
    EXPECT_EQ(config.ReadSetting("later.ini", "a", "B"), u"c");

    EXPECT_TRUE(config.DropFile("../DataFiles/LATER.INI"));
    EXPECT_FALSE(config.DropFile("../DataFiles/LATER.INI"));
    EXPECT_FALSE(config.ReloadFile("Never.ini"));
    EXPECT_FALSE(config.AddIniFile(Data("Never.ini").c_str()));
    EXPECT_FALSE(config.AddIndexFile(Data("Never.zqx").c_str()));

    // An index with a missing file returns false but is not undone. The reset below matters:
    // client.ini is already known from the look-ups above, so only an emptied list shows that the
    // index itself added it.
    Write("Partial.zqx", "Client.ini\nGone.ini\n");
    EXPECT_FALSE(config.AddIndexFile(Data("Partial.zqx").c_str()));  // reports the missing file ...
    config.ResetFileLists();
    EXPECT_TRUE(config.GetFileNames().empty());
    EXPECT_FALSE(config.AddIndexFile(Data("Partial.zqx").c_str()));
    EXPECT_EQ(config.GetFileNames(), (std::vector<std::string>{"client.ini"}));  // ... and keeps the others
}

TEST_F(CConfigurationTest, ReadsRunWhileFilesChange)
{
    CFileConfiguration config;
    LoadLoose(config);
    Write("Extra.ini", "[E]\nk=v\n");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load())
            {
                if (config.ReadSetting("../DataFiles/Core/Map.ini", "Sizes", "Width") != u"0x40")
                    ++wrong;
                if (config.ReadStringEntry("Strings/MMIText.ini", "Text", "Empty") != u"")
                    ++wrong;
                // Extra.ini comes and goes, so a reader may get nothing or the full value, but no
                // third result. The short name here and the full path used by the writing loop are
                // one registered name.
                const std::u16string extra = config.ReadSetting("Extra.ini", "E", "k");
                if (!extra.empty() && extra != u"v")
                    ++wrong;
            }
        });
    const std::string extra = Data("Extra.ini");
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_TRUE(config.AddIniFile(extra.c_str()));
        EXPECT_TRUE(config.ReloadFile(extra.c_str()));
        EXPECT_TRUE(config.DropFile(extra.c_str()));
    }
    // The readers loop until they see stop, so it has to be set before the joins, and the count is
    // final only after them.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(CConfigurationTest, CreatedThroughTheFactory)
{
    CConfiguration* config = nullptr;
    ASSERT_TRUE(ConfigurationCreate(&config));
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->AddIniFile(Data("Core/Map.ini").c_str()));
    EXPECT_EQ(config->ReadSetting("../DataFiles/Core/Map.ini", "Sizes", "Width"), u"0x40");
    // Destroy ends the object's life, so the pointer must not be used after it.
    config->Destroy();
    EXPECT_FALSE(ConfigurationCreate(nullptr));
}
}  // namespace
