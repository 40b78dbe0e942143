#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Writes rows of A8R8G8B8 pixels (bytes B, G, R, A, top row first, pitch bytes apart) as
// an 8-bit RGBA PNG file, or RGB when keepAlpha is false (screenshots of a back buffer
// whose alpha means nothing). The file is written beside the target and renamed into
// place. False, with one log line, when it cannot be written.
[[nodiscard]] bool WritePngFile(std::string_view path, const uint8_t* pixels, uint32_t width, uint32_t height,
                                size_t pitch, bool keepAlpha);

// The same PNG image in memory, compressed once. False with the reason in `why` when the
// rectangle is bad or the encoder fails.
[[nodiscard]] bool EncodePng(const uint8_t* pixels, uint32_t width, uint32_t height, size_t pitch, bool keepAlpha,
                             std::vector<uint8_t>& out, std::string& why);
