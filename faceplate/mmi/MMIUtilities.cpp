/*
 * Compares, widens and stores interface text and resolves ids to elements or relation values to
 * levels. The functions stand alone and keep no state between calls; the id lookup falls back on
 * the core's table, and the settings writer narrows its value to UTF-8 before handing it on. Null
 * text is accepted by the comparison and by the writer.
 */
#include "faceplate/mmi/MMIUtilities.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "groundwork/logger/CLogger.h"
#include "platform/files/Profile.h"
#include "platform/text/Utf16.h"

namespace
{
constexpr size_t c_NameLimit = 259;

std::string Bounded(const char* text)
{
    return text ? std::string(text, std::string_view(text).substr(0, c_NameLimit).size()) : std::string();
}
}  // namespace

int zq_strcmp(const char16_t* a, const char16_t* b)
{
    static const char16_t c_Empty[] = u"";
    const char16_t* left = a ? a : c_Empty;
    const char16_t* right = b ? b : c_Empty;
    while (*left && *left == *right)
        ++left, ++right;
    // The loop stops at the first difference or at the end of both. A prefix sorts first because
    // its terminator is 0: "ab" against "abc" compares 0 with 'c' and gives -1.
    const uint16_t x = uint16_t(*left);
    const uint16_t y = uint16_t(*right);
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool WriteSettingsString(const char* section, const char* key, const char16_t* value, const char* file)
{
    const std::string sectionName = Bounded(section);
    const std::string keyName = Bounded(key);
    const std::string fileName = Bounded(file);
    // The files are read as UTF-8.
    const std::string text = value ? Utf16ToUtf8(value) : std::string();
    // A null key or value keeps its meaning: the section or the key goes.
    if (!WritePrivateProfileString(section ? sectionName.c_str() : nullptr, key ? keyName.c_str() : nullptr,
                                   value ? text.c_str() : nullptr, fileName.c_str()))
    {
        GLog(lmMMI, lsSevere, "Cannot write [%s] %s into %s\n", sectionName, keyName, fileName);
        return false;
    }
    return true;
}

std::u16string ToWideString(std::string_view text)
{
    // Valid UTF-8 comes back unchanged from the round trip; anything else was meant per byte.
    std::u16string wide = Utf8ToUtf16(text);
    // A lone byte E9 is not valid UTF-8, so the round trip differs and the text becomes U+00E9
    // through Latin-1.
    if (Utf16ToUtf8(wide) == text)
        return wide;
    return Latin1ToUtf16(text);
}

void FreeBstr(char16_t**) {}

CEngineElement* FindElementById(const CIDToPointerConverter* table, const TUniqueID& id)
{
    if (!table)
        table = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    return table ? table->GetPointer(id.GetLowPart(), id.GetHighPart()) : nullptr;
}

int32_t DiplomacyValueToLevel(int32_t value)
{
    // Tested first, since -1 is also below 32 and would otherwise give 4.
    if (value == -1)
        return 2;
    if (value < 32)
        return 4;
    if (value < 64)
        return 3;
    if (value < 128)
        return 2;
    // Only 128 itself gives 1: 127 is still 2, and 129 is already 0.
    return value == 128 ? 1 : 0;
}
