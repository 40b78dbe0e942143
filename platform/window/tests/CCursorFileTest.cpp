/*
 * Checks the cursor file reader and CCursor's loading against files built byte by byte. The
 * builders nest: MakeDib makes one picture, MakeCur puts pictures behind a directory, and MakeAni
 * wraps whole cursor files as frames of a RIFF file. Good files are compared pixel by pixel or by
 * their first pixel and hot spot; bad ones are mostly patched from a good file and must be refused
 * with an exact reason. Tests that need real files write them into a CTempFolder, which deletes
 * them again, and the last one loads the seed files of the fuzzer.
 */
#include "platform/window/CursorFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bytes/CByteWriter.h"
#include "platform/device/GfxLog.h"
#include "platform/files/CPathResolver.h"
#include "platform/image/PngWriter.h"
#include "platform/window/CCursor.h"

namespace
{
using TBytes = std::vector<uint8_t>;

// A device-independent bitmap as cursor files hold it. `values` are palette indices (up
// to 8 bits) or colours, top row first; `mask` has 1 where the screen shows through.
TBytes MakeDib(uint32_t width, uint32_t height, uint16_t bits, const std::vector<uint32_t>& values,
               const std::vector<uint8_t>& mask, const std::vector<uint32_t>& palette, bool withMask = true)
{
    TBytes bytes;
    CByteWriter writer(bytes);
    // The header's own size. The malformed cases patch this header by offset: width at 4, height
    // at 8, bit count at 14 and compression at 16, so a change of this order breaks them.
    writer.WriteU32(40);
    writer.WriteI32(int32_t(width));
    // A cursor's header counts the colour rows and the mask rows together, so a picture of 2 rows
    // says 4. The doubled height is written even when withMask is false, which is what makes the
    // mask missing in that case.
    writer.WriteI32(int32_t(height * 2));
    writer.WriteU16(1);
    writer.WriteU16(bits);
    writer.WriteZeros(4 * 4);  // compression, size, densities
    // The palette may be shorter than the bit depth allows: the 8-bit case has 3 colours, and its
    // index 5 points past them.
    writer.WriteU32(uint32_t(palette.size()));
    writer.WriteU32(0);
    for (uint32_t colour : palette)
        writer.WriteU32(colour);
    // Rows are padded to whole groups of 4 bytes. Three pixels of 24 bits are 72 bits; (72 + 31) /
    // 32 is 3, so the row takes 12 bytes, 3 of them padding.
    const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
    // The bitmap stores its bottom row first while values has the top row first. The test comes
    // before the decrement, so the body sees height - 1 down to 0 and the unsigned counter does
    // not wrap inside it.
    for (uint32_t row = height; row-- > 0;)
    {
        std::vector<uint8_t> line(stride, 0);
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint32_t v = values[row * width + x];
            switch (bits)
            {
            case 1:
                // The leftmost pixel is the highest bit: a row of 1, 0, 1 becomes 0xA0.
                line[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
                break;
            case 4:
                // The left pixel of a pair takes the high half of the byte: 15 and 3 become 0xF3.
                line[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4));
                break;
            case 8:
                line[x] = uint8_t(v);
                break;
            default:
                // The lowest byte goes first, so 0x123456 is stored as 56 34 12, that is blue,
                // green, red. With 32 bits the fourth byte is the alpha.
                for (uint32_t b = 0; b < bits / 8u; ++b)
                    line[x * (bits / 8) + b] = uint8_t(v >> (8 * b));
                break;
            }
        }
        writer.WriteBytes(line.data(), line.size());
    }
    if (withMask)
    {
        // The mask has 1 bit for a pixel whatever the colour depth, and its own padding: 3 pixels
        // take 4 bytes, 33 pixels take 8.
        const size_t maskStride = ((size_t(width) + 31) / 32) * 4;
        for (uint32_t row = height; row-- > 0;)
        {
            std::vector<uint8_t> line(maskStride, 0);
            for (uint32_t x = 0; x < width; ++x)
                line[x / 8] |= uint8_t((mask[row * width + x] & 1) << (7 - x % 8));
            writer.WriteBytes(line.data(), line.size());
        }
    }
    return bytes;
}

