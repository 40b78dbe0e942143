#include <vector>

#include "platform/bytes/CByteReader.h"
#include "platform/image/ImageReaders.h"

namespace
{
const uint32_t c_Uncompressed = 0;
const uint32_t c_BitFields = 3;
}  // namespace

bool ReadBmpImage(const uint8_t* data, size_t size, std::string_view name, TImage& out)
{
    CByteReader reader(data, size);
    uint16_t magic = 0, planes = 0, bits = 0;
    uint32_t fileSize = 0, reserved = 0, pixelOffset = 0, headerSize = 0, compression = 0, imageSize = 0;
    uint32_t coloursUsed = 0, colourImportant = 0;
    int32_t width = 0, height = 0, xDensity = 0, yDensity = 0;
    reader.ReadU16(magic);
    reader.ReadU32(fileSize);
    reader.ReadU32(reserved);
    reader.ReadU32(pixelOffset);
    reader.ReadU32(headerSize);
    reader.ReadI32(width);
    reader.ReadI32(height);
    reader.ReadU16(planes);
    reader.ReadU16(bits);
    reader.ReadU32(compression);
    reader.ReadU32(imageSize);
    reader.ReadI32(xDensity);
    reader.ReadI32(yDensity);
    reader.ReadU32(coloursUsed);
    reader.ReadU32(colourImportant);
    if (reader.Failed() || magic != 0x4D42)
        return RefuseImage(name, "truncated header");
    if (headerSize < 40 || headerSize > size - 14)
        return RefuseImage(name, "unknown header");
    // A negative height stores the rows top first.
    const bool topDown = height < 0;
    const int64_t rows = topDown ? -int64_t(height) : height;
    if (width <= 0 || !IsImageSizeAllowed(uint64_t(width), uint64_t(rows)))
        return RefuseImage(name, "size out of range");
    if (planes != 1 || (bits != 8 && bits != 24 && bits != 32))
        return RefuseImage(name, "unknown pixel format");

    const bool bitFields = compression == c_BitFields;
    if (compression != c_Uncompressed && !(bitFields && bits == 32))
        return RefuseImage(name, "unknown compression");
    bool hasAlpha = false;
    if (bitFields)
    {
        // Only the usual byte layout is taken; the masks follow the 40-byte header.
        uint32_t masks[4] = {0, 0, 0, 0};
        const bool inHeader = headerSize >= 56;
        if (!reader.Seek(14 + 40))
            return RefuseImage(name, "truncated header");
        for (int i = 0; i < (inHeader ? 4 : 3); ++i)
            reader.ReadU32(masks[i]);
        if (reader.Failed())
            return RefuseImage(name, "truncated header");
        if (masks[0] != 0x00FF0000 || masks[1] != 0x0000FF00 || masks[2] != 0x000000FF ||
            (masks[3] != 0 && masks[3] != 0xFF000000))
            return RefuseImage(name, "unknown pixel format");
        hasAlpha = masks[3] == 0xFF000000;
    }

    uint8_t palette[256][4] = {};
    uint32_t paletteSize = 0;
    if (bits == 8)
    {
        paletteSize = coloursUsed == 0 ? 256 : coloursUsed;
        if (paletteSize > 256)
            return RefuseImage(name, "palette too large");
        if (!reader.Seek(14 + headerSize) || !reader.ReadBytes(palette, size_t(paletteSize) * 4))
            return RefuseImage(name, "truncated palette");
    }

    const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
    if (pixelOffset > size || size_t(rows) * stride > size - pixelOffset)
        return RefuseImage(name, "pixel data truncated");

    std::vector<uint8_t> pixels(size_t(width) * size_t(rows) * 4);
    for (int64_t y = 0; y < rows; ++y)
    {
        const uint8_t* source = data + pixelOffset + size_t(topDown ? y : rows - 1 - y) * stride;
        uint8_t* target = &pixels[size_t(y) * size_t(width) * 4];
        for (int32_t x = 0; x < width; ++x, target += 4)
        {
            if (bits == 8)
            {
                const uint8_t index = source[x];
                if (index >= paletteSize)
                    return RefuseImage(name, "palette index out of range");
                target[0] = palette[index][0];
                target[1] = palette[index][1];
                target[2] = palette[index][2];
                target[3] = 255;
                continue;
            }
            const uint8_t* p = source + size_t(x) * (bits / 8);
            target[0] = p[0];
            target[1] = p[1];
            target[2] = p[2];
            target[3] = hasAlpha ? p[3] : 255;
        }
    }
    out.m_Width = uint32_t(width);
    out.m_Height = uint32_t(rows);
    out.m_Format = hasAlpha ? gfA8R8G8B8 : gfX8R8G8B8;
    out.m_Pixels = std::move(pixels);
    return true;
}
