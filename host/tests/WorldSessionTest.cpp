#include <gtest/gtest.h>
#include <fstream>
#include <iterator>
#include <string>
#include "host/tests/HostSessionFixture.h"

// The world end to end: the host mirrors the map, the players and the sun the server
// creates, and keeps them as they were when the server sends messages it must refuse.
namespace
{
class WorldSessionTest : public HostSessionFixture
{
};

const char* const c_WorldElements = "content elements 9 (ContentPlayer 1, MonsterPlayer 1, CNPCPlayer 1, "
                                    "CountyPlayer 2, AvatarPlayer 1, AvatarPlayerExtraData 1, WorldMap 1, "
                                    "SunElement 1)";
}  // namespace

TEST_F(WorldSessionTest, RefusedMessagesLeaveTheWorldAsItWas)
{
    const TRun run = Play("players.scn", ContentDebugIni());
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    EXPECT_NE(run.m_HostOutput.find("ticks run 40, timer running"), std::string::npos);
    EXPECT_NE(run.m_HostOutput.find(c_WorldElements), std::string::npos);
    // Each county owns its block; the monster joins the first one's.
    EXPECT_EQ(Count(run.m_Log, "RS: Setting County ID 8000 for Entry at 1,0"), 1u);
    EXPECT_EQ(Count(run.m_Log, "RS: Setting County ID A000 for Entry at 3,3"), 1u);
    EXPECT_EQ(Count(run.m_Log, "RS: Adding Monster C000 to County 8000"), 1u);
    // The sun keeps colour 2 through the bad message and turns to 3 after its 30 ticks.
    EXPECT_EQ(Count(run.m_Log, "Sun Changed Color to 3"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Sun Changed Color to"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Create Instance of sun 7002 names colour 9; colour 2 kept"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Create Instance of county 8000 names home map 99, which is no known map"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Create Instance of player 10000 ends inside its player part (66 of 84 bytes)"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Recoverable error."), 3u);
    EXPECT_EQ(Count(run.m_Log, "Assertion on Condition"), 0u);
}

TEST_F(WorldSessionTest, TheWorldScenarioBuildsTheSameWorld)
{
    const TRun run = Play("world.scn", ContentDebugIni());
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    // The world's elements, the avatar's extra data, the two fighters, one killed, the unit, the
    // summoned and the dismissed race units, both dead by the end, the monster unit, the two
    // traders, the hut, the three city buildings, the bastilium with its two militia units and
    // the guard tower, a race unit and a hero, the store with its stock, the lair, the
    // sanctuary, the mineral, the stone the unit carries, the idle AI marker, the wandering
    // effect and the city, whose buildings, far from the client's units, the garbage
    // collection retires.
    EXPECT_NE(run.m_HostOutput.find("content elements 44 (ContentPlayer 1, MonsterPlayer 1, CNPCPlayer 1, "
                                    "CountyPlayer 2, CityPlayer 1, AvatarPlayer 1, AvatarPlayerExtraData 1, "
                                    "FightingElement 2 (1 dead), UnitElement 1, RaceUnit 3 (2 dead), HeroUnit 1, "
                                    "MilitiaUnit 2, MonsterUnit 1, TraderUnit 2, WildernessBuilding 1, Store 1, "
                                    "ResidentialBuilding 1 (1 dead), IndustryBuilding 2 (1 dead), TownHall 1 (1 dead), "
                                    "MarketPlace 2 (1 dead), Parnassium 2 (1 dead), Bastillium 1, GuardTower 1, "
                                    "KPocket 1, Sanctuary 1, Mineral 1, Thing 1, WorldMap 1, SunElement 1, "
                                    "AIMArkerElement 1, ControlPoint 1, Monument 1, CityData 1, StoreStock 1, "
                                    "WanderingEffect 1)"),
              std::string::npos);
    EXPECT_EQ(Count(run.m_Log, "RS: Adding city 12000 to County 8000"), 1u);
    EXPECT_EQ(Count(run.m_Log, "has been taken by element"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Sun Changed Color to 3"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Recoverable error."), 0u);
}
