/*
 * Answers setting and text lookups from m_Configuration and builds the list of files those lookups
 * draw on. Each getter handles a null m_Configuration by falling back to the caller's default, and
 * an empty setting counts as absent. The two buffer getters fill memory the caller owns, and
 * GetConfigInt parses what GetConfigStringW left in such a buffer. ReadConfiguration registers the
 * ini files first, then uses the same getters to pick the language and to choose between loose and
 * packed content.
 */
#include <string>
#include <string_view>
#include "bedrock/core/CCoreGlobals.h"
#include "groundwork/config/CConfiguration.h"
#include "groundwork/logger/Assert.h"
#include "platform/text/SNPrintf.h"
#include "platform/text/Utf16.h"

namespace
{
const char* c_QuelvarisIni = "../DataFiles/Quelvaris.ini";
const char* c_DebugIni = "../DataFiles/Debug.ini";
constexpr uint32_t c_IntBufferSize = 255;
constexpr uint32_t c_LanguageSize = 1024;
constexpr uint32_t c_PackedFlags = 0x1000100u;

// The public methods accept null names; the configuration object receives an empty string in their
// place.
const char* OrEmpty(const char* text) { return text ? text : ""; }

// digit is written only on success. In base 16 both u'b' and u'B' give 11, while base 10 refuses
// letters, which ends the number there.
bool IsDigitOf(char16_t c, int base, uint32_t& digit)
{
    if (c >= u'0' && c <= u'9')
        digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
        digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
        digit = c - u'A' + 10;
    else
        return false;
    return true;
}

// Reads a leading number the way a scanf conversion does: optional blanks and sign, then
// at least one digit; what follows is ignored. Wraps like the 32-bit conversion.
bool ParseLeadingNumber(std::u16string_view text, int base, int32_t& value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // The sum is unsigned, so overflow wraps with a defined result: "4294967295" comes out as -1.
    // Negating in unsigned as well lets "-2147483648" through without signed overflow.
    uint32_t magnitude = 0;
    uint32_t digit = 0;
    size_t digits = 0;
    for (; i < text.size() && IsDigitOf(text[i], base, digit); ++i, ++digits)
        magnitude = magnitude * static_cast<uint32_t>(base) + digit;
    // Text such as "abc" or a lone sign has no digits; value then keeps what the caller put in it.
    if (digits == 0)
        return false;
    value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
    return true;
}

// "0x..." is hexadecimal after the prefix, anything else signed decimal.
bool ParseSettingNumber(std::u16string_view text, int32_t& value)
{
    // The prefix must be the very first characters. "0x1F" gives 31, but "-0x1F" goes to the
    // decimal reader, which stops at the x and gives 0. A bare "0x" fails for lack of digits.
    if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        return ParseLeadingNumber(text.substr(2), 16, value);
    return ParseLeadingNumber(text, 10, value);
}

// The language names a folder under Lang/: refuse anything that could leave it.
bool IsSafeLanguage(std::u16string_view language)
{
    // Windows takes either slash as a separator. The two dots are refused wherever they stand, so
    // a name like "en..old" fails too.
    return language.find(u'/') == std::u16string_view::npos && language.find(u'\\') == std::u16string_view::npos &&
           language.find(u"..") == std::u16string_view::npos;
}
}  // namespace

// Keeps the low byte of each UTF-16 unit, so characters above U+00FF change: U+0141 becomes 0x41.
// A null text gives an empty string. With size 1 nothing is written, not even the terminator, so
// out must already be terminated in that case.
char* CopyWideToNarrow(char* out, const char16_t* text, uint32_t size)
{
    if (size <= 1 || !out)
        return out;
    uint32_t i = 0;
    for (; text && text[i] && i < size - 1; ++i)
        out[i] = static_cast<char>(text[i] & 0xFF);
    out[i] = 0;
    return out;
}

