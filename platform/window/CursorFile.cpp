/*
 * Turns the bytes of a cursor, icon or animated cursor file into one picture of 0xAARRGGBB pixels
 * with a hot spot. ReadCursorFile sends RIFF data to ReadAniFile, which finds the frame shown
 * first and passes its bytes to ReadCurFile; other data goes there directly. ReadCurFile chooses
 * one directory entry and has DecodePng or DecodeDib decode it. On failure the result is false,
 * out is untouched and why holds the reason, or null when the PNG reader failed.
 */
#include "platform/window/CursorFile.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes/CByteReader.h"
#include "platform/image/ImageReaders.h"

namespace
{
constexpr uint8_t c_PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint16_t c_IconType = 1;
constexpr uint16_t c_CursorType = 2;
// Set when each frame is a whole icon or cursor file; only such frames can go to ReadCurFile.
constexpr uint32_t c_AniFramesAreIcons = 1;

// One picture as the directory lists it. The width and height here only serve the choice between
// pictures; the decoders take the real size from the picture itself. m_Offset counts from the
// start of the data given to ReadCurFile.
struct TDirectoryEntry
{
    uint32_t m_Width;
    uint32_t m_Height;
    uint16_t m_HotX;
    uint16_t m_HotY;
    uint32_t m_Bytes;
    uint32_t m_Offset;
};

// A frame's content without its 8-byte chunk header, as a position in the caller's bytes; nothing
// is copied.
struct TChunk
{
    size_t m_Offset;
    size_t m_Size;
};

// Returns false so that a failing check is a single return statement. Only the pointer is kept, so
// the reason must be a string that lasts, such as a literal.
bool Refuse(const char*& why, const char* reason)
{
    why = reason;
    return false;
}

// The first test keeps the subtraction from wrapping: with size 8 and at 10 it fails before size -
// at is worked out.
bool HasTag(const uint8_t* data, size_t size, size_t at, const char* tag)
{
    return at <= size && size - at >= 4 && std::memcmp(data + at, tag, 4) == 0;
}

// PNG stores its numbers high byte first: the bytes 0, 0, 1, 0 give 256.
uint32_t LoadBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The caller has matched the signature. The header chunk must come first, with its tag at byte 12,
// the width at 16 and the height at 20, hence the minimum of 24 bytes.
bool DecodePng(const uint8_t* data, size_t size, std::string_view name, TCursorImage& out, const char*& why)
{
    // The size is checked here first, so a small file cannot make the decoder allocate a
    // picture of the image readers' much larger limit.
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return Refuse(why, "truncated PNG picture");
    const uint32_t width = LoadBigEndian32(data + 16);
    const uint32_t height = LoadBigEndian32(data + 20);
    if (width == 0 || height == 0 || width > c_MaxCursorSize || height > c_MaxCursorSize)
        return Refuse(why, "picture size out of range");
    TImage image;
    if (!ReadPngImage(data, size, name, image))
    {
        why = nullptr;  // the image reader logged it
        return false;
    }
    // The loop below reads 4 bytes for each pixel of the size in the header, so the decoded
    // picture must have exactly that many.
    if (image.m_Width != width || image.m_Height != height ||
        image.m_Pixels.size() != size_t(width) * height * 4)
        return Refuse(why, "PNG picture of an unexpected layout");
    out.m_Width = width;
    out.m_Height = height;
    out.m_Pixels.resize(size_t(width) * height);
    const bool opaque = image.m_Format == gfX8R8G8B8;
    for (size_t i = 0; i < out.m_Pixels.size(); ++i)
    {
        const uint8_t* p = &image.m_Pixels[i * 4];  // B, G, R, A
        const uint32_t alpha = opaque ? 0xFFu : p[3];
        // Bytes 0x10, 0x20, 0x30, 0xFF become 0xFF302010. In the X8 format the fourth byte is no
        // alpha, so 0xFF takes its place.
        out.m_Pixels[i] = (alpha << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    return true;
}

// The leftmost pixel sits in the highest bits. At 1 bit, x = 10 is byte 1 shifted right by 5; at 4
// bits, x = 3 is the low half of byte 1. The default case is right for 8 bits only, and DecodeDib
// calls this for no other depth.
uint32_t ReadPaletteIndex(const uint8_t* row, uint32_t x, uint16_t bits)
{
    switch (bits)
    {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    default:
        return row[x];
    }
}

// A device-independent bitmap of twice the picture's height: the colours (XOR) rows, then
// the 1-bit AND mask rows, each bottom row first and padded to 4 bytes.
bool DecodeDib(const uint8_t* data, size_t size, TCursorImage& out, const char*& why)
{
    CByteReader reader(data, size);
    uint32_t headerSize = 0, compression = 0, imageSize = 0, coloursUsed = 0, coloursImportant = 0;
    int32_t width = 0, height = 0, xDensity = 0, yDensity = 0;
    uint16_t planes = 0, bits = 0;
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
    reader.ReadU32(coloursImportant);
    // The reads above are not checked one by one; the reader remembers a failure, so one test
    // covers them.
    if (reader.Failed())
        return Refuse(why, "truncated picture header");
    if (headerSize < 40 || headerSize > size)
        return Refuse(why, "unknown picture header");
    // The height counts the mask too; a picture is at least one row.
    if (width <= 0 || height < 2 || uint32_t(width) > c_MaxCursorSize || uint32_t(height / 2) > c_MaxCursorSize)
        return Refuse(why, "picture size out of range");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return Refuse(why, "unknown pixel format");
    if (compression != 0)
        return Refuse(why, "compressed picture");
    const uint32_t w = uint32_t(width);
    // A stored height of 64 means 32 rows of picture and 32 of mask.
    const uint32_t rows = uint32_t(height / 2);

    uint32_t palette[256] = {};
    uint32_t paletteSize = 0;
    // Longer headers than the 40 bytes read above are accepted; this steps over what they add.
    if (!reader.Seek(headerSize))
        return Refuse(why, "truncated palette");
    // Up to 8 bits the pixels are palette indexes, and a colour count of 0 means a full table, 16
    // entries at 4 bits. Deeper pictures may list colours too, which are only skipped to reach the
    // pixels.
    if (bits <= 8)
    {
        const uint32_t most = 1u << bits;
        paletteSize = coloursUsed == 0 ? most : coloursUsed;
        if (paletteSize > most)
            return Refuse(why, "palette too large");
        for (uint32_t i = 0; i < paletteSize; ++i)
        {
            uint32_t entry = 0;  // B, G, R, reserved
            reader.ReadU32(entry);
            // The reserved byte is dropped, because the alpha is put there later and black is
            // recognised by comparing with 0.
            palette[i] = entry & 0x00FFFFFF;
        }
    }
    else if (coloursUsed > 256 || !reader.Skip(size_t(coloursUsed) * 4))
    {
        return Refuse(why, "truncated palette");
    }
    if (reader.Failed())
        return Refuse(why, "truncated palette");

    // Rows are rounded up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, so 4 units or
    // 16 bytes.
    const size_t colourStride = ((size_t(w) * bits + 31) / 32) * 4;
    const size_t maskStride = ((size_t(w) + 31) / 32) * 4;
    const size_t colourStart = reader.GetPosition();
    if (reader.GetRemaining() < colourStride * rows)
        return Refuse(why, "pixel data truncated");
    // The check above proves that maskStart is not past the end, so size - maskStart cannot wrap.
    const size_t maskStart = colourStart + colourStride * rows;
    // A 32-bit picture carries its own alpha and may leave the mask out.
    const bool hasMask = size - maskStart >= maskStride * rows;
    if (!hasMask && bits != 32)
        return Refuse(why, "mask truncated");

    std::vector<uint32_t> pixels(size_t(w) * rows);
    bool anyAlpha = false;
    for (uint32_t fileRow = 0; fileRow < rows; ++fileRow)
    {
        const uint8_t* colours = data + colourStart + fileRow * colourStride;
        const uint8_t* mask = hasMask ? data + maskStart + fileRow * maskStride : nullptr;
        // File row 0 is the bottom one and lands in the last row of pixels, so the result has its
        // top row first.
        uint32_t* target = &pixels[size_t(rows - 1 - fileRow) * w];
        for (uint32_t x = 0; x < w; ++x)
        {
            uint32_t rgb = 0;
            uint32_t alpha = 0xFF;
            if (bits <= 8)
            {
                const uint32_t index = ReadPaletteIndex(colours, x, bits);
                rgb = index < paletteSize ? palette[index] : 0;  // a missing entry reads as black
            }
            else
            {
                const uint8_t* p = colours + size_t(x) * (bits / 8);
                rgb = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
                if (bits == 32)
                {
                    alpha = p[3];
                    anyAlpha |= alpha != 0;
                }
            }
            // A set mask bit over black lets the screen through, which gives pixel 0; over another
            // colour it asks for inversion. A 32-bit picture ignores the mask in this pass.
            const bool screen = mask && ((mask[x >> 3] >> (7 - (x & 7))) & 1);
            uint32_t pixel = (alpha << 24) | rgb;
            if (bits != 32 && screen)
            {
                // Colour cursors cannot invert the screen: inverting pixels show black.
                pixel = rgb == 0 ? 0 : 0xFF000000;
            }
            target[x] = pixel;
        }
    }
    // This is known only after all pixels are read, hence a second pass. Without it the whole
    // picture would be transparent. With no mask either, every pixel becomes opaque.
    if (bits == 32 && !anyAlpha)
    {
        // An old 32-bit picture with an empty alpha channel: the mask says what shows.
        for (uint32_t fileRow = 0; fileRow < rows; ++fileRow)
        {
            const uint8_t* mask = hasMask ? data + maskStart + fileRow * maskStride : nullptr;
            uint32_t* target = &pixels[size_t(rows - 1 - fileRow) * w];
            for (uint32_t x = 0; x < w; ++x)
            {
                const bool screen = mask && ((mask[x >> 3] >> (7 - (x & 7))) & 1);
                const uint32_t rgb = target[x] & 0x00FFFFFF;
                target[x] = screen ? (rgb == 0 ? 0 : 0xFF000000) : (0xFF000000 | rgb);
            }
        }
    }
    out.m_Width = w;
    out.m_Height = rows;
    out.m_Pixels = std::move(pixels);
    return true;
}
}  // namespace

bool ReadCurFile(const uint8_t* data, size_t size, std::string_view name, TCursorImage& out, const char*& why)
{
    why = nullptr;
    CByteReader reader(data, size);
    uint16_t reserved = 0, type = 0, count = 0;
    reader.ReadU16(reserved);
    reader.ReadU16(type);
    reader.ReadU16(count);
    if (reader.Failed())
        return Refuse(why, "truncated directory");
    if (reserved != 0 || (type != c_IconType && type != c_CursorType))
        return Refuse(why, "not a cursor or icon file");
    if (count == 0)
        return Refuse(why, "no pictures");
    // The first of 32 x 32, else the first of the largest.
    TDirectoryEntry best{};
    bool found = false;
    for (uint16_t i = 0; i < count; ++i)
    {
        uint8_t width = 0, height = 0, colours = 0, unused = 0;
        TDirectoryEntry entry{};
        reader.ReadU8(width);
        reader.ReadU8(height);
        reader.ReadU8(colours);
        reader.ReadU8(unused);
        // These fields are the hot spot only in a cursor file. An icon file keeps other values in
        // the same place, so they are not used for that type.
        reader.ReadU16(entry.m_HotX);
        reader.ReadU16(entry.m_HotY);
        reader.ReadU32(entry.m_Bytes);
        reader.ReadU32(entry.m_Offset);
        if (reader.Failed())
            return Refuse(why, "truncated directory");
        // A byte cannot hold 256, so 0 stands for it.
        entry.m_Width = width == 0 ? 256 : width;
        entry.m_Height = height == 0 ? 256 : height;
        const bool bestIs32 = found && best.m_Width == 32 && best.m_Height == 32;
        const bool is32 = entry.m_Width == 32 && entry.m_Height == 32;
        // For 16 x 16, 48 x 48, 32 x 32 and 64 x 64 in that order, best moves to the second, then
        // the third, and stays there. The strict comparison keeps the earlier of two equal areas.
        if (!found || (!bestIs32 && (is32 || entry.m_Width * entry.m_Height > best.m_Width * best.m_Height)))
        {
            best = entry;
            found = true;
        }
    }
    // Comparing with what is left after the offset avoids a sum that could overflow: in 1000
    // bytes, offset 900 with 200 bytes fails as 200 > 100. The signature test below needs the 8
    // bytes.
    if (best.m_Offset > size || best.m_Bytes > size - best.m_Offset || best.m_Bytes < 8)
        return Refuse(why, "picture outside the file");
    const uint8_t* picture = data + best.m_Offset;
    TCursorImage image;
    const bool png = std::memcmp(picture, c_PngSignature, sizeof(c_PngSignature)) == 0;
    if (png ? !DecodePng(picture, best.m_Bytes, name, image, why) : !DecodeDib(picture, best.m_Bytes, image, why))
        return false;
    // An icon used as a cursor points with its centre.
    const uint32_t hotX = type == c_CursorType ? best.m_HotX : image.m_Width / 2;
    const uint32_t hotY = type == c_CursorType ? best.m_HotY : image.m_Height / 2;
    // A hot spot outside the picture moves to its edge: 40 in a width of 32 becomes 31. The
    // decoders refuse empty pictures, so the subtraction cannot wrap.
    image.m_HotX = std::min(hotX, image.m_Width - 1);
    image.m_HotY = std::min(hotY, image.m_Height - 1);
    out = std::move(image);
    return true;
}

// Walks the chunks, each a 4-byte tag, a 4-byte size and the content, and steps over unknown ones.
// They may come in any order, so the header, flags and frames are judged only after the walk. Only
// one frame is decoded; the timing is not used.
bool ReadAniFile(const uint8_t* data, size_t size, std::string_view name, TCursorImage& out, const char*& why)
{
    why = nullptr;
    CByteReader reader(data, size);
    uint32_t riffSize = 0;
    if (!HasTag(data, size, 0, "RIFF") || !reader.Skip(4) || !reader.ReadU32(riffSize))
        return Refuse(why, "not an animated cursor");
    if (!HasTag(data, size, 8, "ACON"))
        return Refuse(why, "not an animated cursor");
    // Files that claim more than they hold are read as far as they go.
    const size_t end = std::min(size, size_t(riffSize) + 8);
    bool hasHeader = false;
    uint32_t flags = 0;
    bool hasSequence = false;
    uint32_t firstStep = 0;
    std::vector<TChunk> frames;
    size_t at = 12;
    // The padding of an odd last chunk can put at one past end: 5 bytes from 95 with end 100 give
    // 101. Testing at <= end first keeps end - at from wrapping.
    while (at <= end && end - at >= 8)
    {
        CByteReader chunk(data + at, end - at);
        uint32_t chunkSize = 0;
        chunk.Skip(4);
        chunk.ReadU32(chunkSize);
        const size_t start = at + 8;
        if (chunkSize > end - start)
            return Refuse(why, "chunk outside the file");
        if (HasTag(data, end, at, "anih") && chunkSize >= 36)
        {
            CByteReader header(data + start, chunkSize);
            header.Skip(32);  // size, frames, steps, width, height, bits, planes, rate
            header.ReadU32(flags);
            hasHeader = true;
        }
        else if (HasTag(data, end, at, "seq ") && chunkSize >= 4)
        {
            CByteReader sequence(data + start, chunkSize);
            // Only the first entry matters: it is the index of the frame shown first.
            sequence.ReadU32(firstStep);
            hasSequence = true;
        }
        else if (HasTag(data, end, at, "LIST") && chunkSize >= 4 && HasTag(data, end, start, "fram"))
        {
            const size_t listEnd = start + chunkSize;
            // The list's content begins with the "fram" tag, so the first frame chunk is 4 bytes
            // further on.
            size_t sub = start + 4;
            while (sub <= listEnd && listEnd - sub >= 8)
            {
                CByteReader subChunk(data + sub, listEnd - sub);
                uint32_t subSize = 0;
                subChunk.Skip(4);
                subChunk.ReadU32(subSize);
                const size_t subStart = sub + 8;
                if (subSize > listEnd - subStart)
                    return Refuse(why, "frame outside the file");
                if (HasTag(data, listEnd, sub, "icon"))
                    frames.push_back(TChunk{subStart, subSize});
                sub = subStart + subSize + (subSize & 1);
            }
        }
        // Chunks are padded to an even size.
        at = start + chunkSize + (chunkSize & 1);
    }
    if (!hasHeader)
        return Refuse(why, "no \"anih\" header");
    if ((flags & c_AniFramesAreIcons) == 0)
        return Refuse(why, "frames are raw pictures");
    if (frames.empty())
        return Refuse(why, "no frames");
    // With a sequence starting at 2, the third stored frame is used; without one, the first. The
    // index comes from the file, so it is checked before use.
    const uint32_t first = hasSequence ? firstStep : 0;
    if (first >= frames.size())
        return Refuse(why, "first frame out of range");
    // A frame is a complete file of its own, and the offsets in its directory count from the
    // frame's start.
    return ReadCurFile(data + frames[first].m_Offset, frames[first].m_Size, name, out, why);
}

// The content decides the format, not the name, which is only passed on to the PNG reader.
bool ReadCursorFile(const uint8_t* data, size_t size, std::string_view name, TCursorImage& out, const char*& why)
{
    if (HasTag(data, size, 0, "RIFF"))
        return ReadAniFile(data, size, name, out, why);
    return ReadCurFile(data, size, name, out, why);
}
