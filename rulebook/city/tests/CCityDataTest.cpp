/*
 * Checks the city data record: its byte layout in Create Instance, its copying between elements,
 * the id derived from a town hall's id, and its debug dump. SampleRecord supplies one filled
 * record that the layout, copy and dump tests share, and a default TCityDataRecord stands for
 * "nothing was taken". A change to the order or width of a field has to be made in the golden
 * table as well, since that table reads the message bytes directly and not through the element's
 * own reader.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "bedrock/messages/ElementMessages.h"
#include "platform/bytes/CByteReader.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/place/CStoreStock.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr size_t c_Base = 57;  // the base element's part ends here

// The runs of per-race bytes start at 10, 20 and 30, so a swapped array shows up in the golden
// table. Stock 3 is -2 and the MFU is -70000 to cover negative values; the latter also needs more
// than 16 bits.
TCityDataRecord SampleRecord()
{
    TCityDataRecord r;
    for (int i = 0; i < 16; ++i)
        r.m_ResourceStock[i] = static_cast<int16_t>(i == 3 ? -2 : 100 + i);
    for (int i = 0; i < 7; ++i)
    {
        r.m_PopulationOfRace[i] = static_cast<uint16_t>(1000 + i);
        r.m_CurrentDevelLevel[i] = static_cast<uint8_t>(10 + i);
        r.m_RaceDistribution[i] = static_cast<uint8_t>(20 + i);
        r.m_DevelDistribution[i] = static_cast<uint8_t>(30 + i);
    }
    for (int i = 0; i < 6; ++i)
        r.m_Modifiers[i] = static_cast<uint8_t>(95 + i);
    r.m_CommodityBaseValue = 0x1234;
    r.m_ResourceBaseValue = 0x5678;
    r.m_CityCommition = 12;
    r.m_SharedControl = 1;
    r.m_CityMFU = -70000;
    r.m_TotalDevelLevel = 301;
    r.m_MilitiaLevel = 302;
    r.m_LuxuryLevel = 303;
    r.m_TotalPopulation = 7021;
    r.m_KnowledgeLevel = 304;
    r.m_PatronAccount = 0x01020304;
    r.m_UpgradeMask = 0xA0B0C0D0u;
    r.m_LastUpdateTime = 123456;
    return r;
}
}  // namespace

class CCityDataTest : public TContentElementFixture
{
};

TEST_F(CCityDataTest, TheRecordTravelsFieldByFieldAtItsOffsets)
{
    auto* data = Make<CCityData>(0x9101, static_cast<TElementState>(20));
    data->GetRecord() = SampleRecord();
    CMsg* msg = data->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    ASSERT_EQ(msg->GetDataLen(), c_Base + 105);
    // These readers assemble values from single bytes, low byte first, so the expected layout does
    // not depend on the machine's own byte order.
    auto u8 = [&](size_t off) { return msg->GetBody()[c_Base + off]; };
    auto u16 = [&](size_t off) { return static_cast<uint16_t>(u8(off) | u8(off + 1) << 8); };
    auto u32 = [&](size_t off) {
        return static_cast<uint32_t>(u16(off)) | static_cast<uint32_t>(u16(off + 2)) << 16;
    };
    struct TField
    {
        size_t m_Offset;
        int m_Width;
        uint32_t m_Want;
    };
    // Offsets count from the end of the base part. Arrays are checked at their first and last
    // entries: sixteen 16-bit stocks fill 0 to 31, seven 16-bit populations 32 to 45. Stock 3 lies
    // at 3 * 2 = 6, and -2 reads as 0xFFFE. The last field starts at 101 and ends the 105 bytes.
    const TField golden[] = {
        {0, 2, 100},
        {6, 2, 0xFFFE},
        {30, 2, 115},
        {32, 2, 1000},
        {44, 2, 1006},
        {46, 1, 10},
        {52, 1, 16},
        {53, 1, 95},
        {58, 1, 100},
        {59, 2, 0x1234},
        {61, 2, 0x5678},
        {63, 1, 12},
        {64, 1, 20},
        {70, 1, 26},
        {71, 1, 30},
        {77, 1, 36},
        {78, 1, 1},
        {79, 4, static_cast<uint32_t>(-70000)},
        {83, 2, 301},
        {85, 2, 302},
        {87, 2, 303},
        {89, 2, 7021},
        {91, 2, 304},
        {93, 4, 0x01020304},
        {97, 4, 0xA0B0C0D0u},
        {101, 4, 123456},
    };
    for (const TField& f : golden)
    {
        const uint32_t got = f.m_Width == 1 ? u8(f.m_Offset) : f.m_Width == 2 ? u16(f.m_Offset)
                                                                              : u32(f.m_Offset);
        EXPECT_EQ(got, f.m_Want) << "offset " << f.m_Offset;
    }
    auto* received = Make<CCityData>(0x9102, static_cast<TElementState>(20));
    EXPECT_TRUE(received->AcceptsInstanceMsg(*msg));
    EXPECT_TRUE(received->InitInstance(*msg));
    EXPECT_EQ(received->GetRecord(), SampleRecord());

    // Short by 10 bytes, or by one: refused with one line, nothing copied.
    for (size_t cut : {size_t{10}, size_t{1}})
    {
        TRecordingLogger log;
        CMsg* shortMsg = Received(emCreateInstance, std::vector<uint8_t>(msg->GetBody(),
                                                                         msg->GetBody() + msg->GetDataLen() - cut));
        // Adding the cut to the id gives each round its own target, 0x911A and 0x9111, which
        // starts with a default record.
        auto* target = Make<CCityData>(static_cast<uint32_t>(0x9110 + cut), static_cast<TElementState>(20));
        EXPECT_FALSE(target->InitInstance(*shortMsg));
        EXPECT_EQ(target->GetRecord(), TCityDataRecord());
        EXPECT_EQ(log.Count("Recoverable error."), 1u) << cut;
        // Refused before the element that has a record is re-made for it.
        EXPECT_FALSE(received->AcceptsInstanceMsg(*shortMsg));
        EXPECT_EQ(log.Count("Recoverable error."), 2u) << cut;
        CMsg_delete(shortMsg);
    }
    CMsg_delete(msg);

    CMsg* additional = data->BuildAdditionalDataMsg();
    ASSERT_NE(additional, nullptr);
    // Ten bytes cannot hold the 105-byte record, so the record does not travel in the additional
    // data.
    EXPECT_EQ(additional->GetDataLen(), 10);
    CMsg_delete(additional);
}

TEST_F(CCityDataTest, CopiesTakeTheWholeRecordOnlyFromCityData)
{
    auto* source = Make<CCityData>(0x9201, static_cast<TElementState>(20));
    source->GetRecord() = SampleRecord();
    auto* stranger = Make<CStoreStock>(0x9202, static_cast<TElementState>(20));
    for (bool instance : {false, true})
    {
        auto* copy = Make<CCityData>(instance ? 0x9203 : 0x9204, static_cast<TElementState>(20));
        // The same copy is tried from another class first, which must leave the default record,
        // and then from city data. Both copy paths have to check the class of their source.
        instance ? copy->CopyInstanceFrom(*stranger) : copy->CopyStateFrom(*stranger);
        EXPECT_EQ(copy->GetRecord(), TCityDataRecord());
        instance ? copy->CopyInstanceFrom(*source) : copy->CopyStateFrom(*source);
        EXPECT_EQ(copy->GetRecord(), SampleRecord());
    }
}

TEST_F(CCityDataTest, TheIdFollowsTheTownHallsElementNumber)
{
    struct TCase
    {
        uint32_t m_TownHall;
        uint32_t m_Want;
    };
    // The element number is the low 13 bits of the low part, and the bits above it must stay as
    // they are: 0xFFFFE123 becomes 0xFFFFE124. The last case reaches 0x1FFF, the highest number.
    const TCase cases[] = {
        {0x00AB0005u, 0x00AB0006u},
        {0xFFFFE000u | 0x0123u, 0xFFFFE000u | 0x0124u},
        {0x00AB1FFEu, 0x00AB1FFFu},
    };
    for (const TCase& c : cases)
    {
        const TUniqueID hall = TUniqueID::FromParts(c.m_TownHall, 0x42, 7);
        const TUniqueID data = CCityData::GetCityDataID(hall);
        EXPECT_EQ(data.GetLowPart(), c.m_Want);
        EXPECT_EQ(data.GetHighWord(), hall.GetHighWord());
    }
    // The number is already 0x1FFF here. One more would carry into the bits above it and give
    // 0x00AB2000, so the null id is returned instead.
    EXPECT_EQ(CCityData::GetCityDataID(TUniqueID::FromParts(0x00AB1FFFu, 0x42)), NullElementID);
}

TEST_F(CCityDataTest, TheDumpListsEveryField)
{
    auto* data = Make<CCityData>(0x9301, static_cast<TElementState>(20));
    data->GetRecord() = SampleRecord();
    TRecordingLogger log;
    data->LogElement(false, lsDebug);
    EXPECT_EQ(log.Count("CityData Dump"), 1u);
    EXPECT_EQ(log.Count("Stock "), 16u);
    EXPECT_EQ(log.Count("Pop Dist"), 7u);
    EXPECT_EQ(log.Count("Devel Dist"), 7u);
    EXPECT_EQ(log.Count("DevelLevel "), 7u);
    EXPECT_EQ(log.Count("Modifier "), 6u);
    // The dump prints these in decimal: 0x1234 is 4660 and 0x5678 is 22136. The patron account
    // 0x01020304 likewise appears as 16909060, while the upgrade mask is printed in hexadecimal.
    EXPECT_EQ(log.Count("Comvalue 4660:resvalue:22136 Commition:12"), 1u);
    EXPECT_EQ(log.Count("MFU:-70000 TotDev301 MilitiaLevel:302 Lux:303 Pop:7021 Know:304"), 1u);
    EXPECT_EQ(log.Count("Patron:16909060 LastTrans:123456"), 1u);
    EXPECT_EQ(log.Count("Upgrades:a0b0c0d0"), 1u);
}
