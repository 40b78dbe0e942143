#include <gtest/gtest.h>
#include <string>
#include "host/tests/HostSessionFixture.h"

// The avatar player end to end: its extra data and an AI marker arrive, the marker tells the
// server its target list changed, the avatar takes karma, money, accounts, a power order and
// a chat signal, and drops the malformed messages with nothing changed.
namespace
{
class AvatarSessionTest : public HostSessionFixture
{
};
}  // namespace

TEST_F(AvatarSessionTest, TheAvatarPlaysItsMessagesAndTheMarkerReports)
{
    const TRun run = Play("avatar.scn", ContentDebugIni());
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);  // the server received the marker's message
    EXPECT_EQ(run.m_HostExit, 0);
    EXPECT_NE(run.m_HostOutput.find("AvatarPlayer 1, AvatarPlayerExtraData 1"), std::string::npos);
    EXPECT_NE(run.m_HostOutput.find("AIMArkerElement 1"), std::string::npos);
    EXPECT_EQ(Count(run.m_Log, "Received message to add MFU"), 2u);
    EXPECT_EQ(Count(run.m_Log, "Adding Bank account on player 6000for county 8000"), 1u);
    EXPECT_EQ(Count(run.m_Log, "already has an account for county 8000; the account is kept"), 1u);
    EXPECT_EQ(Count(run.m_Log, "got order to Perform Power index:2,Strength:1"), 1u);
    // 302 and 299 naming the sun, and the short 303 dropped on arrival.
    EXPECT_EQ(Count(run.m_Log, "Recoverable error."), 3u);
    EXPECT_EQ(Count(run.m_Log, "message 302 names 7002, which is no avatar; dropped"), 1u);
    EXPECT_EQ(Count(run.m_Log, "message 299 names 7002, which is no avatar; dropped"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Dropped an inbound frame of 46 bytes (type 303)"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Assertion on Condition"), 0u);
}
