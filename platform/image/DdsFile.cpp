#include <vector>

#include "platform/bytes/CByteReader.h"
#include "platform/image/ImageReaders.h"

namespace
{
const uint32_t c_Magic = 0x20534444;  // "DDS "
const uint32_t c_HeaderSize = 124;
const uint32_t c_PixelFormatSize = 32;
const uint32_t c_FlagMipCount = 0x20000;
const uint32_t c_PixelAlpha = 0x1;
const uint32_t c_PixelFourCC = 0x4;
const uint32_t c_PixelRgb = 0x40;

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}
}  // namespace

bool ReadDdsLevels(const uint8_t* data, size_t size, std::string_view name, uint32_t maxLevels,
                   std::vector<TImage>& levels)
{
    CByteReader reader(data, size);
    uint32_t magic = 0, headerSize = 0, flags = 0, height = 0, width = 0, pitch = 0, depth = 0, mipCount = 0;
    uint32_t formatSize = 0, formatFlags = 0, fourCC = 0, bitCount = 0, masks[4] = {};
    reader.ReadU32(magic);
    reader.ReadU32(headerSize);
    reader.ReadU32(flags);
    reader.ReadU32(height);
    reader.ReadU32(width);
    reader.ReadU32(pitch);
    reader.ReadU32(depth);
    reader.ReadU32(mipCount);
    reader.Skip(11 * 4);
    reader.ReadU32(formatSize);
    reader.ReadU32(formatFlags);
    reader.ReadU32(fourCC);
    reader.ReadU32(bitCount);
    for (uint32_t& mask : masks)
        reader.ReadU32(mask);
    reader.Skip(5 * 4);  // caps and reserved words
    if (reader.Failed() || magic != c_Magic || headerSize != c_HeaderSize || formatSize != c_PixelFormatSize)
        return RefuseImage(name, "truncated or unknown header");
    if (!IsImageSizeAllowed(width, height))
        return RefuseImage(name, "size out of range");

    TGfxFormat format;
    if (formatFlags & c_PixelFourCC)
    {
        if (fourCC == FourCC('D', 'X', 'T', '1'))
            format = gfDxt1;
        else if (fourCC == FourCC('D', 'X', 'T', '3'))
            format = gfDxt3;
        else if (fourCC == FourCC('D', 'X', 'T', '5'))
            format = gfDxt5;
        else
            return RefuseImage(name, "unknown pixel format");
    }
    else if ((formatFlags & c_PixelRgb) && bitCount == 32 && masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 &&
             masks[2] == 0x000000FF)
    {
        const bool alpha = (formatFlags & c_PixelAlpha) && masks[3] == 0xFF000000;
        format = alpha ? gfA8R8G8B8 : gfX8R8G8B8;
    }
    else
        return RefuseImage(name, "unknown pixel format");

    uint32_t stored = (flags & c_FlagMipCount) && mipCount > 1 ? mipCount : 1;
    std::vector<TImage> result;
    uint32_t w = width, h = height;
    for (uint32_t level = 0; level < stored && level < maxLevels; ++level)
    {
        TImage image;
        image.m_Width = w;
        image.m_Height = h;
        image.m_Format = format;
        image.m_Pixels.resize(ImageLevelSize(format, w, h));
        if (!reader.ReadBytes(image.m_Pixels.data(), image.m_Pixels.size()))
            return RefuseImage(name, "pixel data truncated");
        if (format == gfX8R8G8B8)
            for (size_t i = 3; i < image.m_Pixels.size(); i += 4)
                image.m_Pixels[i] = 255;
        result.push_back(std::move(image));
        if (w == 1 && h == 1)
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    levels = std::move(result);
    return true;
}