// A 24-bit picture of one colour, opaque.
TBytes SolidDib(uint32_t size, uint32_t rgb)
{
    // With a size of 4 this gives 40 bytes of header, 4 rows of 12 and 4 mask rows of 4: 104
    // bytes.
    return MakeDib(size, size, 24, std::vector<uint32_t>(size * size, rgb), std::vector<uint8_t>(size * size, 0), {});
}

// One entry for MakeCur. Width and height go into the directory alone; m_Data brings its own
// header, and nothing here makes the two agree.
struct TPicture
{
    uint32_t m_Width;
    uint32_t m_Height;
    uint16_t m_HotX;
    uint16_t m_HotY;
    TBytes m_Data;
};

// Builds a cursor file with type 2 or an icon file with type 1: a 6-byte header, 16 bytes for each
// picture, then the picture data.
TBytes MakeCur(uint16_t type, const std::vector<TPicture>& pictures)
{
    TBytes bytes;
    CByteWriter writer(bytes);
    writer.WriteU16(0);
    writer.WriteU16(type);
    writer.WriteU16(uint16_t(pictures.size()));
    // Offsets count from the start of the file. With two pictures the first data begins at 6 + 32
    // = 38, and the second follows right after it.
    uint32_t offset = uint32_t(6 + 16 * pictures.size());
    for (const TPicture& picture : pictures)
    {
        // The field is one byte wide, so the format writes a side of 256 as 0.
        writer.WriteU8(uint8_t(picture.m_Width == 256 ? 0 : picture.m_Width));
        writer.WriteU8(uint8_t(picture.m_Height == 256 ? 0 : picture.m_Height));
        writer.WriteU8(0);
        writer.WriteU8(0);
        writer.WriteU16(picture.m_HotX);
        writer.WriteU16(picture.m_HotY);
        writer.WriteU32(uint32_t(picture.m_Data.size()));
        writer.WriteU32(offset);
        offset += uint32_t(picture.m_Data.size());
    }
    // The data must follow in the order in which the offsets were summed, or the directory would
    // point at the wrong pictures.
    for (const TPicture& picture : pictures)
        writer.WriteBytes(picture.m_Data.data(), picture.m_Data.size());
    return bytes;
}

TBytes SolidCur(uint32_t size, uint32_t rgb, uint16_t hotX = 1, uint16_t hotY = 2)
{
    return MakeCur(2, {TPicture{size, size, hotX, hotY, SolidDib(size, rgb)}});
}

// The stored length leaves out the padding byte: 3 bytes of data are written with length 3 and one
// zero, 12 bytes in all. The id must have at least 4 characters, as 4 are read from it.
void WriteChunk(CByteWriter& writer, const char* id, const TBytes& data)
{
    writer.WriteBytes(id, 4);
    writer.WriteU32(uint32_t(data.size()));
    writer.WriteBytes(data.data(), data.size());
    if (data.size() & 1)
        writer.WriteU8(0);
}

