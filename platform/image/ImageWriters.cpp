/*
 * Turns B, G, R, A rows into complete BMP, TGA, DDS or JPEG files. Each writer checks its
 * rectangle, builds the whole file in memory and passes the bytes to Store, which resolves the
 * path and writes them in one go. Failures leave through Refuse, which marks the log line as a
 * writing error and returns false.
 */
#include "platform/image/ImageWriters.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "platform/bytes/CByteWriter.h"
#include "platform/files/CPathResolver.h"
#include "platform/image/DxtEncoder.h"
#include "platform/image/ImageReaders.h"

namespace
{
bool Refuse(std::string_view path, const char* why)
{
    return RefuseImage(std::string(path) + " (writing)", why);
}

// ok is the encoder's verdict; when it is false the target is not touched, so a half-built buffer
// never reaches the disk.
bool Store(std::string_view path, const std::vector<uint8_t>& bytes, bool ok)
{
    if (!ok)
        return Refuse(path, "could not be encoded");
    if (!WriteFileAtomically(ResolvePath(path), bytes.data(), bytes.size()))
        return Refuse(path, "could not be written");
    return true;
}

bool Usable(const uint8_t* pixels, uint32_t width, uint32_t height)
{
    return pixels && width > 0 && height > 0 && width <= c_MaxImageSize && height <= c_MaxImageSize;
}

// Puts the first character in the low byte, so a little-endian write gives the characters in
// reading order: "DDS " is 0x20534444. The uint8_t casts keep a negative char from spreading sign
// bits into the higher bytes.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
}  // namespace

bool WriteBmpFile(std::string_view path, const uint8_t* pixels, uint32_t width, uint32_t height)
{
    if (!Usable(pixels, width, height))
        return Refuse(path, "bad pixel rectangle");
    // BMP rows are padded to a multiple of 4 bytes. Width 5 gives 15 bytes of colour, rounded up
    // to 16, so one zero byte follows each row.
    const uint32_t rowBytes = (width * 3 + 3) & ~3u;
    // Fits 32 bits because Usable caps the sides: 16384 x 16384 gives 49152 * 16384 = 805306368
    // bytes.
    const uint32_t imageSize = rowBytes * height;
    std::vector<uint8_t> bytes;
    CByteWriter out(bytes);
    out.WriteU16(0x4D42);
    // The pixels start at byte 54, after a 14-byte file header and a 40-byte info header.
    out.WriteU32(54 + imageSize);
    out.WriteU32(0);
    out.WriteU32(54);
    out.WriteU32(40);
    out.WriteI32(int32_t(width));
    out.WriteI32(int32_t(height));  // bottom row first
    out.WriteU16(1);
    out.WriteU16(24);
    out.WriteU32(0);
    out.WriteU32(imageSize);
    out.WriteI32(2835);
    out.WriteI32(2835);
    out.WriteU32(0);
    out.WriteU32(0);
    // The test comes before the decrement, so the unsigned counter visits height - 1 down to 0 and
    // stops without wrapping into the body.
    for (uint32_t row = height; row-- > 0;)
    {
        const uint8_t* source = pixels + size_t(row) * width * 4;
        // Source texels are already in BMP's B, G, R order; taking 3 of each 4 bytes drops alpha.
        for (uint32_t x = 0; x < width; ++x)
            out.WriteBytes(source + size_t(x) * 4, 3);
        out.WriteZeros(rowBytes - width * 3);
    }
    return Store(path, bytes, !out.Failed());
}

bool WriteTgaFile(std::string_view path, const uint8_t* pixels, uint32_t width, uint32_t height)
{
    if (!Usable(pixels, width, height) || width > 0xFFFF || height > 0xFFFF)
        return Refuse(path, "bad pixel rectangle");
    std::vector<uint8_t> bytes;
    CByteWriter out(bytes);
    out.WriteU8(0);  // no id
    out.WriteU8(0);  // no colour map
    out.WriteU8(2);  // true colour, uncompressed
    out.WriteZeros(5);
    out.WriteU16(0);
    out.WriteU16(0);
    out.WriteU16(uint16_t(width));
    out.WriteU16(uint16_t(height));
    out.WriteU8(32);
    out.WriteU8(0x28);  // 8 alpha bits, top row first
    out.WriteBytes(pixels, size_t(width) * height * 4);
    return Store(path, bytes, !out.Failed());
}

bool WriteDdsFile(std::string_view path, const uint8_t* pixels, uint32_t width, uint32_t height, TGfxFormat format)
{
    if (!Usable(pixels, width, height))
        return Refuse(path, "bad pixel rectangle");
    uint32_t fourCC = 0;
    // The code is settled before any encoding, so a format that is not DXT1, DXT3 or DXT5 is
    // refused without allocating blocks.
    if (format == gfDxt1)
        fourCC = FourCC('D', 'X', 'T', '1');
    else if (format == gfDxt3)
        fourCC = FourCC('D', 'X', 'T', '3');
    else if (format == gfDxt5)
        fourCC = FourCC('D', 'X', 'T', '5');
    else
        return Refuse(path, "not a block-compressed format");
    std::vector<uint8_t> blocks(ImageLevelSize(format, width, height));
    EncodeDxt(format, pixels, width, height, size_t(width) * 4, blocks.data());
    std::vector<uint8_t> bytes;
    CByteWriter out(bytes);
    out.WriteU32(FourCC('D', 'D', 'S', ' '));
    // Size of the header after the four-byte signature. The fields from here to the last zeros
    // must add up to 124 bytes, so the blocks start at byte 128.
    out.WriteU32(124);
    out.WriteU32(0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, format, linear size
    out.WriteU32(height);
    out.WriteU32(width);
    out.WriteU32(uint32_t(blocks.size()));
    out.WriteU32(0);
    out.WriteU32(0);
    out.WriteZeros(11 * 4);
    out.WriteU32(32);
    out.WriteU32(0x4);  // four-character code
    out.WriteU32(fourCC);
    out.WriteZeros(5 * 4);
    out.WriteU32(0x1000);  // a texture
    out.WriteZeros(4 * 4);
    out.WriteBytes(blocks.data(), blocks.size());
    return Store(path, bytes, !out.Failed());
}

bool WriteJpegFile(std::string_view path, const uint8_t* pixels, uint32_t width, uint32_t height, int32_t quality)
{
    if (!Usable(pixels, width, height))
        return Refuse(path, "bad pixel rectangle");
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < size_t(width) * height; ++i)
    {
        // JCS_RGB below expects red first, so bytes 2, 1, 0 of each source texel become 0, 1, 2;
        // alpha is dropped.
        rgb[i * 3 + 0] = pixels[i * 4 + 2];
        rgb[i * 3 + 1] = pixels[i * 4 + 1];
        rgb[i * 3 + 2] = pixels[i * 4 + 0];
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    // Starting from a null pointer makes libjpeg allocate the output buffer itself. Pointer and
    // size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space set beforehand, and resets the quantisation tables, so the quality call
    // has to follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        // libjpeg advances next_scanline as it accepts rows, which both picks the row and ends the
        // loop.
        JSAMPROW row = &rgb[size_t(info.next_scanline) * width * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const std::vector<uint8_t> bytes(memory, memory + size);
    // jpeg_destroy_compress does not release the memory destination's buffer; the caller frees it,
    // once the bytes are copied.
    std::free(memory);
    return Store(path, bytes, true);
}
