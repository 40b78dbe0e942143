/*
 * Serialises cursor pictures into ".cur" and ".ani" files in memory. BuildCurFile writes the
 * directory, the bitmap header, the colours and the mask in file order; BuildAniFile runs it on
 * each frame and wraps the results in RIFF chunks. The formats store sizes ahead of the data, so
 * both compute them first, and any change to what is written must also be made in those sums. An
 * empty vector means failure.
 */
#include "tools/assetgen/CursorWriter.h"

#include "platform/bytes/CByteWriter.h"

namespace
{
constexpr uint16_t c_CursorType = 2;
constexpr uint32_t c_BitmapHeaderSize = 40;
// The 6-byte file header plus one 16-byte entry; the picture starts right after, so this is also
// its offset.
constexpr uint32_t c_DirectorySize = 6 + 16;
constexpr uint32_t c_AniFramesAreIcons = 1;

void WriteTag(CByteWriter& out, const char* tag)
{
    out.WriteBytes(tag, 4);
}
}  // namespace

std::vector<uint8_t> BuildCurFile(const TCursorImage& image)
{
    const uint32_t w = image.m_Width, h = image.m_Height;
    if (w == 0 || h == 0 || w > c_MaxCursorSize || h > c_MaxCursorSize || image.m_Pixels.size() != size_t(w) * h)
        return {};
    // Mask rows hold one bit per pixel, padded to 4 bytes: width 32 takes 4 bytes, width 33 takes
    // 8.
    const uint32_t maskStride = (w + 31) / 32 * 4;
    const uint32_t pictureSize = c_BitmapHeaderSize + w * h * 4 + maskStride * h;

    std::vector<uint8_t> bytes;
    CByteWriter out(bytes);
    out.WriteU16(0);
    out.WriteU16(c_CursorType);
    out.WriteU16(1);
    // The field is one byte, so the format stores 256 as 0.
    out.WriteU8(uint8_t(w == 256 ? 0 : w));
    out.WriteU8(uint8_t(h == 256 ? 0 : h));
    out.WriteU8(0);  // colour count: not a palette picture
    out.WriteU8(0);
    // In a cursor entry these two fields hold the hot spot; an icon has planes and bit depth here.
    out.WriteU16(uint16_t(image.m_HotX));
    out.WriteU16(uint16_t(image.m_HotY));
    out.WriteU32(pictureSize);
    out.WriteU32(c_DirectorySize);

    out.WriteU32(c_BitmapHeaderSize);
    out.WriteI32(int32_t(w));
    out.WriteI32(int32_t(h * 2));  // the colours and the mask
    out.WriteU16(1);
    out.WriteU16(32);
    out.WriteU32(0);
    out.WriteU32(w * h * 4 + maskStride * h);
    out.WriteI32(0);
    out.WriteI32(0);
    out.WriteU32(0);
    out.WriteU32(0);
    // Bottom row first, B, G, R, A.
    for (uint32_t row = h; row-- > 0;)
        for (uint32_t x = 0; x < w; ++x)
            out.WriteU32(image.m_Pixels[size_t(row) * w + x]);
    for (uint32_t row = h; row-- > 0;)
    {
        std::vector<uint8_t> mask(maskStride, 0);
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        for (uint32_t x = 0; x < w; ++x)
            if ((image.m_Pixels[size_t(row) * w + x] >> 24) < 128)
                mask[x >> 3] |= uint8_t(0x80 >> (x & 7));
        out.WriteBytes(mask.data(), mask.size());
    }
    return out.Failed() ? std::vector<uint8_t>{} : bytes;
}

std::vector<uint8_t> BuildAniFile(const std::vector<TCursorImage>& frames, uint32_t jiffies)
{
    std::vector<std::vector<uint8_t>> icons;
    for (const TCursorImage& frame : frames)
    {
        icons.push_back(BuildCurFile(frame));
        // One unusable frame rejects the whole animation.
        if (icons.back().empty())
            return {};
    }
    if (icons.empty())
        return {};
    uint32_t listSize = 4;  // "fram"
    // Each frame costs an 8-byte chunk header, its data and a pad byte if the size is odd.
    for (const std::vector<uint8_t>& icon : icons)
        listSize += 8 + uint32_t(icon.size()) + uint32_t(icon.size() & 1);

    std::vector<uint8_t> bytes;
    CByteWriter out(bytes);
    WriteTag(out, "RIFF");
    // Counts everything after this field. One 32 x 32 frame is a 4286-byte ".cur", so listSize is
    // 4298 and this is 4354.
    out.WriteU32(4 + (8 + 36) + (8 + listSize));
    WriteTag(out, "ACON");
    WriteTag(out, "anih");
    out.WriteU32(36);
    out.WriteU32(36);                      // the header's own size
    out.WriteU32(uint32_t(icons.size()));  // frames
    out.WriteU32(uint32_t(icons.size()));  // steps, one per frame in order
    out.WriteU32(0);                       // width, height, bits and planes: taken from the frames
    out.WriteU32(0);
    out.WriteU32(0);
    out.WriteU32(0);
    out.WriteU32(jiffies);
    out.WriteU32(c_AniFramesAreIcons);
    WriteTag(out, "LIST");
    out.WriteU32(listSize);
    WriteTag(out, "fram");
    for (const std::vector<uint8_t>& icon : icons)
    {
        WriteTag(out, "icon");
        // The size leaves out the pad byte, although listSize includes it.
        out.WriteU32(uint32_t(icon.size()));
        out.WriteBytes(icon.data(), icon.size());
        if (icon.size() & 1)
            out.WriteU8(0);
    }
    return out.Failed() ? std::vector<uint8_t>{} : bytes;
}
