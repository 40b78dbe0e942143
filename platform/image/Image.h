#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A decoded image as the device takes it: rows top first, tightly packed. A8R8G8B8 and
// X8R8G8B8 pixels are 32-bit words stored as bytes B, G, R, A (X8R8G8B8 keeps A at 255);
// DXT images are rows of 4 x 4 blocks, top row of blocks first.
enum TImageFormat
{
    ifA8R8G8B8,
    ifX8R8G8B8,
    ifDXT1,
    ifDXT3,
    ifDXT5,
};

struct TImage
{
    uint32_t Width = 0;
    uint32_t Height = 0;
    TImageFormat Format = ifA8R8G8B8;
    std::vector<uint8_t> Pixels;
};

// Readers refuse anything wider or taller than this.
constexpr uint32_t c_MaxImageSize = 16384;

bool IsDxtFormat(TImageFormat format);
// Bytes of one row (of pixels, or of blocks for DXT) and of a whole level.
size_t ImageRowPitch(TImageFormat format, uint32_t width);
size_t ImageLevelSize(TImageFormat format, uint32_t width, uint32_t height);
