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
    TImage result;
    result.Width = source.Width > 1 ? source.Width / 2 : 1;
    result.Height = source.Height > 1 ? source.Height / 2 : 1;
    result.Format = source.Format;
    result.Pixels.resize(size_t(result.Width) * result.Height * 4);
    const uint32_t stepX = source.Width > 1 ? 2 : 1, stepY = source.Height > 1 ? 2 : 1;
    for (uint32_t y = 0; y < result.Height; ++y)
        for (uint32_t x = 0; x < result.Width; ++x)
            for (int channel = 0; channel < 4; ++channel)
            {
                uint32_t sum = 0;
                for (uint32_t dy = 0; dy < stepY; ++dy)
                    for (uint32_t dx = 0; dx < stepX; ++dx)
                        sum += source.Pixels[((size_t(y) * stepY + dy) * source.Width + x * stepX + dx) * 4 + channel];
                const uint32_t count = stepX * stepY;
                result.Pixels[(size_t(y) * result.Width + x) * 4 + channel] = uint8_t((sum + count / 2) / count);
            }
    return result;
}
}  // namespace

uint32_t MipChainLength(uint32_t width, uint32_t height)
{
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
    const uint32_t wanted = MipChainLength(levels[0].Width, levels[0].Height);
    const TImageFormat format = levels[0].Format;
    if (levels.size() >= wanted)
        return;
    // Filter in A8R8G8B8 from the smallest level there is.
    TImage current = levels.back();
    if (IsDxtFormat(format))
    {
        TImage decoded;
        decoded.Width = current.Width;
        decoded.Height = current.Height;
        decoded.Format = ifA8R8G8B8;
        decoded.Pixels.resize(size_t(current.Width) * current.Height * 4);
        if (!DecodeDxt(format, current.Pixels.data(), current.Pixels.size(), current.Width, current.Height,
                       decoded.Pixels.data(), size_t(current.Width) * 4))
            return;   // levels were checked by their reader; cannot happen
        current = std::move(decoded);
    }
    while (levels.size() < wanted)
    {
        current = HalveImage(current);
        if (!IsDxtFormat(format))
        {
            levels.push_back(current);
            continue;
        }
        TImage encoded;
        encoded.Width = current.Width;
        encoded.Height = current.Height;
        encoded.Format = format;
        encoded.Pixels.resize(ImageLevelSize(format, current.Width, current.Height));
        EncodeDxt(format, current.Pixels.data(), current.Width, current.Height, size_t(current.Width) * 4,
                  encoded.Pixels.data());
        levels.push_back(std::move(encoded));
    }
}

bool LoadTextureLevelsFromMemory(const uint8_t* data, size_t size, std::string_view name, bool fullChain,
                                 std::vector<TImage>& levels)
{
    std::vector<TImage> result;
    if (data && size >= 4 && std::memcmp(data, "DDS ", 4) == 0)
    {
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
