/*
 * Builds small PNG, JPEG, BMP, TGA and DDS files in memory, decodes them and compares the result
 * with a pattern that can be computed for any pixel. The writers at the top produce the bytes, the
 * patch helpers change single header fields, and the tests feed both kinds to the readers, the
 * texture-level loader and the PNG and DXT encoders. Log lines go through a file-level list that a
 * scoped capture fills, so tests can demand silence on success and one line on refusal. The table
 * of broken files serves two tests, one in memory and one over a folder on disk.
 */
#include "platform/image/ImageFile.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/device/GfxLog.h"
#include "platform/files/CPathResolver.h"
#include "platform/image/DxtDecoder.h"
#include "platform/image/DxtEncoder.h"
#include "platform/image/ImageReaders.h"
#include "platform/image/PngWriter.h"
#include "platform/image/TextureFile.h"

namespace
{
using TBytes = std::vector<uint8_t>;

// Odd sizes catch row padding and pitch mistakes.
const uint32_t c_Width = 5, c_Height = 3;

// Members stand in the byte order of the decoded images, blue first, so the writers can append
// them one after the other.
struct TPixel
{
    uint8_t b, g, r, a;
};

// The known pattern every sample encodes: each pixel distinct, rows and columns apart.
TPixel Known(uint32_t x, uint32_t y)
{
    // Nothing wraps within the 5 x 3 grid: the last pixel (4, 2) gives b 160, g 170, r 158, a 190.
    // Alpha stays between 50 and 190, so it can't be mistaken for the 255 of an opaque image. From
    // x = 7 on, blue would pass 255.
    return {uint8_t(x * 40), uint8_t(y * 80 + 10), uint8_t(200 - x * 10 - y), uint8_t(50 + x * 30 + y * 10)};
}

// Appends the low 16 bits, low byte first; higher bits of v are dropped.
void Put16(TBytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Low half first, so 0x00FF0000 becomes the bytes 00 00 FF 00. Headers built with this have the
// same layout on any host.
void Put32(TBytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Overwrites four bytes in place, low byte first, and leaves the length alone. The caller must see
// to it that at + 4 lies within the buffer.
void Patch32(TBytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// --- Sample writers, independent of the readers under test --------------------------------

TBytes MakeBmp(int bits, bool topDown)
{
    // Rows are rounded up to four bytes. Five pixels take 15 bytes at 24 bits and are stored in
    // 16, take 5 and are stored in 8 at 8 bits, and fill 20 exactly at 32 bits.
    const size_t stride = ((c_Width * bits + 31) / 32) * 4;
    const uint32_t paletteSize = bits == 8 ? c_Width * c_Height : 0;
    // The pixels follow the 14-byte file header, the 40-byte info header and the palette: offset
    // 54 without a palette, 114 with the 15 entries of the 8-bit sample.
    const uint32_t offset = 14 + 40 + paletteSize * 4;
    TBytes b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, uint32_t(offset + stride * c_Height));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, c_Width);
    // A negative height marks rows stored top first. The width is at byte 18 and the height at
    // byte 22, where MalformedSamples patches them.
    Put32(b, topDown ? uint32_t(-int32_t(c_Height)) : c_Height);
    Put16(b, 1);
    Put16(b, bits);
    // Compression 0 at byte 30, plain pixels. The number of palette entries comes four fields
    // later, at byte 46.
    Put32(b, 0);
    Put32(b, uint32_t(stride * c_Height));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, paletteSize);
    Put32(b, 0);
    // 8 bits: one palette entry per pixel, index y * width + x.
    for (uint32_t i = 0; i < paletteSize; ++i)
    {
        const TPixel p = Known(i % c_Width, i / c_Width);
        b.insert(b.end(), {p.b, p.g, p.r, 0});
    }
    for (uint32_t row = 0; row < c_Height; ++row)
    {
        // Bottom-up files begin with the last image row: with height 3, stored row 0 holds image
        // row 2. The pixel values follow y, so both orders must decode to the same picture.
        const uint32_t y = topDown ? row : c_Height - 1 - row;
        const size_t start = b.size();
        for (uint32_t x = 0; x < c_Width; ++x)
        {
            const TPixel p = Known(x, y);
            if (bits == 8)
                b.push_back(uint8_t(y * c_Width + x));
            else
            {
                b.insert(b.end(), {p.b, p.g, p.r});
                // The fourth byte holds the pattern's alpha, yet the decoding test expects an
                // opaque image from 32-bit BMPs. A reader that took this byte for alpha would fail
                // there.
                if (bits == 32)
                    b.push_back(p.a);
            }
        }
        b.resize(start + stride, 0xEE);  // padding the reader must skip
    }
    return b;
}

TBytes MakeTga(int depth, bool rle, bool topOrigin)
{
    // The first 12 bytes: an id length of 3, no colour map, the image type, then zeros for the map
    // and the origin. Width follows at byte 12, height at 14, depth at 16 and the descriptor at
    // 17.
    TBytes b = {3, 0, uint8_t(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, c_Width);
    Put16(b, c_Height);
    b.push_back(uint8_t(depth));
    // The low bits state 8 alpha bits for 32-bit pixels; 0x20 says the top row comes first.
    b.push_back(uint8_t((depth == 32 ? 8 : 0) | (topOrigin ? 0x20 : 0)));
    b.insert(b.end(), {'i', 'd', '!'});
    // Pixels in the order the file stores them, so the raw and the packet branch below share one
    // row order.
    std::vector<TPixel> order;
    for (uint32_t row = 0; row < c_Height; ++row)
        for (uint32_t x = 0; x < c_Width; ++x)
            order.push_back(Known(x, topOrigin ? row : c_Height - 1 - row));
    auto putPixel = [&](const TPixel& p) {
        b.insert(b.end(), {p.b, p.g, p.r});
        if (depth == 32)
            b.push_back(p.a);
    };
    if (!rle)
    {
        for (const TPixel& p : order)
            putPixel(p);
        return b;
    }
    // Runs of the first pixel then raw packets crossing row ends: a run packet of 2 copies
    // of a repeated pixel is not possible with distinct pixels, so the sample repeats pixel
    // 0 through an extra run-length packet of 1 and sends the rest raw, 4 at a time.
    b.push_back(0x80);  // run of 1
    putPixel(order[0]);
    // The 14 pixels left go out as packets of 4, 4, 4 and 2, with headers 3, 3, 3 and 1. The third
    // covers pixels 9 to 12 and so runs across the end of the second row, which ends at pixel 9.
    for (size_t i = 1; i < order.size(); i += 4)
    {
        const size_t n = std::min<size_t>(4, order.size() - i);
        b.push_back(uint8_t(n - 1));
        for (size_t k = 0; k < n; ++k)
            putPixel(order[i + k]);
    }
    return b;
}

// Writes the 128 bytes of magic and header, then the payload unchanged. A null fourCC selects
// 32-bit pixels described by masks; otherwise fourCC must have at least four characters. The
// payload is not checked against the size or mipCount, so callers supply matching data, or on
// purpose too little.
TBytes MakeDds(const char* fourCC, uint32_t width, uint32_t height, const TBytes& payload, uint32_t mipCount = 1,
               bool alpha = true)
{
    TBytes b = {'D', 'D', 'S', ' '};
    Put32(b, 124);
    // The extra 0x20000 declares that the level count further down is valid, and is set just when
    // there is more than one level.
    Put32(b, 0x1007 | (mipCount > 1 ? 0x20000 : 0));
    // Height comes before width here, at bytes 12 and 16, the reverse of BMP and TGA.
    Put32(b, height);
    Put32(b, width);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, mipCount);
    for (int i = 0; i < 11; ++i)
        Put32(b, 0);
    Put32(b, 32);
    if (fourCC)
    {
        // After the four characters, five zero words fill the bit count and the masks, so this
        // branch writes as many bytes as the other and the fields behind it keep their offsets.
        Put32(b, 0x4);
        b.insert(b.end(), fourCC, fourCC + 4);
        for (int i = 0; i < 5; ++i)
            Put32(b, 0);
    }
    else
    {
        // Without alpha both the flag and the alpha mask are cleared, while the payload may still
        // carry alpha bytes. The xrgb sample uses this to check that such bytes are read as 255.
        Put32(b, 0x40 | (alpha ? 1 : 0));
        Put32(b, 0);
        Put32(b, 32);
        Put32(b, 0x00FF0000);
        Put32(b, 0x0000FF00);
        Put32(b, 0x000000FF);
        Put32(b, alpha ? 0xFF000000 : 0);
    }
    for (int i = 0; i < 5; ++i)
        Put32(b, 0);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// The pattern as packed BGRA, top row first: 60 bytes with a pitch of 20. It serves as DDS payload
// and as input for the PNG writer.
TBytes KnownArgb()
{
    TBytes b;
    for (uint32_t y = 0; y < c_Height; ++y)
        for (uint32_t x = 0; x < c_Width; ++x)
        {
            const TPixel p = Known(x, y);
            b.insert(b.end(), {p.b, p.g, p.r, p.a});
        }
    return b;
}

TBytes MakePng(bool alpha, uint32_t width = c_Width, uint32_t height = c_Height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    TBytes pixels;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            // Larger images repeat the 5 x 3 pattern, which keeps the values in byte range: column
            // 7 of a 20-pixel row equals column 2.
            const TPixel p = Known(x % c_Width, y % c_Height);
            pixels.insert(pixels.end(), {p.b, p.g, p.r});
            if (alpha)
                pixels.push_back(p.a);
        }
    png_alloc_size_t size = 0;
    // With no buffer given, libpng only reports the size it needs; the second call then writes
    // into a vector of that size. The row stride of 0 means packed rows, top first.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    TBytes file(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr));
    file.resize(size);
    return file;
}

// 16 x 16: top half one colour, bottom half another, so orientation shows despite loss.
const uint8_t c_JpegTop[3] = {200, 40, 30}, c_JpegBottom[3] = {20, 60, 220};  // R, G, B

// Uses libjpeg's standard error manager, which ends the process on a fatal error. That is
// acceptable here because the input is fixed.
TBytes MakeJpeg()
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and may replace it as it grows, so it gets the address
    // of the pointer. The caller has to release the final buffer with free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. The quality comes after
    // them, as the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    uint8_t row[16 * 3];
    // jpeg_write_scanlines advances next_scanline, which makes the library's own counter end the
    // loop. Rows 0 to 7 get the top colour, 8 to 15 the bottom one.
    while (info.next_scanline < 16)
    {
        const uint8_t* colour = info.next_scanline < 8 ? c_JpegTop : c_JpegBottom;
        for (int x = 0; x < 16; ++x)
            std::memcpy(row + x * 3, colour, 3);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing flushes the remaining data and sets buffer and size to their final values, so the
    // copy below must wait for it.
    jpeg_finish_compress(&info);
    TBytes file(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return file;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table. It is written out here
// so that forged headers don't depend on the library being tested.
uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i)
    {
        // For each bit, 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so
        // the constant is mixed in only when a one is shifted out.
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Rewrites a PNG chunk's 32-bit field and its CRC, so libpng reads the forged value.
TBytes PatchPngHeader(TBytes file, size_t fieldInData, uint32_t value)
{
    // The IHDR data starts at byte 16. Within it the width is at 0, the height at 4 and the colour
    // type at 9, and PNG stores these numbers high byte first.
    const size_t data = 8 + 8;  // signature, IHDR length and type
    for (int i = 0; i < 4; ++i)
        file[data + fieldInData + i] = uint8_t(value >> (24 - 8 * i));
    // The checksum covers the four type bytes and the 13 data bytes, bytes 12 to 28, and is stored
    // at 29. It must be taken after the field is changed, or the file would be refused for its
    // checksum and not for the forged value.
    const uint32_t crc = Crc32(file.data() + 12, 4 + 13);
    for (int i = 0; i < 4; ++i)
        file[data + 13 + i] = uint8_t(crc >> (24 - 8 * i));
    return file;
}

// Sets the frame header's height and width (big-endian 16-bit) of a JPEG.
TBytes PatchJpegSize(TBytes file, uint16_t width, uint16_t height)
{
    // Finds the first baseline (C0) or progressive (C2) frame marker. Behind its two bytes come a
    // 2-byte length and a 1-byte precision, so the height is at i + 5 and the width at i + 7. The
    // loop bound keeps i + 8 inside the file, and a file without such a marker comes back
    // unchanged.
    for (size_t i = 0; i + 9 < file.size(); ++i)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2))
        {
            file[i + 5] = uint8_t(height >> 8);
            file[i + 6] = uint8_t(height);
            file[i + 7] = uint8_t(width >> 8);
            file[i + 8] = uint8_t(width);
            break;
        }
    return file;
}

// A keep beyond the end returns the whole file; without the min, resize would append zeros.
TBytes Cut(TBytes file, size_t keep)
{
    file.resize(std::min(keep, file.size()));
    return file;
}

// Captures the image log for one test.
std::vector<std::string> s_Lines;

// The sink captures nothing and therefore stores into the shared s_Lines. Captures don't nest: a
// second one clears the lines of the first, and its destructor sets the sink to null and doesn't
// restore the earlier one.
struct TLogCapture
{
    TLogCapture()
    {
        s_Lines.clear();
        SetGfxLogSink([](TGfxLogLevel, const char* line) { s_Lines.push_back(line); });
    }
    ~TLogCapture() { SetGfxLogSink(nullptr); }
};

// A failed ASSERT leaves this helper but not the test that called it. The size checks come first
// so that the pixel loop can't index past a short buffer.
void ExpectKnownPixels(const TImage& image, bool alpha, int tolerance = 0)
{
    ASSERT_EQ(image.m_Width, c_Width);
    ASSERT_EQ(image.m_Height, c_Height);
    ASSERT_EQ(image.m_Pixels.size(), size_t(c_Width) * c_Height * 4);
    EXPECT_EQ(image.m_Format, alpha ? gfA8R8G8B8 : gfX8R8G8B8);
    for (uint32_t y = 0; y < c_Height; ++y)
        for (uint32_t x = 0; x < c_Width; ++x)
        {
            const TPixel p = Known(x, y);
            const uint8_t* q = &image.m_Pixels[(y * c_Width + x) * 4];
            EXPECT_NEAR(q[0], p.b, tolerance) << x << "," << y;
            EXPECT_NEAR(q[1], p.g, tolerance) << x << "," << y;
            EXPECT_NEAR(q[2], p.r, tolerance) << x << "," << y;
            // Alpha is compared exactly, whatever the tolerance: the pattern's value when the
            // format has alpha, otherwise 255.
            EXPECT_EQ(q[3], alpha ? p.a : 255) << x << "," << y;
        }
}

TEST(ImageFileTest, EachFormatDecodesToItsKnownPixelsTopRowFirst)
{
    struct TCase
    {
        const char* name;
        TBytes file;
        bool alpha;
    };
    // The flag says whether alpha must survive, not whether the file has a fourth byte: the 32-bit
    // BMPs and xrgb.dds have one and still count as opaque. Several formats occur with both row
    // orders, so a missing or doubled flip shows up.
    const TCase cases[] = {
        {"sample.png", MakePng(true), true},
        {"sample-rgb.png", MakePng(false), false},
        {"bmp8.bmp", MakeBmp(8, false), false},
        {"bmp24.bmp", MakeBmp(24, false), false},
        {"bmp24-top.bmp", MakeBmp(24, true), false},
        {"bmp32.bmp", MakeBmp(32, false), false},
        {"bmp32-top.bmp", MakeBmp(32, true), false},
        {"raw24.tga", MakeTga(24, false, false), false},
        {"raw32.tga", MakeTga(32, false, false), true},
        {"raw32-top.TGA", MakeTga(32, false, true), true},
        {"rle24.tga", MakeTga(24, true, false), false},
        {"rle32-top.tga", MakeTga(32, true, true), true},
        {"argb.dds", MakeDds(nullptr, c_Width, c_Height, KnownArgb()), true},
        {"xrgb.dds", MakeDds(nullptr, c_Width, c_Height, KnownArgb(), 1, false), false},
    };
    // One capture spans the whole table, so the final check means that no accepted file wrote a
    // log line.
    TLogCapture log;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TImage image;
        ASSERT_TRUE(ReadImageMemory(c.file.data(), c.file.size(), c.name, image));
        ExpectKnownPixels(image, c.alpha);
    }
    EXPECT_TRUE(s_Lines.empty());
}

