#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/image/Image.h"

// Image file readers: PNG, JPEG, BMP (8, 24 and 32 bits, either row order), TGA (24 and
// 32 bits, raw or run-length, either origin) and DDS (DXT1/3/5, A8R8G8B8, X8R8G8B8). The
// kind comes from the file's signature; a file without one is read as TGA when its name
// ends in ".tga". Sizes of 0 or above c_MaxImageSize, unknown pixel formats, headers
// promising more pixels than the file holds and truncated streams are refused with one
// graphics log line (GfxLog.h) naming the file; out is then untouched. Any thread may read.

// Reads the first level. The path goes through the case-insensitive resolver.
[[nodiscard]] bool ReadImageFile(std::string_view path, TImage& out);
// The same over bytes in memory; name is what the log line calls them.
[[nodiscard]] bool ReadImageMemory(const uint8_t* data, size_t size, std::string_view name, TImage& out);
