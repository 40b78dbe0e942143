/*
 * Checks how CByteReader decodes a fixed byte image and what it does when the bytes run out. The
 * tests share one constant image and vary the size handed to the reader, so a short input is a
 * smaller view of the same bytes. The failure flag outlives later successful reads, while a failed
 * read leaves position and target as they were.
 */
#include "platform/bytes/CByteReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// The fields lie back to back without padding, 29 bytes in all: the u16 starts at offset 1, the
// text at offset 23. Other tests take their expected values from the first three bytes.
const uint8_t c_Image[] = {0x01,                                            // u8
                           0x34, 0x12,                                      // u16
                           0x78, 0x56, 0x34, 0x12,                          // u32
                           0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01,  // u64
                           0xFF,                                            // i8 -1
                           0xFE, 0xFF,                                      // i16 -2
                           0x00, 0x00, 0x00, 0x80,                          // i32 min
                           0x02,                                            // bool
                           0x41, 0x00, 0xE9, 0x00, 0x3A, 0xD8};             // "A", U+00E9, lone high surrogate

TEST(CByteReaderTest, ReadsLittleEndianFieldsInOrder)
{
    CByteReader reader(c_Image, sizeof(c_Image));
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    int8_t i8 = 0;
    int16_t i16 = 0;
    int32_t i32 = 0;
    bool flag = false;
    // Pre-filled with 9 so that the terminator must come from the reader: three characters go into
    // four slots, and the string comparison below holds only if text[3] became 0.
    char16_t text[4] = {9, 9, 9, 9};
    ASSERT_TRUE(reader.ReadU8(u8));
    ASSERT_TRUE(reader.ReadU16(u16));
    ASSERT_TRUE(reader.ReadU32(u32));
    ASSERT_TRUE(reader.ReadId(u64));
    ASSERT_TRUE(reader.ReadI8(i8));
    ASSERT_TRUE(reader.ReadI16(i16));
    ASSERT_TRUE(reader.ReadI32(i32));
    ASSERT_TRUE(reader.ReadBool(flag));
    ASSERT_TRUE(reader.ReadUtf16(text, 3));
    EXPECT_EQ(u8, 0x01);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_EQ(u64, 0x0123456789ABCDEFull);
    EXPECT_EQ(i8, -1);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(i32, INT32_MIN);
    EXPECT_TRUE(flag);  // any non-zero byte
    // The surrogate is appended as a number because a universal character name cannot denote one;
    // it must come through unchanged.
    EXPECT_EQ(std::u16string(text), std::u16string(u"A\u00E9") + char16_t(0xD83A));
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_FALSE(reader.Failed());
}

// Every read of a short image fails, leaves its target and position alone and marks the
// reader failed; later reads that fit still work, so one check at the end suffices.
TEST(CByteReaderTest, ShortImagesFailWithoutTouchingTheTarget)
{
    struct TCase
    {
        const char* m_Name;
        size_t m_Size;
        // Returns true if the read succeeded or changed the target it checks, so one EXPECT_FALSE
        // covers both.
        std::function<bool(CByteReader&)> m_Read;
    };
    // Three characters need 6 bytes, so 5 fall one short. The huge count wraps to 0 when doubled
    // to bytes, which a check on the product alone would accept.
    const std::vector<TCase> cases = {
        {"u16 of 1", 1, [](CByteReader& r) { uint16_t v = 7; return r.ReadU16(v) || v != 7; }},
        {"u32 of 3", 3, [](CByteReader& r) { uint32_t v = 7; return r.ReadU32(v) || v != 7; }},
        {"u64 of 7", 7, [](CByteReader& r) { uint64_t v = 7; return r.ReadU64(v) || v != 7; }},
        {"i64 of 0", 0, [](CByteReader& r) { int64_t v = 7; return r.ReadI64(v) || v != 7; }},
        {"bool of 0", 0, [](CByteReader& r) { bool v = true; return r.ReadBool(v) || !v; }},
        {"bytes 5 of 4", 4, [](CByteReader& r) { uint8_t v[5] = {7}; return r.ReadBytes(v, 5) || v[0] != 7; }},
        {"utf16 3 of 5 bytes", 5, [](CByteReader& r) { char16_t v[4] = {7}; return r.ReadUtf16(v, 3) || v[0] != 7; }},
        {"utf16 huge count", 4,
         [](CByteReader& r) { char16_t v[1] = {7}; return r.ReadUtf16(v, SIZE_MAX / 2 + 1) || v[0] != 7; }},
        {"skip past end", 2, [](CByteReader& r) { return r.Skip(3); }},
        {"skip wrapping", 2, [](CByteReader& r) { return r.Skip(SIZE_MAX); }},
        {"seek past end", 2, [](CByteReader& r) { return r.Seek(3); }},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        CByteReader reader(c_Image, test.m_Size);
        EXPECT_FALSE(test.m_Read(reader));
        EXPECT_TRUE(reader.Failed());
        EXPECT_EQ(reader.GetPosition(), 0u);
    }
}

TEST(CByteReaderTest, FailureIsStickyButLaterFittingReadsWork)
{
    CByteReader reader(c_Image, 3);
    uint32_t big = 0;
    uint16_t small = 0;
    // Four bytes are wanted and three exist, so the position stays 0 and the next read takes 0x01,
    // 0x34 as 0x3401.
    EXPECT_FALSE(reader.ReadU32(big));
    EXPECT_TRUE(reader.ReadU16(small));
    EXPECT_EQ(small, 0x3401);
    EXPECT_TRUE(reader.Failed());
}

TEST(CByteReaderTest, SeekAndSkipMoveWithinTheImage)
{
    CByteReader reader(c_Image, sizeof(c_Image));
    uint16_t value = 0;
    ASSERT_TRUE(reader.Skip(1));
    ASSERT_TRUE(reader.ReadU16(value));
    EXPECT_EQ(value, 0x1234);
    ASSERT_TRUE(reader.Seek(sizeof(c_Image)));  // the end itself is a valid position
    EXPECT_EQ(reader.GetRemaining(), 0u);
    ASSERT_TRUE(reader.Seek(1));
    ASSERT_TRUE(reader.ReadU16(value));
    EXPECT_EQ(value, 0x1234);
    EXPECT_FALSE(reader.Failed());
}

TEST(CByteReaderTest, NullImageIsEmpty)
{
    CByteReader reader(nullptr, 100);
    uint8_t value = 0;
    EXPECT_EQ(reader.GetSize(), 0u);
    EXPECT_FALSE(reader.ReadU8(value));
    // Reading zero bytes needs neither an image nor a target, and works even after the failure
    // above.
    EXPECT_TRUE(reader.ReadBytes(nullptr, 0));
}
}  // namespace
