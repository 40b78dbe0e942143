#include "platform/image/DxtDecoder.h"

#include <algorithm>

namespace
{
struct TColour
{
    uint8_t b, g, r, a;
};

TColour Expand565(uint16_t c)
{
    const uint8_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return {uint8_t((b << 3) | (b >> 2)), uint8_t((g << 2) | (g >> 4)), uint8_t((r << 3) | (r >> 2)), 255};
}

// (weightA x a + weightB x b) / (weightA + weightB), rounded.
uint8_t Mix(uint8_t a, uint8_t b, int weightA, int weightB)
{
    const int total = weightA + weightB;
    return uint8_t((a * weightA + b * weightB + total / 2) / total);
}

TColour MixColour(TColour a, TColour b, int weightA, int weightB)
{
    return {Mix(a.b, b.b, weightA, weightB), Mix(a.g, b.g, weightA, weightB), Mix(a.r, b.r, weightA, weightB), 255};
}

uint16_t Read16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The 4 x 4 texels of an 8-byte colour block; threeColour allows DXT1's transparent mode.
void DecodeColourBlock(const uint8_t* block, bool threeColour, TColour texels[16])
{
    const uint16_t c0 = Read16(block), c1 = Read16(block + 2);
    TColour palette[4] = {Expand565(c0), Expand565(c1), {}, {}};
    if (c0 > c1 || !threeColour)
    {
        palette[2] = MixColour(palette[0], palette[1], 2, 1);
        palette[3] = MixColour(palette[0], palette[1], 1, 2);
    }
    else
    {
        palette[2] = MixColour(palette[0], palette[1], 1, 1);
        palette[3] = {0, 0, 0, 0};
    }
    const uint32_t indices = Read32(block + 4);
    for (int i = 0; i < 16; ++i)
        texels[i] = palette[(indices >> (2 * i)) & 3];
}

void DecodeExplicitAlpha(const uint8_t* block, TColour texels[16])
{
    for (int i = 0; i < 16; ++i)
    {
        const uint8_t nibble = (block[i / 2] >> (4 * (i & 1))) & 15;
        texels[i].a = uint8_t(nibble * 17);
    }
}

void DecodeInterpolatedAlpha(const uint8_t* block, TColour texels[16])
{
    const uint8_t a0 = block[0], a1 = block[1];
    uint8_t palette[8] = {a0, a1};
    if (a0 > a1)
        for (int i = 1; i < 7; ++i)
            palette[i + 1] = Mix(a0, a1, 7 - i, i);
    else
    {
        for (int i = 1; i < 5; ++i)
            palette[i + 1] = Mix(a0, a1, 5 - i, i);
        palette[6] = 0;
        palette[7] = 255;
    }
    // 48 bits of 3-bit indices, texel 0 in the lowest bits.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        texels[i].a = palette[(bits >> (3 * i)) & 7];
}
}  // namespace

bool DecodeDxt(TGfxFormat format, const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
               uint8_t* out, size_t outPitch)
{
    if (!GfxIsCompressedFormat(format) || width == 0 || height == 0 || !blocks || !out || outPitch < size_t(width) * 4 ||
        size < ImageLevelSize(format, width, height))
        return false;
    const size_t blockBytes = format == gfDxt1 ? 8 : 16;
    const uint32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    for (uint32_t by = 0; by < blocksHigh; ++by)
        for (uint32_t bx = 0; bx < blocksWide; ++bx)
        {
            const uint8_t* block = blocks + (size_t(by) * blocksWide + bx) * blockBytes;
            TColour texels[16];
            if (format == gfDxt1)
                DecodeColourBlock(block, true, texels);
            else
            {
                DecodeColourBlock(block + 8, false, texels);
                if (format == gfDxt3)
                    DecodeExplicitAlpha(block, texels);
                else
                    DecodeInterpolatedAlpha(block, texels);
            }
            // Blocks at the right and bottom edges may hang over the image.
            const uint32_t columns = std::min<uint32_t>(4, width - bx * 4);
            const uint32_t rows = std::min<uint32_t>(4, height - by * 4);
            for (uint32_t y = 0; y < rows; ++y)
            {
                uint8_t* row = out + (size_t(by) * 4 + y) * outPitch + size_t(bx) * 16;
                for (uint32_t x = 0; x < columns; ++x)
                {
                    const TColour& t = texels[y * 4 + x];
                    row[x * 4 + 0] = t.b;
                    row[x * 4 + 1] = t.g;
                    row[x * 4 + 2] = t.r;
                    row[x * 4 + 3] = t.a;
                }
            }
        }
    return true;
}