// An empty sequence leaves out the "seq " chunk and sets the step count to the number of frames.
// The lowest flag bit says that the frames are whole cursor files; 0 makes the raw pictures case.
TBytes MakeAni(const std::vector<TBytes>& frames, const std::vector<uint32_t>& sequence, uint32_t flags = 1)
{
    TBytes header;
    CByteWriter headerWriter(header);
    // The header's own size, nine fields of 4 bytes: this one, two counts, five zeros and the
    // flags.
    headerWriter.WriteU32(36);
    headerWriter.WriteU32(uint32_t(frames.size()));
    headerWriter.WriteU32(uint32_t(sequence.empty() ? frames.size() : sequence.size()));
    headerWriter.WriteZeros(5 * 4);
    headerWriter.WriteU32(flags);
    TBytes list;
    CByteWriter listWriter(list);
    // The list's type is part of the chunk's data, so the length that WriteChunk stores for the
    // list includes these 4 bytes.
    listWriter.WriteBytes("fram", 4);
    for (const TBytes& frame : frames)
        WriteChunk(listWriter, "icon", frame);
    TBytes body;
    CByteWriter writer(body);
    writer.WriteBytes("ACON", 4);
    // A second LIST ahead of the frames, so the reader has to look at the list's type and not take
    // the first LIST it meets. Its inner chunk has length 3 and a padding byte too.
    WriteChunk(writer, "LIST", TBytes{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 'a', 'b', 0, 0});
    WriteChunk(writer, "anih", header);
    WriteChunk(writer, "odd ", TBytes{1, 2, 3});  // padded to an even size
    if (!sequence.empty())
    {
        TBytes steps;
        CByteWriter stepWriter(steps);
        for (uint32_t step : sequence)
            stepWriter.WriteU32(step);
        WriteChunk(writer, "seq ", steps);
    }
    WriteChunk(writer, "LIST", list);
    TBytes file;
    CByteWriter fileWriter(file);
    fileWriter.WriteBytes("RIFF", 4);
    // The size counts what follows it, from "ACON" on, and so is the file's length less 8.
    fileWriter.WriteU32(uint32_t(body.size()));
    fileWriter.WriteBytes(body.data(), body.size());
    return file;
}

// Animated files are read under the same .cur name, so the tests expect the kind of file to be
// found from its bytes.
bool Read(const TBytes& bytes, TCursorImage& image, const char*& why)
{
    return ReadCursorFile(bytes.data(), bytes.size(), "test.cur", image, why);
}

// One picture and the pixels expected from it. Values and mask need 6 entries, as MakeDib indexes
// them by row * 3 + x.
struct TFormatCase
{
    const char* m_Name;
    uint16_t m_Bits;
    std::vector<uint32_t> m_Values;  // 3 x 2, top row first
    std::vector<uint8_t> m_Mask;
    std::vector<uint32_t> m_Palette;
    std::vector<uint32_t> m_Expected;  // ARGB
};

TEST(CCursorFileTest, ReadsEachPixelFormatWithItsMaskTopRowFirst)
{
    std::vector<uint32_t> grey(16);
    for (uint32_t i = 0; i < 16; ++i)
        grey[i] = i * 0x111111;
    // Under a set mask, colour 0 becomes transparent and another colour becomes opaque black, as
    // 0x101010 does in the last case. An index past the palette, the 5 of the 8-bit case, gives
    // black. A 32-bit picture whose alpha bytes are all 0 counts as having no alpha and takes the
    // mask instead.
    const TFormatCase cases[] = {
        // 1 = white; a masked white pixel inverts the screen, which shows black here.
        {"1 bit", 1, {1, 0, 1, 0, 1, 0}, {0, 0, 1, 1, 1, 0}, {0x000000, 0xFFFFFF}, {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0x00000000, 0xFF000000, 0xFF000000}},
        {"4 bits", 4, {15, 3, 0, 1, 2, 14}, {0, 0, 1, 0, 0, 0}, grey, {0xFFFFFFFF, 0xFF333333, 0x00000000, 0xFF111111, 0xFF222222, 0xFFEEEEEE}},
        {"8 bits, a short palette", 8, {0, 1, 2, 2, 1, 5}, {0, 0, 0, 0, 0, 0}, {0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFF000000}},
        {"24 bits", 24, {0x123456, 0xABCDEF, 0x000001, 0xFFFFFF, 0x000000, 0x808080}, {0, 0, 0, 0, 1, 0}, {}, {0xFF123456, 0xFFABCDEF, 0xFF000001, 0xFFFFFFFF, 0x00000000, 0xFF808080}},
        {"32 bits with alpha (the mask is ignored)", 32, {0x80FF0000, 0x00000000, 0xFF00FF00, 0x40102030, 0xFF0000FF, 0x01FFFFFF}, {1, 1, 1, 1, 1, 1}, {}, {0x80FF0000, 0x00000000, 0xFF00FF00, 0x40102030, 0xFF0000FF, 0x01FFFFFF}},
        {"32 bits without alpha take the mask", 32, {0xFF0000, 0x00FF00, 0, 0x0000FF, 0, 0x101010}, {0, 0, 1, 0, 0, 1}, {}, {0xFFFF0000, 0xFF00FF00, 0x00000000, 0xFF0000FF, 0xFF000000, 0xFF000000}},
    };
    for (const TFormatCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const TBytes file = MakeCur(2, {TPicture{3, 2, 2, 1, MakeDib(3, 2, c.m_Bits, c.m_Values, c.m_Mask, c.m_Palette)}});
        TCursorImage image;
        const char* why = "unset";
        ASSERT_TRUE(Read(file, image, why)) << (why ? why : "");
        EXPECT_EQ(image.m_Width, 3u);
        EXPECT_EQ(image.m_Height, 2u);
        EXPECT_EQ(image.m_HotX, 2u);
        EXPECT_EQ(image.m_HotY, 1u);
        EXPECT_EQ(image.m_Pixels, c.m_Expected);
    }
}

