/*
 * Turns an uncompressed or run-length-coded true-colour TGA held in memory into a top-down image
 * of four bytes per pixel. The header is read and checked first, then the pixels are unpacked in
 * file order into a buffer, and a last pass puts the rows top first and widens 24-bit pixels. The
 * order matters: size and data length are checked before a buffer is allocated from them. The
 * result is stored in one go at the end, so a refused file leaves the caller's image untouched.
 */
#include <cstring>
#include <vector>

#include "platform/bytes/CByteReader.h"
#include "platform/image/ImageReaders.h"

namespace
{
const uint8_t c_TrueColour = 2;
const uint8_t c_TrueColourRle = 10;
const uint8_t c_TopOrigin = 0x20;
const uint8_t c_RightOrigin = 0x10;
}  // namespace

bool ReadTgaImage(const uint8_t* data, size_t size, std::string_view name, TImage& out)
{
    CByteReader reader(data, size);
    uint8_t idLength = 0, mapType = 0, imageType = 0, mapEntryBits = 0, depth = 0, descriptor = 0;
    uint16_t mapFirst = 0, mapLength = 0, xOrigin = 0, yOrigin = 0, width = 0, height = 0;
    reader.ReadU8(idLength);
    reader.ReadU8(mapType);
    reader.ReadU8(imageType);
    reader.ReadU16(mapFirst);
    reader.ReadU16(mapLength);
    reader.ReadU8(mapEntryBits);
    reader.ReadU16(xOrigin);
    reader.ReadU16(yOrigin);
    reader.ReadU16(width);
    reader.ReadU16(height);
    reader.ReadU8(depth);
    reader.ReadU8(descriptor);
    // One check covers all twelve reads above, so no field is used before it. The header is 18
    // bytes long.
    if (reader.Failed())
        return RefuseImage(name, "truncated header");
    if (imageType != c_TrueColour && imageType != c_TrueColourRle)
        return RefuseImage(name, "unknown image type");
    if ((depth != 24 && depth != 32) || (descriptor & c_RightOrigin) || mapType > 1)
        return RefuseImage(name, "unknown pixel format");
    if (!IsImageSizeAllowed(width, height))
        return RefuseImage(name, "size out of range");
    // The image id and any colour map (unused by true-colour images) precede the pixels.
    if (!reader.Skip(idLength) || !reader.Skip(mapType ? size_t(mapLength) * ((mapEntryBits + 7) / 8) : 0))
        return RefuseImage(name, "truncated header");

    const size_t bytesPerPixel = depth / 8;
    // The size_t cast keeps the product out of int arithmetic. A 16384 x 16384 run-length file has
    // 268435456 pixels and needs at least 4194304 bytes left to pass the check below.
    const size_t count = size_t(width) * height;
    // A packet of at least two bytes covers at most 128 pixels.
    if ((imageType == c_TrueColour && reader.GetRemaining() < count * bytesPerPixel) ||
        (imageType == c_TrueColourRle && reader.GetRemaining() * 64 < count))
        return RefuseImage(name, "more pixels than the file holds");
    // Pixels in file order (rows bottom first unless the top-origin bit is set).
    std::vector<uint8_t> filed(count * bytesPerPixel);
    if (imageType == c_TrueColour)
    {
        if (!reader.ReadBytes(filed.data(), filed.size()))
            return RefuseImage(name, "pixel data truncated");
    }
    else
    {
        // Packets may run across row ends, but never past the last pixel.
        size_t done = 0;
        while (done < count)
        {
            uint8_t header = 0;
            if (!reader.ReadU8(header))
                return RefuseImage(name, "pixel data truncated");
            // The low seven bits hold the length minus one, so a packet covers 1 to 128 pixels:
            // 0x83 repeats one pixel 4 times, 0x03 is followed by 4 raw pixels.
            const size_t run = (header & 0x7F) + 1;
            // Subtracting from count cannot wrap, because the loop holds done below count. This
            // bound keeps both kinds of packet inside filed.
            if (run > count - done)
                return RefuseImage(name, "run past the last pixel");
            uint8_t* target = &filed[done * bytesPerPixel];
            if (header & 0x80)
            {
                uint8_t pixel[4];
                if (!reader.ReadBytes(pixel, bytesPerPixel))
                    return RefuseImage(name, "pixel data truncated");
                for (size_t i = 0; i < run; ++i)
                    std::memcpy(target + i * bytesPerPixel, pixel, bytesPerPixel);
            }
            else if (!reader.ReadBytes(target, run * bytesPerPixel))
                return RefuseImage(name, "pixel data truncated");
            done += run;
        }
    }

    const bool topFirst = (descriptor & c_TopOrigin) != 0;
    std::vector<uint8_t> pixels(count * 4);
    for (size_t y = 0; y < height; ++y)
    {
        // With height 3 and bottom-first rows, output row 0 comes from filed row 2.
        const uint8_t* source = &filed[(topFirst ? y : height - 1 - y) * width * bytesPerPixel];
        uint8_t* target = &pixels[y * width * 4];
        for (size_t x = 0; x < width; ++x, source += bytesPerPixel, target += 4)
        {
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
            target[3] = depth == 32 ? source[3] : 255;
        }
    }
    out.m_Width = width;
    out.m_Height = height;
    out.m_Format = depth == 32 ? gfA8R8G8B8 : gfX8R8G8B8;
    out.m_Pixels = std::move(pixels);
    return true;
}