// Returns the length of the setting found, not of what fits: a 20-character setting read into a
// 10-element buffer returns 20. With a usable buffer, 0 means that out holds the default. size
// counts char16_t elements, not bytes.
uint32_t CCoreGlobals::GetConfigStringW(const char* section, const char* key, const char16_t* defaultValue,
                                        char16_t* out, uint32_t size, const char* file) const
{
    if (size == 0 || !out)
        return 0;
    // The default goes in first, so out is filled both when there is no configuration and when the
    // setting is empty.
    WStrCopy(out, size, defaultValue ? defaultValue : u"");
    if (!m_Configuration)
        return 0;
    const std::u16string value = m_Configuration->ReadSetting(OrEmpty(file), OrEmpty(section), OrEmpty(key));
    if (!value.empty())
        WStrCopy(out, size, std::u16string_view(value));
    QV_ASSERT_TEXT(WStrLen(out) < size, "ZQ_strlen(lpReturnedString)<nSize", lmCore);
    return static_cast<uint32_t>(value.size());
}

uint32_t CCoreGlobals::GetConfigString(const char* section, const char* key, const char* defaultValue, char* out,
                                       uint32_t size, const char* file) const
{
    if (size == 0 || !out)
        return 0;
    const std::string_view fallback = defaultValue ? defaultValue : "";
    // size is at least 1 here, so size - 1 cannot wrap. With size 8 and a 10-character default, 7
    // characters are copied and the terminator lands on index 7.
    const size_t copied = fallback.size() < size - 1 ? fallback.size() : size - 1;
    fallback.copy(out, copied);
    out[copied] = 0;
    if (!m_Configuration)
        return 0;
    const std::u16string value = m_Configuration->ReadSetting(OrEmpty(file), OrEmpty(section), OrEmpty(key));
    if (!value.empty())
        CopyWideToNarrow(out, value.c_str(), size);
    QV_ASSERT_TEXT(std::string_view(out).size() < size, "strlen(lpReturnedString)<nSize", lmCore);
    return static_cast<uint32_t>(value.size());
}

int32_t CCoreGlobals::GetConfigInt(const char* section, const char* key, int32_t defaultValue,
                                   const char* file) const
{
    char16_t buffer[c_IntBufferSize];
    GetConfigStringW(section, key, u"", buffer, c_IntBufferSize, file);
    // The empty default passed above makes an empty buffer the sign of an absent setting.
    if (buffer[0] == 0)
        return defaultValue;
    int32_t value = 0;
    const bool parsed = ParseSettingNumber(buffer, value);
    // Text without a leading number counts as a content error: value stays 0 and defaultValue is
    // not used, unlike in GetIntFromStringTable.
    QV_ASSERT_TEXT(parsed, "rc == 1", lmContent);
    return value;
}

std::u16string CCoreGlobals::GetStringFromStringTable(const char* key, const char16_t* defaultText) const
{
    if (!m_Configuration)
        return defaultText ? defaultText : u"";
    std::u16string entry = m_Configuration->ReadDefaultStringEntry(OrEmpty(key));
    if (!entry.empty())
        return entry;
    // Tells an entry that is present but empty from a missing one. Without this test a
    // deliberately blank text would be replaced by the default.
    if (m_Configuration->HasDefaultStringEntry(OrEmpty(key)))
        return std::u16string();
    if (defaultText)
        return defaultText;
    return m_Configuration->MissingDefaultEntryText(OrEmpty(key));
}

std::u16string CCoreGlobals::GetStringFromStringTable(const char* section, const char* key,
                                                      const char16_t* defaultText, const char* file) const
{
    if (!m_Configuration)
        return defaultText ? defaultText : u"";
    std::u16string entry = m_Configuration->ReadStringEntry(OrEmpty(file), OrEmpty(section), OrEmpty(key));
    if (!entry.empty())
        return entry;
    // Same order as in the overload above: text, present but empty, default, then the
    // missing-entry text.
    if (m_Configuration->HasStringEntry(OrEmpty(file), OrEmpty(section), OrEmpty(key)))
        return std::u16string();
    if (defaultText)
        return defaultText;
    return m_Configuration->MissingEntryText(OrEmpty(file), OrEmpty(section), OrEmpty(key));
}