TEST(ImageFileTest, JpegDecodesTopRowFirstWithinItsLoss)
{
    const TBytes file = MakeJpeg();
    TImage image;
    ASSERT_TRUE(ReadImageMemory(file.data(), file.size(), "sample.jpg", image));
    ASSERT_EQ(image.m_Width, 16u);
    ASSERT_EQ(image.m_Height, 16u);
    EXPECT_EQ(image.m_Format, gfX8R8G8B8);
    // Away from the colour edge and the chroma blocks that straddle it.
    for (uint32_t y : {0u, 2u, 13u, 15u})
        for (uint32_t x : {0u, 7u, 15u})
        {
            // The constants are in R, G, B order while decoded pixels start with blue, hence the
            // crossed indices below. Rows 0 and 2 must show the top colour; an upside-down decode
            // would show the bottom one.
            const uint8_t* rgb = y < 8 ? c_JpegTop : c_JpegBottom;
            const uint8_t* q = &image.m_Pixels[(y * 16 + x) * 4];
            EXPECT_NEAR(q[2], rgb[0], 6) << x << "," << y;
            EXPECT_NEAR(q[1], rgb[1], 6) << x << "," << y;
            EXPECT_NEAR(q[0], rgb[2], 6) << x << "," << y;
            EXPECT_EQ(q[3], 255);
        }
}

