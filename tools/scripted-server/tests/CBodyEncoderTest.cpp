/*
 * Checks the bytes that CBodyEncoder makes from scenario fields. Two tests go through the parser:
 * EncodeSend turns scenario text into commands and encodes the last one, and the result is
 * compared with bytes written out by hand or read back at fixed offsets. The third builds its
 * fields directly, because it needs a received message to copy from, and also checks which values
 * fit each type.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tools/scripted-server/CBodyEncoder.h"
#include "tools/scripted-server/CScenarioParser.h"

namespace
{
// The body of the one send line of `text`, encoded with the scenario's initial values.
std::vector<uint8_t> EncodeSend(const std::string& text, uint64_t player = 0x6000)
{
    TScenario scenario;
    std::string error;
    TScenarioOptions options;
    options.m_PlayerId = player;
    // The registration is put in front so that the texts can send id 5 with bodies of different
    // lengths.
    EXPECT_TRUE(CScenarioParser::ParseText("t.scn", "register 5 200 variable\n" + text, options, scenario, error))
        << error;
    std::vector<uint8_t> out;
    // EXPECT_TRUE does not stop the function, so after a failed parse this keeps back() from being
    // called on an empty vector.
    if (scenario.m_Commands.empty())
        return out;
    const TSendSpec& send = scenario.m_Commands.back().m_Send;
    EXPECT_TRUE(CBodyEncoder::Encode(send.m_Body, scenario.m_InitialValues, TInboundBody(), out, error)) << error;
    // The parser works out the body size on its own; it has to agree with what the encoder really
    // writes.
    EXPECT_EQ(out.size(), send.m_BodySize);
    return out;
}
}  // namespace

TEST(CBodyEncoderTest, FieldsGoldenBytes)
{
    struct TCase
    {
        const char* m_Fields;
        std::vector<uint8_t> m_Bytes;
    };
    // Numbers are little-endian, so u16 0x1234 becomes 34 12. The last case is U+1F600: less
    // 0x10000 it leaves 0xF600, whose upper ten bits 0x3D give the unit D83D and lower ten bits
    // 0x200 give DE00, each written low byte first. The i32 value 0x7FFFFFF has seven digits,
    // hence the final 07.
    const TCase cases[] = {
        {"u8 0xAB", {0xAB}},
        {"u16 0x1234", {0x34, 0x12}},
        {"u32 4294967295", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"i32 -2", {0xFE, 0xFF, 0xFF, 0xFF}},
        {"i32 0x7FFFFFF", {0xFF, 0xFF, 0xFF, 0x07}},
        {"u64 0x0102030405060708", {8, 7, 6, 5, 4, 3, 2, 1}},
        {"id 0x0000000200000001", {1, 0, 0, 0, 2, 0, 0, 0}},
        {"id $player", {0x00, 0x60, 0, 0, 0, 0, 0, 0}},
        {"u32 $player+1", {0x01, 0x60, 0, 0}},
        {"hex 00ff10Ab", {0x00, 0xFF, 0x10, 0xAB}},
        {"zeros 3 u8 1", {0, 0, 0, 1}},
        {"\"Hi\\\"\"", {'H', 'i', '"'}},
        {"utf16 \"A\xC3\xA9\"", {'A', 0, 0xE9, 0}},
        {"utf16 \"\xF0\x9F\x98\x80\"", {0x3D, 0xD8, 0x00, 0xDE}},  // a surrogate pair
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Fields);
        EXPECT_EQ(EncodeSend(std::string("send 5 body: ") + c.m_Fields + "\n"), c.m_Bytes);
    }
}

// The handshake's first message: the server element's Create Instance, field by field.
TEST(CBodyEncoderTest, ServerElementCreateInstanceLayout)
{
    // The first row is six ids, 48 bytes. The second ends at 76 and the third adds 48 more, which
    // makes 124. Inserting or resizing a field moves every offset checked after it.
    const std::vector<uint8_t> body = EncodeSend(
        "set world 0x1\nset server 0x7000\n"
        "send 5 body: id $world id $server id 0 id $world id $server id $server \\\n"
        "  u8 8 u8 0 u32 32 u16 0x01E1 u8 0 u8 0 id 0 u16 0 zeros 8 \\\n"
        "  id 0 i32 0 i32 0 id 0 i32 0x7FFFFFF i32 0 id 0 id 0\n");
    // ASSERT rather than EXPECT, since the reads below would run past the end of a shorter body.
    ASSERT_EQ(body.size(), 124u);
    // Each byte is widened to uint32_t before the shift, because a byte of 0x80 or more moved up
    // by 24 would not fit a signed int.
    auto u32At = [&](size_t at) {
        return uint32_t(body[at]) | uint32_t(body[at + 1]) << 8 | uint32_t(body[at + 2]) << 16 |
               uint32_t(body[at + 3]) << 24;
    };
    EXPECT_EQ(u32At(0), 1u);        // top container: the World root
    EXPECT_EQ(u32At(8), 0x7000u);   // controller
    EXPECT_EQ(u32At(16), 0u);       // map
    EXPECT_EQ(u32At(24), 1u);       // parent
    EXPECT_EQ(u32At(32), 0x7000u);  // owner
    EXPECT_EQ(u32At(40), 0x7000u);  // element id
    EXPECT_EQ(u32At(44), 0u);       // its high word
    EXPECT_EQ(body[48], 8);         // type
    EXPECT_EQ(u32At(50), 32u);      // state
    // The u16 0x01E1 is stored low byte first, so E1 is at 54 and 01 at 55.
    EXPECT_EQ(body[54], 0xE1);      // flags
    EXPECT_EQ(body[55], 0x01);
    EXPECT_EQ(u32At(100), 0x7FFFFFFu);  // right border x
}

TEST(CBodyEncoderTest, InboundFieldsAndRuntimeRanges)
{
    const std::vector<uint8_t> query = {0x44, 0x33, 0x22, 0x11, 0x02, 0, 0, 0, 0xFF};
    // Only a pointer and a size are given, so `query` has to stay alive and unchanged while `in`
    // is used.
    const TInboundBody in{query.data(), query.size()};
    std::vector<TBodyField> fields(3);
    fields[0].m_Type = ftId;
    fields[0].m_Value.m_Kind = vkInbound;
    fields[1].m_Type = ftU8;
    fields[1].m_Value.m_Kind = vkInbound;
    fields[1].m_Value.m_Offset = 8;
    fields[2].m_Type = ftU16;
    fields[2].m_Value.m_Kind = vkInbound;
    fields[2].m_Value.m_Offset = 7;     // reads bytes 7 and 8
    std::vector<uint8_t> out = {0xEE};  // encoding appends
    std::string error;
    // The result is the EE already there, eight bytes for the id, FF from offset 8, and then 00 FF
    // from offsets 7 and 8. Fields may overlap in the source message.
    ASSERT_TRUE(CBodyEncoder::Encode(fields, {}, in, out, error)) << error;
    EXPECT_EQ(out, (std::vector<uint8_t>{0xEE, 0x44, 0x33, 0x22, 0x11, 2, 0, 0, 0, 0xFF, 0x00, 0xFF}));

    // A body too short for the field refuses the whole encoding and leaves `out` as it was.
    fields[2].m_Value.m_Offset = 8;
    // Two bytes from offset 8 would need a message of 10 bytes and this one has 9. The first two
    // fields still fit, so finding only EE afterwards shows that no partial body is left behind.
    out = {0xEE};
    EXPECT_FALSE(CBodyEncoder::Encode(fields, {}, in, out, error));
    EXPECT_EQ(error, "$in[8] needs 2 bytes, the message has 9");
    EXPECT_EQ(out, std::vector<uint8_t>{0xEE});

    struct TCase
    {
        TFieldType m_Type;
        int64_t m_Value;
        bool m_Fits;
    };
    // Values travel as int64_t, so u64 and id accept negative ones as plain 64-bit patterns, while
    // the narrower types have real limits. The suffix in INT32_MAX + 1ll makes the addition
    // 64-bit; in int it would overflow.
    const TCase ranges[] = {
        {ftU8, 255, true},
        {ftU8, 256, false},
        {ftU8, -1, false},
        {ftU16, 65535, true},
        {ftU16, 65536, false},
        {ftU32, 0xFFFFFFFFll, true},
        {ftU32, 0x100000000ll, false},
        {ftI32, INT32_MIN, true},
        {ftI32, INT32_MAX + 1ll, false},
        {ftU64, -1, true},
        {ftId, INT64_MIN, true},
    };
    for (const TCase& c : ranges)
    {
        SCOPED_TRACE(std::string(FieldTypeName(c.m_Type)) + " " + std::to_string(c.m_Value));
        EXPECT_EQ(CBodyEncoder::Fits(c.m_Type, c.m_Value), c.m_Fits);
    }
}
