/*
 * Converts text between UTF-8, UTF-16 and Latin-1, and copies and compares null-terminated and
 * counted strings. Both UTF conversions work by code point: the decoder splits values from 0x10000
 * up into a surrogate pair, the encoder joins pairs and passes the result to AppendUtf8. Malformed
 * input does not stop a conversion; it yields a replacement character and the loop goes on behind
 * it. The functions share no mutable state.
 */
#include "platform/text/Utf16.h"

#include <cstdint>

namespace
{
constexpr char16_t c_Replacement = 0xFFFD;

// The lead byte carries the top bits and each continuation byte six more: U+00E9 gives 0xC0 | 3
// and 0x80 | 0x29, so C3 A9. The value is not checked here, so the caller must replace surrogates
// first and stay within U+10FFFF.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Independent of the locale, and bytes from 0x80 up pass unchanged, so UTF-8 sequences stay
// intact.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

size_t WStrLen(const char16_t* text)
{
    if (!text)
        return 0;
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

size_t WStrCopy(char16_t* out, size_t size, std::u16string_view text)
{
    if (!out || size == 0)
        return 0;
    // size is at least 1 here, so size - 1 cannot wrap, and one place is kept for the terminator.
    const size_t count = text.size() < size - 1 ? text.size() : size - 1;
    for (size_t i = 0; i < count; ++i)
        out[i] = text[i];
    out[count] = 0;
    return count;
}

size_t WStrCopy(char16_t* out, size_t size, const char16_t* text)
{
    if (!out || size == 0)
        return 0;
    size_t count = 0;
    // Bounded by the buffer, so an unterminated source is read no further than needed.
    while (text && count + 1 < size && text[count])
    {
        out[count] = text[count];
        ++count;
    }
    // A null source skips the loop and leaves an empty string.
    out[count] = 0;
    return count;
}

int WStrCmp(const char16_t* a, const char16_t* b)
{
    static const char16_t c_Empty[] = {0};
    if (!a)
        a = c_Empty;
    if (!b)
        b = c_Empty;
    for (;; ++a, ++b)
    {
        // Units compare as unsigned numbers, not as code points, so a surrogate pair sorts below
        // U+FFFF.
        if (*a != *b)
            return *a < *b ? -1 : 1;
        // Both units are equal here, so one test finds the end of both strings.
        if (*a == 0)
            return 0;
    }
}

char16_t WCharToLower(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 0x20);
    // Latin-1 capitals, except the multiplication sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 0x20);
    return c;
}

int WStrICmp(std::u16string_view a, std::u16string_view b)
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i)
    {
        const char16_t x = WCharToLower(a[i]);
        const char16_t y = WCharToLower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With the common part equal the shorter text sorts first, "ab" before "abc".
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int WStrICmp(const char16_t* a, const char16_t* b)
{
    // A view must not be built from a null pointer, so null becomes the empty string first.
    return WStrICmp(std::u16string_view(a ? a : u""), std::u16string_view(b ? b : u""));
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Enough for any input: each unit written uses up at least one byte.
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n)
    {
        const uint8_t lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x80)
        {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte, which rules out overlong
        // forms, surrogates and values above U+10FFFF.
        size_t length = 0;
        uint8_t low = 0x80, high = 0xBF;
        uint32_t cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, cp = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3, cp = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4, cp = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        }
        // Leads 80 to C1 and F5 to FF end up here. Only one byte is consumed, so C0 AF gives two
        // replacements.
        if (length == 0)
        {
            out += c_Replacement;
            ++i;
            continue;
        }
        // One replacement for the longest valid prefix of a broken sequence.
        size_t used = 1;
        bool complete = true;
        for (; used < length; ++used)
        {
            if (i + used >= n)
            {
                complete = false;
                break;
            }
            const uint8_t next = static_cast<uint8_t>(text[i + used]);
            // The rejected byte is not counted in used and is decoded afresh as a lead: F0 9F 98
            // followed by z gives one replacement, then z.
            if (next < low || next > high)
            {
                complete = false;
                break;
            }
            // The narrowed range applies to the second byte only.
            low = 0x80, high = 0xBF;
            cp = (cp << 6) | (next & 0x3F);
        }
        // used is at least 1, so the loop advances even on broken input.
        i += used;
        if (!complete)
            out += c_Replacement;
        else if (cp < 0x10000)
            out += static_cast<char16_t>(cp);
        else
        {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower bits 0x200 give the pair D83D
            // DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const uint32_t c = text[i];
        // The length test must come before text[i + 1] is read; a high surrogate at the very end
        // falls through to the replacement.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // Skips the low half, which would otherwise be replaced as unpaired.
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            AppendUtf8(out, c_Replacement);
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::u16string Latin1ToUtf16(std::string_view text)
{
    std::u16string out;
    // The cast through uint8_t below prevents sign extension: where char is signed, byte C4 would
    // otherwise become FFC4.
    out.reserve(text.size());
    for (char c : text)
        out += static_cast<char16_t>(static_cast<uint8_t>(c));
    return out;
}

std::string Utf16ToLatin1(std::u16string_view text)
{
    // A surrogate pair gives two question marks, one for each half.
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out += c <= 0xFF ? static_cast<char>(c) : '?';
    return out;
}

int StrICmp(std::string_view a, std::string_view b)
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i)
    {
        // Compared as unsigned bytes, so the order does not depend on whether char is signed.
        const uint8_t x = static_cast<uint8_t>(AsciiLower(a[i]));
        const uint8_t y = static_cast<uint8_t>(AsciiLower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string StrAsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

bool StrIEquals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && StrICmp(a, b) == 0;
}
