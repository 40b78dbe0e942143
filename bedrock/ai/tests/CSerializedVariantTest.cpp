/*
 * Pins the stored form of a CVariant as a fixed block of bytes, with the expected images written
 * out by hand. One group of tests goes from variant to bytes and back through Serialize, WriteTo,
 * ReadFrom and Unserialize; the other fills the same block from text with ParseFromText. Both
 * share the layout, so a moved field breaks the image and parsing tests even where a round trip
 * would still agree with itself. Elements and maps are stored by ID, so reading them back depends
 * on the fixture's ID table.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "bedrock/ai/CSerializedVariant.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/ai/tests/TAIFixture.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"

namespace
{
// Copies the block into a vector so that EXPECT_EQ compares length and content together.
std::vector<uint8_t> Image(const CSerializedVariant& serialized)
{
    return std::vector<uint8_t>(serialized.GetBytes(), serialized.GetBytes() + CSerializedVariant::c_Size);
}

// Uses EXPECT_TRUE because gtest's ASSERT macros need a function returning void. The read itself
// must accept nonsense contents such as kind 12, since the malformed cases also come through here
// and are refused later by Unserialize.
CSerializedVariant FromBytes(const std::vector<uint8_t>& bytes)
{
    CSerializedVariant serialized;
    CByteReader reader(bytes.data(), bytes.size());
    EXPECT_TRUE(serialized.ReadFrom(reader));
    return serialized;
}
}  // namespace

class CSerializedVariantTest : public TAIFixture
{
};

TEST_F(CSerializedVariantTest, SerializeWritesTheHandWrittenImages)
{
    TAITestElement* unit = Make(TUniqueID(0x2000, 0), 33);
    unit->SetSubType(2);
    CVariant element(unit);
    element.SetAuxData(5, -3);
    // The negative first aux value and the two-byte second one show the field widths: -1 fills
    // bytes 8 to 11, and 0x1234 lands in bytes 12 and 13 as 0x34, 0x12.
    CVariant elementID = CVariant::MakeElementID(TUniqueID(0x12345678, 0x0102), 7, 9, -1, 0x1234);
    CVariant prototype;
    prototype.Type = alvtPrototype;
    prototype.elementType = 40;
    prototype.elementSubtype = 3;
    prototype.SetAuxData(16, 100);
    CVariant variable = CVariant::MakeWord(alvtAIVariable, 15);
    variable.SetAuxData(2, 1);
    // An integer operand carries three words. They take bytes 0, 4 and 8 in order, and bytes 12 to
    // 15 stay zero.
    CVariant integer = CVariant::MakeWord(alvtInteger, 0xFFFFFFFE);
    integer.value1 = 3;
    integer.value2 = -2;

    struct TCase
    {
        const char* m_Name;
        CVariant m_Variant;
        std::vector<uint8_t> m_Bytes;
    };
    // All numbers are little-endian and the kind is the last four bytes. For an element, bytes 0
    // to 7 are the ID, 8 to 11 the first aux value, 12 and 13 the second, 14 the type and 15 the
    // subtype: type 33 and subtype 2 give 0x21, 0x02. A position puts the map's ID first, then x
    // at 8 and y at 12, so x 300 is 0x2C, 0x01. A null map is stored as ID zero.
    const std::vector<TCase> cases = {
        {"element", element, {0x00, 0x20, 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0, 0xFD, 0xFF, 0x21, 0x02, 0x05, 0, 0, 0}},
        {"element id", elementID, {0x78, 0x56, 0x34, 0x12, 0x02, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 7, 9, 6, 0, 0, 0}},
        {"position", CVariant(CMapLocation(m_Map, 300, -5)), {0x10, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0}},
        {"position without map", CVariant(CMapLocation(nullptr, 1, 2)), {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0}},
        {"relative position", CVariant::MakeRelativePosition(3, -2), {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 8, 0, 0, 0}},
        {"time", CVariant::MakeWord(alvtTime, 0x01020304), {4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"prototype", prototype, {0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 100, 0, 40, 3, 7, 0, 0, 0}},
        {"AI variable", variable, {15, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0}},
        {"integer", integer, {0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 2, 0, 0, 0}},
        {"parent", CVariant::MakeWord(alvtParent, 0), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11, 0, 0, 0}},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        CSerializedVariant serialized;
        // A used buffer: the bytes a kind does not carry must not leak into the image.
        std::memset(serialized.GetBytes(), 0xAA, CSerializedVariant::c_Size);
        serialized.Serialize(test.m_Variant);
        EXPECT_EQ(Image(serialized), test.m_Bytes);
        std::vector<uint8_t> written;
        // The written stream has to equal the memory image, with no header or padding around it.
        CByteWriter writer(written);
        ASSERT_TRUE(serialized.WriteTo(writer));
        EXPECT_EQ(written, test.m_Bytes);
    }
}

TEST_F(CSerializedVariantTest, UnserializeResolvesElementsOnlyWhenAsked)
{
    TAITestElement* unit = Make(TUniqueID(0x2000, 0), 33);
    unit->SetSubType(2);
    const std::vector<uint8_t> known = {0x00, 0x20, 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0, 0xFD, 0xFF, 0x21, 0x02, 5, 0, 0, 0};
    std::vector<uint8_t> unknown = known;
    // Changes the second-lowest byte of the ID, turning 0x2000 into 0x4000, which no element in
    // the table has.
    unknown[1] = 0x40;

    CVariant variant;
    // Without resolving, the operand stays an ID with its type, subtype and aux data, yet
    // GetElement still finds the unit through the table.
    ASSERT_TRUE(FromBytes(known).Unserialize(variant, false));
    EXPECT_EQ(variant.Type, alvtElementID);
    EXPECT_EQ(variant.GetElementID(), TUniqueID(0x2000, 0));
    EXPECT_EQ(variant.elementType, 33);
    EXPECT_EQ(variant.elementSubtype, 2);
    EXPECT_EQ(variant.GetAuxData1(), 5);
    EXPECT_EQ(variant.GetAuxData2(), -3);
    EXPECT_EQ(variant.GetElement(), unit);

    // The same variant is reused, so this also checks that the earlier ID form is replaced by the
    // pointer form while the aux data is kept.
    ASSERT_TRUE(FromBytes(known).Unserialize(variant, true));
    EXPECT_EQ(variant.Type, alvtElement);
    EXPECT_EQ(variant.GetElement(), unit);
    EXPECT_EQ(variant.GetAuxData1(), 5);
    EXPECT_EQ(variant.GetAuxData2(), -3);

    // An ID that cannot be resolved is no error: the call succeeds and the operand stays an ID, so
    // the reference is not lost.
    ASSERT_TRUE(FromBytes(unknown).Unserialize(variant, true));
    EXPECT_EQ(variant.Type, alvtElementID);
    EXPECT_EQ(variant.GetElementID(), TUniqueID(0x4000, 0));
    EXPECT_EQ(variant.GetElement(), nullptr);
}

TEST_F(CSerializedVariantTest, PositionsNeedAKnownMap)
{
    CSerializedVariant serialized;
    serialized.Serialize(CVariant(CMapLocation(m_Map, 7, 8)));
    CVariant variant;
    ASSERT_TRUE(serialized.Unserialize(variant, false));
    EXPECT_EQ(variant.Type, alvtPosition);
    EXPECT_EQ(variant.GetPosition(), CMapLocation(m_Map, 7, 8));

    // A position whose map is unknown still unserializes with true, but gives an empty operand.
    // Callers must look at the type as well as the result.
    serialized.Serialize(CVariant(CMapLocation(nullptr, 7, 8)));
    ASSERT_TRUE(serialized.Unserialize(variant, false));
    EXPECT_EQ(variant.Type, alvtNone);
}

TEST_F(CSerializedVariantTest, ValueKindsSurviveARoundTrip)
{
    CVariant variable = CVariant::MakeWord(alvtAIVariable, 4);
    variable.SetAuxData(-7, 12);
    CVariant data = CVariant::MakeWord(alvtAIDataElement, 99);
    CVariant integer = CVariant::MakeWord(alvtInteger, 123456);
    integer.value1 = -1;
    integer.value2 = 77;
    // Resolving is switched on below, but no element has ID 0x1A2B, so that case must come back as
    // an ID. Its aux value -300 checks that the sign survives the narrow field.
    const std::vector<CVariant> cases = {
        CVariant::MakeRelativePosition(3, -2),
        CVariant::MakeWord(alvtTime, 0xFFFFFFFF),
        variable,
        data,
        integer,
        CVariant::MakeElementID(TUniqueID(0x1A2B, 0x00030005), 50, 1, 16, -300),
        CVariant(),
        CVariant::MakeWord(alvtParent, 0),
    };
    for (const CVariant& original : cases)
    {
        SCOPED_TRACE(original.Print());
        CSerializedVariant serialized;
        serialized.Serialize(original);
        CVariant back;
        ASSERT_TRUE(serialized.Unserialize(back, true));
        EXPECT_EQ(back, original);
    }
}

TEST_F(CSerializedVariantTest, MalformedOperandsAreRefused)
{
    struct TCase
    {
        const char* m_Name;
        std::vector<uint8_t> m_Bytes;
    };
    // The kinds run up to 11, so 12 is the first one past the end. AI variables run from 0 to 15,
    // so 16 is the first one refused. The last case stores 0x80000000, which is negative when read
    // as signed and would slip past a check of the upper bound alone.
    const std::vector<TCase> cases = {
        {"kind 12", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0}},
        {"negative kind", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"AI variable 16", {16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}},
        {"AI variable far out", {0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        // Starts from a filled operand, so comparing with an empty one proves that a refused image
        // clears the output and does not leave the old value.
        CVariant variant = CVariant::MakeWord(alvtInteger, 5);
        EXPECT_FALSE(FromBytes(test.m_Bytes).Unserialize(variant, true));
        EXPECT_EQ(variant, CVariant());
    }
    // One byte short of a full image. The failed read must leave the stored kind as it was.
    const uint8_t shortImage[19] = {};
    CByteReader reader(shortImage, sizeof(shortImage));
    CSerializedVariant serialized;
    serialized.Serialize(CVariant::MakeWord(alvtTime, 9));
    EXPECT_FALSE(serialized.ReadFrom(reader));
    EXPECT_EQ(serialized.GetStoredType(), alvtTime);
}

TEST_F(CSerializedVariantTest, ParseFromTextReadsEveryOperandForm)
{
    struct TCase
    {
        const char* m_Text;
        TALVariantType m_Type;
        // Read from the first eight bytes whatever the kind, so it holds an element ID, a map ID
        // or, for "*3", the data index.
        TUniqueID m_Id;
        int32_t m_X;
        int32_t m_Y;
        size_t m_Consumed;
    };
    // Hex digits beyond the low eight go to the upper half of the ID: "10000001A" gives 0x1A and
    // 1. A leading sign makes a coordinate pair relative. Without a third number the map ID is 4.
    // In "10,20,x" the second comma is not consumed because no number follows it, so the count
    // stays at 5.
    const std::vector<TCase> cases = {
        {"#1A2B rest", alvtElementID, TUniqueID(0x1A2B, 0), 0, 0, 5},
        {"#10000001A", alvtElementID, TUniqueID(0x1A, 1), 0, 0, 10},
        {"*parent", alvtParent, NullElementID, 0, 0, 7},
        {"*3", alvtAIDataElement, TUniqueID(3, 0), 0, 0, 2},
        {"-4,7", alvtRelativePosition, NullElementID, -4, 7, 4},
        {"+3,-2", alvtRelativePosition, NullElementID, 3, -2, 5},
        {"10,20", alvtPosition, TUniqueID(4, 0), 10, 20, 5},
        {"@10,20 ", alvtPosition, TUniqueID(4, 0), 10, 20, 6},
        {"10,20,5", alvtPosition, TUniqueID(5, 0), 10, 20, 7},
        {"10,20,x", alvtPosition, TUniqueID(4, 0), 10, 20, 5},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Text);
        CSerializedVariant serialized;
        // The returned pointer is the first character not used, which lets a caller go on parsing
        // from there.
        const char* end = serialized.ParseFromText(test.m_Text);
        EXPECT_EQ(static_cast<size_t>(end - test.m_Text), test.m_Consumed);
        EXPECT_EQ(serialized.GetStoredType(), test.m_Type);
        CByteReader reader(serialized.GetBytes(), CSerializedVariant::c_Size);
        TUniqueID id;
        int32_t x = 0;
        int32_t y = 0;
        ASSERT_TRUE(ReadUniqueID(reader, id) && reader.ReadI32(x) && reader.ReadI32(y));
        EXPECT_EQ(id, test.m_Id);
        EXPECT_EQ(x, test.m_X);
        EXPECT_EQ(y, test.m_Y);
    }
}

TEST_F(CSerializedVariantTest, MalformedTextLeavesTheOperandEmpty)
{
    // Each text stops before its operand is complete or never starts one. The end pointer may not
    // pass the terminator, and no half-read value may leave a kind behind.
    for (const char* text : {"", "#", "*", "+", "-4", "-4,", "abc", "@", "10", "10,"})
    {
        SCOPED_TRACE(text);
        CSerializedVariant serialized;
        const char* end = serialized.ParseFromText(text);
        EXPECT_LE(end, text + std::strlen(text));
        EXPECT_EQ(serialized.GetStoredType(), alvtNone);
    }
}

TEST_F(CSerializedVariantTest, PrintedOperandsParseBack)
{
    // The ID case has zero type, subtype and aux data, since the "#" form yields only an ID. The
    // position lies on the fixture's map, ID 0x10, not on the default 4, so the text has to name
    // the map for it to come back equal.
    const std::vector<CVariant> cases = {
        CVariant::MakeElementID(TUniqueID(0x2000, 0x0100), 0, 0),
        CVariant::MakeRelativePosition(3, -2),
        CVariant::MakeRelativePosition(-4, 7),
        CVariant(CMapLocation(m_Map, 10, 20)),
        CVariant::MakeWord(alvtAIDataElement, 3),
        CVariant::MakeWord(alvtParent, 0),
    };
    for (const CVariant& original : cases)
    {
        const std::string text = original.Print();
        SCOPED_TRACE(text);
        CSerializedVariant serialized;
        EXPECT_EQ(serialized.ParseFromText(text.c_str()), text.c_str() + text.size());
        CVariant back;
        // Resolving stays off so that the ID operand is compared as an ID.
        ASSERT_TRUE(serialized.Unserialize(back, false));
        EXPECT_EQ(back, original);
    }
}
