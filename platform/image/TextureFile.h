#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/image/Image.h"

// What a texture loaded from a file is made of: the file's size and format and its levels,
// largest first. fullChain asks for every level down to 1 x 1 (each half the one before,
// at least 1): levels a DDS file stores are taken, the rest are box-filtered from the
// last one and, for DXT, compressed again. No colour key. Refusals as ReadImageFile.
[[nodiscard]] bool LoadTextureLevels(std::string_view path, bool fullChain, std::vector<TImage>& levels);
// The same over bytes in memory.
[[nodiscard]] bool LoadTextureLevelsFromMemory(const uint8_t* data, size_t size, std::string_view name,
                                               bool fullChain, std::vector<TImage>& levels);

// Levels of a full chain for the size: 1 + floor(log2(max(width, height))).
uint32_t MipChainLength(uint32_t width, uint32_t height);
// Appends levels until the chain is complete. levels must hold at least one level.
void CompleteMipChain(std::vector<TImage>& levels);
