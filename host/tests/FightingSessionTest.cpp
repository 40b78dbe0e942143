#include <gtest/gtest.h>
#include <string>
#include "host/tests/HostSessionFixture.h"

// A fight end to end: two fighting elements strike each other, one dies, and the messages
// the client must drop leave the survivors as they were.
namespace
{
class FightingSessionTest : public HostSessionFixture
{
};
}  // namespace

TEST_F(FightingSessionTest, TheFightEndsWithOneDeadAndTheBadMessagesDropped)
{
    const TRun run = Play("fighting.scn", ContentDebugIni());
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    EXPECT_NE(run.m_HostOutput.find("FightingElement 2 (1 dead)"), std::string::npos);
    EXPECT_EQ(Count(run.m_Log, "Recoverable error."), 4u);
    EXPECT_EQ(Count(run.m_Log, "CAttackElementBSEffectMsg to 6010 names 6087, no fighting element known here"), 1u);
    EXPECT_EQ(Count(run.m_Log, "CTakeCommandMsg to 6010 names 7002, no fighting element known here"), 1u);
    EXPECT_EQ(Count(run.m_Log, "CAttackAbsPositionMsg to 6010 is not taken by the client"), 1u);
    // The dead B is no longer present: its message waits in the dummy element and is freed.
    EXPECT_EQ(Count(run.m_Log, "m_MsgQueues[0].IsEmpty() failed; 1 freed"), 1u);
    // Both strike: B's blow on the client, then A's answers and B's in the ticks after.
    EXPECT_GE(Count(run.m_Log, "#REC 16 6010 C010"), 1u);
    EXPECT_EQ(Count(run.m_Log, "#REC 24 C010 6010"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Assertion on Condition"), 0u);
}
