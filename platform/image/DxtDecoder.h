#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/image/Image.h"

// Decodes DXT1, DXT3 or DXT5 blocks into A8R8G8B8 (bytes B, G, R, A), rows top first at
// outPitch bytes. blocks must hold ImageLevelSize(format, width, height) bytes; false for
// a shorter input, a format that is not DXT or a size of 0. A DXT1 block whose first
// colour is not above its second has three colours and transparent black.
[[nodiscard]] bool DecodeDxt(TGfxFormat format, const uint8_t* blocks, size_t size, uint32_t width,
                             uint32_t height, uint8_t* out, size_t outPitch);
