#include <gtest/gtest.h>
#include <string>
#include "host/tests/HostSessionFixture.h"

// Race units and heroes end to end: in the city of parts/city.scn the host mirrors a
// smithium, a race unit and a hero of the client's avatar, carries out the server's
// equipment change, seizure, experience, glory and banner messages, and drops what it must.
namespace
{
class HeroesSessionTest : public HostSessionFixture
{
};
}  // namespace

TEST_F(HeroesSessionTest, RaceUnitsSeizeAndHeroesSpendGlory)
{
    const TRun run = Play("heroes.scn", ContentDebugIni());
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    for (const char* part : {"RaceUnit 1, HeroUnit 1", "Smithium 1"})
        EXPECT_NE(run.m_HostOutput.find(part), std::string::npos) << part;
    // The race unit (6040) takes the short sword, entry 0.
    EXPECT_EQ(Count(run.m_Log, "Setting equip for 6040 0 255 255"), 1u);
    // Its countdown of 3 runs out: the control point of the first county passes to the client.
    EXPECT_EQ(Count(run.m_Log, "element 6040 attaches to control point 12016"), 1u);
    EXPECT_EQ(Count(run.m_Log, "#REC 13 12016 8000 6000 6040"), 1u);
    // 222's 120 experience is recorded as the change.
    EXPECT_EQ(Count(run.m_Log, "#REC 26 6040 78\n"), 1u);
    // A race-2 hero (6041): 20 points raise Industrialism by 4 and Environmentalism by 1.
    EXPECT_EQ(Count(run.m_Log, "race unit 6041 spent 20 glory points to raise ability 2 by 4"), 1u);
    EXPECT_EQ(Count(run.m_Log, "race unit 6041 spent 20 glory points to raise ability 5 by 1"), 1u);
    // One line for each malformed message.
    EXPECT_EQ(Count(run.m_Log, "Recoverable error."), 3u);
    EXPECT_EQ(Count(run.m_Log, "glory request of 6041 names 100 characters"), 1u);
    EXPECT_EQ(Count(run.m_Log, "equipment change of 6040 names 13F00, no smithium known here"), 1u);
    EXPECT_EQ(Count(run.m_Log, "seizure by 6040 names 7002, no live control point known here"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Assertion on Condition"), 0u);
}
