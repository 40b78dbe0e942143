#include <gtest/gtest.h>
#include <string>
#include "host/tests/HostSessionFixture.h"

// A city's defence end to end: the bastilium with its militia, the guard tower the server
// levels, a non-player unit, one militia unit killed, and three broken messages refused.
namespace
{
class DefenceSessionTest : public HostSessionFixture
{
};
}  // namespace

TEST_F(DefenceSessionTest, TheTowerIsLevelledAMilitiaUnitDiesAndTheBrokenMessagesAreRefused)
{
    const TRun run = Play("defence.scn", ContentDebugIni());
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    // The refused Create Instance messages are followed by whole ones: nothing stays a dummy.
    EXPECT_NE(run.m_HostOutput.find("NPCUnit 1, MilitiaUnit 3 (1 dead)"), std::string::npos);
    EXPECT_NE(run.m_HostOutput.find("Bastillium 1, GuardTower 1"), std::string::npos);
    EXPECT_EQ(Count(run.m_StartUpLog, "Assertion on Condition"), 0u);
    EXPECT_EQ(Count(run.m_Log, "GuardTower 12024Changed Level from 0 to 2 (extra 0)"), 1u);
    EXPECT_EQ(Count(run.m_Log, "InitAdditionalDataOfInstance Militia = 3"), 1u);
    // The militia unit's death goes through the city player to the town hall: the bastilium
    // counts one less and the city's militia level falls by one unit's cost.
    EXPECT_EQ(Count(run.m_Log, "Town hall 12010 lost militia 12021: bastilium militia 2, militia level 2"), 1u);
    // One line each: the short Additional Data, the tower cut before its damage, the
    // non-player unit cut inside its part.
    EXPECT_EQ(Count(run.m_Log, "Additional Data of bastilium 12020 has 18 bytes"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Create Instance for 12024 has a body of 90 bytes, its guard tower part needs 92"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Create Instance for E040 has a body of 102 bytes, its non-player part needs 106"), 1u);
    // The city's own record line comes from its part of the scenario.
    EXPECT_EQ(Count(run.m_Log, "Recoverable error.") - Count(run.m_Log, "Contained element 12011 has no container"),
              3u);
    EXPECT_EQ(Count(run.m_Log, "Assertion on Condition"), 0u);
}
