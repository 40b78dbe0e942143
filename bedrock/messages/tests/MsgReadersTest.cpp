/*
 * Checks the functions that read ids, text and elements out of message bodies, above all where a
 * body is too short or an offset lies outside it. Each table case builds its own message through
 * TMsgFactory, calls the reader and deletes the message. Short reads are expected to give a null
 * id or shortened text, while BodyHolds returns false and logs one line, which TRecordingLogger
 * catches. The last test needs no message and works on an element table directly.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "platform/bytes/CByteReader.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint16_t c_TestMsg = 42;

// An id image: low part 0x01020304, second word 0x00AB0907 (high part 7, counter 0xAB09).
const std::vector<uint8_t> c_IdBytes = {0x04, 0x03, 0x02, 0x01, 0x07, 0x09, 0xAB, 0x00};
}  // namespace

TEST(MsgReadersTest, BodyHoldsRefusesAShortBodyWithOneRecoverableLine)
{
    struct TCase
    {
        const char* m_Name;
        size_t m_Body;
        size_t m_Needed;
        const char* m_What;
        const char* m_Part;
        bool m_Holds;
        const char* m_Line;
    };
    // A body of exactly the needed size passes. Without a given name the line uses the message's
    // own, which the factory sets to "Test". The id TUniqueID(5, 7) prints as its high part
    // followed by the low part padded to eight digits: 700000005.
    const TCase cases[] = {
        {"exactly enough", 8, 8, nullptr, nullptr, true, nullptr},
        {"more than enough", 9, 8, nullptr, nullptr, true, nullptr},
        {"one byte short, named by the message", 7, 8, nullptr, nullptr, false,
         "Recoverable error. Test for 700000005 has a body of 7 bytes, needs 8; dropped"},
        {"empty body, a named part", 0, 12, "Create Instance", "unit", false,
         "Recoverable error. Create Instance for 700000005 lacks the unit part (0 of 12 bytes); dropped"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TMsgFactory factory;
        // Has to exist before BodyHolds is called, since it catches lines only while installed as
        // the process logger. A new one for each case starts the counts at zero.
        TRecordingLogger log;
        CMsg* msg = factory.WithBody(c_TestMsg, std::vector<uint8_t>(c.m_Body, 0));
        EXPECT_EQ(BodyHolds(*msg, c.m_Needed, lmCore, TUniqueID(5, 7), c.m_What, c.m_Part), c.m_Holds);
        // Counts by the common prefix first, so a second error line with other wording would also
        // fail the case.
        EXPECT_EQ(log.Count("Recoverable error."), c.m_Holds ? 0u : 1u);
        if (c.m_Line)
        {
            EXPECT_EQ(log.Count(c.m_Line), 1u);
        }
        CMsg_delete(msg);
        EXPECT_TRUE(factory.AllFree());
    }
}

TEST(MsgReadersTest, IdsAreReadInsideTheBodyOnly)
{
    struct TCase
    {
        const char* m_Name;
        std::vector<uint8_t> m_Body;
        size_t m_At;
        TUniqueID m_Full;
        TUniqueID m_Parts;
    };
    // One leading byte moves the id to offset 1, so the read cannot depend on alignment.
    std::vector<uint8_t> shifted = {0xEE};
    shifted.insert(shifted.end(), c_IdBytes.begin(), c_IdBytes.end());
    // ReadBodyID keeps the whole second word, 0x00AB0907, while ReadBodyIDParts keeps only its
    // lowest byte, 7, and drops the counter. With seven of the eight bytes present both must give
    // the null id, not a partly filled one.
    const TCase cases[] = {
        {"at the start", c_IdBytes, 0, TUniqueID(0x01020304, 0x00AB0907), TUniqueID::FromParts(0x01020304, 7)},
        {"at an odd offset", shifted, 1, TUniqueID(0x01020304, 0x00AB0907), TUniqueID::FromParts(0x01020304, 7)},
        {"one byte missing", std::vector<uint8_t>(c_IdBytes.begin(), c_IdBytes.end() - 1), 0, NullElementID,
         NullElementID},
        {"offset past the end", c_IdBytes, 9, NullElementID, NullElementID},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TMsgFactory factory;
        CMsg* msg = factory.WithBody(c_TestMsg, c.m_Body);
        EXPECT_EQ(ReadBodyID(*msg, c.m_At), c.m_Full);
        EXPECT_EQ(ReadBodyIDParts(*msg, c.m_At), c.m_Parts);
        CByteReader reader(msg->GetBody(), msg->GetDataLen());
        // An offset that Seek refuses leaves nothing to read here; the two body readers above are
        // still checked with it.
        if (reader.Seek(c.m_At))
        {
            EXPECT_EQ(ReadIDParts(reader), c.m_Parts);
        }
        CMsg_delete(msg);
    }
}

TEST(MsgReadersTest, TextEndsAtItsTerminatorTheLimitOrTheBody)
{
    struct TCase
    {
        const char* m_Name;
        std::vector<uint8_t> m_Body;
        size_t m_At;
        size_t m_Max;
        std::u16string m_Text;
    };
    // The limit counts 16-bit units, not bytes: 2 takes four bytes and gives "ab". Units are
    // little-endian, so 3A 04 is U+043A, and a single byte left at the end is dropped. Text after
    // the terminator, here the X, is ignored.
    const TCase cases[] = {
        {"terminated", {'H', 0, 'i', 0, 0, 0, 'X', 0}, 0, 10, u"Hi"},
        {"cut at the limit", {'a', 0, 'b', 0, 'c', 0}, 0, 2, u"ab"},
        {"ends with the body, odd byte left", {'a', 0, 0x3A, 0x04, 'z'}, 0, 10, u"a\u043A"},
        {"from an offset", {0xFF, 'o', 0, 'k', 0}, 1, 10, u"ok"},
        {"offset past the end", {'a', 0}, 3, 10, u""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TMsgFactory factory;
        CMsg* msg = factory.WithBody(c_TestMsg, c.m_Body);
        EXPECT_EQ(ReadBodyText(*msg, c.m_At, c.m_Max), c.m_Text);
        CMsg_delete(msg);
    }
}

TEST(MsgReadersTest, TheNullIdNamesNoElementEvenWhereTheTableHoldsOne)
{
    CIDToPointerConverter table;
    CEngineElement known(TUniqueID::FromParts(0x01020304, 7, 9), &table);
    CEngineElement nullOne(NullElementID, &table);
    // With the null element really in the table, a null result for NullElementID can only come
    // from FindElementByID refusing that id.
    table.AddElement(&nullOne);  // the table itself accepts the null id
    // The element was built with a counter of 9 and is found by an id without it; a different high
    // part, 8, must miss.
    EXPECT_EQ(FindElementByID(TUniqueID::FromParts(0x01020304, 7), &table), &known);
    EXPECT_EQ(FindElementByID(TUniqueID::FromParts(0x01020304, 8), &table), nullptr);
    EXPECT_EQ(FindElementByID(NullElementID, &table), nullptr);
    table.RemoveElement(&nullOne);
}