std::u16string CCoreGlobals::GetRandomStringFromStringTable(const char* section, const char16_t* defaultText,
                                                            const char* file) const
{
    std::u16string entry;
    if (m_Configuration)
        entry = m_Configuration->RandomStringEntry(OrEmpty(file), OrEmpty(section));
    if (!entry.empty())
        return entry;
    // defaultText is required whenever the draw gives nothing, because the return builds a
    // std::u16string from it.
    QV_ASSERT_TEXT(defaultText, "0==\"No Defualt and not found in table\"", lmCore);
    return defaultText;
}

int32_t CCoreGlobals::GetIntFromStringTable(const char* section, const char* key, int32_t defaultValue,
                                            const char* file) const
{
    if (!m_Configuration)
        return defaultValue;
    const std::u16string entry = m_Configuration->ReadStringEntry(OrEmpty(file), OrEmpty(section), OrEmpty(key));
    int32_t value = 0;
    // An absent entry and one that is not a number both end in the default, with no assertion.
    if (entry.empty() || !ParseSettingNumber(entry, value))
        return defaultValue;
    return value;
}

void CCoreGlobals::AddConfigFile(const char* name)
{
    if (m_Configuration)
        (void)m_Configuration->AddIniFile(OrEmpty(name));
}

void CCoreGlobals::ReadConfiguration()
{
    QV_ASSERT(m_Configuration, lmCore);
    m_Configuration->ResetFileLists();
    (void)m_Configuration->AddIniFile(c_QuelvarisIni);
    (void)m_Configuration->AddIniFile(c_DebugIni);
    m_Configuration->SetDefaultStringFile("Strings/MMIText.ini");
    m_Configuration->SetDefaultStringSection("Text");

    char16_t language[c_LanguageSize];
    GetConfigStringW("Lang", "Lang", u"", language, c_LanguageSize, c_QuelvarisIni);
    const bool safeLanguage = IsSafeLanguage(language);
    // A refused language does not stop the load; only the string files are skipped, in both
    // branches below.
    if (!safeLanguage)
        GLog(lmCore, lsSevere, "Refused language \"%s\" of %s: it must name one folder under Lang\n", language,
             c_QuelvarisIni);
    const std::string languageName = Utf16ToUtf8(language);

    if (GetConfigInt("DEBUG", "ReadDatFile", 0, c_DebugIni) != 0)
    {
        // Loose files. The string index names its files relative to the language folder;
        // the folder is handed to the reader instead of becoming the process directory.
        if (safeLanguage)
        {
            const std::string languageFolder = StrPrintf("../Datafiles/Lang/%s", languageName);
            (void)m_Configuration->AddStringIndexFile("../../Content/StringsIndex.zqx", languageFolder.c_str());
        }
        (void)m_Configuration->AddIndexFile("../DataFiles/Content/ContentIndex.zqx");
        (void)m_Configuration->AddIndexFile("../DataFiles/Core/CoreIndex.zqx");
        // Leaving here keeps the packed files from being added on top of the loose ones;
        // m_DataSignature stays as it was.
        return;
    }

    // Only these two packs count towards the signature. The result of the string pack added last
    // is discarded, so the sum does not vary with the language.
    m_DataSignature += m_Configuration->AddPackedFile("../Datafiles/Core/CoreFiles.zqb", c_PackedFlags);
    m_DataSignature += m_Configuration->AddPackedFile("../Datafiles/Content/ContentFiles.zqb", c_PackedFlags);
    if (!safeLanguage)
        return;
    char stringsFile[c_LanguageSize];
    // A negative result means the path did not fit. It is refused rather than used, since a
    // shortened path would name a different file.
    if (SNPrintf(stringsFile, c_LanguageSize, "../Datafiles/Lang/%s/StringsFiles.zqb", languageName) < 0)
    {
        GLog(lmCore, lsSevere, "Refused language of %s: its packed string file name is too long\n", c_QuelvarisIni);
        return;
    }
    (void)m_Configuration->AddPackedStringFile(stringsFile, c_PackedFlags);
}
