#include <gtest/gtest.h>
#include <string>
#include "host/tests/HostSessionFixture.h"

// A town hall end to end: the host mirrors a city, runs its pulse and the server's city
// messages, hands its control point over, loses an industry building and drops what breaks
// the city's rules.
namespace
{
class TownHallSessionTest : public HostSessionFixture
{
};
}  // namespace

TEST_F(TownHallSessionTest, TheCityRunsAndTheBadMessagesAreDropped)
{
    // The core's records of the town hall's tick come at its debug level.
    const TRun run = Play("town-hall.scn", ContentDebugIni() + "7=0\n");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    for (const char* part : {"CityPlayer 1", "IndustryBuilding 1 (1 dead)", "TownHall 1", "ControlPoint 1",
                             "Monument 1", "CityData 1)"})
        EXPECT_NE(run.m_HostOutput.find(part), std::string::npos) << part;
    EXPECT_EQ(Count(run.m_Log, "RS: Adding city 12000 to County 8000"), 1u);
    EXPECT_EQ(Count(run.m_Log, "new Patron set to player 6000 with starting account 500"), 1u);

    // The server's cycle, then one pulse whose inhabitants migrate out and in again.
    const std::string city = "lmContent5 lsDebug #REC ";
    EXPECT_EQ(Count(run.m_Log, city + "4 12010\n"), 1u);
    EXPECT_EQ(Count(run.m_Log, city + "5 12010 "), 1u);
    EXPECT_EQ(Count(run.m_Log, city + "6 12010\n"), 1u);
    EXPECT_LT(run.m_Log.find(city + "5 12010 "), run.m_Log.find("Increasing population by 20."));
    EXPECT_LT(run.m_Log.find("Increasing population by 20."), run.m_Log.find(city + "6 12010\n"));
    // The town hall ticks and, standing in the client's squares, takes its dependent step.
    EXPECT_GT(Count(run.m_Log, "lmCore lsDebug #REC 12 12010\n"), 10u);
    EXPECT_GT(Count(run.m_Log, "lmCore lsDebug #REC 11 12010\n"), 10u);
    // The control point goes to the client; the seize abort finds no unit.
    EXPECT_EQ(Count(run.m_Log, "#REC 16 12016 8000 6000"), 1u);
    EXPECT_EQ(Count(run.m_Log, "#REC 14 12016 6000 0"), 1u);

    // One line for each dropped message, and the city's mirrors always agree.
    EXPECT_EQ(Count(run.m_Log, "Recoverable error."), 3u);
    EXPECT_EQ(Count(run.m_Log, "CTownHallUpdateDevelLevelMsg for 12010 has development type 9; dropped"), 1u);
    EXPECT_EQ(Count(run.m_Log, "CTownHallMoneyMsg names 12010, which is no city shop; dropped"), 1u);
    EXPECT_EQ(Count(run.m_Log, "CUpdateCityManagementEffectMsg for 12010 has subtype 7; dropped"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Assertion on Condition"), 0u);
}