TEST(CCursorFileTest, TakesThe32PictureElseTheLargestAndPointsWithTheHotSpot)
{
    TCursorImage image;
    const char* why = nullptr;
    // The 32 picture is neither the first, the last nor the largest, so it can be found by its
    // size alone. Each picture has its own colour and hot spot, which shows that pixels and hot
    // spot come from the same entry.
    const TBytes three = MakeCur(2, {TPicture{16, 16, 1, 1, SolidDib(16, 0xFF0000)},
                                     TPicture{32, 32, 5, 6, SolidDib(32, 0x00FF00)},
                                     TPicture{48, 48, 9, 9, SolidDib(48, 0x0000FF)}});
    ASSERT_TRUE(Read(three, image, why));
    EXPECT_EQ(image.m_Width, 32u);
    EXPECT_EQ(image.m_Pixels.front(), 0xFF00FF00u);
    EXPECT_EQ(image.m_HotX, 5u);
    EXPECT_EQ(image.m_HotY, 6u);

    const TBytes two = MakeCur(2, {TPicture{16, 16, 1, 1, SolidDib(16, 0xFF0000)},
                                   TPicture{48, 48, 200, 300, SolidDib(48, 0x0000FF)}});
    ASSERT_TRUE(Read(two, image, why));
    EXPECT_EQ(image.m_Width, 48u);
    EXPECT_EQ(image.m_HotX, 47u);  // a hot spot outside stays on the picture
    EXPECT_EQ(image.m_HotY, 47u);

    // An icon file used as a cursor points with its centre.
    ASSERT_TRUE(Read(MakeCur(1, {TPicture{32, 32, 1, 32, SolidDib(32, 0x00FF00)}}), image, why));
    // The centre is 32 / 2. In an icon's directory the two hot spot words hold the planes and the
    // bit count, here 1 and 32, and must not be taken for a point.
    EXPECT_EQ(image.m_HotX, 16u);
    EXPECT_EQ(image.m_HotY, 16u);
}

// Owns a fresh folder under /tmp and deletes it with its contents at the end. The path stays empty
// if the folder could not be made, so tests assert on Path() before they write. It must not be
// copied, as the copy's destructor would delete the same folder.
class CTempFolder
{
public:
    CTempFolder()
    {
        // mkdtemp overwrites the X characters with the name it chose, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/qv_cursors_XXXXXX";
        if (mkdtemp(pattern))
            m_Path = pattern;
    }
    ~CTempFolder()
    {
        // The overload with an error code reports a file system failure there instead of throwing
        // it out of the destructor.
        std::error_code error;
        std::filesystem::remove_all(m_Path, error);
    }
    const std::string& Path() const { return m_Path; }
    void Write(const std::string& name, const TBytes& bytes) const
    {
        const std::filesystem::path path = m_Path + "/" + name;
        std::filesystem::create_directories(path.parent_path());
        // A failed assertion returns from this helper alone; the test is marked as failed but
        // carries on after the call.
        ASSERT_TRUE(WriteFileAtomically(path.string(), bytes.data(), bytes.size()));
    }

private:
    std::string m_Path;
};

