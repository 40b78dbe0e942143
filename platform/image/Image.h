#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/device/GfxFormats.h"

// A decoded image as the device takes it: rows top first, tightly packed. Formats are
// gfA8R8G8B8 and gfX8R8G8B8 (32-bit words stored as bytes B, G, R, A; X8R8G8B8 keeps A at
// 255) and gfDxt1/3/5 (rows of 4 x 4 blocks, top row of blocks first).
struct TImage
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    TGfxFormat m_Format = gfA8R8G8B8;
    std::vector<uint8_t> m_Pixels;
};

// Readers refuse anything wider or taller than this.
constexpr uint32_t c_MaxImageSize = 16384;

// Bytes of a tightly packed level.
size_t ImageLevelSize(TGfxFormat format, uint32_t width, uint32_t height);
