/*
 * Checks how the core object reads settings, string tables and packed data, and how it hands out
 * host settings and keeps a request to end the process. The fixture writes a small DataFiles tree;
 * Configure then creates the configuration object, lets the core read it and adds Settings.ini,
 * and lookups go through the core's Get members. Whatever a test changes in the tree or in the
 * starting signature has to be in place before Configure. The later tests need no data files and
 * work on plain buffers or core objects of their own.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/tests/TEngineDataFixture.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "groundwork/checksum/Checksum.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/bytes/CByteWriter.h"

namespace
{
const char* c_Settings = "../DataFiles/Settings.ini";

// A pack image: "ZQPK", version 1, count, (name length, name, content length, content) per
// file, then the CRC-32 of everything before it, which is the pack's signature.
std::vector<uint8_t> BuildPack(const std::vector<std::pair<std::string, std::string>>& files, uint32_t& signature)
{
    std::vector<uint8_t> image;
    // The writer appends to image through a reference, so returning image returns all that was
    // written. One file "a" holding "xy" gives 12 header bytes, 4 + 1 + 4 + 2 for its entry and 4
    // for the signature, 27 in all.
    CByteWriter writer(image);
    writer.WriteBytes("ZQPK", 4);
    writer.WriteU32(1);
    writer.WriteU32(static_cast<uint32_t>(files.size()));
    for (const auto& [name, content] : files)
    {
        writer.WriteU32(static_cast<uint32_t>(name.size()));
        writer.WriteBytes(name.data(), name.size());
        writer.WriteU32(static_cast<uint32_t>(content.size()));
        writer.WriteBytes(content.data(), content.size());
    }
    // Goes back to the caller as well, so a test can work out the sum of signatures it expects.
    signature = DSCalc(image.data(), image.size());
    writer.WriteU32(signature);
    return image;
}
}  // namespace

// The core object's configuration members over a real configuration object and a
// throw-away DataFiles tree.
class CCoreGlobalsTest : public TEngineDataFixture
{
protected:
    void SetUp() override
    {
        TEngineDataFixture::SetUp();
        // Wide is stored as UTF-8, five bytes for four characters, which lets the string test tell
        // a character count from a byte count. Empty has a key and no value, unlike a key that is
        // absent.
        WriteDataFile("Settings.ini", "[Numbers]\nHex=0x1F\nDec=42\nNeg=-7\nEmpty=\nBad=abc\nTail=12abc\n"
                                      "HexBare=0x\n[Text]\nLong=abcdefghij\nWide=caf\xC3\xA9\n");
        // Index entries are relative to the language folder: Strings/Names.ini is read from
        // Lang/English/Strings/Names.ini.
        WriteDataFile("Content/StringsIndex.zqx", "Strings/MMIText.ini\nStrings/Names.ini\n");
        WriteDataFile("Lang/English/Strings/MMIText.ini", "[Text]\nHello=Hello\nBlank=\n");
        WriteDataFile("Lang/English/Strings/Names.ini",
                      "[Names]\na=Alpha\nb=Beta\nc=Gamma\n[Nums]\nhex=0x10\nbare=0x\ndec=12\nbad=zz\nneg=-3\n"
                      "[Hollow]\nnothing=\n");
    }

    void TearDown() override
    {
        // A test that never called Configure leaves this null. It is cleared after Destroy because
        // m_Core outlives this method and must not keep a pointer to a destroyed object.
        if (m_Core.m_Configuration)
            m_Core.m_Configuration->Destroy();
        m_Core.m_Configuration = nullptr;
        TEngineDataFixture::TearDown();
    }

    void Configure()
    {
        // The language, the choice between loose files and packs, and the signature are settled
        // here. A second call overwrites the pointer, so the earlier object has to be destroyed
        // first.
        ASSERT_TRUE(ConfigurationCreate(&m_Core.m_Configuration));
        m_Core.ReadConfiguration();
        m_Core.AddConfigFile(c_Settings);
    }

    CCoreGlobals m_Core;
};

// 0x1F is 1 * 16 + 15 = 31, and 12abc yields 12 because reading stops at the first character that
// is no digit. The default of 99 serves both for a key with an empty value and for a missing key.
TEST_F(CCoreGlobalsTest, ConfigIntReadsHexDecimalAndFallsBackOnEmpty)
{
    Configure();
    const struct
    {
        const char* m_Key;
        int32_t m_Expected;
    } cases[] = {
        {"Hex", 31},
        {"Dec", 42},
        {"Neg", -7},
        {"Tail", 12},
        {"Empty", 99},
        {"Missing", 99},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Key);
        EXPECT_EQ(m_Core.GetConfigInt("Numbers", c.m_Key, 99, c_Settings), c.m_Expected);
    }
}

// A value that is present but holds no number ends the process instead of giving the default: abc
// has no decimal digits and 0x has nothing after its prefix. EXPECT_DEATH runs the call in a child
// process and looks for the text in its error output, so the second check still runs.
TEST_F(CCoreGlobalsTest, ConfigIntThatDoesNotParseStops)
{
    Configure();
    EXPECT_DEATH(m_Core.GetConfigInt("Numbers", "Bad", 0, c_Settings), "rc == 1");
    EXPECT_DEATH(m_Core.GetConfigInt("Numbers", "HexBare", 0, c_Settings), "rc == 1");
}

// The result is the length of the whole value, not of what was copied: Long into 4 bytes stores
// abc and a terminator and returns 10, so a result of at least the size means a cut. A missing key
// returns 0 even though the default is copied, and the default is cut as well.
TEST_F(CCoreGlobalsTest, ConfigStringCutsToTheBufferAndReturnsTheValueLength)
{
    Configure();
    const struct
    {
        const char* m_Key;
        uint32_t m_Size;
        uint32_t m_Result;
        const char* m_Buffer;
    } cases[] = {
        {"Long", 64, 10, "abcdefghij"},
        {"Long", 4, 10, "abc"},
        {"Long", 1, 10, ""},
        {"Missing", 64, 0, "fallback"},
        {"Missing", 5, 0, "fall"},
        {"Wide", 64, 4, "caf\xE9"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_Key) + " size " + std::to_string(c.m_Size));
        char narrow[64];
        EXPECT_EQ(m_Core.GetConfigString("Text", c.m_Key, "fallback", narrow, c.m_Size, c_Settings), c.m_Result);
        EXPECT_STREQ(narrow, c.m_Buffer);
        char16_t wide[64];
        EXPECT_EQ(m_Core.GetConfigStringW("Text", c.m_Key, u"fallback", wide, c.m_Size, c_Settings), c.m_Result);
        // Both copies hold one unit per character, so equal lengths show that the wide form cuts
        // at the same place.
        EXPECT_EQ(std::u16string(wide).size(), std::string(c.m_Buffer).size());
    }
}

// With no room even for a terminator, both calls leave the buffer alone and return 0, not the
// value length of 10 that a size of 1 still gives.
TEST_F(CCoreGlobalsTest, ConfigStringOfSizeZeroWritesNothing)
{
    Configure();
    char narrow[4] = {'x', 'y', 'z', 0};
    char16_t wide[4] = {u'x', u'y', u'z', 0};
    EXPECT_EQ(m_Core.GetConfigString("Text", "Long", "d", narrow, 0, c_Settings), 0u);
    EXPECT_EQ(m_Core.GetConfigStringW("Text", "Long", u"d", wide, 0, c_Settings), 0u);
    EXPECT_STREQ(narrow, "xyz");
    EXPECT_EQ(std::u16string(wide), u"xyz");
}

// An entry that exists with no text gives an empty string; the default is for entries that are
// missing. A null default asks for the configuration's own text about the missing entry. The forms
// without a file name look in [Text] of Strings/MMIText.ini.
TEST_F(CCoreGlobalsTest, StringTableTellsEmptyEntriesFromMissingOnes)
{
    Configure();
    CConfiguration& config = *m_Core.m_Configuration;
    const char* names = "Strings/Names.ini";
    EXPECT_EQ(m_Core.GetStringFromStringTable("Names", "a", u"dflt", names), u"Alpha");
    EXPECT_EQ(m_Core.GetStringFromStringTable("Hollow", "nothing", u"dflt", names), u"");
    EXPECT_EQ(m_Core.GetStringFromStringTable("Names", "zz", u"dflt", names), u"dflt");
    EXPECT_EQ(m_Core.GetStringFromStringTable("Names", "zz", nullptr, names),
              config.MissingEntryText(names, "Names", "zz"));
    // The default file and section.
    EXPECT_EQ(m_Core.GetStringFromStringTable("Hello", u"dflt"), u"Hello");
    EXPECT_EQ(m_Core.GetStringFromStringTable("Blank", u"dflt"), u"");
    EXPECT_EQ(m_Core.GetStringFromStringTable("Gone", u"dflt"), u"dflt");
    EXPECT_EQ(m_Core.GetStringFromStringTable("Gone", nullptr), config.MissingDefaultEntryText("Gone"));
}

// Unlike in GetConfigInt, a value that does not parse is no reason to stop: 0x and zz give the
// default of 5, the same as a missing key.
TEST_F(CCoreGlobalsTest, IntFromStringTableFallsBackOnWhatIsNoNumber)
{
    Configure();
    const struct
    {
        const char* m_Key;
        int32_t m_Expected;
    } cases[] = {{"hex", 16}, {"dec", 12}, {"neg", -3}, {"bare", 5}, {"bad", 5}, {"missing", 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Key);
        EXPECT_EQ(m_Core.GetIntFromStringTable("Nums", c.m_Key, 5, "Strings/Names.ini"), c.m_Expected);
    }
}

TEST_F(CCoreGlobalsTest, RandomStringComesFromTheSectionElseTheDefault)
{
    Configure();
    const std::set<std::u16string> names = {u"Alpha", u"Beta", u"Gamma"};
    // Any of the three values may come up, so each draw is checked for membership and not for a
    // particular name.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(names.count(m_Core.GetRandomStringFromStringTable("Names", u"dflt", "Strings/Names.ini")));
    EXPECT_EQ(m_Core.GetRandomStringFromStringTable("NoSuchSection", u"dflt", "Strings/Names.ini"), u"dflt");
    // With neither a section nor a default there is nothing to return, so the call ends the
    // process. The pattern must match the printed text letter for letter.
    EXPECT_DEATH(m_Core.GetRandomStringFromStringTable("NoSuchSection", nullptr, "Strings/Names.ini"),
                 "No Defualt and not found in table");
}

// With loose files nothing is added to the signature, so the 77 set before Configure is still
// there afterwards.
TEST_F(CCoreGlobalsTest, LooseModeLeavesTheDataSignature)
{
    m_Core.m_DataSignature = 77;
    Configure();
    EXPECT_EQ(m_Core.m_DataSignature, 77u);
    EXPECT_EQ(m_Core.GetStringFromStringTable("Hello", nullptr), u"Hello");
}

TEST_F(CCoreGlobalsTest, LanguageThatLeavesTheLangFolderIsRefused)
{
    // DataFiles/Evil, which each of these names reaches, holds a table the index beside it
    // (two folders up, as the index is found from the language folder) would read.
    WriteDataFile("Evil/Strings/MMIText.ini", "[Text]\nHello=Escaped\n");
    // Two folders up from Lang/English is DataFiles, but from DataFiles/Evil it is m_Root, so this
    // second index goes there. Without it the lookup would fail for want of an index, and the test
    // would pass whatever was done with the language name.
    std::filesystem::create_directories(m_Root / "Content");
    std::ofstream(m_Root / "Content/StringsIndex.zqx") << "Strings/MMIText.ini\n";
    for (const char* language : {"../Evil", "..\\Evil", "English/../../Evil"})
    {
        SCOPED_TRACE(language);
        WriteDataFile("Quelvaris.ini", std::string("[Lang]\nLang=") + language + "\n");
        // The language is taken up in Configure, so each name needs a new configuration object.
        // The first round has none to destroy.
        if (m_Core.m_Configuration)
            m_Core.m_Configuration->Destroy();
        m_Core.m_Configuration = nullptr;
        Configure();
        EXPECT_EQ(m_Core.GetStringFromStringTable("Hello", u"none"), u"none");
    }
}

TEST_F(CCoreGlobalsTest, PackedModeSumsTheCoreAndContentSignatures)
{
    // This setting selects the packs; the loose files written by SetUp are then not what the
    // lookups return.
    WriteDataFile("Debug.ini", "[Debug]\nReadDatFile=0\n");
    uint32_t core = 0, content = 0, strings = 0;
    WriteDataBytes("Core/CoreFiles.zqb", BuildPack({{"core/packed.ini", "[S]\nK=0x20\n"}}, core));
    WriteDataBytes("Content/ContentFiles.zqb", BuildPack({{"content/more.ini", "[S]\nK=3\n"}}, content));
    WriteDataBytes("Lang/English/StringsFiles.zqb",
                   BuildPack({{"strings/mmitext.ini", "[Text]\nHello=Packed\n"}}, strings));
    m_Core.m_DataSignature = 5;
    Configure();
    // The strings pack is read, as the last check shows, but its signature is no part of the sum.
    // The unsigned addition may wrap, and does so alike on both sides.
    EXPECT_EQ(m_Core.m_DataSignature, 5u + core + content);
    // Pack entries are found without the ../DataFiles/ part and regardless of case:
    // Core/Packed.ini here is core/packed.ini in the pack.
    EXPECT_EQ(m_Core.GetConfigInt("S", "K", 0, "../DataFiles/Core/Packed.ini"), 32);
    EXPECT_EQ(m_Core.GetConfigInt("S", "K", 0, "../DataFiles/Content/More.ini"), 3);
    EXPECT_EQ(m_Core.GetStringFromStringTable("Hello", nullptr), u"Packed");
}

// The size counts the terminator, so 4 keeps three characters. Each character is reduced to its
// low byte: U+0141 becomes 0x41, the letter A, with no sign that anything was lost.
TEST(CopyWideToNarrowTest, KeepsLowBytesAndTerminatesWithinTheSize)
{
    const struct
    {
        const char16_t* m_Text;
        uint32_t m_Size;
        const char* m_Expected;
    } cases[] = {
        {u"abc", 10, "abc"},
        {u"abcdef", 4, "abc"},
        {u"caf\u00E9", 10, "caf\xE9"},
        {u"\u0141x", 10, "\x41x"},
        {u"", 10, ""},
        {u"abc", 2, "a"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Expected);
        char out[10] = "#########";
        EXPECT_EQ(CopyWideToNarrow(out, c.m_Text, c.m_Size), out);
        EXPECT_STREQ(out, c.m_Expected);
    }
    // Below a size of 2 nothing is written, not even a terminator, so a caller with room for one
    // byte has to terminate it itself.
    for (uint32_t size : {0u, 1u})
    {
        char out[4] = "###";
        CopyWideToNarrow(out, u"abc", size);
        EXPECT_STREQ(out, "###");
    }
}

// A core object without host settings still answers with a record, so callers get no null. Once
// the host sets its own, that very object is returned and not a copy, so it has to live as long as
// it is in use.
TEST(CCoreGlobalsHostSettingsTest, DefaultRecordWhenTheHostGivesNone)
{
    CCoreGlobals core;
    ASSERT_NE(core.GetHostSettings(), nullptr);
    EXPECT_EQ(core.GetHostSettings()->m_SeeAll, 0);
    THostSettings mine;
    mine.m_SeeAll = 1;
    mine.m_PathSteps = 9;
    core.m_HostSettings = &mine;
    EXPECT_EQ(core.GetHostSettings(), &mine);
}

namespace
{
// Nothing passes the logger to the core object; being alive is enough for it to receive the
// records, so a test creates it before making a request.
class TFlushCountingLogger : public TRecordingLogger
{
public:
    void Flush(int, int) override { ++m_Flushes; }
    std::atomic<int> m_Flushes{0};
};
}  // namespace

TEST(CCoreGlobalsProcessEnd, TheFirstRequestIsLoggedFlushedAndKept)
{
    TFlushCountingLogger log;
    CCoreGlobals core;
    EXPECT_FALSE(core.IsProcessEndRequested());
    core.RequestProcessEnd(-1, "the sun element was killed");
    ASSERT_TRUE(core.IsProcessEndRequested());
    EXPECT_EQ(core.GetRequestedExitCode(), -1);
    EXPECT_STREQ(core.GetProcessEndReason(), "the sun element was killed");
    EXPECT_EQ(log.Count("Process end requested (exit code -1): the sun element was killed"), 1u);
    EXPECT_EQ(log.m_Flushes.load(), 1);

    // A later request is still logged and flushed but changes nothing.
    core.RequestProcessEnd(3, nullptr);
    EXPECT_EQ(core.GetRequestedExitCode(), -1);
    EXPECT_STREQ(core.GetProcessEndReason(), "the sun element was killed");
    // A null reason is allowed and is logged as empty text after the colon.
    EXPECT_EQ(log.Count("Process end requested (exit code 3): "), 1u);
    EXPECT_EQ(log.m_Flushes.load(), 2);

    CCoreGlobals longReason;
    // A reason is kept up to 127 characters; the other 173 given here are dropped without an
    // error.
    const std::string text(300, 'r');
    longReason.RequestProcessEnd(5, text.c_str());
    EXPECT_EQ(std::string(longReason.GetProcessEndReason()), std::string(127, 'r'));
}

// Code and reason must come from the same thread. The codes are 10 plus the index into reasons, so
// code 12 has to go with third; a mix of two requests would break that pairing.
TEST(CCoreGlobalsProcessEnd, ConcurrentRequestsKeepOneWholeRequest)
{
    TRecordingLogger log;
    CCoreGlobals core;
    const std::string reasons[] = {"first", "second", "third", "fourth"};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&core, &reasons, t] { core.RequestProcessEnd(10 + t, reasons[t].c_str()); });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(core.IsProcessEndRequested());
    const int32_t code = core.GetRequestedExitCode();
    // Both bounds are asserted because code - 10 is used as an index below.
    ASSERT_GE(code, 10);
    ASSERT_LT(code, 14);
    EXPECT_EQ(core.GetProcessEndReason(), reasons[code - 10]);
}
