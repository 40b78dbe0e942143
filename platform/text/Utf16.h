#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// UTF-16 text as the system keeps it in memory and on the wire. Sizes are in characters,
// the terminating null included where a buffer is named.

size_t WStrLen(const char16_t* text);  // null counts as empty
// Copies at most size - 1 characters and always terminates (nothing when size is 0).
// Returns the number of characters copied.
size_t WStrCopy(char16_t* out, size_t size, const char16_t* text);
size_t WStrCopy(char16_t* out, size_t size, std::u16string_view text);
int WStrCmp(const char16_t* a, const char16_t* b);  // <0, 0, >0; null as empty
// Case-insensitive for ASCII and Latin-1 letters.
int WStrICmp(const char16_t* a, const char16_t* b);
int WStrICmp(std::u16string_view a, std::u16string_view b);
char16_t WCharToLower(char16_t c);

// Conversions. Malformed UTF-8 becomes U+FFFD; unpaired surrogates likewise in UTF-8 output.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Latin1ToUtf16(std::string_view text);
// Characters above 0xFF become '?'.
std::string Utf16ToLatin1(std::u16string_view text);

// Case-insensitive compare of narrow names (sections, keys, file names): ASCII only.
int StrICmp(std::string_view a, std::string_view b);
bool StrIEquals(std::string_view a, std::string_view b);
// Lower-case ASCII copy (other bytes unchanged).
std::string StrAsciiLower(std::string_view text);
