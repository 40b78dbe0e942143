/*
 * Checks the byte layouts of the element message records against hand-built images. Records are
 * filled through their fields and setters, turned into bytes by Image and compared with a TBody
 * written field by field. Parse reads such bytes back, and writing the result again must give the
 * same image, which also covers fields that are not compared one by one. The later tests feed
 * bodies that are too short or contradict themselves, and ask a message for more length than it
 * has room for.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"

namespace
{
template <class TRecord>
std::vector<uint8_t> Image(const TRecord& record)
{
    std::vector<uint8_t> bytes;
    CByteWriter writer(bytes);
    EXPECT_TRUE(record.Write(writer));
    return bytes;
}

// The result of Read is checked with EXPECT_EQ, since gtest's ASSERT macros cannot be used in a
// function that returns a value. The record therefore comes back even after a mismatch, and a
// caller that expects a refusal passes false and ignores it.
template <class TRecord>
TRecord Parse(const std::vector<uint8_t>& bytes, bool expected = true)
{
    TRecord record;
    CByteReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(record.Read(reader), expected);
    return record;
}

// Builds the fixed 24-byte name field: at most 23 characters are copied, so the last byte stays
// zero as terminator.
std::vector<uint8_t> Name8(const char* name)
{
    std::vector<uint8_t> bytes(24, 0);
    for (size_t i = 0; name[i] && i < 23; ++i)
        bytes[i] = static_cast<uint8_t>(name[i]);
    return bytes;
}

TBody& Append(TBody& body, const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes)
        body.U8(b);
    return body;
}

// The two halves differ, so a swap of their order in the image would show.
const TUniqueID c_Id = TUniqueID(0x12345678, 0x00000203);
}  // namespace

TEST(ElementMessagesTest, CreatePrototypeBaseMatchesItsByteTableAndRoundTrips)
{
    TCreatePrototypeBase record;
    record.m_HasIdentifier = true;
    record.m_ID = c_Id;
    record.m_Type = 5;
    record.m_SubType = 2;
    record.SetName("Knight");
    record.m_PrototypeValue = 0xA1B2C3D4;
    record.m_Bits = 0x80000000;  // carried as the message had it
    record.SetLOSRange(16);
    record.SetWidthOffset(2);
    record.SetPaddedWidthOffset(3);
    record.SetCorporealState(3);
    record.SetAIMachineCount(2);
    record.m_AIMachines[0] = 7;
    record.m_AIMachines[1] = 9;
    record.m_BasePrototypeWord = 0x01020304;

    TBody golden;
    // Packed word 0x8003232F: its lowest digit F is the line of sight range 16 stored less one,
    // the digits 2, 3, 2 and 3 above it hold the widths, the corporeal state and the machine
    // count, and the top bit is the one set directly in m_Bits.
    golden.U8(1).U32(0x12345678).U32(0x203).U8(5).U8(2);
    Append(golden, Name8("Knight"));
    golden.U32(0xA1B2C3D4).U32(0x8003232F).U32(0x01020304).U8(7).U8(9);
    const std::vector<uint8_t> image = Image(record);
    EXPECT_EQ(image, golden.Bytes());
    // 1 + 8 + 1 + 1 + 24 + 3 * 4 = 47 fixed bytes, plus one for each of the 2 machines.
    EXPECT_EQ(record.GetSize(), 49u);

    const TCreatePrototypeBase read = Parse<TCreatePrototypeBase>(image);
    EXPECT_EQ(Image(read), image);
    EXPECT_EQ(read.GetLOSRange(), 16);
    EXPECT_EQ(read.GetWidthOffset(), 2);
    EXPECT_EQ(read.GetPaddedWidthOffset(), 3);
    EXPECT_EQ(read.GetCorporealState(), 3);
    EXPECT_STREQ(read.m_Name, "Knight");
}

TEST(ElementMessagesTest, CreatePrototypeSizesFollowTheMachineCountAndTheRangeFieldsClamp)
{
    TCreatePrototypeBase record;
    record.SetAIMachineCount(15);
    // 47 fixed bytes and 15 machine bytes.
    EXPECT_EQ(record.GetSize(), 62u);
    EXPECT_EQ(Image(record).size(), 62u);
    record.SetLOSRange(1);
    // Range 1 is stored as 0, so cleared range bits read back as 1.
    EXPECT_EQ(record.m_Bits & TCreatePrototypeBase::c_RangeMask, 0u);
    EXPECT_EQ(record.GetLOSRange(), 1);
    record.SetName("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // 26 letters are cut to 23, A to W, which leaves room for the terminator.
    EXPECT_EQ(std::string(record.m_Name), "ABCDEFGHIJKLMNOPQRSTUVW");

    // A name without terminator in the message is cut at byte 23.
    std::vector<uint8_t> image = Image(record);
    // The name field starts after the flag byte, the 8-byte id and the two type bytes, so it
    // covers bytes 11 to 34. Filling all of it removes every terminator.
    for (size_t i = 11; i < 35; ++i)
        image[i] = 'x';
    EXPECT_EQ(std::string(Parse<TCreatePrototypeBase>(image).m_Name), std::string(23, 'x'));
}

TEST(ElementMessagesTest, CreateInstanceBaseMatchesItsByteTablesWithAndWithoutNameAndPosition)
{
    TCreateInstanceBase record;
    record.m_TopContainer = WorldElementID;
    record.m_Controller = TUniqueID(0x2000, 0);
    record.m_Map = TUniqueID(0x11, 0);
    record.m_Parent = TUniqueID(0x2000, 0);
    record.m_Owner = TUniqueID(0x4000, 0);
    record.m_ID = c_Id;
    record.m_Type = 12;
    record.m_SubType = 3;
    record.m_State = 24;
    record.SetFlag(TCreateInstanceBase::c_FlagIdentifier, true);
    record.SetCorporealState(2);
    record.SetLOSRange(16);

    TBody plain;
    plain.Id(WorldElementID).Id(TUniqueID(0x2000, 0)).Id(TUniqueID(0x11, 0)).Id(TUniqueID(0x2000, 0));
    // Without a name the length byte is 0 and nothing follows it: six ids (48), type and subtype
    // (2), state (4), flags (2) and the length byte make 57.
    plain.Id(TUniqueID(0x4000, 0)).Id(c_Id).U8(12).U8(3).U32(24).U16(0x01E9).U8(0);
    EXPECT_EQ(Image(record), plain.Bytes());
    EXPECT_EQ(record.GetElementSpecificData(), 57u);

    record.SetFlag(TCreateInstanceBase::c_FlagPosition, true);
    record.m_X = -3;
    record.m_Y = 300;
    record.SetName(u"Ranks");
    TBody full;
    full.Id(WorldElementID).Id(TUniqueID(0x2000, 0)).Id(TUniqueID(0x11, 0)).Id(TUniqueID(0x2000, 0));
    // Position and name add 0x1400 to the flag word. The length 6 counts the five letters of
    // "Ranks" and the terminator.
    full.Id(TUniqueID(0x4000, 0)).Id(c_Id).U8(12).U8(3).U32(24).U16(0x15E9).U8(6);
    full.U32(0xFFFFFFFD).U32(300);
    // The name is followed by one more zero byte, so the size is 57 + 8 for the position + 12 for
    // the name + 1 = 78.
    full.U16('R').U16('a').U16('n').U16('k').U16('s').U16(0).U8(0);
    const std::vector<uint8_t> image = Image(record);
    EXPECT_EQ(image, full.Bytes());
    EXPECT_EQ(image.size(), 78u);
    EXPECT_EQ(record.GetElementSpecificData(), 78u);

    const TCreateInstanceBase read = Parse<TCreateInstanceBase>(image);
    EXPECT_EQ(Image(read), image);
    EXPECT_EQ(std::u16string(read.m_Name), u"Ranks");
    EXPECT_EQ(read.GetLOSRange(), 16);
    EXPECT_EQ(read.GetCorporealState(), 2);
}

TEST(ElementMessagesTest, UpdateAndAdditionalDataBasesMatchTheirByteTables)
{
    TUpdateInstanceBase update;
    update.m_ID = c_Id;
    update.m_LastRecv = 0x0102;
    update.m_WantsToAct = 1;
    // An update body is 8 + 2 + 1 = 11 bytes and the additional data body just the 8-byte id; the
    // refusal test below relies on both sizes by sending one byte less.
    EXPECT_EQ(Image(update), TBody().Id(c_Id).U16(0x0102).U8(1).Bytes());
    const TUpdateInstanceBase readUpdate = Parse<TUpdateInstanceBase>(Image(update));
    EXPECT_EQ(readUpdate.m_LastRecv, 0x0102);
    EXPECT_EQ(readUpdate.m_WantsToAct, 1);

    TAdditionalDataBase additional;
    additional.m_ID = c_Id;
    EXPECT_EQ(Image(additional), TBody().Id(c_Id).Bytes());
    EXPECT_EQ(Parse<TAdditionalDataBase>(Image(additional)).m_ID, c_Id);
}

TEST(ElementMessagesTest, ShortOrInconsistentBodiesAreRefusedAndLeaveTheRecord)
{
    TCreateInstanceBase named;
    named.SetFlag(TCreateInstanceBase::c_FlagPosition, true);
    named.SetName(u"Ranks");
    const std::vector<uint8_t> full = Image(named);

    struct TCase
    {
        const char* m_Name;
        std::vector<uint8_t> m_Body;
    };
    // Byte 56 is the name length, right after the 48 id bytes, type, subtype, state and flags. The
    // flags still announce a name, so a length of 0 contradicts them.
    std::vector<uint8_t> zeroLength = full;
    zeroLength[56] = 0;
    std::vector<uint8_t> longName = full;
    longName[56] = 25;
    std::vector<uint8_t> missingPad = full;
    missingPad.pop_back();
    // The cuts fall just inside each part: 56 of the 57 fixed bytes, 60 where the position ends at
    // 65, and 77 of the full 78.
    const TCase cases[] = {
        {"empty", {}},
        {"fixed part short", std::vector<uint8_t>(full.begin(), full.begin() + 56)},
        {"position short", std::vector<uint8_t>(full.begin(), full.begin() + 60)},
        {"name length 0", zeroLength},
        {"name length 25", longName},
        {"name without its last byte", missingPad},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TCreateInstanceBase record;
        // A marker value: a refused Read must not have written to the record, even when the fixed
        // part was complete and only a later part failed.
        record.m_Type = 77;
        CByteReader reader(c.m_Body.data(), c.m_Body.size());
        EXPECT_FALSE(record.Read(reader));
        EXPECT_EQ(record.m_Type, 77);
    }

    TCreatePrototypeBase prototype;
    prototype.SetAIMachineCount(4);
    // Four machines make 51 bytes; with the last one dropped the count in the packed word promises
    // more than the body holds.
    std::vector<uint8_t> image = Image(prototype);
    image.pop_back();
    Parse<TCreatePrototypeBase>(image, false);
    Parse<TUpdateInstanceBase>(std::vector<uint8_t>(10, 0), false);
    Parse<TAdditionalDataBase>(std::vector<uint8_t>(7, 0), false);
}

TEST(ElementMessagesTest, BodyLengthIsRefusedBeyondTheMessagesRoom)
{
    TMsgFactory factory;
    TRecordingLogger log;
    // The message is made with room for 68 body bytes, so 58 fits and 69 is one too many. The
    // refused call must log the size asked for and leave the length at 58.
    CMsg* msg = factory.New(emCreateInstance, 68);
    EXPECT_TRUE(SetElementMsgLength(*msg, 58));
    EXPECT_EQ(msg->GetDataLen(), 58);
    EXPECT_FALSE(SetElementMsgLength(*msg, 69));
    EXPECT_EQ(msg->GetDataLen(), 58);
    EXPECT_EQ(log.Count("needs 69 body bytes"), 1u);
    // The message has to be deleted before the factory is asked whether everything was given back.
    CMsg_delete(msg);
    EXPECT_TRUE(factory.AllFree());
}
