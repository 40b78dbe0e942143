#include <gtest/gtest.h>
#include <string>
#include "host/tests/HostSessionFixture.h"

// Units, items and places end to end: the host mirrors the unit, the animal, the stone and
// the hut, carries out the server's item and place effects and refuses what it must.
namespace
{
class UnitsSessionTest : public HostSessionFixture
{
};
}  // namespace

TEST_F(UnitsSessionTest, UnitsCarryItemsAndAnimalsEnterPlaces)
{
    const TRun run = Play("units.scn", ContentDebugIni());
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    // Items rest at their default state without being dead; the animal died.
    EXPECT_NE(run.m_HostOutput.find("content elements 12 (ContentPlayer 1, MonsterPlayer 1, CNPCPlayer 1, "
                                    "CountyPlayer 2, AvatarPlayer 1, UnitElement 1, AnimalUnit 1 (1 dead), "
                                    "WildernessBuilding 1, Thing 1, WorldMap 1, SunElement 1)"),
              std::string::npos);
    EXPECT_EQ(Count(run.m_Log, "has been taken by element"), 1u);
    EXPECT_EQ(Count(run.m_Log, "has been dropped to 100,100"), 1u);
    // The effect's three ticks run out.
    EXPECT_EQ(Count(run.m_Log, "needs to remove effect"), 1u);
    // One line for each refused message; the chat without a terminator is only bounded.
    EXPECT_EQ(Count(run.m_Log, "Recoverable error."), 3u);
    EXPECT_EQ(Count(run.m_Log, "gives item 3999: no such item here"), 1u);
    EXPECT_EQ(Count(run.m_Log, "not carried by its receiver"), 1u);
    EXPECT_EQ(Count(run.m_Log, "which is not a place"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Assertion on Condition"), 0u);
}
