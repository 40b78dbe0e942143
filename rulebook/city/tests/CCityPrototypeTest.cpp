/*
 * Loads the sample prototype files of the city classes and checks what arrives in the elements, in
 * Create Prototype messages and in the editor's rows. The table c_Samples drives the main test:
 * its type selects the class through MakeOfType, its file is compared with the class's own catalog
 * and then loaded, and its numbers are expected both in the loaded prototype and in a copy made
 * from the message. A second test alters one line of a sample at a time and expects the load to
 * stop the process. The samples are read from relative paths, so the tests depend on the data
 * directory being in place.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/city/CAcademium.h"
#include "rulebook/city/CBastilium.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/city/CResidentialBuilding.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "wirebus/CMsg.h"

// The sample prototypes of the city classes as the server reads them: every required key
// present, their values on the wire in Create Prototype, and the editor's rows.
namespace
{
constexpr TElementState c_Placeholder = static_cast<TElementState>(16);

struct TSample
{
    uint8_t m_Type;
    const char* m_File;  // below Content/City/
    uint8_t m_Min;
    uint8_t m_Max;
    uint8_t m_DevelType;  // 255: not an industry building
    uint8_t m_Threshold;
};
// The numbers repeat what the data files contain, so a changed sample needs a change here too. The
// dwellings have no development type, hence 255 and a threshold of 0.
const TSample c_Samples[] = {
    {55, "CityBuildings/IndustryBuildings/Foundry.dat", 0, 2, 2, 10},
    {54, "ResidentialBuildings/Dwellings.dat", 3, 5, 255, 0},
    {58, "MarketPlace/MarketSquare.dat", 0, 2, 3, 20},
    {61, "Parnassium/Parnassium.dat", 0, 2, 5, 30},
    {63, "Academium/Academy.dat", 0, 1, 1, 15},
    {62, "Bastillium/Fortress.dat", 0, 1, 2, 15},
    {56, "TownHall/TownHall.dat", 0, 2, 4, 25},
};

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
// empty string, which the caller has to check.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

class CCityPrototypeTest : public TContentElementFixture
{
protected:
    // Type 63 has no case of its own: the default makes an academium, and so would a type that is
    // not listed. A new row in c_Samples for another class needs a case here.
    CCityBuilding* MakeOfType(uint8_t type, uint32_t low)
    {
        switch (type)
        {
        case 55: return Make<CIndustryBuilding>(low, c_Placeholder);
        case 54: return Make<CResidentialBuilding>(low, c_Placeholder);
        case 58: return Make<CMarketPlace>(low, c_Placeholder);
        case 61: return Make<CParnassium>(low, c_Placeholder);
        case 62: return Make<CBastilium>(low, c_Placeholder);
        case 56: return Make<CTownHall>(low, c_Placeholder);
        default: return Make<CAcademium>(low, c_Placeholder);
        }
    }
};

TEST_F(CCityPrototypeTest, TheSamplesReadCompleteAndTravelInCreatePrototype)
{
    uint32_t next = 0x3000;
    for (const TSample& s : c_Samples)
    {
        SCOPED_TRACE(s.m_File);
        // Each class's catalog names its sample as subtype 0.
        const TPrototypeFileList files = MakeOfType(s.m_Type, next++)->GetListOfPrototypeFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].first, std::string("../DataFiles/Content/City/") + s.m_File);
        EXPECT_EQ(files[0].second, 0);

        // A separate element is loaded, so the catalog query above has no part in what is checked.
        // Each sample uses three ids; seven samples take 0x3000 to 0x3014 and stay below the
        // 0x3100 used further down.
        CCityBuilding* prototype = MakeOfType(s.m_Type, next++);
        ASSERT_TRUE(prototype->ReadFromFile(files[0].first.c_str()));
        EXPECT_EQ(prototype->GetNormalState(), psWorking);
        EXPECT_FALSE(prototype->IsOuterBuilding());
        EXPECT_EQ(prototype->GetMinPlaceHolderSubType(), s.m_Min);
        EXPECT_EQ(prototype->GetMaxPlaceHolderSubType(), s.m_Max);
        EXPECT_GT(prototype->GetMaxLife(), 0);
        auto* industry = dynamic_cast<CIndustryBuilding*>(prototype);
        // The cast must succeed exactly for the samples that have a development type, so a class
        // that gained or lost its industry base would fail here.
        EXPECT_EQ(industry != nullptr, s.m_DevelType != 255);
        if (industry)
        {
            EXPECT_EQ(industry->GetDevelType(), s.m_DevelType);
            EXPECT_EQ(industry->GetDevelThreshold(), s.m_Threshold);
            EXPECT_EQ(industry->GetLevel(), 0);
        }

        // What the server sends of it, as a client takes it.
        CMsg* built = prototype->BuildCreatePrototypeMsg();
        ASSERT_NE(built, nullptr);
        // The built body is copied into a message of its own, so `built` can be deleted before the
        // copy reads anything.
        CMsg* msg = Received(emCreatePrototype, std::vector<uint8_t>(built->GetBody(), built->GetBody() + built->GetDataLen()));
        CMsg_delete(built);
        CCityBuilding* copy = MakeOfType(s.m_Type, next++);
        EXPECT_TRUE(copy->InitPrototype(*msg));
        CMsg_delete(msg);
        // The copy has read no file, so these values must have come through the message.
        EXPECT_EQ(copy->GetNormalState(), psWorking);
        EXPECT_EQ(copy->GetMinPlaceHolderSubType(), s.m_Min);
        EXPECT_EQ(copy->GetMaxPlaceHolderSubType(), s.m_Max);
        if (auto* i = dynamic_cast<CIndustryBuilding*>(copy))
        {
            EXPECT_EQ(i->GetDevelType(), s.m_DevelType);
            EXPECT_EQ(i->GetDevelThreshold(), s.m_Threshold);
        }
    }

    auto* data = Make<CCityData>(0x3100);
    ASSERT_EQ(data->GetListOfPrototypeFiles().size(), 1u);
    ASSERT_TRUE(data->ReadFromFile("../DataFiles/Content/City/CityData/CityData.dat"));
    EXPECT_EQ(data->GetCorporealState(), _NON_CORPOREAL_);
}

TEST_F(CCityPrototypeTest, AMissingOrWrongCityKeyStopsTheLoad)
{
    const std::string sample = ReadText("../DataFiles/Content/City/CityBuildings/IndustryBuildings/Foundry.dat");
    ASSERT_FALSE(sample.empty());
    struct TCase
    {
        const char* m_Line;     // a line of the sample
        const char* m_Instead;  // what stands there instead
        const char* m_Stop;
    };
    // Each row breaks one key of the sample. A minimum of 3 with the sample's maximum of 2 fails
    // the range check; "metallix" in lower case is not recognised and ends as 255;
    // "DevelThreshold" differs from the expected key in a single letter's case, which is enough to
    // stop the load.
    const TCase cases[] = {
        {"OuterBuilding=0", "", "strcmp"},
        {"OuterBuilding=0", "OuterBuilding=no", "rc == 1"},
        {"MaxPlaceHolderSubType=2", "", "strcmp"},
        {"MinPlaceHolderSubType=0", "MinPlaceHolderSubType=3", "value<=mMaxPlaceHolderSubType"},
        {"DevelThreshHold=10", "DevelThreshold=10", "strcmp"},
        {"DevelType=Metallix", "DevelType=metallix", "mDevelType\\(\\) != 255"},
        {"DevelType=Metallix", "", "strcmp"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_Line) + " -> " + c.m_Instead);
        std::string text = sample;
        const size_t at = text.find(c.m_Line);
        ASSERT_NE(at, std::string::npos);
        // Just the text of the line is replaced and its line end stays, so an empty replacement
        // leaves a blank line where the key was.
        text.replace(at, std::char_traits<char>::length(c.m_Line), c.m_Instead);
        WriteDataFile("Content/City/CityBuildings/IndustryBuildings/Broken.dat", text);
        auto* building = Make<CIndustryBuilding>(0x3200);
        // The load runs in a child process, so its abort does not end the test run. The last
        // argument is a regular expression matched against the error output, which is why the
        // parentheses in the table are escaped.
        EXPECT_DEATH((void)building->ReadFromFile("../DataFiles/Content/City/CityBuildings/IndustryBuildings/Broken.dat"),
                     c.m_Stop);
    }
}

TEST_F(CCityPrototypeTest, TheEditorRowsFollowThePlacesRows)
{
    auto* industry = Make<CIndustryBuilding>(0x3300);
    std::vector<CBaseElement::TMetaData> place(200), rows(200);
    int32_t placeCount = 0;
    // The place's own row count is measured instead of written down, so rows added to the place
    // class do not break the offsets used below.
    Make<CPlaceElement>(0x3301)->GetMetaData(place.data(), placeCount, 200);
    int32_t count = 0;
    industry->GetMetaData(rows.data(), count, 200);
    ASSERT_EQ(count, placeCount + 6);
    struct TRow
    {
        const char* m_Key;
        const char* m_Section;
        const char* m_Label;
        int32_t m_Kind;
        int32_t m_Storage;
        int32_t m_Index;
    };
    // Rows come in this order after the place's rows, three from the city building and three from
    // the industry building. The order does not follow the attribute index: the last three have
    // 25, 24 and 23.
    const TRow want[] = {
        {"OuterBuilding", "CITY BUILDING CLASS PARAMETERS", "OuterBuilding", 11, 0, 0},
        {"PlaceHolder Min SubType", "CITY BUILDING CLASS PARAMETERS", "MinPlaceHolderSubType", 2, 3, 21},
        {"PlaceHolder Max SubType", "CITY BUILDING CLASS PARAMETERS", "MaxPlaceHolderSubType", 2, 3, 22},
        {"Devel ThreshHold", "INDUSTRY BUILDING CLASS PARAMETERS", "DevelThreshHold", 2, 3, 25},
        {"Devel Type", "INDUSTRY BUILDING CLASS PARAMETERS", "DevelType", 1, 3, 24},
        {"Devel Level", "INDUSTRY BUILDING CLASS PARAMETERS", "", 2, 3, 23},
    };
    for (size_t i = 0; i < std::size(want); ++i)
    {
        const CBaseElement::TMetaData& row = rows[placeCount + i];
        SCOPED_TRACE(want[i].m_Key);
        EXPECT_EQ(row.m_Key, want[i].m_Key);
        EXPECT_EQ(row.m_Section, want[i].m_Section);
        EXPECT_EQ(row.m_Label, want[i].m_Label);
        EXPECT_EQ(row.m_Kind, want[i].m_Kind);
        EXPECT_EQ(row.m_AttributeStorage, want[i].m_Storage);
        EXPECT_EQ(row.m_AttributeIndex, want[i].m_Index);
    }
    // A residential building has the city building's three; a full table stops the rows.
    int32_t homeCount = 0;
    Make<CResidentialBuilding>(0x3302)->GetMetaData(rows.data(), homeCount, 200);
    EXPECT_EQ(homeCount, placeCount + 3);
    int32_t shortCount = 0;
    // With room for the place's rows and four more, the fourth new row, "Devel ThreshHold", is the
    // last one written. The count stops at the limit and the two remaining rows are dropped.
    industry->GetMetaData(rows.data(), shortCount, placeCount + 4);
    EXPECT_EQ(shortCount, placeCount + 4);
    EXPECT_EQ(rows[placeCount + 3].m_Key, "Devel ThreshHold");
}