TEST(CCursorFileTest, APngPictureInsideIsDecodedWithItsAlpha)
{
    CTempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // B, G, R, A bytes of 2 x 2 pixels.
    const uint8_t pixels[] = {0, 0, 255, 255, 0, 255, 0, 128, 255, 0, 0, 0, 255, 255, 255, 255};
    // WritePngFile writes to a path, so the picture goes through a file and is read back as the
    // bytes to embed.
    const std::string pngPath = folder.Path() + "/picture.png";
    ASSERT_TRUE(WritePngFile(pngPath, pixels, 2, 2, 8, true));
    TBytes png;
    ASSERT_TRUE(ReadWholeFile(pngPath, png));
    TCursorImage image;
    const char* why = nullptr;
    ASSERT_TRUE(Read(MakeCur(2, {TPicture{2, 2, 0, 1, png}}), image, why)) << (why ? why : "");
    // The second pixel's bytes 0, 255, 0, 128 become 0x8000FF00. The third has alpha 0 and still
    // keeps its blue, so the colour is not cleared or multiplied by the alpha.
    EXPECT_EQ(image.m_Pixels, (std::vector<uint32_t>{0xFFFF0000, 0x8000FF00, 0x000000FF, 0xFFFFFFFF}));
    EXPECT_EQ(image.m_HotY, 1u);

    // A PNG that claims to be larger than a cursor is refused before it is decoded.
    TBytes huge = png;
    // A PNG's width is the big-endian number at offset 16, after 8 bytes of signature, 4 of length
    // and 4 of chunk name. These bytes make it 0x1000, or 4096. The chunk's checksum no longer
    // fits, yet the expected reason is the size, so the size must be checked first.
    huge[16] = 0;
    huge[17] = 0;
    huge[18] = 0x10;
    huge[19] = 0;
    EXPECT_FALSE(Read(MakeCur(2, {TPicture{2, 2, 0, 0, huge}}), image, why));
    EXPECT_STREQ(why, "picture size out of range");
}

TEST(CCursorFileTest, AnAnimatedCursorShowsTheFrameItsSequenceStartsWith)
{
    const TBytes red = SolidCur(16, 0xFF0000, 3, 4);
    const TBytes green = SolidCur(16, 0x00FF00, 5, 6);
    TCursorImage image;
    const char* why = nullptr;
    ASSERT_TRUE(Read(MakeAni({red, green}, {}), image, why)) << (why ? why : "");
    EXPECT_EQ(image.m_Pixels.front(), 0xFFFF0000u);
    EXPECT_EQ(image.m_HotX, 3u);
    // The sequence starts with 1, so the second frame is shown with its own hot spot; without a
    // sequence it was frame 0.
    ASSERT_TRUE(Read(MakeAni({red, green}, {1, 0, 1}), image, why)) << (why ? why : "");
    EXPECT_EQ(image.m_Pixels.front(), 0xFF00FF00u);
    EXPECT_EQ(image.m_HotY, 6u);
    // A RIFF size larger than the file is read as far as the file goes.
    TBytes longer = MakeAni({red}, {});
    // The two low bytes make the size 65535, far more than this file of one 16 x 16 frame has.
    longer[4] = 0xFF;
    longer[5] = 0xFF;
    ASSERT_TRUE(Read(longer, image, why));
}

// A file and the reason its refusal must give, compared as a whole text.
struct TBadCase
{
    const char* m_Name;
    TBytes m_File;
    const char* m_Why;
};

// Works on its own copy, so the good file stays as it is for the next case. Values that would fall
// past the end are dropped, and the length does not change.
TBytes Patched(TBytes bytes, size_t at, std::initializer_list<uint8_t> values)
{
    for (uint8_t value : values)
        if (at < bytes.size())
            bytes[at++] = value;
    return bytes;
}

