/*
 * Pins the byte layout of a built chat message: two 8-byte ids, a 4-byte kind, then two bytes a
 * character and a closing zero, low byte first. One test compares a whole body, the other follows
 * length and zero as the text passes its limit.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bedrock/elements/tests/TEngineElementsFixture.h"
#include "faceplate/mmi/CChatMsg.h"
#include "wirebus/CMsg.h"

namespace
{
std::vector<uint8_t> BodyOf(const CMsg& msg)
{
    // A copy, so it outlives CMsg_delete.
    return std::vector<uint8_t>(msg.GetBody(), msg.GetBody() + msg.GetDataLen());
}

// Messages come from the engine's communication object.
class CChatMsgLayoutTest : public TEngineElementsFixture
{
};
}  // namespace

TEST_F(CChatMsgLayoutTest, TheBodyCarriesSenderRecipientKindAndTheTextWithItsZero)
{
    CMsg* msg = CChatMsg::Build(TUniqueID{0x12346000, 0x0A}, TUniqueID{0x00002000, 0x01}, CChatMsg::ckFriends, u"Hi");
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->GetType(), 128);
    EXPECT_EQ(msg->GetElementID(), TUniqueID(0x12346000, 0x0A).Get64());
    const std::vector<uint8_t> expected = {
        0x00, 0x60, 0x34, 0x12, 0x0A, 0x00, 0x00, 0x00,  // sender
        0x00, 0x20, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // recipient
        0x05, 0x00, 0x00, 0x00,                          // kind
        'H', 0x00, 'i', 0x00, 0x00, 0x00,                // text and zero
    };
    EXPECT_EQ(BodyOf(*msg), expected);
    CMsg_delete(msg);
}

TEST_F(CChatMsgLayoutTest, TheTextIsCutAt117CharactersAndTheLengthFollowsIt)
{
    struct TCase
    {
        size_t m_Chars;
        // 20 bytes before the text, two for each kept character, two for the zero: 117 gives 20 +
        // 234 + 2 = 256, and longer texts stay there.
        uint32_t m_Length;
    } cases[] = {{0, 22}, {1, 24}, {117, 256}, {118, 256}, {400, 256}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Chars);
        const std::u16string text(c.m_Chars, u'x');
        CMsg* msg = CChatMsg::Build(TUniqueID{0x6000, 0}, WorldElementID, CChatMsg::ckEveryone, text);
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->GetDataLen(), c.m_Length);
        const size_t kept = std::min<size_t>(c.m_Chars, 117);
        const uint8_t* zero = msg->GetBody() + 20 + 2 * kept;
        EXPECT_EQ(zero[0], 0);
        EXPECT_EQ(zero[1], 0);
        // With no text, the index would be 18, inside the kind.
        if (kept > 0)
        {
            EXPECT_EQ(msg->GetBody()[20 + 2 * (kept - 1)], 'x');
        }
        CMsg_delete(msg);
    }
}