TEST(ImageFileTest, FilesAreFoundThroughTheResolverAndWrittenPngReadsBack)
{
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "ImageFileTest";
    std::filesystem::create_directories(dir);
    const TBytes known = KnownArgb();
    const std::string path = (dir / "Shot.png").string();
    ASSERT_TRUE(WritePngFile(path, known.data(), c_Width, c_Height, c_Width * 4, true));

    // Any letter case finds it.
    TImage image;
    ASSERT_TRUE(ReadImageFile((dir / "SHOT.PNG").string(), image));
    ExpectKnownPixels(image, true);

    // Without alpha (a back buffer), with a pitch wider than the row.
    TBytes wide(c_Height * 32, 0xAB);
    // Each 20-byte row sits in a 32-byte pitch, and the last 12 bytes stay 0xAB. A writer that
    // took rows as packed would put those bytes into the picture.
    for (uint32_t y = 0; y < c_Height; ++y)
        std::memcpy(&wide[y * 32], &known[y * c_Width * 4], c_Width * 4);
    // Overwrites the first picture at the same path. The source still has the pattern's alpha, so
    // reading back 255 shows that the writer dropped it.
    ASSERT_TRUE(WritePngFile(path, wide.data(), c_Width, c_Height, 32, false));
    ASSERT_TRUE(ReadImageFile(path, image));
    ExpectKnownPixels(image, false);

    TLogCapture log;
    EXPECT_FALSE(WritePngFile(path, known.data(), 0, c_Height, c_Width * 4, true));
    EXPECT_FALSE(ReadImageFile((dir / "missing.png").string(), image));
    // The zero width logs the first line and the missing file the second; the index below relies
    // on that order.
    ASSERT_EQ(s_Lines.size(), 2u);
    EXPECT_NE(s_Lines[1].find("missing.png"), std::string::npos);
}

