#include <gtest/gtest.h>
#include <string>
#include "host/tests/HostSessionFixture.h"

// A city's buildings end to end: the host mirrors the NPC player's buildings and city data,
// builds the industry building the server starts, and drops what names the wrong building
// or breaks the record.
namespace
{
class CityShopsSessionTest : public HostSessionFixture
{
};
}  // namespace

TEST_F(CityShopsSessionTest, TheIndustryBuildingIsBuiltAndTheBadMessagesDropped)
{
    const TRun run = Play("city-shops.scn", ContentDebugIni());
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    // Each once and none dead: the record refused at the end stays the city's.
    EXPECT_NE(run.m_HostOutput.find("ResidentialBuilding 1, IndustryBuilding 1, MarketPlace 1, Parnassium 1, "),
              std::string::npos);
    EXPECT_NE(run.m_HostOutput.find("CityData 1)"), std::string::npos);
    EXPECT_EQ(Count(run.m_StartUpLog, "Market System: Finished reading constants"), 1u);
    // The start-up registers the sample prototypes' interface resources without a slip.
    EXPECT_EQ(Count(run.m_StartUpLog, "Recoverable error."), 0u);
    EXPECT_EQ(Count(run.m_StartUpLog, "Assertion on Condition"), 0u);
    EXPECT_EQ(Count(run.m_Log, "Citybuilding E010Is Being Built"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Recoverable error."), 3u);
    EXPECT_EQ(Count(run.m_Log, "CIndustryBuildingLevelChangeMsg names E077, which is no industry building"), 1u);
    EXPECT_EQ(Count(run.m_Log, "CIndustryBuildingLevelChangeMsg names E011, which is no industry building"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Assertion on Condition"), 0u);
}
