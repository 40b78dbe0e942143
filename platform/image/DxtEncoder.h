#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/image/Image.h"

// Compresses A8R8G8B8 rows (bytes B, G, R, A, top first, pitch bytes apart) into DXT1,
// DXT3 or DXT5 blocks; out holds ImageLevelSize(format, width, height) bytes. A plain
// end-point fit, good enough for the small levels of a mip chain. DXT1 keeps texels with
// alpha below 128 as transparent black.
void EncodeDxt(TGfxFormat format, const uint8_t* pixels, uint32_t width, uint32_t height, size_t pitch,
               uint8_t* out);
