/*
 * Checks DSCalc against known CRC-32 values, then checks that the handle functions agree with it
 * however the bytes are split. The last test flips single bits and expects a different value each
 * time.
 */
#include <gtest/gtest.h>
#include <string>
#include "groundwork/checksum/Checksum.h"

namespace
{
TEST(ChecksumTest, KnownValues)
{
    struct TCase
    {
        const char* m_Text;
        uint32_t m_Value;
    };
    const TCase cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Text);
        EXPECT_EQ(DSCalc(c.m_Text, std::char_traits<char>::length(c.m_Text)), c.m_Value);
    }
}

TEST(ChecksumTest, StreamingInAnySplitEqualsOneCall)
{
    std::string data;
    // Since 131 is odd, the bytes run through all 256 values before repeating: 7, 138, 13 and so
    // on.
    for (int i = 0; i < 1000; ++i)
        data += static_cast<char>((i * 131 + 7) & 0xFF);
    const uint32_t whole = DSCalc(data.data(), data.size());
    EXPECT_EQ(whole, DSCalc(data.data(), data.size()));

    TDSHandle handle = nullptr;
    ASSERT_TRUE(DSCreate(&handle));
    for (size_t step : {size_t(1), size_t(3), size_t(64), size_t(999), size_t(1000)})
    {
        SCOPED_TRACE(step);
        DSBegin(handle);
        // The last piece may be short: step 64 ends with 40 bytes, steps 3 and 999 with one.
        for (size_t at = 0; at < data.size(); at += step)
            DSUpdate2(handle, data.data() + at, std::min(step, data.size() - at));
        // A zero-length update must leave the checksum as it is.
        DSUpdate2(handle, data.data(), 0);
        EXPECT_EQ(DSOutPut(handle), whole);
    }
    DSBegin(handle);
    EXPECT_EQ(DSOutPut(handle), 0u);
    DSDestroy(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(DSOutPut(nullptr), 0u);
    DSUpdate2(nullptr, data.data(), data.size());
    EXPECT_FALSE(DSCreate(nullptr));
}

TEST(ChecksumTest, OneChangedBitChangesTheValue)
{
    std::string data(256, '\0');
    const uint32_t base = DSCalc(data.data(), data.size());
    for (size_t bit : {size_t(0), size_t(7), size_t(1000), size_t(2047)})
    {
        std::string changed = data;
        // Bit 1000 is bit 0 of byte 125; bit 2047 is the top bit of the last byte.
        changed[bit / 8] = static_cast<char>(changed[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_NE(DSCalc(changed.data(), changed.size()), base) << bit;
    }
}
}  // namespace
