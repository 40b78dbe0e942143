/*
 * Checks CFrameCodec in both directions: random payloads are decoded into messages, the image is
 * compared byte for byte with one built by hand, and the message is encoded again. The messages
 * come from the registry's inbound allocator, so each must be deleted before the final chunk
 * count.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>
#include "wirebus/tests/CommFixture.h"
#include "wirebus/transport/CFrameCodec.h"

namespace
{
using CFrameCodecTest = CommFixture;

// Header bytes 4-40 of random content around the given type word and data length, then
// a random body of `dataLen` bytes.
std::vector<uint8_t> RandomPayload(std::mt19937& random, uint16_t typeWord, uint16_t dataLen)
{
    std::vector<uint8_t> payload(CFrameCodec::c_MinPayload + dataLen);
    for (uint8_t& byte : payload)
        byte = static_cast<uint8_t>(random());
    // A payload starts at header byte 4, so index 13 is image byte 17. Both fields are
    // little-endian: a length of 133 gives 133 at index 15 and 0 at index 16.
    payload[13] = static_cast<uint8_t>(typeWord);
    payload[14] = static_cast<uint8_t>(typeWord >> 8);
    payload[15] = static_cast<uint8_t>(dataLen);
    payload[16] = static_cast<uint8_t>(dataLen >> 8);
    return payload;
}
}  // namespace

// Every byte a frame carries lands in the image; only the fields the receiver owns differ:
// bytes 0-3 and 11-14 zero, the capacity at 8-9, the local handler type and type word.
TEST_F(CFrameCodecTest, TheImageIsTheFrameWithTheLocalFieldsAndEncodesBackToIt)
{
    struct TCase
    {
        uint16_t m_WireTypeWord;
        uint16_t m_DataLen;
        uint16_t m_LocalTypeWord;
        uint8_t m_Handler;
    };
    const TCase cases[] = {
        {c_Fixed, 12, c_Fixed, 2},
        {c_Fixed | 0xFC00, 12, c_Fixed, 2},  // the wire's upper bits are not kept
        {c_Variable, 0, c_Variable | CMsg::c_VariableSizeFlag, 9},
        {c_Variable, 133, c_Variable | CMsg::c_VariableSizeFlag, 9},
        {c_Unnamed | CMsg::c_VariableSizeFlag, 77, c_Unnamed, 0},
    };
    CMsgRegistry& registry = m_Comm->GetRegistry();
    // The fixed seed repeats the same bytes on every run, so a failure can be reproduced.
    std::mt19937 random(59);
    for (const TCase& c : cases)
    {
        for (int round = 0; round < 20; ++round)
        {
            SCOPED_TRACE(testing::Message() << "type word " << c.m_WireTypeWord << " length " << c.m_DataLen);
            const std::vector<uint8_t> payload = RandomPayload(random, c.m_WireTypeWord, c.m_DataLen);
            TFrameVerdict verdict = fvTooShort;
            uint16_t typeId = 0;
            CMsg* msg = CFrameCodec::Decode(payload.data(), payload.size(), registry, verdict, typeId);
            ASSERT_NE(msg, nullptr) << CFrameCodec::DescribeVerdict(verdict);
            EXPECT_EQ(typeId, c.m_WireTypeWord & CMsg::c_TypeMask);

            std::vector<uint8_t> expected(CMsg::c_HeaderSize + c.m_DataLen, 0);
            // Offset 4 puts each payload byte at its image position; the lines below then
            // overwrite the fields that the receiver sets itself.
            std::memcpy(expected.data() + 4, payload.data(), payload.size());
            expected[8] = static_cast<uint8_t>(c.m_DataLen);
            expected[9] = static_cast<uint8_t>(c.m_DataLen >> 8);
            std::memset(expected.data() + 11, 0, 4);
            expected[16] = c.m_Handler;
            expected[17] = static_cast<uint8_t>(c.m_LocalTypeWord);
            expected[18] = static_cast<uint8_t>(c.m_LocalTypeWord >> 8);
            ASSERT_EQ(std::vector<uint8_t>(msg->GetImage(), msg->GetImage() + expected.size()), expected);
            EXPECT_GE(msg->GetCapacity(), c.m_DataLen);

            std::vector<uint8_t> frame;
            ASSERT_TRUE(CFrameCodec::Encode(*msg, frame));
            ASSERT_EQ(frame.size(), CFrameCodec::c_LengthBytes + payload.size());
            // The length word does not count its own four bytes.
            EXPECT_EQ(frame[0] | (frame[1] << 8) | (frame[2] << 16) | (frame[3] << 24), int(payload.size()));
            // Compared with the image, not the payload, because the local fields changed in
            // decoding are encoded as they now stand. The length word fills the place of image
            // bytes 0-3, so both sides start at 4.
            EXPECT_TRUE(std::equal(frame.begin() + 4, frame.end(), expected.begin() + 4));
            CMsg_delete(msg);
        }
    }
    // Every chunk must be back after all the rounds, which shows that no decoded message kept one.
    EXPECT_EQ(registry.GetInboundAllocator().GetAvailableChunks(), registry.GetInboundAllocator().GetTotalChunks());
}
