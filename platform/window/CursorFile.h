#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A cursor's picture: 32-bit ARGB words (alpha in the top byte), top row first, and the
// hot spot inside it.
struct TCursorImage
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_HotX = 0;
    uint32_t m_HotY = 0;
    std::vector<uint32_t> m_Pixels;
};

// Cursors and icons are at most this wide and tall.
constexpr uint32_t c_MaxCursorSize = 256;

// Readers of the cursor files. Every offset and size in the file is checked; a refusal
// returns false with the reason in `why` and leaves `out` untouched. A PNG picture inside
// is decoded by the image readers, which log their own refusal: `why` is then null so the
// caller does not log the fault twice.
//
// ".cur" (and ".ico"): the icon-file layout, a directory of pictures with hot spots; the
// one of 32 x 32 is taken, else the largest. Pictures are device-independent bitmaps of
// 1, 4, 8, 24 or 32 bits with their AND mask, or PNG.
bool ReadCurFile(const uint8_t* data, size_t size, std::string_view name, TCursorImage& out, const char*& why);
// ".ani": the RIFF "ACON" layout; the frame shown first (by its "seq " chunk when there is
// one) is read as a ".cur".
bool ReadAniFile(const uint8_t* data, size_t size, std::string_view name, TCursorImage& out, const char*& why);
// Either, by the file's first bytes.
bool ReadCursorFile(const uint8_t* data, size_t size, std::string_view name, TCursorImage& out, const char*& why);
