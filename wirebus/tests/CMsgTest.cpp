/*
 * Pins down the message object: where each header field sits in the 41-byte image, what a new
 * message contains, which sizes and ids are refused, and how its memory goes back to the
 * allocator. Most tests use the fixture, because CMsg_new needs a current communication object,
 * whose registry supplies the name, handler type and size kind. The death test creates its own
 * object, and the last test checks the behaviour with none.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "groundwork/allocator/CAllocator.h"
#include "wirebus/tests/CommFixture.h"

namespace
{
// Builds the value byte by byte with the lowest byte first, so it depends neither on the host's
// byte order nor on alignment; many fields start at odd offsets. The bytes 0x85, 0x00 give 133. A
// width above 8 would shift too far.
uint64_t ImageValue(const CMsg& msg, size_t at, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= uint64_t(msg.GetImage()[at + i]) << (8 * i);
    return value;
}

using CMsgTest = CommFixture;
}  // namespace

TEST_F(CMsgTest, NewMessageHeaderSitsAtItsOffsets)
{
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Id;
        uint32_t m_Body;
        uint16_t m_TypeWord;
        uint8_t m_Handler;
        const char* m_TypeName;
    };
    // Bit 0x0400 appears in the type word just for the variable type. The maximum length follows
    // the size asked for, so the 113-byte message has 113 and not the type's largest 133. An
    // unregistered id within ten bits still makes a message, with handler type 0 and an empty
    // name.
    const TCase cases[] = {
        {"fixed", c_Fixed, 12, c_Fixed, 2, "Update Instance"},
        {"variable, largest size", c_Variable, 133, c_Variable | 0x0400, 9, "Create Instance"},
        {"variable, first size", c_Variable, 113, c_Variable | 0x0400, 9, "Create Instance"},
        {"unnamed", c_Unnamed, 77, c_Unnamed, 0, ""},
        {"unregistered id", 1023, 3, 1023, 0, ""},
        {"empty body", c_Fixed, 0, c_Fixed, 2, "Update Instance"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + c.m_Body, c.m_Id, 1);
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(ImageValue(*msg, 0, 4), 0u);        // chunk record lives beside the image
        EXPECT_EQ(ImageValue(*msg, 4, 4), 0u);        // serial
        EXPECT_EQ(ImageValue(*msg, 8, 2), c.m_Body);  // maximum data length
        EXPECT_EQ(ImageValue(*msg, 11, 4), 0u);       // name lives beside the image
        EXPECT_EQ(ImageValue(*msg, 16, 1), c.m_Handler);
        EXPECT_EQ(ImageValue(*msg, 17, 2), c.m_TypeWord);
        EXPECT_EQ(ImageValue(*msg, 19, 2), c.m_Body);  // data length
        EXPECT_EQ(ImageValue(*msg, 21, 4), 0u);        // sequence
        EXPECT_EQ(ImageValue(*msg, 25, 8), 0u);        // source server
        EXPECT_EQ(ImageValue(*msg, 33, 8), 0u);        // target: null id
        EXPECT_EQ(msg->GetType(), c.m_Id);
        EXPECT_EQ(msg->IsVariableSize(), (c.m_TypeWord & 0x0400) != 0);
        EXPECT_STREQ(msg->GetName(), c.m_TypeName);
        // The chunk may be larger than the body asked for, so capacity is a lower bound here and
        // not an exact value.
        EXPECT_GE(msg->GetCapacity(), c.m_Body);
        for (uint32_t i = 0; i < c.m_Body; ++i)
            ASSERT_EQ(msg->GetData()[i], 0) << "body byte " << i;
        CMsg_delete(msg);
    }
}

TEST_F(CMsgTest, SettersWriteLittleEndianAtTheirOffsets)
{
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 12, c_Fixed, 1);
    ASSERT_NE(msg, nullptr);
    msg->SetSerial(0x11223344u);
    msg->SetSeq(0x55667788u);
    msg->SetSourceServer(0x0000000A01020304ull);
    msg->SetElementID(0x000000B0C0D0E0F0ull);
    msg->SetHandlerType(0x42);
    const uint8_t expected[CMsg::c_HeaderSize] = {
        0, 0, 0, 0,                             // 0-3
        0x44, 0x33, 0x22, 0x11,                 // 4-7 serial
        12, 0,                                  // 8-9 maximum data length
        0,                                      // 10
        0, 0, 0, 0,                             // 11-14
        0,                                      // 15
        0x42,                                   // 16 handler type
        c_Fixed, 0,                             // 17-18 type word
        12, 0,                                  // 19-20 data length
        0x88, 0x77, 0x66, 0x55,                 // 21-24 sequence
        0x04, 0x03, 0x02, 0x01, 0x0A, 0, 0, 0,  // 25-32 source server
        0xF0, 0xE0, 0xD0, 0xC0, 0xB0, 0, 0, 0,  // 33-40 target
    };
    // Comparing the whole header, not just the fields that were set, also catches a setter that
    // writes beyond its own bytes.
    for (size_t i = 0; i < CMsg::c_HeaderSize; ++i)
        EXPECT_EQ(msg->GetImage()[i], expected[i]) << "header byte " << i;
    EXPECT_EQ(msg->GetSerial(), 0x11223344u);
    EXPECT_EQ(msg->GetSeq(), 0x55667788u);
    EXPECT_EQ(msg->GetSourceServer(), 0x0000000A01020304ull);
    EXPECT_EQ(msg->GetElementID(), 0x000000B0C0D0E0F0ull);
    EXPECT_EQ(msg->GetData(), msg->GetImage() + 41);
    CMsg_delete(msg);
}

TEST_F(CMsgTest, NewRefusesSizesAndIdsOutOfRange)
{
    struct TCase
    {
        const char* m_Name;
        uint32_t m_Total;
        uint16_t m_Id;
    };
    // The rows lie just outside the limits where they can: 40 is one byte less than the header,
    // c_MaxTotalSize + 1 is one byte too many, and 1024 is the first id that needs an eleventh
    // bit.
    const TCase cases[] = {
        {"shorter than the header", 40, c_Fixed},
        {"zero", 0, c_Fixed},
        {"body above 65535", CMsg::c_MaxTotalSize + 1, c_Variable},
        {"id above 10 bits", 50, 1024},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(CMsg_new(c.m_Total, c.m_Id, 1), nullptr);
    }
    // The limit itself is allowed: 41 header bytes and 65535 body bytes, the most that the 16-bit
    // length fields can state.
    CMsg* largest = CMsg_new(CMsg::c_MaxTotalSize, c_Variable, 1);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->GetDataLen(), 65535);
    EXPECT_EQ(largest->GetMaxDataLen(), 65535);
    largest->GetData()[65534] = 0xAB;  // the last byte is inside the chunk (guards checked on free)
    CMsg_delete(largest);
}

TEST_F(CMsgTest, RecordAndMessageFindEachOther)
{
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 12, c_Fixed, 0);
    ASSERT_NE(msg, nullptr);
    ASSERT_NE(msg->GetRecord(), nullptr);
    EXPECT_EQ(CMsg::FromRecord(msg->GetRecord()), msg);
    EXPECT_EQ(msg->GetRecord()->m_Next, nullptr);
    EXPECT_EQ(msg->GetCreationFlag(), 0);
    // Null maps to null, and CMsg_delete accepts null as well, so callers need no check of their
    // own.
    EXPECT_EQ(CMsg::FromRecord(nullptr), nullptr);
    CMsg_delete(msg);
    CMsg_delete(nullptr);
}

TEST_F(CMsgTest, EveryMessageReturnsToItsSizeClass)
{
    CMsgAllocatorSet& outbound = m_Comm->GetRegistry().GetOutboundAllocator();
    const uint32_t before = outbound.GetAvailableChunks();
    const uint32_t sizes[] = {0, 12, 86, 87, 500, 2000, 16000, 65535};
    std::vector<CMsg*> messages;
    for (uint32_t body : sizes)
    {
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + body, c_Variable, 1);
        ASSERT_NE(msg, nullptr) << body;
        EXPECT_GE(msg->GetCapacity(), body);
        std::memset(msg->GetData(), 0xEE, body);  // the whole body is writable
        messages.push_back(msg);
    }
    // All eight messages are held at once, and each must have cost exactly one chunk, including
    // the one with 65535 bytes.
    EXPECT_EQ(outbound.GetAvailableChunks() + std::size(sizes), before);
    for (CMsg* msg : messages)
        CMsg_delete(msg);
    EXPECT_EQ(outbound.GetAvailableChunks(), before);
}

TEST_F(CMsgTest, SetDataLenUpToTheMaximum)
{
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 133, c_Variable, 1);
    ASSERT_NE(msg, nullptr);
    msg->SetDataLen(133);
    EXPECT_EQ(msg->GetDataLen(), 133);
    // Shortening leaves the maximum at 133, so the length could be raised again later.
    msg->SetDataLen(0);
    EXPECT_EQ(msg->GetDataLen(), 0);
    EXPECT_EQ(msg->GetMaxDataLen(), 133);
    CMsg_delete(msg);
}

TEST(CMsgDeathTest, SetDataLenBeyondTheMaximumOrOnAFixedTypeStops)
{
    // In this style the child process runs the test again from its start, so the setup below must
    // work the same way a second time.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CComm* comm = nullptr;
    ASSERT_TRUE(CommCreate(nullptr, &comm));
    (void)comm->GetRegistry().RegisterMsg(19, 113, 0, 0, false, true, 9, 0, 0, "Create Instance");
    (void)comm->GetRegistry().RegisterMsg(20, 12, 0, 0, false, false, 2, 0, 0, "Update Instance");
    CMsg* variable = CMsg_new(CMsg::c_HeaderSize + 113, 19, 1);
    CMsg* fixed = CMsg_new(CMsg::c_HeaderSize + 12, 20, 1);
    ASSERT_TRUE(variable && fixed);
    // One byte above the 113 this message was created with. The statement runs in the child
    // process, so the parent's messages are untouched and still have to be deleted.
    EXPECT_DEATH(variable->SetDataLen(114), "newSize<=m_MaxDataLen");
    // 4 is well below this message's maximum of 12, so it is the fixed type that stops the call
    // and not the size. The parentheses are escaped because the text is a regular expression.
    EXPECT_DEATH(fixed->SetDataLen(4), "IsVarSizedMsg\\(\\)");
    // Both messages go before comm, because their chunks belong to the allocator in its registry.
    CMsg_delete(variable);
    CMsg_delete(fixed);
    delete comm;
}

TEST(CMsgWithoutComm, NewAndSendRefuseWithoutACommunicationObject)
{
    // A precondition for the rest: an object left over from an earlier test would make the checks
    // below meaningless.
    ASSERT_EQ(CComm::GetCurrent(), nullptr);
    // Size 50 and id 1 are both in range, so the refusal comes from the missing communication
    // object.
    EXPECT_EQ(CMsg_new(50, 1, 1), nullptr);
    EXPECT_FALSE(CMsg_Send(nullptr, 0));
}
