/*
 * Tests small helpers of the interface: ordering UTF-16 text, widening narrow text, writing
 * settings files and finding engine elements by their ids. The text tests are plain tables, while
 * the settings and element tests work on the data files and the engine core that TMMIFixture
 * supplies. Settings pass through a profile cache, which is flushed before the results are looked
 * at.
 */
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/MMIUtilities.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "platform/files/Profile.h"

namespace
{
class MMIUtilitiesTest : public TMMIFixture
{
protected:
    // Reads the file's bytes from disk without the profile functions, so a test sees what was
    // really written. A file that cannot be opened gives an empty string.
    std::string ReadData(const std::string& name) const
    {
        std::ifstream in(m_Root / "DataFiles" / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(MMIUtilitiesTest, WideComparisonIsUnsignedPerCodeUnit)
{
    // The result is compared exactly, so it has to be -1, 0 or 1 and not just any number of the
    // right sign. Null orders like an empty text.
    const struct
    {
        const char16_t* m_A;
        const char16_t* m_B;
        int m_Expected;
    } cases[] = {
        {u"", u"", 0},
        {u"a", u"ab", -1},
        {u"ab", u"a", 1},
        {u"DButton", u"DButton", 0},
        {u"DButton", u"DLabel", -1},
        // Above 0x7FFF compares as unsigned, not as a negative 16-bit number.
        {u"\x8000", u"\x7FFF", 1},
        {u"\xFFFF", u"a", 1},
        {u"a", u"A", 1},
        {nullptr, u"", 0},
        {nullptr, u"a", -1},
    };
    // The message shows the first code unit as a number, and tests for null first because it would
    // otherwise read through the null pointer.
    for (const auto& c : cases)
        EXPECT_EQ(zq_strcmp(c.m_A, c.m_B), c.m_Expected) << (c.m_A ? "" : "null ") << int(c.m_A ? c.m_A[0] : 0);
}

TEST_F(MMIUtilitiesTest, NarrowTextWidensAsUtf8WhereValidElseAsLatin1)
{
    // The fallback covers the whole text: one invalid sequence makes all its bytes Latin-1, each
    // becoming the character of the same number. \xC0\xAF would be '/' spelled in two bytes, which
    // UTF-8 forbids, so it comes out as two characters.
    const struct
    {
        const char* m_Name;
        std::string m_Text;
        std::u16string m_Expected;
    } cases[] = {
        {"empty", "", u""},
        {"ascii", "Spearman 7", u"Spearman 7"},
        {"utf-8", "Gr\xC3\xBC\xC3\x9F"
                  "e",
         u"Gr\u00FC\u00DFe"},
        {"utf-8 beyond the basic plane", "\xF0\x9F\x99\x82", u"\U0001F642"},
        {"latin-1", "Gr\xFC\xDF"
                    "e",
         u"Gr\u00FC\u00DFe"},
        {"a lone continuation byte is latin-1", "a\x80z", u"a\u0080z"},
        {"truncated utf-8 is latin-1", "ab\xC3", u"ab\u00C3"},
        {"overlong form is latin-1", "\xC0\xAF", u"\u00C0\u00AF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToWideString(c.m_Text), c.m_Expected) << c.m_Name;
}

TEST_F(MMIUtilitiesTest, SettingsStringsKeepTheRestOfTheFileAndBoundTheNames)
{
    WriteDataFile("Editor.ini", "[Keep]\nA=1\n[Other]\nB=2\n");
    const char* file = "../DataFiles/Editor.ini";
    const std::string longSection(300, 's');
    // The section name of 300 letters is cut to 259 and the value is stored as UTF-8.
    EXPECT_TRUE(WriteSettingsString(longSection.c_str(), "Name", u"Gr\u00FC\u00DFe", file));
    EXPECT_TRUE(WriteSettingsString("Other", "B", u"3", file));
    // ReadData does not go through the cache, so the writes have to reach the disk first.
    FlushPrivateProfileCache();
    const std::string text = ReadData("Editor.ini");
    EXPECT_NE(text.find("[" + std::string(259, 's') + "]"), std::string::npos) << text;
    EXPECT_EQ(text.find(std::string(260, 's')), std::string::npos);
    EXPECT_EQ(GetPrivateProfileStdString(std::string(259, 's').c_str(), "Name", "", file), "Gr\xC3\xBC\xC3\x9F"
                                                                                           "e");
    EXPECT_EQ(GetPrivateProfileInt("Keep", "A", 0, file), 1);
    EXPECT_EQ(GetPrivateProfileInt("Other", "B", 0, file), 3);
    // A value that would start a key of its own is refused and the file kept.
    EXPECT_FALSE(WriteSettingsString("Keep", "A", u"1\n[Evil]\nC=1", file));
    FlushPrivateProfileCache();
    EXPECT_EQ(GetPrivateProfileInt("Keep", "A", 0, file), 1);
    EXPECT_EQ(GetPrivateProfileInt("Evil", "C", 0, file), 0);
}

TEST_F(MMIUtilitiesTest, ElementsAreFoundByTheirIdsLowWordAndHighPart)
{
    CPlayerElement* player = Make<CPlayerElement>(0x6000);
    EXPECT_EQ(FindElementById(nullptr, TUniqueID(0x6000, 0)), player);
    EXPECT_EQ(FindElementById(m_Core.GetIDToPointerConverter(), TUniqueID(0x6000, 0)), player);
    // The low part alone is not enough: the same 0x6000 with high part 1 is a different id.
    EXPECT_EQ(FindElementById(nullptr, TUniqueID(0x6000, 1)), nullptr);
    EXPECT_EQ(FindElementById(nullptr, TUniqueID(0x7ABCD, 0)), nullptr);
    EXPECT_EQ(FindElementById(nullptr, NullElementID), nullptr);
    char16_t* text = nullptr;
    // Nothing is compared here; the calls have to return when given a null string and a null
    // pointer.
    FreeBstr(&text);
    FreeBstr(nullptr);
}
}  // namespace