TEST(CCursorFileTest, MalformedFilesAreRefusedWithTheirReason)
{
    const TBytes good = SolidCur(4, 0x123456);
    // The picture's directory entry starts at 6, with the data's size at 6 + 8 and its offset at 6
    // + 12.
    const size_t dib = 6 + 16;  // where the one picture starts
    // The RIFF header takes 12 bytes, so the first chunk's length is at 12 + 4.
    const TBytes goodAni = MakeAni({good}, {});
    // Each case breaks one thing, so that the checks before it pass and its own reason comes out.
    // The width bytes 01 01 make 257, one more than the largest side; F8 FF FF FF is a height of
    // -8. Three colours are one too many for 1 bit. The cut of 40 bytes leaves 86 of 126 while the
    // directory still promises 104 for the picture; the missing mask has a directory that fits, so
    // only the mask check can refuse it.
    const TBadCase cases[] = {
        {"empty", {}, "truncated directory"},
        {"reserved word set", Patched(good, 0, {1}), "not a cursor or icon file"},
        {"unknown type", Patched(good, 2, {3}), "not a cursor or icon file"},
        {"no pictures", Patched(good, 4, {0, 0}), "no pictures"},
        {"more pictures than the directory holds", Patched(good, 4, {9}), "truncated directory"},
        {"picture past the end", Patched(good, 6 + 12, {0xF0, 0xFF, 0, 0}), "picture outside the file"},
        {"picture larger than the file", Patched(good, 6 + 8, {0xFF, 0xFF, 0xFF, 0xFF}), "picture outside the file"},
        {"small picture header", Patched(good, dib, {12}), "unknown picture header"},
        {"header larger than the picture", Patched(good, dib, {0xFF, 0xFF}), "unknown picture header"},
        {"no width", Patched(good, dib + 4, {0}), "picture size out of range"},
        {"too wide", Patched(good, dib + 4, {0x01, 0x01}), "picture size out of range"},
        {"negative height", Patched(good, dib + 8, {0xF8, 0xFF, 0xFF, 0xFF}), "picture size out of range"},
        {"16 bits", Patched(good, dib + 14, {16}), "unknown pixel format"},
        {"compressed", Patched(good, dib + 16, {1}), "compressed picture"},
        {"palette too large", MakeCur(2, {TPicture{2, 2, 0, 0, MakeDib(2, 2, 1, {0, 1, 1, 0}, {0, 0, 0, 0}, {0, 1, 2})}}),
         "palette too large"},
        {"pixels cut short", TBytes(good.begin(), good.end() - 40), "picture outside the file"},
        {"mask missing", MakeCur(2, {TPicture{4, 4, 0, 0, MakeDib(4, 4, 24, std::vector<uint32_t>(16, 1), std::vector<uint8_t>(16, 0), {}, false)}}),
         "mask truncated"},
        {"not RIFF", Patched(goodAni, 0, {'R', 'I', 'F', 'X'}), "not a cursor or icon file"},
        {"not ACON", Patched(goodAni, 8, {'W', 'A', 'V', 'E'}), "not an animated cursor"},
        {"no frames", MakeAni({}, {}), "no frames"},
        {"frames are raw pictures", MakeAni({good}, {}, 0), "frames are raw pictures"},
        {"sequence past the frames", MakeAni({good}, {3}), "first frame out of range"},
        {"a broken frame", MakeAni({Patched(good, 2, {7})}, {}), "not a cursor or icon file"},
        {"a chunk larger than the file", Patched(goodAni, 12 + 4, {0xFF, 0xFF, 0xFF, 0x7F}), "chunk outside the file"},
    };
    for (const TBadCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TCursorImage image;
        image.m_Width = 99;
        const char* why = nullptr;
        EXPECT_FALSE(Read(c.m_File, image, why));
        EXPECT_STREQ(why ? why : "", c.m_Why);
        EXPECT_EQ(image.m_Width, 99u);  // untouched
    }

    // Every cut of a good file is refused, none read past what is there.
    const TBytes files[] = {good, goodAni, MakeAni({good, good}, {1, 0})};
    // The animated test shows that a RIFF size beyond the end is accepted, so a cut animation has
    // to be refused by its chunks: one that runs past the end, or frames that are not there.
    for (const TBytes& file : files)
        for (size_t size = 0; size < file.size(); ++size)
        {
            TCursorImage image;
            const char* why = nullptr;
            const TBytes cut(file.begin(), file.begin() + std::ptrdiff_t(size));
            EXPECT_FALSE(Read(cut, image, why)) << size;
        }
}

