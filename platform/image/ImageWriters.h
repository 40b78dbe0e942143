#pragma once
#include <cstdint>
#include <string_view>

#include "platform/device/GfxFormats.h"

// Writers for the formats the readers take, from A8R8G8B8 rows (bytes B, G, R, A, top row
// first, tightly packed). Each writes beside the target and renames into place; false, with
// one log line, when it cannot. Used for generated sample media and test files.
[[nodiscard]] bool WriteBmpFile(std::string_view path, const uint8_t* pixels, uint32_t width, uint32_t height);
// Uncompressed 32-bit, top-left origin.
[[nodiscard]] bool WriteTgaFile(std::string_view path, const uint8_t* pixels, uint32_t width, uint32_t height);
// One level in gfDxt1, gfDxt3 or gfDxt5.
[[nodiscard]] bool WriteDdsFile(std::string_view path, const uint8_t* pixels, uint32_t width, uint32_t height,
                                TGfxFormat format);
[[nodiscard]] bool WriteJpegFile(std::string_view path, const uint8_t* pixels, uint32_t width, uint32_t height,
                                 int32_t quality);
