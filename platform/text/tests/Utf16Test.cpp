/*
 * Tests the UTF and Latin-1 conversions, the bounded copy and the compares, mostly with tables of
 * inputs and expected results. Malformed input is written as raw bytes or single units, and the
 * expected texts fix how many replacement characters each fault produces.
 */
#include "platform/text/Utf16.h"

#include <gtest/gtest.h>

namespace
{
TEST(Utf16Test, Utf8ToUtf16DecodesAndReplacesMalformedInput)
{
    struct TCase
    {
        const char* m_Name;
        // A std::string keeps its length, so the row with an embedded null is tested with all
        // three characters.
        std::string m_Utf8;
        std::u16string m_Expected;
    };
    // The number of replacements follows from where decoding resumes. E0 needs a second byte from
    // A0 up, so in E0 80 AF the lead fails alone and the two other bytes fail as leads: three in
    // all. E4 B8 at the end is a valid prefix and gives just one.
    const TCase cases[] = {
        {"ascii", "Map.ini", u"Map.ini"},
        {"two bytes", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"three bytes", "\xE4\xB8\xAD", u"\u4E2D"},
        {"four bytes to a pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated at end", "ab\xE4\xB8", u"ab\uFFFD"},
        {"truncated before ascii", "\xF0\x9F\x98z", u"\uFFFDz"},
        {"invalid lead", "\xFF\xFE", u"\uFFFD\uFFFD"},
        {"embedded null", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        EXPECT_EQ(Utf8ToUtf16(test.m_Utf8), test.m_Expected);
    }
}

TEST(Utf16Test, Utf16ToUtf8EncodesAndReplacesUnpairedSurrogates)
{
    struct TCase
    {
        const char* m_Name;
        std::u16string m_Utf16;
        std::string m_Expected;
    };
    const TCase cases[] = {
        {"mixed", u"A\u00E9\u4E2D\U0001F600", "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {"lone high", std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},
        {"lone low", std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
        {"reversed pair", std::u16string({char16_t(0xDC00), char16_t(0xD800)}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        EXPECT_EQ(Utf16ToUtf8(test.m_Utf16), test.m_Expected);
    }
}

TEST(Utf16Test, Latin1RoundTripAndUnmappableCharacters)
{
    EXPECT_EQ(Latin1ToUtf16("\xC4pfel\xFF"), u"\u00C4pfel\u00FF");
    EXPECT_EQ(Utf16ToLatin1(u"\u00C4pfel\u00FF"), "\xC4pfel\xFF");
    EXPECT_EQ(Utf16ToLatin1(u"\u4E2D!"), "?!");
}

TEST(Utf16Test, BoundedCopyAlwaysTerminates)
{
    // Filled with a nonzero value, so a written terminator can be told from an untouched place.
    char16_t buffer[4] = {9, 9, 9, 9};
    EXPECT_EQ(WStrCopy(buffer, 4, u"abcdef"), 3u);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(WStrCopy(buffer, 1, u"abc"), 0u);
    EXPECT_EQ(buffer[0], 0);
    // The call before left a 0 here, which would hide a stray write.
    buffer[0] = 9;
    EXPECT_EQ(WStrCopy(buffer, 0, u"abc"), 0u);
    EXPECT_EQ(buffer[0], 9);  // size 0 writes nothing
    // The view ends inside the literal, so the copy must stop at its length and not at a null.
    EXPECT_EQ(WStrCopy(buffer, 4, std::u16string_view(u"xyzzy", 2)), 2u);
    EXPECT_EQ(std::u16string(buffer), u"xy");
    EXPECT_EQ(WStrCopy(buffer, 4, static_cast<const char16_t*>(nullptr)), 0u);
    EXPECT_EQ(buffer[0], 0);
}

TEST(Utf16Test, CompareAndCaseInsensitiveCompare)
{
    struct TCase
    {
        const char16_t* m_A;
        const char16_t* m_B;
        int m_Cmp;
        int m_ICmp;
    };
    // U+00D7 and U+00F7 lie 0x20 apart like a letter pair but must not fold.
    const TCase cases[] = {
        {u"abc", u"abc", 0, 0},
        {u"ABC", u"abc", -1, 0},
        {u"\u00C4rger", u"\u00E4RGER", -1, 0},  // Latin-1 letters fold
        {u"\u00D7", u"\u00F7", -1, -1},         // the multiplication sign is no letter
        {u"ab", u"abc", -1, -1},
        {u"b", u"A", 1, 1},
        {nullptr, u"", 0, 0},
        {u"\uFFFF", u"a", 1, 1},  // unsigned order
    };
    for (const TCase& test : cases)
    {
        // The rows have no names, so the trace shows both lengths; a null text counts as 0.
        SCOPED_TRACE(testing::Message() << WStrLen(test.m_A) << "/" << WStrLen(test.m_B));
        EXPECT_EQ(WStrCmp(test.m_A, test.m_B), test.m_Cmp);
        EXPECT_EQ(WStrICmp(test.m_A, test.m_B), test.m_ICmp);
        // Swapping the arguments must flip the sign.
        EXPECT_EQ(WStrICmp(test.m_B, test.m_A), -test.m_ICmp);
    }
    EXPECT_EQ(WStrLen(nullptr), 0u);
    EXPECT_TRUE(StrIEquals("Settings.INI", "settings.ini"));
    EXPECT_FALSE(StrIEquals("settings.ini", "settings.in"));
    EXPECT_LT(StrICmp("Alpha", "beta"), 0);
}
}  // namespace
