/*
 * Checks that packed 16-bit bonus words decode to the expected index, signed amount and category,
 * and encode back to the same bits.
 */
#include <gtest/gtest.h>
#include "bedrock/economy/TItemBonusWord.h"

TEST(TItemBonusWordTest, HalvesDecodeIndexAndSignedAmountAndRoundTrip)
{
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Half;
        uint8_t m_Index;
        int8_t m_Amount;
        bool m_Short;
        bool m_None;
    };
    // In 0xFE14 the low byte 0x14 is index 20, and the high byte 0xFE is -2 as a signed byte.
    const TCase cases[] = {
        {"short 15, +3", 0x030F, 15, 3, true, false},
        {"char 4, -2", 0xFE14, 20, -2, false, false},
        {"none", 0x00FF, 255, 0, false, true},
        {"char 59, -128", 0x804B, 75, -128, false, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const TItemBonusWord word = TItemBonusWord::FromHalf(c.m_Half);
        EXPECT_EQ(word.m_AttributeIndex, c.m_Index);
        EXPECT_EQ(word.m_Amount, c.m_Amount);
        EXPECT_EQ(word.IsShortAttribute(), c.m_Short);
        EXPECT_EQ(word.IsNone(), c.m_None);
        EXPECT_EQ(word.ToHalf(), c.m_Half);
    }
    // Index 20 less the 16 short attributes is char attribute 4.
    EXPECT_EQ(TItemBonusWord::FromHalf(0xFE14).GetCharAttribute(), 4);
}
