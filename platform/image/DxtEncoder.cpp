#include "platform/image/DxtEncoder.h"

#include <algorithm>

namespace
{
uint16_t To565(int r, int g, int b)
{
    return uint16_t(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | ((b * 31 + 127) / 255));
}

void From565(uint16_t c, int rgb[3])
{
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// texels: 16 x (r, g, b, a). transparent marks DXT1 texels to leave out.
void EncodeColourBlock(const int texels[16][4], bool allowTransparent, uint8_t* out)
{
    // End points: the two texels farthest apart, exact for blocks of two colours.
    int low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    bool anyTransparent = false;
    int farthest = -1;
    for (int i = 0; i < 16; ++i)
    {
        if (allowTransparent && texels[i][3] < 128)
        {
            anyTransparent = true;
            continue;
        }
        for (int j = i; j < 16; ++j)
        {
            if (allowTransparent && texels[j][3] < 128)
                continue;
            int distance = 0;
            for (int c = 0; c < 3; ++c)
                distance += (texels[i][c] - texels[j][c]) * (texels[i][c] - texels[j][c]);
            if (distance > farthest)
            {
                farthest = distance;
                std::copy(texels[i], texels[i] + 3, high);
                std::copy(texels[j], texels[j] + 3, low);
            }
        }
    }
    uint16_t c0 = To565(high[0], high[1], high[2]), c1 = To565(low[0], low[1], low[2]);
    // Four colours need c0 > c1, three colours and transparency c0 <= c1.
    if (anyTransparent ? c0 > c1 : c0 < c1)
        std::swap(c0, c1);
    int palette[4][3];
    From565(c0, palette[0]);
    From565(c1, palette[1]);
    const bool fourColours = c0 > c1;
    for (int c = 0; c < 3; ++c)
    {
        if (fourColours)
        {
            palette[2][c] = (2 * palette[0][c] + palette[1][c] + 1) / 3;
            palette[3][c] = (palette[0][c] + 2 * palette[1][c] + 1) / 3;
        }
        else
        {
            palette[2][c] = (palette[0][c] + palette[1][c] + 1) / 2;
            palette[3][c] = 0;
        }
    }
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i)
    {
        int best = 0;
        if (allowTransparent && texels[i][3] < 128)
            best = 3;
        else
        {
            int bestDistance = 1 << 30;
            for (int p = 0; p < (fourColours ? 4 : 3); ++p)
            {
                int distance = 0;
                for (int c = 0; c < 3; ++c)
                    distance += (texels[i][c] - palette[p][c]) * (texels[i][c] - palette[p][c]);
                if (distance < bestDistance)
                    bestDistance = distance, best = p;
            }
        }
        indices |= uint32_t(best) << (2 * i);
    }
    Put16(out, c0);
    Put16(out + 2, c1);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = uint8_t(indices >> (8 * i));
}

void EncodeExplicitAlpha(const int texels[16][4], uint8_t* out)
{
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(((texels[2 * i][3] * 15 + 127) / 255) | (((texels[2 * i + 1][3] * 15 + 127) / 255) << 4));
}

void EncodeInterpolatedAlpha(const int texels[16][4], uint8_t* out)
{
    int a0 = 0, a1 = 255;
    for (int i = 0; i < 16; ++i)
        a0 = std::max(a0, texels[i][3]), a1 = std::min(a1, texels[i][3]);
    int palette[8] = {a0, a1};
    for (int i = 1; i < 7; ++i)
        palette[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
    {
        int best = 0, bestDistance = 256;
        for (int p = 0; p < (a0 > a1 ? 8 : 1); ++p)
            if (std::abs(texels[i][3] - palette[p]) < bestDistance)
                bestDistance = std::abs(texels[i][3] - palette[p]), best = p;
        bits |= uint64_t(best) << (3 * i);
    }
    out[0] = uint8_t(a0);
    out[1] = uint8_t(a1);
    for (int i = 0; i < 6; ++i)
        out[2 + i] = uint8_t(bits >> (8 * i));
}
}  // namespace

void EncodeDxt(TGfxFormat format, const uint8_t* pixels, uint32_t width, uint32_t height, size_t pitch,
               uint8_t* out)
{
    const uint32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    const size_t blockBytes = format == gfDxt1 ? 8 : 16;
    for (uint32_t by = 0; by < blocksHigh; ++by)
        for (uint32_t bx = 0; bx < blocksWide; ++bx)
        {
            // Texels past the edge repeat the last row and column.
            int texels[16][4];
            for (uint32_t i = 0; i < 16; ++i)
            {
                const uint32_t x = std::min(bx * 4 + i % 4, width - 1), y = std::min(by * 4 + i / 4, height - 1);
                const uint8_t* p = pixels + y * pitch + size_t(x) * 4;
                texels[i][0] = p[2];
                texels[i][1] = p[1];
                texels[i][2] = p[0];
                texels[i][3] = p[3];
            }
            uint8_t* block = out + (size_t(by) * blocksWide + bx) * blockBytes;
            if (format == gfDxt1)
                EncodeColourBlock(texels, true, block);
            else
            {
                if (format == gfDxt3)
                    EncodeExplicitAlpha(texels, block);
                else
                    EncodeInterpolatedAlpha(texels, block);
                EncodeColourBlock(texels, false, block + 8);
            }
        }
}
