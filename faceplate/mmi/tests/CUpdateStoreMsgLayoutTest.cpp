/*
 * Pins the bytes of the store update message that CUpdateStoreMsg::Build makes. One test compares
 * a whole body with a written-out array, the other checks how the length grows with the number of
 * cells and where Build refuses. The messages are built only after the fixture has started the
 * content library as a client, and each one made is freed with CMsg_delete.
 */
#include <gtest/gtest.h>
#include <vector>
#include "faceplate/mmi/CUpdateStoreMsg.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "wirebus/CMsg.h"

namespace
{
std::vector<uint8_t> BodyOf(const CMsg& msg)
{
    // Copies exactly the data length, so a body that is too long or too short fails the comparison
    // as well.
    return std::vector<uint8_t>(msg.GetBody(), msg.GetBody() + msg.GetDataLen());
}

// The message is the content library's: made once its registrations are in.
class CUpdateStoreMsgLayoutTest : public TContentFixture
{
protected:
    void SetUp() override
    {
        TContentFixture::SetUp();
        Start(prClient);
    }
};
}  // namespace

TEST_F(CUpdateStoreMsgLayoutTest, TwoCellsAndATransferToTheStore)
{
    const std::vector<CUpdateStoreMsg::TCell> cells = {{3, 7, 0x1234, 2}, {1, 2, 20000, 1}};
    CMsg* msg = CUpdateStoreMsg::Build(TUniqueID{0x12346001, 0x0A}, TUniqueID{0x00006101, 0x02}, -500, cells);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->GetType(), 310);
    // The first id travels in the message's element id, not in the body; the body begins with the
    // store's id.
    EXPECT_EQ(msg->GetElementID(), TUniqueID(0x12346001, 0x0A).Get64());
    // 8 bytes of store id, 4 of amount and 1 of cell count make 13; two cells of 6 bytes bring it
    // to 25.
    EXPECT_EQ(msg->GetDataLen(), 25);
    // Numbers are little-endian: -500 is 0xFFFFFE0C and goes out as 0C FE FF FF, and 20000 is
    // 0x4E20 and goes out as 20 4E.
    const std::vector<uint8_t> expected = {
        0x01,
        0x61,
        0x00,
        0x00,
        0x02,
        0x00,
        0x00,
        0x00,  // store
        0x0C,
        0xFE,
        0xFF,
        0xFF,  // -500
        0x02,  // cells
        0x03,
        0x07,
        0x34,
        0x12,
        0x02,
        0x00,  // cell, type, sell, buy
        0x01,
        0x02,
        0x20,
        0x4E,
        0x01,
        0x00,
    };
    EXPECT_EQ(BodyOf(*msg), expected);
    CMsg_delete(msg);
}

TEST_F(CUpdateStoreMsgLayoutTest, TheLengthFollowsTheCellsUpToTheTenTheBodyHolds)
{
    struct TCase
    {
        // The length is 13 + 6 * cells, so ten cells give 73. Eleven are refused with a null
        // message, not cut down to ten.
        size_t m_Cells;
        int32_t m_Length;  // -1: refused
    } cases[] = {{0, 13}, {1, 19}, {9, 67}, {10, 73}, {11, -1}, {40, -1}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Cells);
        std::vector<CUpdateStoreMsg::TCell> cells;
        for (size_t i = 0; i < c.m_Cells; ++i)
            cells.push_back({uint8_t(i), uint8_t(i + 1), 9, 4});
        CMsg* msg = CUpdateStoreMsg::Build(TUniqueID{0x6001, 0}, TUniqueID{0x6101, 0}, 0, cells);
        if (c.m_Length < 0)
        {
            EXPECT_EQ(msg, nullptr);
            continue;
        }
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->GetDataLen(), c.m_Length);
        // The count follows the 8-byte id and the 4-byte amount, hence offset 12.
        EXPECT_EQ(msg->GetBody()[12], c.m_Cells);
        if (c.m_Cells > 0)
        {
            // Cell i was given index i, so with ten cells the byte at 13 + 6 * 9 = 67 must be 9.
            EXPECT_EQ(msg->GetBody()[13 + 6 * (c.m_Cells - 1)], c.m_Cells - 1) << "the last cell's index";
        }
        CMsg_delete(msg);
    }
}