// Lives outside the test because the lambda given to SetGfxLogSink captures nothing.
std::vector<std::string> s_Lines;

TEST(CCursorFileTest, TheCursorTableLoadsWithNullEntriesAndOneLineForEachBadFile)
{
    CTempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // The files as the table names them, in a folder of another case than asked for.
    const std::string dir = "DataFiles/qel/crsrs/";
    folder.Write(dir + "normal.cur", SolidCur(32, 0xFFFFFF));
    folder.Write(dir + "hourglass.ani", MakeAni({SolidCur(32, 0x808080)}, {}));
    folder.Write(dir + "crosstarget.ani", MakeAni({SolidCur(32, 0xFF0000), SolidCur(32, 0x00FF00)}, {1, 0}));
    folder.Write(dir + "attack.ani", MakeAni({SolidCur(32, 0xFF0000)}, {}));
    folder.Write(dir + "pick.ani", TBytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'C', 'O', 'N'});
    folder.Write(dir + "pick_Greyed.cur", SolidCur(32, 0x404040));
    folder.Write(dir + "dialog.ani", MakeAni({SolidCur(32, 0x0000FF)}, {}));
    folder.Write(dir + "enterplace.ani", MakeAni({SolidCur(32, 0x00FFFF)}, {}));
    folder.Write(dir + "HelpEnabled.cur", SolidCur(32, 0xFFFF00));
    // "HelpDisabled.cur" is missing.
    const char* const table[14] = {"normal.cur", "hourglass.ani", "crosstarget.ani", "attack.ani",
                                   "pick.ani", "pick_Greyed.cur", "dialog.ani", "crosstarget.ani",
                                   "crosstarget.ani", "crosstarget.ani", "enterplace.ani", "crosstarget.ani",
                                   "HelpEnabled.cur", "HelpDisabled.cur"};
    s_Lines.clear();
    // Loading runs in table order, so the line for pick.ani, entry 4, comes before the one for
    // entry 13.
    SetGfxLogSink([](TGfxLogLevel, const char* line) { s_Lines.push_back(line); });
    std::unique_ptr<CCursor> cursors[14];
    for (int i = 0; i < 14; ++i)
        cursors[i] = CCursor::LoadFromFile(folder.Path() + "/DataFiles/qel/CRSRS/" + table[i]);
    // Taken out before the first assertion on the results, as a failing ASSERT leaves the test at
    // once and would leave the sink in place for later tests.
    SetGfxLogSink(nullptr);

    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE(table[i]);
        // Entry 4 is a bare RIFF header of 12 bytes without chunks, and entry 13 has no file.
        EXPECT_EQ(cursors[i] == nullptr, i == 4 || i == 13);
    }
    ASSERT_EQ(s_Lines.size(), 2u);
    EXPECT_NE(s_Lines[0].find("pick.ani refused: no \"anih\" header"), std::string::npos) << s_Lines[0];
    EXPECT_NE(s_Lines[1].find("HelpDisabled.cur cannot be read"), std::string::npos) << s_Lines[1];
    // This animation's sequence is 1, 0, so it starts with its second frame, the green one.
    EXPECT_EQ(cursors[2]->GetImage().m_Pixels.front(), 0xFF00FF00u);
    EXPECT_NE(cursors[2]->GetSerial(), cursors[7]->GetSerial());  // one cursor per load
}
TEST(CCursorFileTest, TheFuzzersSeedsAreGoodCursors)
{
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QV_CURSOR_FUZZ_SEEDS))
    {
        SCOPED_TRACE(entry.path().string());
        ++files;
        std::unique_ptr<CCursor> cursor = CCursor::LoadFromFile(entry.path().string());
        ASSERT_NE(cursor, nullptr);
        EXPECT_GT(cursor->GetImage().m_Width, 0u);
    }
    // An empty folder would pass the loop without checking anything; the count catches that.
    EXPECT_GE(files, 8u);
}
}  // namespace
