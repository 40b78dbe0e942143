#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/image/Image.h"

// The format readers behind ReadImageMemory. Each checks its own bounds, fills out only on
// success and reports a refusal through RefuseImage (one line).
bool ReadPngImage(const uint8_t* data, size_t size, std::string_view name, TImage& out);
bool ReadJpegImage(const uint8_t* data, size_t size, std::string_view name, TImage& out);
bool ReadBmpImage(const uint8_t* data, size_t size, std::string_view name, TImage& out);
bool ReadTgaImage(const uint8_t* data, size_t size, std::string_view name, TImage& out);
// Reads up to maxLevels levels of a DDS file (at least one); 1 gives the first level only.
bool ReadDdsLevels(const uint8_t* data, size_t size, std::string_view name, uint32_t maxLevels,
                   std::vector<TImage>& levels);

// Logs "Recoverable error. Image <name> refused: <why>" to the graphics log and returns
// false.
bool RefuseImage(std::string_view name, const char* why);
// A width and height the readers accept: 1 to c_MaxImageSize.
bool IsImageSizeAllowed(uint64_t width, uint64_t height);