TEST(ImageFileTest, EncodedPngMatchesTheSizedTwoPassWriteForAnyContent)
{
    // Noise does not compress (the encoder's buffer must hold the worst case), a flat image
    // compresses to little; both layouts, a one-pixel image and a padded pitch.
    struct TCase
    {
        uint32_t m_Width, m_Height, m_Pitch;
        bool m_Noise, m_KeepAlpha;
    };
    const TCase cases[] = {{257, 63, 257 * 4, true, true}, {257, 63, 257 * 4 + 12, true, false}, {640, 32, 640 * 4, false, true}, {640, 32, 640 * 4, false, false}, {1, 1, 4, true, false}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Width << "x" << c.m_Height << " noise " << c.m_Noise << " alpha "
                                        << c.m_KeepAlpha);
        TBytes pixels(size_t(c.m_Pitch) * c.m_Height, 0x5C);
        uint32_t seed = 12345;
        // A generator with a fixed seed, so a failure can be repeated. It takes bits 23 to 30 of
        // the state, since the low bits of such a generator repeat after short periods. Padding
        // bytes get noise too.
        if (c.m_Noise)
            for (uint8_t& b : pixels)
                b = uint8_t((seed = seed * 1103515245u + 12345u) >> 23);
        TBytes encoded;
        std::string why;
        ASSERT_TRUE(EncodePng(pixels.data(), c.m_Width, c.m_Height, c.m_Pitch, c.m_KeepAlpha, encoded, why)) << why;

        // The same bytes as libpng's own size-then-write.
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        image.width = c.m_Width;
        image.height = c.m_Height;
        image.format = PNG_FORMAT_BGRA;
        TBytes source = pixels;
        // libpng counts the stride in components. With 8-bit channels a component is one byte, so
        // the pitch can be passed as it is.
        png_int_32 stride = png_int_32(c.m_Pitch);
        if (!c.m_KeepAlpha)
        {
            image.format = PNG_FORMAT_BGR;
            // libpng gets packed BGR here, so the fourth byte of each pixel and the row padding
            // are dropped first. A row of 257 pixels becomes 771 bytes.
            source.assign(size_t(c.m_Width) * 3 * c.m_Height, 0);
            for (uint32_t y = 0; y < c.m_Height; ++y)
                for (uint32_t x = 0; x < c.m_Width; ++x)
                    std::memcpy(&source[(size_t(y) * c.m_Width + x) * 3], &pixels[y * c.m_Pitch + x * 4], 3);
            stride = png_int_32(c.m_Width * 3);
        }
        png_alloc_size_t bytes = 0;
        ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &bytes, 0, source.data(), stride, nullptr));
        TBytes reference(bytes);
        ASSERT_TRUE(png_image_write_to_memory(&image, reference.data(), &bytes, 0, source.data(), stride, nullptr));
        // Compares files and not just pictures: other compression or filter settings in EncodePng
        // would fail here even if the pixels decoded alike.
        EXPECT_EQ(encoded, reference);

        TImage back;
        ASSERT_TRUE(ReadPngImage(encoded.data(), encoded.size(), "encoded", back));
        ASSERT_EQ(back.m_Width, c.m_Width);
        ASSERT_EQ(back.m_Height, c.m_Height);
        for (uint32_t y = 0; y < c.m_Height; ++y)
            for (uint32_t x = 0; x < c.m_Width; ++x)
            {
                // The source is addressed through its pitch and the decoded image as packed rows,
                // so padding that slipped into the file would shift the rows and be noticed.
                const uint8_t* want = &pixels[y * c.m_Pitch + x * 4];
                const uint8_t* got = &back.m_Pixels[(size_t(y) * c.m_Width + x) * 4];
                ASSERT_EQ(std::memcmp(want, got, 3), 0) << x << "," << y;
                ASSERT_EQ(got[3], c.m_KeepAlpha ? want[3] : 255) << x << "," << y;
            }
    }
    TBytes encoded{1, 2, 3};
    std::string why;
    const uint8_t pixel[4] = {};
    // A pitch of 3 is less than the 4 bytes that a one-pixel row takes, so the call must fail and
    // give its reason in why.
    EXPECT_FALSE(EncodePng(pixel, 1, 1, 3, true, encoded, why));
    EXPECT_EQ(why, "bad pixel rectangle");
}

// --- DXT -----------------------------------------------------------------------------------

struct TRgba
{
    // Plain ints, so interpolation and differences can't wrap as bytes would.
    int r, g, b, a;
};

// Scales 5- and 6-bit channels to 0..255 with truncating division: 0x8410 has the parts 16, 32, 16
// and gives 131, 129, 131. A decoder may round differently, which is why the comparisons allow a
// difference of 1.
TRgba Unpack565(uint16_t c)
{
    const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    return {r * 255 / 31, g * 255 / 63, b * 255 / 31, 255};
}

