#include <gtest/gtest.h>
#include <string>
#include "host/tests/HostSessionFixture.h"

// Trade end to end: the host mirrors two traders, a store with its stock, a heap and a
// mineral, carries out the server's trade, store and mineral effects and refuses what it
// must.
namespace
{
class TradeSessionTest : public HostSessionFixture
{
};
}  // namespace

TEST_F(TradeSessionTest, TradersStoresAndMineralsTrade)
{
    const TRun run = Play("trade.scn", ContentDebugIni());
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    for (const char* part : {"TraderUnit 2", "Store 1", "Mineral 1", "ResourceItem 1", "StoreStock 1"})
        EXPECT_NE(run.m_HostOutput.find(part), std::string::npos) << part;
    EXPECT_EQ(Count(run.m_Log, "Received Trade Effect Msg"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Received new trade Request"), 1u);
    EXPECT_EQ(Count(run.m_Log, "got a drop resource effect"), 1u);
    // One line for each refused message.
    EXPECT_EQ(Count(run.m_Log, "Recoverable error."), 3u);
    EXPECT_EQ(Count(run.m_Log, "out of state"), 1u);
    EXPECT_EQ(Count(run.m_Log, "or a cell beyond the stock"), 2u);
    EXPECT_EQ(Count(run.m_Log, "Assertion on Condition"), 0u);
}
