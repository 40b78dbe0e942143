/*
 * Checks the bytes CByteWriter produces over its two kinds of target, a vector that grows and a
 * fixed buffer that does not. Expected images are spelled out byte by byte, and one test feeds
 * written bytes to CByteReader so that both sides must agree on the layout. The others cover
 * refused writes, going back to patch earlier bytes, and null text.
 */
#include "platform/bytes/CByteWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/bytes/CByteReader.h"

namespace
{
TEST(CByteWriterTest, WritesTheGoldenImage)
{
    std::vector<uint8_t> image;
    CByteWriter writer(image);
    ASSERT_TRUE(writer.WriteU8(0x01));
    ASSERT_TRUE(writer.WriteU16(0x1234));
    ASSERT_TRUE(writer.WriteU32(0x12345678));
    ASSERT_TRUE(writer.WriteId(0x0123456789ABCDEFull));
    ASSERT_TRUE(writer.WriteI16(-2));
    ASSERT_TRUE(writer.WriteBool(true));
    ASSERT_TRUE(writer.WriteUtf16(u"Hi!", 2));  // cut to the field
    ASSERT_TRUE(writer.WriteUtf16(u"A", 3));    // zero-padded
    ASSERT_TRUE(writer.WriteZeros(2));
    // 30 bytes: the cut text ends with 'i' and no terminator, while the padded one spends 6 bytes
    // on a single letter.
    const std::vector<uint8_t> expected = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89,
                                           0x67, 0x45, 0x23, 0x01, 0xFE, 0xFF, 0x01, 'H', 0x00, 'i', 0x00,
                                           'A', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(image, expected);
    EXPECT_FALSE(writer.Failed());
}

TEST(CByteWriterTest, RoundTripsThroughTheReader)
{
    std::vector<uint8_t> image;
    CByteWriter writer(image);
    ASSERT_TRUE(writer.WriteI64(INT64_MIN));
    ASSERT_TRUE(writer.WriteI32(-123456));
    ASSERT_TRUE(writer.WriteI8(-128));
    ASSERT_TRUE(writer.WriteUtf16(u"\u00C4\u4E2D", 4));

    // Made after the last write, because a growing vector can move its storage and leave an
    // earlier data() pointer dangling.
    CByteReader reader(image.data(), image.size());
    int64_t i64 = 0;
    int32_t i32 = 0;
    int8_t i8 = 0;
    char16_t text[5];
    ASSERT_TRUE(reader.ReadI64(i64) && reader.ReadI32(i32) && reader.ReadI8(i8) && reader.ReadUtf16(text, 4));
    EXPECT_EQ(i64, INT64_MIN);
    EXPECT_EQ(i32, -123456);
    EXPECT_EQ(i8, -128);
    EXPECT_EQ(std::u16string(text), u"\u00C4\u4E2D");
    EXPECT_EQ(reader.GetRemaining(), 0u);
}

// Over a fixed buffer nothing is written past the end, not even part of a field.
TEST(CByteWriterTest, FixedBufferRefusesOverflow)
{
    struct TCase
    {
        const char* m_Name;
        bool (*m_Write)(CByteWriter&);
    };
    const TCase cases[] = {
        {"u32", [](CByteWriter& w) { return w.WriteU32(0xAAAAAAAA); }},
        {"u64", [](CByteWriter& w) { return w.WriteU64(~0ull); }},
        {"bytes", [](CByteWriter& w) { const uint8_t b[4] = {0xAA, 0xAA, 0xAA, 0xAA}; return w.WriteBytes(b, 4); }},
        {"zeros", [](CByteWriter& w) { return w.WriteZeros(4); }},
        {"utf16", [](CByteWriter& w) { return w.WriteUtf16(u"ab", 2); }},
        {"utf16 huge", [](CByteWriter& w) { return w.WriteUtf16(u"ab", SIZE_MAX / 2 + 1); }},
        {"skip", [](CByteWriter& w) { return w.Skip(SIZE_MAX); }},
        {"seek", [](CByteWriter& w) { return w.Seek(4); }},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        uint8_t buffer[4] = {0x11, 0x22, 0x33, 0x44};
        // The writer is told of 3 of the 4 bytes, so buffer[3] is a guard that exposes a write
        // past the end.
        CByteWriter writer(buffer, 3);
        // Leaves two bytes, too few for the four that the smallest writes need. Starting from 1
        // also makes Skip(SIZE_MAX) wrap to 0 if position and count are simply added.
        ASSERT_TRUE(writer.Skip(1));
        EXPECT_FALSE(test.m_Write(writer));
        EXPECT_TRUE(writer.Failed());
        EXPECT_EQ(writer.GetPosition(), 1u);
        EXPECT_EQ(buffer[1], 0x22);
        EXPECT_EQ(buffer[2], 0x33);
        EXPECT_EQ(buffer[3], 0x44);
    }
}

TEST(CByteWriterTest, SkipAndSeekPatchAHeader)
{
    std::vector<uint8_t> image(2, 0xEE);
    // The position starts at 0, not at the end of the vector, so without the skip the next write
    // would overwrite the two 0xEE bytes.
    CByteWriter writer(image);
    ASSERT_TRUE(writer.Skip(2));  // existing bytes stay
    ASSERT_TRUE(writer.WriteU16(0xBEEF));
    ASSERT_TRUE(writer.Seek(6));  // a growing image extends with zeros
    // The image is now 6 bytes long; patching byte 0 keeps that size and the second 0xEE.
    ASSERT_TRUE(writer.Seek(0));
    ASSERT_TRUE(writer.WriteU8(0x05));
    EXPECT_EQ(image, (std::vector<uint8_t>{0x05, 0xEE, 0xEF, 0xBE, 0x00, 0x00}));
    EXPECT_EQ(writer.GetSize(), 6u);
}

TEST(CByteWriterTest, NullTextWritesAnEmptyField)
{
    // Non-zero start values show that both characters, 4 bytes, were really written as zeros.
    uint8_t buffer[4] = {1, 2, 3, 4};
    CByteWriter writer(buffer, sizeof(buffer));
    ASSERT_TRUE(writer.WriteUtf16(nullptr, 2));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}
}  // namespace
