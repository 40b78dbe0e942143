/*
 * Checks the message helpers that copy a header and body, set and check the target id, find an
 * element from body bytes and write a map position into a body. The fixture owns a small chunk
 * pool; a test builds messages with New, passes them to a helper, compares raw bytes or the
 * result, and gives them back with CMsg_delete. Broken preconditions are checked by death tests,
 * whose statement runs in a child process, so the messages in the test itself stay as they were
 * and must still be deleted.
 */
#include <gtest/gtest.h>
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/messages/MsgHelpers.h"
#include "groundwork/allocator/CAllocator.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint16_t c_Body = 16;
// Sized for the header plus 16 body bytes, so New must not be asked for a body larger than c_Body.
constexpr uint32_t c_ChunkBytes = MsgChunkBytes(CMsg::c_HeaderSize + c_Body);
constexpr uint16_t c_VarType = 42 | CMsg::c_VariableSizeFlag;

class MsgHelpersTest : public ::testing::Test
{
protected:
    CMsg* New(uint16_t typeWord, uint16_t body = c_Body)
    {
        TChunkRecord* record = m_Allocator.GetChunk(0);
        return CMsg::Construct(record, c_ChunkBytes, typeWord, body, 3, "Test", 1);
    }
    // Runs after each test of the fixture and fails it if a message built by New was not deleted.
    // Pools that a test creates for itself are not covered.
    void TearDown() override { EXPECT_EQ(m_Allocator.GetAvailableChunks(), m_Allocator.GetTotalChunks()); }

    // HeaderAssertions holds four messages at the same time, so the pool must be able to hand out
    // four chunks.
    CAllocator m_Allocator{c_ChunkBytes, 4, 0, 0, 0, "Message Test"};
};

TEST_F(MsgHelpersTest, DataLengthUpToTheMaximum)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CMsg* msg = New(c_VarType);
    msg->SetDataLen(c_Body);
    EXPECT_EQ(msg->GetDataLen(), c_Body);
    msg->SetDataLen(0);
    EXPECT_EQ(msg->GetDataLen(), 0);
    // One above the maximum, 17 against 16, must stop on the assertion. Both ends of the range, 16
    // and 0, were accepted above.
    EXPECT_DEATH(msg->SetDataLen(c_Body + 1), "newSize<=m_MaxDataLen");
    CMsg_delete(msg);
}

TEST_F(MsgHelpersTest, CopyFromTakesTheWireHeaderAndTheUsedBodyOnly)
{
    struct TCase
    {
        const char* m_Name;
        uint16_t m_DataLen;
    };
    const TCase cases[] = {{"empty body: exactly 37 bytes", 0}, {"partial body", 5}, {"full body", c_Body}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMsg* source = New(c_VarType);
        CMsg* target = New(c_VarType);
        source->SetSerial(0x11223344);
        source->SetSeq(77);
        source->SetSourceServer(0x0000000500000009ull);
        SetTargetElementID(*source, TUniqueID::FromParts(123, 4, 2));
        // The whole body is filled, not only the used part. With a length of 5 the source still
        // holds 0x45 to 0x4F behind it, so copying too much would show in the target. None of
        // these values equals the 0xAA filler.
        for (uint16_t i = 0; i < c_Body; ++i)
            source->GetData()[i] = static_cast<uint8_t>(0x40 + i);
        source->SetDataLen(c.m_DataLen);
        for (uint32_t i = 0; i < CMsg::c_HeaderSize + c_Body; ++i)
            target->GetImage()[i] = 0xAA;
        // The filler has just overwritten the target's type, and CopyFrom asserts that both types
        // match, so the type must be stored again before the call.
        target->StoreTypeWord(c_VarType);

        EXPECT_EQ(CopyFrom(target, source), target);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(target->GetImage()[i], 0xAA) << "byte " << i << " lies before the copied header";
        // The copied range starts at image byte 4 and ends with the used body. For a length of 5
        // that takes body bytes 0x40 to 0x44 and leaves the other eleven at 0xAA.
        for (uint32_t i = 4; i < CMsg::c_HeaderSize + c.m_DataLen; ++i)
            EXPECT_EQ(target->GetImage()[i], source->GetImage()[i]) << "byte " << i;
        for (uint32_t i = CMsg::c_HeaderSize + c.m_DataLen; i < CMsg::c_HeaderSize + c_Body; ++i)
            EXPECT_EQ(target->GetImage()[i], 0xAA) << "byte " << i << " lies beyond the used body";
        EXPECT_EQ(GetTargetElementID(*target), TUniqueID::FromParts(123, 4, 2));
        CMsg_delete(source);
        CMsg_delete(target);
    }
}

