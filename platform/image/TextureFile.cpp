/*
 * Builds the list of levels for a texture from file bytes. A DDS file can supply several levels,
 * other kinds supply one, and CompleteMipChain adds what is missing when a full chain is asked
 * for. Filtering works on four-byte texels, so DXT levels are decoded once, halved repeatedly and
 * encoded again for the list. The caller's vector is replaced only when loading succeeds.
 */
#include "platform/image/TextureFile.h"

#include <cstring>

#include "platform/files/CPathResolver.h"
#include "platform/image/DxtDecoder.h"
#include "platform/image/DxtEncoder.h"
#include "platform/image/ImageFile.h"
#include "platform/image/ImageReaders.h"

namespace
{
// Halves an A8R8G8B8 image by averaging each 2 x 2 (or 2 x 1 at an odd edge) group.
TImage HalveImage(const TImage& source)
{
    // Expects four bytes per texel, so compressed levels must be decoded first.
    TImage result;
    result.m_Width = source.m_Width > 1 ? source.m_Width / 2 : 1;
    result.m_Height = source.m_Height > 1 ? source.m_Height / 2 : 1;
    result.m_Format = source.m_Format;
    result.m_Pixels.resize(size_t(result.m_Width) * result.m_Height * 4);
    // A side that is already 1 has no neighbour to average with, so it steps by 1: a 4 x 1 image
    // becomes 2 x 1 from pairs.
    const uint32_t stepX = source.m_Width > 1 ? 2 : 1, stepY = source.m_Height > 1 ? 2 : 1;
    for (uint32_t y = 0; y < result.m_Height; ++y)
        for (uint32_t x = 0; x < result.m_Width; ++x)
            for (int channel = 0; channel < 4; ++channel)
            {
                uint32_t sum = 0;
                for (uint32_t dy = 0; dy < stepY; ++dy)
                    for (uint32_t dx = 0; dx < stepX; ++dx)
                        sum += source.m_Pixels[((size_t(y) * stepY + dy) * source.m_Width + x * stepX + dx) * 4 + channel];
                const uint32_t count = stepX * stepY;
                // Adding half the count rounds to nearest: a sum of 10 over 4 texels gives (10 +
                // 2) / 4 = 3. Four values of 255 give 1022 / 4 = 255, so opaque alpha stays
                // opaque.
                result.m_Pixels[(size_t(y) * result.m_Width + x) * 4 + channel] = uint8_t((sum + count / 2) / count);
            }
    return result;
}
}  // namespace

uint32_t MipChainLength(uint32_t width, uint32_t height)
{
    // The larger side decides, as the smaller one stays at 1 once it gets there: 256 x 64 gives 9
    // levels, and 5 x 3 gives 3 (5, 2, 1).
    uint32_t size = width > height ? width : height, levels = 1;
    while (size > 1)
    {
        size /= 2;
        ++levels;
    }
    return levels;
}

void CompleteMipChain(std::vector<TImage>& levels)
{
    if (levels.empty())
        return;
    const uint32_t wanted = MipChainLength(levels[0].m_Width, levels[0].m_Height);
    const TGfxFormat format = levels[0].m_Format;
    // A chain that is already long enough is left as it is.
    if (levels.size() >= wanted)
        return;
    // Filter in A8R8G8B8 from the smallest level there is.
    TImage current = levels.back();
    if (GfxIsCompressedFormat(format))
    {
        TImage decoded;
        decoded.m_Width = current.m_Width;
        decoded.m_Height = current.m_Height;
        decoded.m_Format = gfA8R8G8B8;
        decoded.m_Pixels.resize(size_t(current.m_Width) * current.m_Height * 4);
        if (!DecodeDxt(format, current.m_Pixels.data(), current.m_Pixels.size(), current.m_Width, current.m_Height,
                       decoded.m_Pixels.data(), size_t(current.m_Width) * 4))
            return;  // levels were checked by their reader; cannot happen
        current = std::move(decoded);
    }
    while (levels.size() < wanted)
    {
        // current stays uncompressed from step to step, so a level is not filtered from texels
        // that this loop has already compressed.
        current = HalveImage(current);
        if (!GfxIsCompressedFormat(format))
        {
            // Copied, not moved, because the next pass halves current again.
            levels.push_back(current);
            continue;
        }
        TImage encoded;
        encoded.m_Width = current.m_Width;
        encoded.m_Height = current.m_Height;
        encoded.m_Format = format;
        encoded.m_Pixels.resize(ImageLevelSize(format, current.m_Width, current.m_Height));
        EncodeDxt(format, current.m_Pixels.data(), current.m_Width, current.m_Height, size_t(current.m_Width) * 4,
                  encoded.m_Pixels.data());
        levels.push_back(std::move(encoded));
    }
}

bool LoadTextureLevelsFromMemory(const uint8_t* data, size_t size, std::string_view name, bool fullChain,
                                 std::vector<TImage>& levels)
{
    std::vector<TImage> result;
    // DDS is caught here because ReadImageMemory would keep just its first level.
    if (data && size >= 4 && std::memcmp(data, "DDS ", 4) == 0)
    {
        // 32 is above any chain the size limit allows: a side of 16384 needs 15 levels.
        if (!ReadDdsLevels(data, size, name, fullChain ? 32 : 1, result))
            return false;
    }
    else
    {
        TImage image;
        if (!ReadImageMemory(data, size, name, image))
            return false;
        result.push_back(std::move(image));
    }
    if (fullChain)
        CompleteMipChain(result);
    levels = std::move(result);
    return true;
}

bool LoadTextureLevels(std::string_view path, bool fullChain, std::vector<TImage>& levels)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return RefuseImage(path, "cannot read the file");
    return LoadTextureLevelsFromMemory(bytes.data(), bytes.size(), path, fullChain, levels);
}
