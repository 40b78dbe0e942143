/*
 * Looks up page paths and page queries in the string table of c_UrlsFile, empty while no core
 * exists, and percent-encodes query text byte by byte.
 */
#include "faceplate/mmi/MMIUrls.h"
#include <cstdint>
#include "bedrock/core/CCoreGlobals.h"
#include "platform/text/Utf16.h"

std::u16string GetMMIUrl(const char* key)
{
    return CoreGlobals ? CoreGlobals->GetStringFromStringTable("URL", key, u"", c_UrlsFile) : std::u16string();
}

std::u16string GetMMIUrlCommand(const char* page)
{
    return CoreGlobals ? CoreGlobals->GetStringFromStringTable("Command", page, u"", c_UrlsFile) : std::u16string();
}

std::u16string EncodeWebQuery(std::u16string_view query)
{
    static constexpr char c_Hex[] = "0123456789ABCDEF";
    std::u16string out;
    for (const char byte : Utf16ToUtf8(query))
    {
        // Unsigned, so the shift below stays within 0 to 15 for bytes above 0x7F: U+00E9 is C3 A9
        // in UTF-8 and becomes "%C3%A9".
        const auto c = uint8_t(byte);
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~' || c == '&' || c == '=' || c == '?';
        if (kept)
            out.push_back(char16_t(c));
        else
            out += {u'%', char16_t(c_Hex[c >> 4]), char16_t(c_Hex[c & 0xF])};
    }
    return out;
}