TEST_F(MsgHelpersTest, HeaderAssertions)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CMsg* a = New(c_VarType);
    CMsg* b = New(43);
    // Two messages of type 0 are needed: they pass the equal-type assertion, so CopyFrom gets as
    // far as the one that refuses the empty type.
    CMsg* empty = New(0);
    CMsg* empty2 = New(0);
    EXPECT_EQ(CheckNullElementID(a), a);
    EXPECT_DEATH(CopyFrom(a, b), "GetType\\(\\)==OtherMsg->GetType\\(\\)");
    EXPECT_DEATH(CopyFrom(empty, empty2), "GetType\\(\\) != llvmtEMPTY");
    // Must come after the passing CheckNullElementID call, which relies on the target still being
    // null.
    SetTargetElementID(*a, TUniqueID(5, 0));
    EXPECT_DEATH(CheckNullElementID(a), "m_ElementID == NullElementID");
    for (CMsg* msg : {a, b, empty, empty2})
        CMsg_delete(msg);
}

TEST_F(MsgHelpersTest, BodyElementIsFoundByItsPackedId)
{
    CIDToPointerConverter table;
    // The third part, 9, does not appear in the five packed bytes, yet this element is the
    // expected result. The lookup therefore has to work from the low and high parts alone.
    CEngineElement known(TUniqueID::FromParts(0x01020304, 7, 9), &table);
    CEngineElement nullOne(NullElementID, &table);
    table.AddElement(&nullOne);  // the table itself accepts the null id

    struct TCase
    {
        const char* m_Name;
        uint8_t m_Bytes[5];
        uint16_t m_DataLen;
        CEngineElement* m_Expected;
    };
    // The first four bytes are the low part, little-endian, and the fifth is the high part: 04 03
    // 02 01 07 gives 0x01020304 and 7.
    const TCase cases[] = {
        {"packed id of a known element", {0x04, 0x03, 0x02, 0x01, 7}, 5, &known},
        {"other high part", {0x04, 0x03, 0x02, 0x01, 8}, 5, nullptr},
        {"null id finds nothing", {0, 0, 0, 0, 0}, 5, nullptr},
        {"body too short", {0x04, 0x03, 0x02, 0x01, 7}, 4, nullptr},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMsg* msg = New(c_VarType);
        for (int i = 0; i < 5; ++i)
            msg->GetData()[i] = c.m_Bytes[i];
        // All five bytes are already in memory, so in the short case only the length of 4 can make
        // the lookup fail.
        msg->SetDataLen(c.m_DataLen);
        EXPECT_EQ(GetBodyElement(*msg, &table), c.m_Expected);
        CMsg_delete(msg);
    }
    // Undoes the explicit AddElement while both the table and the element are still alive.
    table.RemoveElement(&nullOne);
}

TEST_F(MsgHelpersTest, GoAbsPositionOpensTheBodyWithTheLocationAndFourBitsOfSteps)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Eight bytes of map id, four each for x and y, and one for the steps make 17. That is one
    // more than c_Body, hence the separate pool.
    constexpr uint16_t c_CommandBody = 17;
    constexpr uint32_t c_CommandChunk = MsgChunkBytes(CMsg::c_HeaderSize + c_CommandBody);
    CAllocator commands{c_CommandChunk, 2, 0, 0, 0, "Command Test"};
    CIDToPointerConverter table;
    CMapLocatedElement map(TUniqueID::FromParts(0x0A0B0C0D, 0x12), &table, nullptr);

    struct TCase
    {
        const char* m_Name;
        CMapLocation m_Where;
        int32_t m_Steps;
        uint8_t m_Bytes[c_CommandBody];
    };
    // Cells are stored as two's complement, so -2 becomes FE FF FF FF. Steps of 0x1F keep only
    // their low four bits and give 0x0F.
    const TCase cases[] = {
        {"map, x and y little-endian", CMapLocation(&map, 0x01020304, 7), 6, {0x0D, 0x0C, 0x0B, 0x0A, 0x12, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 7, 0, 0, 0, 6}},
        {"negative cells, steps cut to four bits", CMapLocation(&map, -1, -2), 0x1F, {0x0D, 0x0C, 0x0B, 0x0A, 0x12, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"no map sends the null id", CMapLocation(nullptr, 3, 4), 0, {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMsg* msg = CMsg::Construct(commands.GetChunk(0), c_CommandChunk, 206, c_CommandBody, 3, "Drop", 1);
        // The filler shows up bytes the helper fails to write, such as the zeros after 0x12 in the
        // id or the upper half of the steps byte.
        for (uint16_t i = 0; i < c_CommandBody; ++i)
            msg->GetBody()[i] = 0xAA;
        PutGoAbsPosition(*msg, c.m_Where, c.m_Steps);
        for (uint16_t i = 0; i < c_CommandBody; ++i)
            EXPECT_EQ(msg->GetBody()[i], c.m_Bytes[i]) << "body byte " << i;
        CMsg_delete(msg);
    }
    // A fixture message has room for 16 body bytes, one too few for the position.
    CMsg* small = New(43);
    EXPECT_DEATH(PutGoAbsPosition(*small, CMapLocation(&map, 1, 1), 6), "GetMaxDataLen\\(\\)>=17");
    CMsg_delete(small);
}
}  // namespace