// The reference palette of a colour block, from the format's weighting rules.
std::vector<TRgba> ColourPalette(uint16_t c0, uint16_t c1, bool threeColourAllowed)
{
    const TRgba a = Unpack565(c0), b = Unpack565(c1);
    auto mix = [](const TRgba& p, const TRgba& q, double wp) {
        auto m = [&](int x, int y) { return int(std::lround(x * wp + y * (1 - wp))); };
        return TRgba{m(p.r, q.r), m(p.g, q.g), m(p.b, q.b), 255};
    };
    // The order of the end points selects the mode. Red then blue (0xF800 > 0x001F) gives two
    // blends, (170, 0, 85) and (85, 0, 170). Blue then red gives one midpoint, (128, 0, 128), and
    // transparent black, unless the format rules that mode out.
    if (c0 > c1 || !threeColourAllowed)
        return {a, b, mix(a, b, 2.0 / 3), mix(a, b, 1.0 / 3)};
    return {a, b, mix(a, b, 0.5), {0, 0, 0, 0}};
}

// One 8-byte block: two end points, then two index bits per texel, starting with the lowest bits.
// The order of c0 and c1 matters, as it selects the palette mode.
void PutColourBlock(TBytes& b, uint16_t c0, uint16_t c1, uint32_t indices)
{
    Put16(b, c0);
    Put16(b, c1);
    Put32(b, indices);
}

// Texel i of a block uses index i % 4 (indices 0, 1, 2, 3 repeating).
const uint32_t c_IndexRamp = 0xE4E4E4E4;

// Decoded bytes start with blue and the expected values with red, so indices 2 and 0 are crossed.
void ExpectTexel(const uint8_t* q, const TRgba& want, int tolerance)
{
    EXPECT_NEAR(q[2], want.r, tolerance);
    EXPECT_NEAR(q[1], want.g, tolerance);
    EXPECT_NEAR(q[0], want.b, tolerance);
    EXPECT_NEAR(q[3], want.a, tolerance);
}

TEST(ImageFileTest, DxtBlocksDecodeToThePalettesOfTheirFormat)
{
    struct TCase
    {
        const char* name;
        TGfxFormat format;
        TBytes block;
        std::function<TRgba(int texel)> expected;
    };
    const uint16_t red = 0xF800, blue = 0x001F, grey = 0x8410;
    auto four = ColourPalette(red, blue, true);
    auto three = ColourPalette(blue, red, true);
    // Same end points as the line above, but with four opaque colours: the DXT3 case expects this
    // palette although c0 is below c1.
    auto forced = ColourPalette(blue, red, false);
    std::vector<TCase> cases;
    {
        TBytes b;
        PutColourBlock(b, red, blue, c_IndexRamp);
        cases.push_back({"dxt1 four colours", gfDxt1, b, [=](int i) { return four[i % 4]; }});
    }
    {
        TBytes b;
        PutColourBlock(b, blue, red, c_IndexRamp);
        cases.push_back({"dxt1 three colours and transparent", gfDxt1, b, [=](int i) { return three[i % 4]; }});
    }
    {
        // Explicit 4-bit alpha, texel i gets alpha i; the colour block never has the
        // transparent mode.
        TBytes b = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
        PutColourBlock(b, blue, red, c_IndexRamp);
        cases.push_back({"dxt3", gfDxt3, b, [=](int i) {
                             TRgba t = forced[i % 4];
                             // Scales 4 bits to 8, a step of 17: texel 10 has alpha 10 and must
                             // decode to 170.
                             t.a = i * 255 / 15;
                             return t;
                         }});
    }
    for (const bool eight : {true, false})
    {
        // The first pair has a0 above a1 and selects eight blended alphas; the second is the other
        // way round and selects six plus the fixed 0 and 255.
        const int a0 = eight ? 240 : 20, a1 = eight ? 16 : 200;
        TBytes b = {uint8_t(a0), uint8_t(a1)};
        // Texel i gets index i % 8.
        uint64_t bits = 0;
        // Sixteen 3-bit indices make 48 bits, stored below as six bytes with the lowest first. An
        // index may straddle two bytes, so they are gathered in one 64-bit value.
        for (int i = 0; i < 16; ++i)
            bits |= uint64_t(i % 8) << (3 * i);
        for (int i = 0; i < 6; ++i)
            b.push_back(uint8_t(bits >> (8 * i)));
        // Both end points are the same grey and all indices are 0, so the colour is constant and
        // only alpha varies.
        PutColourBlock(b, grey, grey, 0);
        // Worked values: with 240 and 16, index 2 gives (6 * 240 + 16) / 7 = 208 and index 7 gives
        // 48. With 20 and 200, index 2 gives (4 * 20 + 200) / 5 = 56 and index 5 gives 164.
        auto alpha = [=](int index) {
            if (index < 2)
                return index == 0 ? a0 : a1;
            if (eight)
                return int(std::lround(((8 - index) * a0 + (index - 1) * a1) / 7.0));
            if (index >= 6)
                return index == 6 ? 0 : 255;
            return int(std::lround(((6 - index) * a0 + (index - 1) * a1) / 5.0));
        };
        // The lambda must capture by value, because alpha and the end points are gone by the time
        // the cases run.
        cases.push_back({eight ? "dxt5 eight alphas" : "dxt5 six alphas and the extremes", gfDxt5, b, [=](int i) {
                             TRgba t = Unpack565(grey);
                             t.a = alpha(i % 8);
                             return t;
                         }});
    }
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint8_t out[4 * 16 * 4];
        ASSERT_TRUE(DecodeDxt(c.format, c.block.data(), c.block.size(), 4, 4, out, 16));
        for (int i = 0; i < 16; ++i)
        {
            SCOPED_TRACE(i);
            ExpectTexel(out + (i / 4) * 16 + (i % 4) * 4, c.expected(i), 1);
        }
        // A short input is refused.
        EXPECT_FALSE(DecodeDxt(c.format, c.block.data(), c.block.size() - 1, 4, 4, out, 16));
    }
}

