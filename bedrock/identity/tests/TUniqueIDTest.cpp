/*
 * Checks how an element ID divides its 64 bits: a low word, and a high word made of the high part
 * in its bottom byte, the recycle counter in the two middle bytes and an unread top byte. The
 * first test sets equality against ordering, the second covers the counter, owner and keys, and
 * the third writes both byte forms into one buffer and reads them back.
 */
#include <gtest/gtest.h>
#include <vector>
#include "bedrock/identity/TUniqueID.h"

namespace
{
TEST(TUniqueIDTest, EqualityComparesBothWordsOrderingOnlyThePartsHighFirst)
{
    const TUniqueID plain = TUniqueID::FromParts(0x2001, 3);
    const TUniqueID recycled = TUniqueID::FromParts(0x2001, 3, 1);
    EXPECT_NE(plain, recycled) << "the recycle counter takes part in equality";
    EXPECT_TRUE(plain.SamePartsAs(recycled));
    // Neither ID is less than the other, so an ordered container using operator< would treat them
    // as the same key although they compare unequal.
    EXPECT_FALSE(plain < recycled || recycled < plain) << "ordering ignores the counter";
    EXPECT_EQ(recycled.GetRecycleCounter(), 1);
    EXPECT_EQ(recycled.GetHighPart(), 3);
    EXPECT_EQ(TUniqueID(0x2001, 0xFF000003u).GetHighPart(), 3) << "the top byte is carried unread";
    EXPECT_NE(TUniqueID(0x2001, 0xFF000003u), plain);

    struct TCase
    {
        TUniqueID m_A, m_B;
        bool m_Less;
    };
    const TCase cases[] = {
        {TUniqueID::FromParts(0xFFFFFFFFu, 0), TUniqueID::FromParts(0, 1), true},  // high part first
        {TUniqueID::FromParts(5, 2), TUniqueID::FromParts(6, 2), true},
        {TUniqueID::FromParts(0x80000000u, 2), TUniqueID::FromParts(1, 2), false},  // unsigned low part
        {TUniqueID::FromParts(5, 2), TUniqueID::FromParts(5, 2), false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.m_A.Get64() << " < " << c.m_B.Get64());
        EXPECT_EQ(c.m_A < c.m_B, c.m_Less);
    }
}

TEST(TUniqueIDTest, RecycleCounterOwnerAndPrintedForm)
{
    TUniqueID id = TUniqueID(0x12345678, 0xAA000005u);
    id.SetRecycleCounter(0xBEEF);
    EXPECT_EQ(id.GetHighWord(), 0xAABEEF05u) << "counter in bytes 5-6, top byte and high part kept";
    EXPECT_EQ(StrPrintf("%I64X", id), "AABEEF0512345678");
    // Equality covers the whole high word, so the owner ID must also have dropped the 0xAA top
    // byte and the 0xBEEF counter.
    EXPECT_EQ(id.GetOwnerID(), TUniqueID::FromParts(0x12344000, 5)) << "low 13 bits cleared";
    EXPECT_EQ(id.GetKey40(), 0x0512345678ull);
    EXPECT_EQ(NullElementID, TUniqueID(0, 0));
    EXPECT_EQ(WorldElementID, TUniqueID::FromParts(1, 0));
}

TEST(TUniqueIDTest, ByteFormsRoundTripAndShortInputIsRefused)
{
    const TUniqueID id = TUniqueID::FromParts(0x01020304, 9, 0x0203);
    std::vector<uint8_t> bytes;
    CByteWriter writer(bytes);
    ASSERT_TRUE(WriteUniqueID(writer, id));
    ASSERT_TRUE(WritePackedUniqueID(writer, id));
    // Low byte first: eight bytes for the full form, with high word 0x00020309, then five for the
    // packed one.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 0x09, 0x03, 0x02, 0x00, 0x04, 0x03, 0x02, 0x01, 0x09}));
    CByteReader reader(bytes.data(), bytes.size());
    TUniqueID full, packed;
    ASSERT_TRUE(ReadUniqueID(reader, full));
    ASSERT_TRUE(ReadPackedUniqueID(reader, packed));
    EXPECT_EQ(full, id);
    EXPECT_EQ(packed, TUniqueID::FromParts(0x01020304, 9)) << "the packed form has no counter";
    // Four bytes hold the low word but not the high part, so a reader that stored fields as it
    // went would be caught here.
    CByteReader shortReader(bytes.data(), 4);
    TUniqueID untouched = WorldElementID;
    EXPECT_FALSE(ReadPackedUniqueID(shortReader, untouched));
    EXPECT_EQ(untouched, WorldElementID);
}
}  // namespace
