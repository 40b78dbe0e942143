/*
 * Tests the formatter, narrow and wide, for its output, its return values and its mismatch
 * reports. The table tests pass ready-made argument lists to FormatArgsToString, while the
 * truncation and mismatch tests go through the templates that build such lists. The fixture routes
 * reports into file-wide counters, so a test can check both what a bad format printed and how
 * often it was reported.
 */
#include "platform/text/SNPrintf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The handler is a plain function pointer and cannot carry state, so its results are kept at file
// level.
int s_MismatchCalls = 0;
std::string s_MismatchFormat;

void CountMismatch(const char* format)
{
    ++s_MismatchCalls;
    // Copied, so a test can compare the text after the call without relying on how long the
    // pointer stays valid.
    s_MismatchFormat = format;
}

// Counts reports instead of printing them; every test starts from zero.
class SNPrintfTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_MismatchCalls = 0;
        s_MismatchFormat.clear();
        SetFormatMismatchHandler(&CountMismatch);
    }
    // Puts the default handler back, so later tests do not report into these counters.
    void TearDown() override { SetFormatMismatchHandler(nullptr); }
};

// MakeFormatArg casts an enum to its underlying type, so coRed arrives as an unsigned 3 and still
// matches %d.
enum TColour : uint8_t
{
    coRed = 3
};

struct TCase
{
    const char* m_Name;
    const char* m_Format;
    std::vector<TFormatArg> m_Args;
    // Null means that only the length of the result is checked.
    const char* m_Expected;
    // Counts reports, not bad fields: "%d/%X" with two texts prints two placeholders but expects
    // 1.
    int m_Mismatches = 0;
};