TEST(ImageFileTest, DxtEdgeBlocksAreClippedAndDdsFilesKeepTheirBlocks)
{
    // 6 x 5 needs 2 x 2 blocks; block k is a solid colour so each region shows its block.
    const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    TBytes blocks;
    for (uint16_t c : colours)
        PutColourBlock(blocks, c, c, 0);
    TLogCapture log;
    TImage image;
    const TBytes file = MakeDds("DXT1", 6, 5, blocks);
    ASSERT_TRUE(ReadImageMemory(file.data(), file.size(), "edge.dds", image));
    EXPECT_EQ(image.m_Format, gfDxt1);
    EXPECT_EQ(image.m_Width, 6u);
    EXPECT_EQ(image.m_Height, 5u);
    // The reader hands over the compressed blocks byte for byte; decoding is a separate step
    // below.
    EXPECT_EQ(image.m_Pixels, blocks);

    std::vector<uint8_t> out(6 * 5 * 4 + 4, 0x5A);  // a guard past the last row
    ASSERT_TRUE(DecodeDxt(gfDxt1, image.m_Pixels.data(), image.m_Pixels.size(), 6, 5, out.data(), 6 * 4));
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 6; ++x)
        {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // Block index from the pixel position: (5, 4) lies in block 1 * 2 + 1 = 3, the white
            // one. The right-hand blocks supply two columns and the lower ones a single row.
            ExpectTexel(&out[(y * 6 + x) * 4], Unpack565(colours[(y / 4) * 2 + x / 4]), 1);
        }
    for (size_t i = 6 * 5 * 4; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0x5A);
    EXPECT_TRUE(s_Lines.empty());
}

TEST(ImageFileTest, EncodedDxtDecodesCloseToItsSource)
{
    // Two colours and two alphas per block are exact for every format's end-point fit.
    TBytes source;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
        {
            // A checkerboard of opaque blue and fully transparent green, so each 4 x 4 block holds
            // both colours and both alphas.
            const bool on = (x + y) % 2 == 0;
            source.insert(source.end(), {uint8_t(on ? 255 : 0), uint8_t(on ? 0 : 255), 0, uint8_t(on ? 255 : 0)});
        }
    for (TGfxFormat format : {gfDxt1, gfDxt3, gfDxt5})
    {
        SCOPED_TRACE(format);
        TBytes blocks(ImageLevelSize(format, 8, 8));
        EncodeDxt(format, source.data(), 8, 8, 32, blocks.data());
        TBytes decoded(source.size());
        ASSERT_TRUE(DecodeDxt(format, blocks.data(), blocks.size(), 8, 8, decoded.data(), 32));
        for (size_t i = 0; i < source.size(); ++i)
        {
            // DXT1 turns the transparent texels into black.
            const bool clear = source[i - i % 4 + 3] == 0;
            // i - i % 4 + 3 is the alpha byte of the pixel that byte i belongs to; for i = 6 it is
            // 7. In DXT1 a transparent texel loses its green as well, so all four of its bytes are
            // expected to be 0.
            const uint8_t want = format == gfDxt1 && clear ? 0 : source[i];
            EXPECT_NEAR(decoded[i], want, 1) << i;
        }
    }
}

TEST(ImageFileTest, DxtRoundTripsOfAGradientAreWrittenForALook)
{
    // Top band the source, then its DXT1, DXT3 and DXT5 round trips; the alpha channel
    // fades left to right. Written to test-output/ for a person to compare the bands.
    const uint32_t w = 64, band = 16;
    TBytes source(size_t(w) * band * 4);
    for (uint32_t y = 0; y < band; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            uint8_t* p = &source[(y * w + x) * 4];
            // The ramps stay in byte range: x * 4 ends at 252, y * 16 at 240, and alpha runs from
            // 3 to 255.
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 16);
            p[2] = uint8_t(255 - x * 4);
            p[3] = uint8_t(x * 4 + 3);
        }
    TBytes sheet = source;
    for (TGfxFormat format : {gfDxt1, gfDxt3, gfDxt5})
    {
        TBytes blocks(ImageLevelSize(format, w, band)), decoded(source.size());
        EncodeDxt(format, source.data(), w, band, w * 4, blocks.data());
        ASSERT_TRUE(DecodeDxt(format, blocks.data(), blocks.size(), w, band, decoded.data(), w * 4));
        // Colour stays within a 5-6-5 step and its interpolation of the source.
        for (size_t i = 0; i < decoded.size(); ++i)
        {
            // Alpha bytes are left out, and for DXT1 also the pixels with alpha below 128, here
            // the columns 0 to 31. For those the next line compares the decoded value with itself.
            const bool checked = i % 4 != 3 && (format != gfDxt1 || source[i - i % 4 + 3] >= 128);
            EXPECT_NEAR(decoded[i], checked ? source[i] : decoded[i], 24) << format << " " << i;
        }
        sheet.insert(sheet.end(), decoded.begin(), decoded.end());
    }
    std::filesystem::create_directories(QV_TEST_OUTPUT);
    // Four bands of 16 rows, each 64 pixels wide and appended in order, make a 64 x 64 picture.
    ASSERT_TRUE(WritePngFile(QV_TEST_OUTPUT "/dxt-round-trips.png", sheet.data(), w, band * 4, w * 4, true));
}

