#include <gtest/gtest.h>
#include <string>
#include "host/tests/HostSessionFixture.h"

// Creatures and machines end to end: the host mirrors the lair, the wasting monster, the
// transport and its unit, the mine, the sanctuary, the eye and the wandering effect, carries
// out the load, the shelter and the lair's two forms, and refuses what it must.
namespace
{
class CreaturesSessionTest : public HostSessionFixture
{
};
}  // namespace

TEST_F(CreaturesSessionTest, MonstersWasteLairsChangeFormAndUnitsShelter)
{
    const TRun run = Play("creatures.scn", ContentDebugIni());
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    // The lair lives on in its normal form; the monster wasted away.
    EXPECT_NE(run.m_HostOutput.find("UnitElement 1, MonsterUnit 1 (1 dead), TransportUnit 1, KPocket 1, Sanctuary 1, "
                                    "Mine 1, WorldMap 1, SunElement 1, WanderingEffect 1, AdminEye 1)"),
              std::string::npos);
    // Both forms are registered prototypes: the kill and the return change form.
    EXPECT_EQ(Count(run.m_Log, "has no form"), 0u);
    EXPECT_EQ(Count(run.m_Log, "is ordered by server to Load unit"), 1u);
    EXPECT_EQ(Count(run.m_Log, "is ordered by server to Unload element"), 1u);
    // One line for each refused message.
    EXPECT_EQ(Count(run.m_Log, "Recoverable error."), 3u);
    EXPECT_EQ(Count(run.m_Log, "names no KPocket"), 1u);
    EXPECT_EQ(Count(run.m_Log, "names no unit"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Assertion on Condition"), 0u);
}