TEST_F(SNPrintfTest, NarrowConversions)
{
    // The arguments hold only pointers into these strings, so both must outlive the table.
    const std::string name = "Lord";
    const std::u16string zoo = u"Zoo";
    // Some rows fix rules that are easy to break. A negative number in hex is cut to the prefix
    // width, so %hX of -1 gives FFFF, but -5000000000 does not fit %X and keeps its 64-bit form. A
    // negative star width aligns left. %c writes 0x4E2D as UTF-8, yet -23 as the single byte E9.
    // Unknown conversions consume no argument, so %d after %y%n still prints 4.
    const TCase cases[] = {
        {"plain", "100%% sure", {}, "100% sure"},
        {"decimal", "%d|%i|%5d|%-5d|%05d|%+d|% d", {MakeFormatArg(42), MakeFormatArg(-7), MakeFormatArg(42), MakeFormatArg(42), MakeFormatArg(-42), MakeFormatArg(3), MakeFormatArg(3)}, "42|-7|   42|42   |-0042|+3| 3"},
        {"precision on integers", "%.3d|%.0d|%5.2d", {MakeFormatArg(7), MakeFormatArg(0), MakeFormatArg(-3)}, "007||  -03"},
        {"int64 min", "%I64d", {MakeFormatArg(INT64_MIN)}, "-9223372036854775808"},
        {"ld and unsigned", "%ld %u %lu", {MakeFormatArg(-5L), MakeFormatArg(4000000000u), MakeFormatArg(uint64_t(1) << 40)}, "-5 4000000000 1099511627776"},
        {"hex", "%x|%X|%#x|%08X|%#o|%o", {MakeFormatArg(255), MakeFormatArg(0xBEEFu), MakeFormatArg(26), MakeFormatArg(0xABCu), MakeFormatArg(8), MakeFormatArg(8)}, "ff|BEEF|0x1a|00000ABC|010|10"},
        {"negative hex at prefix width", "%X|%I64X|%hX|%u", {MakeFormatArg(-1), MakeFormatArg(int64_t(-1)), MakeFormatArg(-1), MakeFormatArg(-1)}, "FFFFFFFF|FFFFFFFFFFFFFFFF|FFFF|4294967295"},
        {"negative too wide for prefix", "%X", {MakeFormatArg(int64_t(-5000000000))}, "FFFFFFFED5FA0E00"},
        {"id form", "%I64X", {MakeFormatArg(uint64_t(0x0000000100000ABCull))}, "100000ABC"},
        {"char and enum", "[%c%3c%c] %d", {MakeFormatArg('A'), MakeFormatArg(char16_t(0x4E2D)), MakeFormatArg(static_cast<char>(-23)), MakeFormatArg(coRed)}, "[A\xE4\xB8\xAD\xE9] 3"},
        {"bool", "%d%d", {MakeFormatArg(true), MakeFormatArg(false)}, "10"},
        {"strings", "%s|%8s|%-6s|%.2s", {MakeFormatArg("abc"), MakeFormatArg(name), MakeFormatArg(std::string_view("ab")), MakeFormatArg("xyz")}, "abc|    Lord|ab    |xy"},
        {"wide text in narrow", "%S and %s", {MakeFormatArg(u"\u00C4rger"), MakeFormatArg(zoo)}, "\xC3\x84rger and Zoo"},
        {"null text", "%s|%.3s", {MakeFormatArg(static_cast<const char*>(nullptr)), MakeFormatArg(static_cast<const char16_t*>(nullptr))}, "(null)|(nu"},
        {"star width and precision", "%*d|%-*d|%.*s|%*s", {MakeFormatArg(4), MakeFormatArg(7), MakeFormatArg(-3), MakeFormatArg(7), MakeFormatArg(2), MakeFormatArg("abcdef"), MakeFormatArg(-3), MakeFormatArg("x")}, "   7|7  |ab|x  "},
        {"floating", "%f|%.2f|%8.3f|%e|%g|%lf", {MakeFormatArg(1.5), MakeFormatArg(2.345f), MakeFormatArg(-3.14159), MakeFormatArg(1234.5), MakeFormatArg(0.0001), MakeFormatArg(2.0)}, "1.500000|2.35|  -3.142|1.234500e+03|0.0001|2.000000"},
        {"integer for floating", "%.1f", {MakeFormatArg(3)}, "3.0"},
        {"pointer", "%p", {MakeFormatArg(reinterpret_cast<const void*>(uintptr_t(0xABCDEF)))}, "0000000000ABCDEF"},
        {"extra arguments are ignored", "%d", {MakeFormatArg(1), MakeFormatArg(2)}, "1"},
        {"missing argument", "%d and %s", {MakeFormatArg(1)}, "1 and <?>", 1},
        {"number for text", "Hello %s", {MakeFormatArg(12)}, "Hello <?>", 1},
        {"text for number", "%d/%X", {MakeFormatArg("x"), MakeFormatArg(u"y")}, "<?>/<?>", 1},
        {"double for integer", "%d", {MakeFormatArg(1.5)}, "<?>", 1},
        {"pointer only for %p", "%p|%x", {MakeFormatArg(5), MakeFormatArg(static_cast<const void*>(nullptr))}, "<?>|<?>", 1},
        {"text for star", "%*d", {MakeFormatArg("x"), MakeFormatArg(5)}, "<?>", 1},
        {"unknown and %n take nothing", "%y%n%d", {MakeFormatArg(4)}, "<?><?>4", 1},
        {"format ends in a conversion", "abc%-5", {}, "abc<?>", 1},
        {"huge width is capped", "%999999999999999999999d", {MakeFormatArg(1)}, nullptr},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        // SetUp runs once per test, not per row, so the count has to restart here.
        s_MismatchCalls = 0;
        const std::string text = FormatArgsToString(test.m_Format, test.m_Args.data(), test.m_Args.size());
        // The row without an expected text asks for an enormous width and must stop at 65536
        // characters.
        if (test.m_Expected)
            EXPECT_EQ(text, test.m_Expected);
        else
            EXPECT_EQ(text.size(), 65536u);
        EXPECT_EQ(s_MismatchCalls, test.m_Mismatches);
    }
}

