/*
 * Covers the town hall apart from the work of its pulse: loading its constants, binding its city
 * data element, the timing of cycles, attributes, editor rows and the messages that create it. The
 * constants are static members shared between halls, so the tests that assign them directly put
 * them back at the end. A hall keeps its record in a separate city data element, and many tests
 * write through the hall and read that record, or the other way round. Broken constant files are
 * made by editing the sample's text and writing it under another name.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/messages/MsgHelpers.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/market/CMarketSystem.h"
#include "wirebus/CMsg.h"

namespace
{
// Opened in binary so that line ends stay as stored, which matters where a search includes the
// newline. A file that cannot be opened gives an empty string, and the callers check for that or
// for the text they look for.
std::string ReadSample(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Relative to the working directory, so the tests have to be started from a directory beside
// DataFiles.
const char* const c_Constants = "../DataFiles/Content/City/TownHall/Constants.dat";
}  // namespace

class CTownHallTest : public TContentElementFixture
{
protected:
    CTownHall* MakeHall(uint32_t low, uint8_t level = 1)
    {
        auto* hall = Make<CTownHall>(low);
        hall->SetCityLevel(level);
        return hall;
    }
    CMarketSystem& Market() { return *ContentGlobals->GetMarketSystem(); }
};

TEST_F(CTownHallTest, TheSampleConstantsAreRead)
{
    auto* hall = MakeHall(0x5600);
    ASSERT_TRUE(hall->ReadConstantsFromFile(c_Constants));
    EXPECT_EQ(CTownHall::s_PulseLength, 100);
    // The file gives the cycle in pulses, and it is kept in ticks: 100 pulses x 100 ticks = 10000.
    EXPECT_EQ(CTownHall::GetCycleLen(), 10000);
    EXPECT_EQ(CTownHall::s_MaxModifier, 10u);
    EXPECT_EQ(CTownHall::s_PopulationBalancer, 20);
    EXPECT_FLOAT_EQ(CTownHall::s_BankIntrest, 0.5f);
    EXPECT_EQ(CTownHall::s_MaxCityLevel, 5);
    EXPECT_EQ(CTownHall::GetMinControlPointsForPatron(), 3);
    EXPECT_EQ(CTownHall::GetMinAlliedControlPointsForPatron(), 5);
    const char* names[] = {"Constrix", "Metallix", "Tofi", "Food", "Enlightment", "Metallix"};
    for (int type = 0; type < utUpgradeCount; ++type)
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(CTownHall::s_UpgradeCost[type].m_ResourceName, names[type]);
        // The loader resolves each name against the market's resources. A name not found there
        // stops the load, as the Granite case further down shows.
        EXPECT_EQ(CTownHall::s_UpgradeCost[type].m_ResourceIndex, Market().GetResourceIndex(names[type]));
        EXPECT_GE(CTownHall::s_UpgradeCost[type].m_ResourceIndex, 0);
        EXPECT_EQ(CTownHall::s_UpgradeCost[type].m_MaxLevel, type < 4 ? 7 : 3);
    }
}

TEST_F(CTownHallTest, AnAbsentBalancerKeepsItsValue)
{
    std::string text = ReadSample(c_Constants);
    const size_t at = text.find("PopulationBalancer=20\n");
    ASSERT_NE(at, std::string::npos);
    text.erase(at, std::char_traits<char>::length("PopulationBalancer=20\n"));
    WriteDataFile("Content/City/TownHall/Broken.dat", text);
    // Differs from the file's 20, so finding it after the load shows that the loader left the
    // value alone and set no default.
    CTownHall::s_PopulationBalancer = 33;
    ASSERT_TRUE(MakeHall(0x5600)->ReadConstantsFromFile("../DataFiles/Content/City/TownHall/Broken.dat"));
    EXPECT_EQ(CTownHall::s_PopulationBalancer, 33);
    CTownHall::s_PopulationBalancer = 20;
}

TEST_F(CTownHallTest, AMissingOrWrongConstantStopsTheLoad)
{
    const std::string sample = ReadSample(c_Constants);
    ASSERT_FALSE(sample.empty());
    struct TCase
    {
        const char* m_Line;
        const char* m_Instead;
        // A regular expression matched against the error output of the dying process, hence the
        // escaped brackets in some rows.
        const char* m_Stop;
    };
    // The loader knows the key only as CycyleLengthInPulse, so the other spelling counts as
    // absent. 30000000 pulses x 100 ticks make 3000000000, above the 32-bit limit of 2147483647.
    // Upgrade 4 may reach level 3 and upgrade 0 level 7; one more is refused.
    const TCase cases[] = {
        {"PulseLengthInTicks=100", "PulseLengthInTicks=0", "value > 0"},
        {"CycyleLengthInPulse=100", "CycleLengthInPulse=100", "value > 0"},
        {"CycyleLengthInPulse=100", "CycyleLengthInPulse=30000000", "CycleLength fits 32 bits"},
        {"MaxCityModifier=10", "", "value > 0"},
        {"MinRaceDistribution=2", "MinRaceDistribution=-3", "s_MinRaceDistribution>=0"},
        {"LevelResourceCost=5", "", "s_LevelResourceCost>=0"},
        {"TakeOverLeftOver=10", "", "strcmp\\(buf,\"\"\\)"},
        {"BankIntrest=0.5", "BankIntrest=half", "rc == 1"},
        {"AllyTakeOverLeftOver=50", "AllyTakeOverLeftOver=0", "value > 0"},
        {"MilitiaLevelCost=1", "MilitiaLevelCost=0", "MilitiaLevelCost != 0"},
        {"MaxCityLevel=5", "", "value != -1"},
        {"MaxPatronAccount=100000", "", "value != -1"},
        {"3=Food 10 7", "", "strcmp\\(buf,\"\"\\)"},
        {"3=Food 10 7", "3=Food ten 7", "rc == 3"},
        {"4=Enlightment 20 3", "4=Granite 20 3", "ResourceIndex >= 0"},
        {"4=Enlightment 20 3", "4=Enlightment 20 4", "MaxLevel within"},
        {"0=Constrix 10 7", "0=Constrix 10 8", "MaxLevel within"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_Line) + " -> " + c.m_Instead);
        std::string text = sample;
        const size_t at = text.find(c.m_Line);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::char_traits<char>::length(c.m_Line), c.m_Instead);
        WriteDataFile("Content/City/TownHall/Broken.dat", text);
        auto* hall = MakeHall(0x5600);
        // The load runs in a child process, so constants it had set before it stopped do not reach
        // the next case.
        EXPECT_DEATH((void)hall->ReadConstantsFromFile("../DataFiles/Content/City/TownHall/Broken.dat"), c.m_Stop);
    }
}

TEST_F(CTownHallTest, TheCityDataIsBoundByTheNextElementNumber)
{
    // Element number 5: its city data is number 6 with every other bit kept.
    auto* fresh = MakeHall(0x40005);
    CCityData* data = fresh->GetCityData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetUniqueID(), TUniqueID::FromParts(0x40006, 0));
    EXPECT_EQ(data->GetParent(), fresh);
    EXPECT_TRUE(data->IsContained());
    EXPECT_EQ(m_Core.GetIDToPointerConverter()->FindElement(data->GetUniqueID()), data);

    // An existing city data element is adopted unchanged.
    auto* existing = Make<CCityData>(0x40011);
    // A mark that only an adopted record can still hold; a newly made one would start at 0.
    existing->GetRecord().m_CityMFU = 77;
    auto* adopter = MakeHall(0x40010);
    EXPECT_EQ(adopter->GetCityData(), existing);
    EXPECT_EQ(adopter->Data().m_CityMFU, 77);

    // An element of another kind under that id becomes the city data in place.
    auto* other = Make<CMarketPlace>(0x40021);
    auto* retyper = MakeHall(0x40020);
    ASSERT_NE(retyper->GetCityData(), nullptr);
    // Compared as base pointers: the element keeps its address while its type changes, so from
    // here on it must not be used as a CMarketPlace.
    EXPECT_EQ(static_cast<CEngineElement*>(retyper->GetCityData()), static_cast<CEngineElement*>(other));
    EXPECT_EQ(retyper->GetCityData()->GetType(), CCityData::c_ElementType);
    EXPECT_EQ(retyper->GetCityData()->GetParent(), retyper);

    // The last element number wraps to 0: no city data.
    EXPECT_EQ(MakeHall(0x41FFF)->GetCityData(), nullptr);
}

TEST_F(CTownHallTest, CyclesAndPulsesFollowTheIdsPhase)
{
    const int32_t pulse = CTownHall::s_PulseLength, cycle = CTownHall::s_CycleLength;
    CTownHall::s_PulseLength = 100;
    CTownHall::s_CycleLength = 1000;
    // The bits from 0x2000 up set the phase, and the 13 below them are the element number. The
    // first two halls differ only in the number, so they share phase 1; the third has phase 2.
    auto* a = MakeHall(0x2000 | 1);
    auto* b = MakeHall(0x2000 | 0x1234);
    auto* c = MakeHall(0x4000 | 1);
    EXPECT_EQ(a->GetTimeUntilNextCycle(), b->GetTimeUntilNextCycle());
    EXPECT_EQ(a->GetTimeUntilNextPulse(), b->GetTimeUntilNextPulse());
    // Phase 1 against phase 2 at the same tick: one tick apart.
    EXPECT_EQ(a->GetTimeUntilNextCycle(), (c->GetTimeUntilNextCycle() + 1) % 1000);
    EXPECT_LT(a->GetTimeUntilNextCycle(), 1000);
    EXPECT_EQ(a->GetNextCycleTime() % 1000, b->GetNextCycleTime() % 1000);
    CTownHall::s_PulseLength = pulse;
    CTownHall::s_CycleLength = cycle;
}

TEST_F(CTownHallTest, AttributesReachTheCityData)
{
    auto* hall = MakeHall(0x5610, 1);
    const int maxCommodity = Market().GetMaxCityStock(1);
    struct TCase
    {
        const char* m_Name;
        // For resource n the place is 16 + n. Places 32 and 33 are the commodity and resource
        // values, and 34 is the population.
        int32_t m_Place;
        int16_t m_Value;
        int16_t m_Expected;
    };
    const TCase shorts[] = {
        {"stock below 0", 16 + 7, -5, 0},
        {"commodity capped", 16 + 1, 30000, static_cast<int16_t>(maxCommodity)},
        {"resource uncapped", 16 + 10, 30000, 30000},
        {"commodity value", 32, 120, 120},
        {"resource value", 33, 130, 130},
    };
    for (const TCase& c : shorts)
    {
        SCOPED_TRACE(c.m_Name);
        hall->SetShortAttribute(c.m_Place, c.m_Value);
        EXPECT_EQ(hall->GetShortAttribute(c.m_Place), c.m_Expected);
    }
    EXPECT_EQ(hall->Data().m_ResourceStock[1], maxCommodity);
    EXPECT_EQ(hall->Data().m_CommodityBaseValue, 120);

    // Long attributes have their own numbering: long 17 is the patron account, while short 17 is
    // stock 1. The MFU may go negative down to the same limit, but the account stops at 0.
    hall->SetShortAttributeLong(16, 2000000000);
    EXPECT_EQ(hall->GetShortAttributeLong(16), CTownHall::s_MaxMFULevel);
    hall->SetShortAttributeLong(16, -2000000000);
    EXPECT_EQ(hall->Data().m_CityMFU, -CTownHall::s_MaxMFULevel);
    hall->SetShortAttributeLong(17, -5);
    EXPECT_EQ(hall->GetShortAttributeLong(17), 0);
    hall->SetShortAttributeLong(17, 1000000);
    EXPECT_EQ(hall->Data().m_PatronAccount, hall->GetMaxPatronAccount());

    hall->SetCharAttribute(60, 1);
    hall->SetCharAttribute(61, 1);
    EXPECT_EQ(hall->GetCharAttribute(60), 0);
    EXPECT_EQ(hall->GetCharAttribute(61), 0);
    // Each count is one more than the last place in use: long 17, short 34 and char 61. The call
    // named for shorts counts the long ones.
    EXPECT_EQ(hall->GetNumOfShortAttributes(), 18);
    EXPECT_EQ(hall->UnnamedSlot93(), 35);
    EXPECT_EQ(hall->GetNumOfCharAttributes(), 62);
    EXPECT_FALSE(hall->AdminIsLongAttributeReadOnly(17));
    EXPECT_FALSE(hall->AdminIsShortAttributeReadOnly(20));
    EXPECT_FALSE(hall->AdminIsShortAttributeReadOnly(34));
    EXPECT_FALSE(hall->AdminIsCharAttributeReadOnly(60));
    EXPECT_TRUE(hall->AdminIsCharAttributeReadOnly(62));
}

TEST_F(CTownHallTest, ThePopulationAttributeFillsByRaceDistribution)
{
    auto* hall = MakeHall(0x5620, 1);
    hall->Data().m_RaceDistribution[2] = 100;
    hall->SetShortAttribute(34, 30000);
    // At level 1 this is 1 x 10000 / 5 = 2000, so the 30000 asked for is cut to that.
    const int max = 1 * CTownHall::s_MaxPopulationLevel / CTownHall::s_MaxCityLevel;
    EXPECT_EQ(hall->Data().m_TotalPopulation, max);
    // A draw of 0 stops at race 0 whatever its share, as the server's pick does.
    EXPECT_EQ(hall->Data().m_PopulationOfRace[0] + hall->Data().m_PopulationOfRace[2], max);
    // About 1 draw in 100 is a 0, some 20 of the 2000, so a bound of 1900 leaves ample room.
    EXPECT_GT(hall->Data().m_PopulationOfRace[2], max * 95 / 100);
    hall->SetShortAttribute(34, -4);
    EXPECT_EQ(hall->Data().m_TotalPopulation, 0);
    EXPECT_EQ(hall->Data().m_PopulationOfRace[2], 0);
}

TEST_F(CTownHallTest, EditorRowsFollowTheIndustryRows)
{
    auto* hall = MakeHall(0x5630);
    std::vector<CBaseElement::TMetaData> base(300), rows(300);
    int32_t baseCount = 0, count = 0;
    // The hall lists the industry building's rows first, so this count is also the index of the
    // first city row.
    Make<CIndustryBuilding>(0x5631)->GetMetaData(base.data(), baseCount, 300);
    hall->GetMetaData(rows.data(), count, 300);
    ASSERT_GT(count, baseCount + 7);
    EXPECT_EQ(rows[baseCount].m_Key, "MFU");
    EXPECT_EQ(rows[baseCount].m_Section, "CITY PARAMETERS");
    EXPECT_EQ(rows[baseCount].m_Kind, 8);
    EXPECT_EQ(rows[baseCount + 1].m_Key, "Patron Account");
    EXPECT_EQ(rows[baseCount + 2].m_Kind, 7);
    // The row's place minus 16 is the commodity number, so the limit shown in the editor is the
    // one the setter applies.
    EXPECT_EQ(rows[baseCount + 2].m_Maximum, Market().GetMaxCityStock(rows[baseCount + 2].m_AttributeIndex - 16));
    EXPECT_EQ(rows[count - 1].m_Key, "Force Cycle");
    EXPECT_EQ(rows[count - 1].m_AttributeIndex, 61);
    EXPECT_EQ(rows[count - 3].m_Key, "Population Value");

    // Rows stop at the caller's capacity.
    int32_t capped = 0;
    // Room for one row beyond the industry ones, so the list has to stop after MFU.
    hall->GetMetaData(rows.data(), capped, baseCount + 1);
    EXPECT_EQ(capped, baseCount + 1);
}

TEST_F(CTownHallTest, MessagesCarryThePatronAndTheInitialRecord)
{
    auto* hall = MakeHall(0x5640, 3);
    hall->SetPatronId(TUniqueID::FromParts(0x12345678, 0x9A));
    hall->Data().m_CityMFU = 4321;
    hall->Data().m_RaceDistribution[4] = 55;

    CMsg* instance = hall->BuildCreateInstanceMsg();
    ASSERT_NE(instance, nullptr);
    auto* copy = MakeHall(0x5650);
    EXPECT_TRUE(copy->InitInstance(*instance));
    EXPECT_EQ(copy->GetPatronId(), hall->GetPatronId());
    // Cut inside the patron id: refused.
    instance->SetDataLen(instance->GetDataLen() - 1);
    auto* cut = MakeHall(0x5660);
    EXPECT_FALSE(cut->InitInstance(*instance));
    // The id ends the body, so one missing byte is enough. The refused hall keeps the null id and
    // not a half-read one.
    EXPECT_EQ(cut->GetPatronId(), NullElementID);
    CMsg_delete(instance);

    CMsg* prototype = hall->BuildCreatePrototypeMsg();
    ASSERT_NE(prototype, nullptr);
    ASSERT_TRUE(hall->CreatePrototypeMessage(*prototype));
    auto* model = MakeHall(0x5670);
    EXPECT_TRUE(model->InitPrototype(*prototype));
    EXPECT_EQ(model->Data(), hall->Data());
    prototype->SetDataLen(prototype->GetDataLen() - 1);
    auto* shortModel = MakeHall(0x5680);
    EXPECT_FALSE(shortModel->InitPrototype(*prototype));
    // The MFU stays 0 and does not become 4321, so a record one byte short is not taken over in
    // part.
    EXPECT_EQ(shortModel->Data().m_CityMFU, 0);
    CMsg_delete(prototype);

    // The instance copy takes the patron and the record; the state copy leaves the patron.
    auto* twin = MakeHall(0x5690);
    twin->CopyStateFrom(*hall);
    EXPECT_EQ(twin->Data(), hall->Data());
    EXPECT_EQ(twin->GetPatronId(), NullElementID);
    // The state copy has left the patron null, so the match here can come only from the instance
    // copy.
    twin->CopyInstanceFrom(*hall);
    EXPECT_EQ(twin->GetPatronId(), hall->GetPatronId());
}

TEST_F(CTownHallTest, TheServersPrototypeKeepsItsCityDataOutOfTheWorld)
{
    auto* hall = MakeHall(0x56A0, 2);
    hall->Data().m_CityMFU = 777;
    CMsg* built = hall->BuildCreatePrototypeMsg();
    ASSERT_NE(built, nullptr);
    ASSERT_TRUE(hall->CreatePrototypeMessage(*built));
    std::vector<uint8_t> body(built->GetBody(), built->GetBody() + built->GetDataLen());
    CMsg_delete(built);
    // Another id, which nothing holds yet.
    const TUniqueID id = TUniqueID::FromParts(0x56B0, 0);
    // Bytes 1 to 4 hold the low part of the id, least significant first. With the old id the
    // message would name the hall that already exists.
    for (int b = 0; b < 4; ++b)
        body[1 + b] = static_cast<uint8_t>(id.GetLowPart() >> (8 * b));
    CConnectionManagerElement* world = m_Core.GetGlobalRoot();
    CMsg* msg = Received(emCreatePrototype, body);
    SetTargetElementID(*msg, world->GetUniqueID());
    world->Lock();
    (void)world->HandleMessage(msg);
    world->Unlock();
    CMsg_delete(msg);

    auto* prototype = dynamic_cast<CTownHall*>(m_Core.GetEngineElementTypeMngr()->GetPrototype(CTownHall::c_ElementType, 0));
    ASSERT_NE(prototype, nullptr);
    ASSERT_EQ(prototype->GetUniqueID(), id);
    ASSERT_NE(prototype->GetCityData(), nullptr);
    EXPECT_EQ(prototype->GetCityData()->GetParent(), prototype);
    EXPECT_EQ(prototype->Data().m_CityMFU, 777);
    // The parent link is set, yet a walk through the tree from the root must not meet the element:
    // the link leads up only.
    for (const CBTreeElement* at = world; at; at = at->GetNextTreeElementDFS())
        EXPECT_NE(at, prototype->GetCityData());
}