TEST(ImageFileTest, TextureLevelsComeFromTheFileOrAFullChain)
{
    TLogCapture log;
    std::vector<TImage> levels;
    const TBytes png = MakePng(true, 20, 6);
    ASSERT_TRUE(LoadTextureLevelsFromMemory(png.data(), png.size(), "t.png", false, levels));
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].m_Width, 20u);

    // Loads into the vector that still holds one level from the call above; the count of 5 checked
    // below shows that the old content is replaced.
    ASSERT_TRUE(LoadTextureLevelsFromMemory(png.data(), png.size(), "t.png", true, levels));
    // 20 x 6, 10 x 3, 5 x 1, 2 x 1, 1 x 1.
    const uint32_t sizes[][2] = {{20, 6}, {10, 3}, {5, 1}, {2, 1}, {1, 1}};
    ASSERT_EQ(levels.size(), std::size(sizes));
    for (size_t i = 0; i < levels.size(); ++i)
    {
        EXPECT_EQ(levels[i].m_Width, sizes[i][0]) << i;
        EXPECT_EQ(levels[i].m_Height, sizes[i][1]) << i;
        EXPECT_EQ(levels[i].m_Format, gfA8R8G8B8);
        EXPECT_EQ(levels[i].m_Pixels.size(), size_t(sizes[i][0]) * sizes[i][1] * 4);
    }
    // Level 1's first pixel averages the 2 x 2 group at the origin.
    for (int channel = 0; channel < 4; ++channel)
    {
        // A row of 20 pixels takes 80 bytes, so offsets 80 and 84 are the two pixels below. Adding
        // 2 before the division rounds to nearest: red has 200, 190, 199 and 189, sum 778, and
        // gives 195 where truncation would give 194.
        const uint8_t* p = levels[0].m_Pixels.data();
        const int sum = p[channel] + p[4 + channel] + p[80 + channel] + p[84 + channel];
        EXPECT_EQ(levels[1].m_Pixels[channel], (sum + 2) / 4) << channel;
    }

    // A DDS chain keeps the levels it stores and the rest are made in its format.
    const uint16_t red = 0xF800, green = 0x07E0;
    // The two stored levels differ in colour, so it can be told which of them a generated level
    // was made from.
    TBytes payload;
    for (int i = 0; i < 4; ++i)
        PutColourBlock(payload, red, red, 0);  // 8 x 8
    PutColourBlock(payload, green, green, 0);  // 4 x 4
    const TBytes dds = MakeDds("DXT1", 8, 8, payload, 2);
    ASSERT_TRUE(LoadTextureLevelsFromMemory(dds.data(), dds.size(), "t.dds", false, levels));
    ASSERT_EQ(levels.size(), 1u);
    ASSERT_TRUE(LoadTextureLevelsFromMemory(dds.data(), dds.size(), "t.dds", true, levels));
    // Levels of 8, 4, 2 and 1 pixels: two from the file and two generated.
    ASSERT_EQ(levels.size(), 4u);
    for (size_t i = 0; i < levels.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(levels[i].m_Format, gfDxt1);
        EXPECT_EQ(levels[i].m_Width, 8u >> i);
        TBytes decoded(size_t(levels[i].m_Width) * levels[i].m_Height * 4);
        ASSERT_TRUE(DecodeDxt(gfDxt1, levels[i].m_Pixels.data(), levels[i].m_Pixels.size(), levels[i].m_Width,
                              levels[i].m_Height, decoded.data(), levels[i].m_Width * 4));
        // Levels 2 and 3 must be green, which means they are made from the smallest stored level;
        // built from level 0 they would be red.
        ExpectTexel(decoded.data(), Unpack565(i == 0 ? red : green), 1);
    }
    EXPECT_TRUE(s_Lines.empty());
}

// --- Malformed files -------------------------------------------------------------------------

struct TMalformed
{
    std::string name;
    TBytes file;
};