TEST_F(SNPrintfTest, WideConversions)
{
    struct TWideCase
    {
        const char* m_Name;
        const char16_t* m_Format;
        std::vector<TFormatArg> m_Args;
        const char16_t* m_Expected;
    };
    // Narrow text is widened byte by byte, so C4 becomes U+00C4. Precision counts UTF-16 units but
    // does not split a pair: U+1F600 takes two, so %.1s prints nothing and %.2s prints it whole.
    const TWideCase cases[] = {
        {"own width text", u"%s!", {MakeFormatArg(u"\u4E2D\u6587")}, u"\u4E2D\u6587!"},
        {"narrow text widened as Latin-1", u"%S|%-4S|", {MakeFormatArg("\xC4pfel"), MakeFormatArg("ab")}, u"\u00C4pfel|ab  |"},
        {"id and count", u"Unit %I64X has %ld", {MakeFormatArg(uint64_t(0xFEDCBA9876543210ull)), MakeFormatArg(12L)}, u"Unit FEDCBA9876543210 has 12"},
        {"precision keeps pairs whole", u"[%.1s][%.2s]", {MakeFormatArg(u"\U0001F600"), MakeFormatArg(u"\U0001F600")}, u"[][\U0001F600]"},
        {"char above the BMP", u"%c", {MakeFormatArg(0x1F600)}, u"\U0001F600"},
        {"float", u"%.3f", {MakeFormatArg(0.5)}, u"0.500"},
    };
    for (const TWideCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        EXPECT_EQ(FormatArgsToString(test.m_Format, test.m_Args.data(), test.m_Args.size()), test.m_Expected);
    }
    // The count is not reset between rows, so this one check covers the whole table.
    EXPECT_EQ(s_MismatchCalls, 0);
}

TEST_F(SNPrintfTest, TruncationReturnsMinusOneAndTerminates)
{
    // Room for five characters and the terminator.
    char narrow[6];
    EXPECT_EQ(SNPrintf(narrow, sizeof(narrow), "%s", "abcde"), 5);
    EXPECT_STREQ(narrow, "abcde");
    EXPECT_EQ(SNPrintf(narrow, sizeof(narrow), "%s", "abcdef"), -1);  // one too many for the terminator
    EXPECT_STREQ(narrow, "abcde");
    // The full text is nine spaces and a digit; the first five spaces fit.
    EXPECT_EQ(SNPrintf(narrow, sizeof(narrow), "%10d", 1), -1);
    EXPECT_STREQ(narrow, "     ");
    EXPECT_EQ(SNPrintf(narrow, 1, "x"), -1);
    EXPECT_STREQ(narrow, "");

    char16_t wide[8];
    // The full text "id=123456789" has 12 characters, of which seven fit before the terminator.
    EXPECT_EQ(SNPrintfW(wide, 8, u"%s=%I64X", u"id", uint64_t(0x123456789)), -1);
    EXPECT_EQ(std::u16string(wide), u"id=1234");
    EXPECT_EQ(SNPrintfW(wide, 8, u"%d", 1234567), 7);
    EXPECT_EQ(std::u16string(wide), u"1234567");

    char untouched[2] = {'q', 'q'};
    EXPECT_EQ(SNPrintf(untouched, 0, "x"), -1);
    // An empty result loses nothing, so even size 0 returns 0 and not -1.
    EXPECT_EQ(SNPrintf(untouched, 0, ""), 0);
    EXPECT_EQ(untouched[0], 'q');
    // The string form is not bound to a caller's buffer: 300 letters, a dash and a digit make 302.
    EXPECT_EQ(StrPrintf("%s-%d", std::string(300, 'a'), 1).size(), 302u);
}

// A format read from a data file reports once per call with its own text, and prints
// the placeholder in place of each bad field, also when it is cut.
TEST_F(SNPrintfTest, MismatchedDataFormatPrintsPlaceholderAndReportsOnce)
{
    char16_t out[64];
    const char16_t* fromData = u"%s gains %d gold from %s";
    // The arguments are swapped and one is missing. A mismatched conversion still uses up its
    // argument: if %s left 250 in place, %d would print it. Text and three placeholders add up to
    // 27 characters.
    EXPECT_EQ(SNPrintfW(out, 64, fromData, 250, u"Ruby"), 27);
    EXPECT_EQ(std::u16string(out), u"<?> gains <?> gold from <?>");
    EXPECT_EQ(s_MismatchCalls, 1);
    // The wide format reaches the handler in narrow form.
    EXPECT_EQ(s_MismatchFormat, "%s gains %d gold from %s");

    char small[3];
    // The placeholder is cut like any other text, and the mismatch is still reported.
    EXPECT_EQ(SNPrintf(small, sizeof(small), "%d", "text"), -1);
    EXPECT_STREQ(small, "<?");
    // One report from each of the two calls, as nothing resets the count within this test.
    EXPECT_EQ(s_MismatchCalls, 2);
    // A null format gives an empty text.
    EXPECT_EQ(StrPrintf(static_cast<const char*>(nullptr)), "");
}
}  // namespace