// Every sample here must be refused. Written to tests/data by the sample tool below.
std::vector<TMalformed> MalformedSamples()
{
    std::vector<TMalformed> m;
    const TBytes png = MakePng(true);
    // The closing IEND chunk takes 12 bytes, so cutting 20 also damages the chunk before it.
    m.push_back({"png-truncated.png", Cut(png, png.size() - 20)});
    m.push_back({"png-header-only.png", Cut(png, 30)});
    m.push_back({"png-width-0.png", PatchPngHeader(png, 0, 0)});
    m.push_back({"png-width-16385.png", PatchPngHeader(png, 0, 16385)});
    m.push_back({"png-more-rows-than-data.png", PatchPngHeader(png, 4, 3000)});
    // Promises 268435456 pixels, 1 GiB at four bytes each, from a tiny file.
    m.push_back({"png-16384-square-promised.png", PatchPngHeader(PatchPngHeader(png, 0, 16384), 4, 16384)});
    {
        TBytes bad = png;
        bad[8 + 8 + 9] = 7;  // colour type 7 does not exist
        // Writes back the height it already had; the call is there to renew the checksum after the
        // colour type was changed by hand.
        m.push_back({"png-unknown-colour-type.png", PatchPngHeader(bad, 4, c_Height)});
    }

    const TBytes jpeg = MakeJpeg();
    m.push_back({"jpeg-truncated.jpg", Cut(jpeg, jpeg.size() * 2 / 3)});
    m.push_back({"jpeg-header-only.jpg", Cut(jpeg, 20)});
    m.push_back({"jpeg-width-0.jpg", PatchJpegSize(jpeg, 0, 16)});
    m.push_back({"jpeg-width-16385.jpg", PatchJpegSize(jpeg, 16385, 16)});
    m.push_back({"jpeg-more-rows-than-data.jpg", PatchJpegSize(jpeg, 16, 4000)});
    m.push_back({"jpeg-16384-square-promised.jpg", PatchJpegSize(jpeg, 16384, 16384)});

    const TBytes bmp24 = MakeBmp(24, false), bmp8 = MakeBmp(8, false);
    // The byte removed is padding: the 24-bit rows have 15 bytes of pixels and one of fill. The
    // last row must still be present to its full stride.
    m.push_back({"bmp-truncated-pixels.bmp", Cut(bmp24, bmp24.size() - 1)});
    m.push_back({"bmp-header-only.bmp", Cut(bmp24, 30)});
    // Takes the file by value, so the good sample stays intact for the next entry.
    auto patched = [](TBytes b, size_t at, uint32_t v) {
        Patch32(b, at, v);
        return b;
    };
    m.push_back({"bmp-width-0.bmp", patched(bmp24, 18, 0)});
    m.push_back({"bmp-width-16385.bmp", patched(bmp24, 18, 16385)});
    m.push_back({"bmp-height-minus-16385.bmp", patched(bmp24, 22, uint32_t(-16385))});
    m.push_back({"bmp-more-rows-than-data.bmp", patched(bmp24, 22, 200)});
    // Adding the 48 bytes of pixel rows to this offset goes beyond the signed 32-bit range, so a
    // bounds check done in int would overflow.
    m.push_back({"bmp-pixel-offset-past-end.bmp", patched(bmp24, 10, 0x7FFFFFF0)});
    m.push_back({"bmp-16-bits.bmp", [&] {
                     TBytes b = bmp24;
                     b[28] = 16;
                     return b;
                 }()});
    m.push_back({"bmp-rle8.bmp", patched(bmp8, 30, 1)});
    // Declares 4 palette entries while the pixels use indices up to 14. The next sample declares
    // 300, more than an 8-bit index can reach.
    m.push_back({"bmp-palette-index-out-of-range.bmp", patched(bmp8, 46, 4)});
    m.push_back({"bmp-palette-too-large.bmp", patched(bmp8, 46, 300)});

    const TBytes raw = MakeTga(32, false, false), rle = MakeTga(24, true, false);
    m.push_back({"tga-truncated-raw.tga", Cut(raw, raw.size() - 1)});
    // The final packet promises two 3-byte pixels and has four bytes left. The early length
    // estimate in ReadTgaImage lets this through, so the packet loop has to catch it.
    m.push_back({"tga-truncated-rle.tga", Cut(rle, rle.size() - 2)});
    m.push_back({"tga-header-only.tga", Cut(raw, 10)});
    m.push_back({"tga-rle-run-past-the-end.tga", [&] {
                     TBytes b = rle;
                     // Byte 21 is the first one after the 18-byte header and the 3-byte id. A run
                     // of 128 exceeds the 15 pixels of the image and is refused before anything is
                     // copied.
                     b[18 + 3] = 0xFF;  // first packet: a run of 128 pixels
                     return b;
                 }()});
    m.push_back({"tga-width-0.tga", [&] {
                     TBytes b = raw;
                     b[12] = b[13] = 0;
                     return b;
                 }()});
    m.push_back({"tga-height-16385.tga", [&] {
                     TBytes b = raw;
                     // Low byte first: 0x4001 is 16385.
                     b[14] = 0x01;
                     b[15] = 0x40;
                     return b;
                 }()});
    m.push_back({"tga-rle-16384-square-promised.tga", [&] {
                     TBytes b = rle;
                     // Both sides become 0x4000, 16384. The 50 bytes of packets could cover at
                     // most 3200 pixels, so the file is refused before the pixel buffer is
                     // allocated.
                     b[12] = b[14] = 0x00;
                     b[13] = b[15] = 0x40;
                     return b;
                 }()});
    m.push_back({"tga-colour-mapped.tga", [&] {
                     TBytes b = raw;
                     b[2] = 1;
                     return b;
                 }()});
    m.push_back({"tga-16-bits.tga", [&] {
                     TBytes b = raw;
                     b[16] = 16;
                     return b;
                 }()});

    TBytes blocks;
    for (int i = 0; i < 4; ++i)
        PutColourBlock(blocks, 0xF800, 0x001F, c_IndexRamp);
    const TBytes dds = MakeDds("DXT1", 8, 8, blocks);
    m.push_back({"dds-truncated.dds", Cut(dds, dds.size() - 1)});
    m.push_back({"dds-header-only.dds", Cut(dds, 60)});
    m.push_back({"dds-width-0.dds", patched(dds, 16, 0)});
    m.push_back({"dds-width-16385.dds", patched(dds, 16, 16385)});
    // 64 rows of 8 pixels need 32 blocks, 256 bytes, while the file holds 32.
    m.push_back({"dds-more-rows-than-data.dds", patched(dds, 12, 64)});
    m.push_back({"dds-dxt2.dds", MakeDds("DXT2", 8, 8, blocks)});
    // Byte 88 is the bit count of the pixel format; the masks and the 64 bytes of data remain
    // those of a 32-bit image.
    m.push_back({"dds-24-bit-rgb.dds", patched(MakeDds(nullptr, 4, 4, TBytes(64)), 88, 24)});
    m.push_back({"dds-bad-header-size.dds", patched(dds, 4, 100)});

    m.push_back({"unknown.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}});
    m.push_back({"empty.png", {}});
    return m;
}

TEST(ImageFileTest, TheMalformedTableRefusesEveryFileWithOneLineNamingIt)
{
    for (const TMalformed& sample : MalformedSamples())
    {
        SCOPED_TRACE(sample.name);
        // Created anew for each sample, so the count of one line below applies to that sample
        // alone.
        TLogCapture log;
        TImage image;
        // A marker value: a reader that stored the size before it refused the file would overwrite
        // the 77.
        image.m_Width = 77;
        EXPECT_FALSE(ReadImageMemory(sample.file.data(), sample.file.size(), sample.name, image));
        EXPECT_EQ(image.m_Width, 77u);
        EXPECT_TRUE(image.m_Pixels.empty());
        ASSERT_EQ(s_Lines.size(), 1u);
        EXPECT_NE(s_Lines[0].find(sample.name), std::string::npos) << s_Lines[0];

        // The single level is a marker too: a refused load must leave the caller's vector at its
        // size.
        std::vector<TImage> levels(1);
        EXPECT_FALSE(LoadTextureLevelsFromMemory(sample.file.data(), sample.file.size(), sample.name, true, levels));
        EXPECT_EQ(levels.size(), 1u);
    }
}

TEST(ImageFileTest, TheKeptMalformedFilesAreRefused)
{
    // QV_WRITE_IMAGE_SAMPLES=<dir> writes the generated table there (how tests/data is made).
    if (const char* dir = std::getenv("QV_WRITE_IMAGE_SAMPLES"))
    {
        // Runs before the folder is checked, so when the variable names that same folder, the
        // fresh files are tested in the same run.
        for (const TMalformed& sample : MalformedSamples())
            ASSERT_TRUE(WriteFileAtomically(std::string(dir) + "/" + sample.name, sample.file.data(),
                                            sample.file.size()));
    }
    size_t files = 0;
    // Each entry of the folder is expected to be refused, so nothing but broken samples belongs
    // there. A missing folder throws and fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(QV_IMAGE_TEST_DATA))
    {
        SCOPED_TRACE(entry.path().string());
        TLogCapture log;
        TImage image;
        EXPECT_FALSE(ReadImageFile(entry.path().string(), image));
        ASSERT_EQ(s_Lines.size(), 1u);
        EXPECT_NE(s_Lines[0].find(entry.path().filename().string()), std::string::npos);
        ++files;
    }
    // The folder may hold more files than the table but not fewer, so a sample added to
    // MalformedSamples has to be written to the folder as well.
    EXPECT_GE(files, MalformedSamples().size());
}
}  // namespace
