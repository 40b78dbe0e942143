/*
 * Tests the grid that finds counties, cities and monsters by map position. The world is cut into
 * blocks of county size, 512 cells in the sample, and block coordinates wrap into the rows and
 * columns of a fixed bucket table; blocks that share a bucket keep separate entries. A county
 * registers as the owner of its block's entry, while cities and monsters join the entry's lists,
 * even before a county owns it. Most tests call SetUpWorld first, since it starts the content and
 * fetches the world map and the grid that the helpers use.
 */
#include <gtest/gtest.h>
#include "groundwork/allocator/CAllocator.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/world/CRegionalSystem.h"
#include <string>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/ElementChunk.h"
#include "rulebook/players/CCityPlayer.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/players/CMonsterPlayer.h"
#include "rulebook/world/CPregenWorldMap.h"
#include "rulebook/world/CWorldMap.h"

namespace
{
// Answers the null id itself without asking the converter. Its result is compared with
// GetCountyPlayerAt, so a cell without a county must give nullptr there.
CEngineElement* FindElementById(const TUniqueID& id)
{
    return id == NullElementID ? nullptr : CoreGlobals->GetIDToPointerConverter()->FindElement(id);
}
}  // namespace

class CRegionalSystemTest : public TContentFixture
{
protected:
    // Builds the element with the core's allocator, hangs it under the global root and sets it
    // thinking. The low id must differ between the elements of one test, as they are looked up by
    // id.
    template <class T>
    T* Make(uint32_t low)
    {
        T* element = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
        EXPECT_NE(element, nullptr);
        static_cast<CBTreeElement*>(m_Core.GetGlobalRoot())->InsertChild(*element);
        element->SetElementState(esThinking);
        return element;
    }
    // The content has to be started before the map is made and the regional system fetched. Tests
    // of the start itself call Start directly.
    void SetUpWorld()
    {
        Start(prNoCommClient);
        m_World = Make<CWorldMap>(4);
        m_Regions = m_Content->GetRegionalSystem();
    }
    CMapLocation At(int32_t x, int32_t y) const { return CMapLocation(m_World, x, y); }
    // Sets the player's location and no more: the player is in no block until the test registers
    // or adds it.
    template <class T>
    T* MakePlayer(uint32_t low, int32_t x, int32_t y)
    {
        T* player = Make<T>(low);
        player->SetPlayerLocation(At(x, y));
        return player;
    }

    CWorldMap* m_World = nullptr;
    CRegionalSystem* m_Regions = nullptr;
};

TEST_F(CRegionalSystemTest, GridComesFromRegionDatOrItsDefaults)
{
    const struct
    {
        const char* m_Name;
        const char* m_File;
        int32_t m_Rows;
        int32_t m_Columns;
    } cases[] = {
        {"sample", nullptr, 128, 64},
        {"own sizes", "[REGION GLOBALS]\nRowLogSize=3\nColLogSize=0x2\n", 8, 4},
        {"missing keys", "[REGION GLOBALS]\n", 128, 64},
        {"empty values", "[REGION GLOBALS]\nRowLogSize=\nColLogSize=\n", 128, 64},
    };
    // The sample case has to come first: it writes no file, and one written by an earlier case
    // would still be in place.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        if (c.m_File)
            WriteDataFile("Content/Region/Region.dat", c.m_File);
        Start(prNoCommClient);
        const CRegionalSystem& regions = *m_Content->GetRegionalSystem();
        // The settings are exponents of two: 7 and 6 by default for 128 x 64, 3 and 0x2 for 8 x 4,
        // so hexadecimal is accepted too.
        EXPECT_EQ(regions.GetRows(), c.m_Rows);
        EXPECT_EQ(regions.GetColumns(), c.m_Columns);
        EXPECT_EQ(regions.GetBucketCount(), static_cast<size_t>(c.m_Rows * c.m_Columns));
        EXPECT_STREQ(regions.GetEntryAllocator().GetName(), "Counties Allocator");
        EXPECT_EQ(regions.GetEntryAllocator().ChunkSize(), sizeof(TCountyEntry));
        // The allocator starts with room for at least one entry per bucket, 8192 for the default
        // grid.
        EXPECT_GE(regions.GetEntryAllocator().GetTotalChunks(), static_cast<uint32_t>(c.m_Rows * c.m_Columns));
        Stop();
    }
}

TEST_F(CRegionalSystemTest, AGridTooLargeForMemoryStopsTheStartUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The row exponent alone is out of range: 31 is above the limit of 12, while 6 is within it.
    WriteDataFile("Content/Region/Region.dat", "[REGION GLOBALS]\nRowLogSize=31\nColLogSize=6\n");
    EXPECT_DEATH(Start(prNoCommClient), "log size within 0..12");
}

TEST_F(CRegionalSystemTest, BlocksAreCountySizedAndShareBucketsAsSeparateEntries)
{
    SetUpWorld();
    auto* county = MakePlayer<CCountyPlayer>(0x100, 1000, 300);
    // Block (129, 64) lies one full grid away from (1, 0) on both axes: 129 - 128 = 1 and 64 - 64
    // = 0 give the same bucket, so a lookup has to compare the block itself.
    auto* other = MakePlayer<CCountyPlayer>(0x101, 129 * 512, 64 * 512);
    TCountyEntry* entry = m_Regions->RegisterCounty(*county, county->GetPlayerLocation());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_BlockX, 1);
    EXPECT_EQ(entry->m_BlockY, 0);
    TCountyEntry* second = m_Regions->RegisterCounty(*other, other->GetPlayerLocation());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, entry) << "blocks (1, 0) and (129, 64) share a bucket";
    EXPECT_EQ(m_Regions->BucketRow(129), m_Regions->BucketRow(1));
    EXPECT_EQ(m_Regions->BucketColumn(64), m_Regions->BucketColumn(0));
    const struct
    {
        int32_t x, y;
        TUniqueID m_County;
    } cases[] = {
        {1000, 300, county->GetUniqueID()},
        {1023, 511, county->GetUniqueID()},
        {512, 0, county->GetUniqueID()},
        {1024, 300, NullElementID},
        {511, 300, NullElementID},
        {1000, 512, NullElementID},
        {129 * 512 + 7, 64 * 512 + 511, other->GetUniqueID()},
    };
    // The county at (1000, 300) owns x from 512 to 1023 and y from 0 to 511. The cases take
    // corners of that block and cells one step outside on three sides, where no county is
    // registered.
    for (const auto& c : cases)
    {
        EXPECT_EQ(m_Regions->GetCountyIdAt(At(c.x, c.y)), c.m_County) << c.x << "," << c.y;
        EXPECT_EQ(m_Regions->GetCountyPlayerAt(At(c.x, c.y)), FindElementById(c.m_County)) << c.x << "," << c.y;
    }
    // The location returned is the player's own, not the corner of its block.
    EXPECT_EQ(m_Regions->GetCountyLocation(county->GetUniqueID()), At(1000, 300));
    EXPECT_EQ(m_Regions->GetEntryCountyLocation(entry), At(1000, 300));
    EXPECT_EQ(m_Regions->GetEntryCountyLocation(nullptr), NULLPOINT);
    EXPECT_EQ(m_Regions->GetCountyLocation(TUniqueID::FromParts(0x999, 0)), NULLPOINT);
    // Registering again keeps the entry.
    EXPECT_EQ(m_Regions->RegisterCounty(*county, At(1001, 301)), entry);
}

TEST_F(CRegionalSystemTest, NegativeBlocksHaveBucketsToo)
{
    SetUpWorld();
    // Blocks round down, not towards 0: -1 is in block -1 and -513 in block -2. Cutting towards 0
    // would give 0 and -1 and mix cells from both sides of an axis.
    auto* county = MakePlayer<CCountyPlayer>(0x100, -1, -513);
    TCountyEntry* entry = m_Regions->RegisterCounty(*county, county->GetPlayerLocation());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_BlockX, -1);
    EXPECT_EQ(entry->m_BlockY, -2);
    // Negative blocks wrap into the 128 x 64 grid, -1 + 128 = 127 and -2 + 64 = 62, so the index
    // stays inside the table.
    EXPECT_EQ(m_Regions->BucketRow(-1), 127);
    EXPECT_EQ(m_Regions->BucketColumn(-2), 62);
    EXPECT_EQ(m_Regions->GetCountyIdAt(At(-512, -1024)), county->GetUniqueID());
    EXPECT_EQ(m_Regions->GetCountyIdAt(At(0, -1024)), NullElementID);
}

TEST_F(CRegionalSystemTest, CitiesAndMonstersJoinTheirBlockOnce)
{
    SetUpWorld();
    // All three stand in block (1, 0) and therefore share one entry.
    auto* city = MakePlayer<CCityPlayer>(0x200, 700, 100);
    auto* farCity = MakePlayer<CCityPlayer>(0x201, 1000, 500);
    auto* monster = MakePlayer<CMonsterPlayer>(0x300, 600, 50);
    // Before any county: the entry is made with a null county.
    EXPECT_TRUE(m_Regions->AddCity(city->GetUniqueID(), city->GetPlayerLocation()));
    EXPECT_FALSE(m_Regions->AddCity(city->GetUniqueID(), city->GetPlayerLocation())) << "already listed";
    EXPECT_TRUE(m_Regions->AddCity(farCity->GetUniqueID(), farCity->GetPlayerLocation()));
    EXPECT_TRUE(m_Regions->AddMonster(monster->GetUniqueID(), monster->GetPlayerLocation()));
    EXPECT_FALSE(m_Regions->AddMonster(monster->GetUniqueID(), monster->GetPlayerLocation()));
    EXPECT_FALSE(m_Regions->AddCity(TUniqueID::FromParts(0x999, 0), At(700, 100))) << "names no element";
    EXPECT_FALSE(m_Regions->AddCity(city->GetUniqueID(), NULLPOINT));
    EXPECT_EQ(m_Regions->GetCountyIdAt(At(700, 100)), NullElementID);
    // The search covers the cities of the asked block alone. (990, 490) is 10 cells from farCity
    // on each axis; (5000, 0) is in block 9 and finds none, although block 1 holds two cities.
    EXPECT_EQ(m_Regions->GetNearestCity(At(990, 490)), farCity);
    EXPECT_EQ(m_Regions->GetNearestCity(At(512, 0)), city);
    EXPECT_EQ(m_Regions->GetNearestCity(At(5000, 0)), nullptr) << "a block without an entry";

    // The county registering later takes the entry over.
    auto* county = MakePlayer<CCountyPlayer>(0x100, 900, 200);
    TCountyEntry* entry = m_Regions->RegisterCounty(*county, county->GetPlayerLocation());
    ASSERT_NE(entry, nullptr);
    std::vector<CEngineElement*> cities, monsters, elements;
    m_Regions->GetCountyCities(county->GetUniqueID(), cities);
    m_Regions->GetCountyMonsters(county->GetUniqueID(), monsters);
    m_Regions->GetCountyElements(county->GetUniqueID(), elements);
    // Cities come back in the order they were added, and cities and monsters do not show up among
    // the county's elements.
    EXPECT_EQ(cities, (std::vector<CEngineElement*>{city, farCity}));
    EXPECT_EQ(monsters, (std::vector<CEngineElement*>{monster}));
    EXPECT_TRUE(elements.empty());
    // Emptied so that the size below counts this call alone.
    cities.clear();
    m_Regions->GetEntryCities(entry, cities);
    EXPECT_EQ(cities.size(), 2u);
    cities.clear();
    m_Regions->GetCountyCities(NullElementID, cities);
    m_Regions->GetCountyCities(TUniqueID::FromParts(0x999, 0), cities);
    EXPECT_TRUE(cities.empty());
}

TEST_F(CRegionalSystemTest, UnknownMapsAndClaimedBlocksRegisterNothing)
{
    LogEverything();
    SetUpWorld();
    auto* county = MakePlayer<CCountyPlayer>(0x100, 1000, 300);
    auto* rival = MakePlayer<CCountyPlayer>(0x101, 1010, 310);
    auto* city = MakePlayer<CCityPlayer>(0x200, 700, 100);
    EXPECT_EQ(m_Regions->RegisterCounty(*county, NULLPOINT), nullptr);
    EXPECT_EQ(m_Regions->RegisterCounty(*county, CMapLocation(nullptr, 5, 5)), nullptr);
    EXPECT_FALSE(m_Regions->AddCity(city->GetUniqueID(), CMapLocation(nullptr, 5, 5)));
    EXPECT_FALSE(m_Regions->AddMonster(city->GetUniqueID(), CMapLocation(nullptr, 5, 5)));
    EXPECT_EQ(m_Regions->GetCountyIdAt(CMapLocation(nullptr, 5, 5)), NullElementID);
    ASSERT_NE(m_Regions->RegisterCounty(*county, county->GetPlayerLocation()), nullptr);
    // The rival at (1010, 310) stands in block (1, 0) too. A block has one county: the first keeps
    // it, and the second gets nullptr instead of an entry.
    EXPECT_EQ(m_Regions->RegisterCounty(*rival, rival->GetPlayerLocation()), nullptr);
    EXPECT_EQ(m_Regions->GetCountyIdAt(At(1010, 310)), county->GetUniqueID()) << "keeps its owner";
    Stop();
    const auto lines = LogTexts(prNoCommClient);
    size_t recoverable = 0, setting = 0;
    for (const auto& line : lines)
    {
        recoverable += line.find("Recoverable error.") != std::string::npos ? 1 : 0;
        // The id 0x100 is logged in hexadecimal as 100. One such line in the whole run means that
        // the county was set once.
        setting += line.find("RS: Setting County ID 100 for Entry at 1,0") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(recoverable, 4u);
    EXPECT_EQ(setting, 1u);
}

TEST_F(CRegionalSystemTest, TheMapCentreIsTheBlockCornerBelowThePregeneratedCentre)
{
    SetUpWorld();
    // The centre is static, so the old value is put back at the end for the tests that follow.
    const CMapLocation kept = CPregenWorldMap::s_MapCenter;
    CPregenWorldMap::s_MapCenter = CMapLocation(nullptr, 10000, 7000);
    // 10000 / 512 is 19 and 7000 / 512 is 13, which gives the corner (19 * 512, 13 * 512) = (9728,
    // 6656). The result lies on the world map although the pregenerated centre has no map.
    EXPECT_EQ(m_Regions->GetMapCenter(), At(9728, 6656));
    CPregenWorldMap::s_MapCenter = CMapLocation(nullptr, 20000, 20000);
    EXPECT_EQ(m_Regions->GetMapCenter(), At(9728, 6656)) << "cached";
    CPregenWorldMap::s_MapCenter = kept;
}

TEST_F(CRegionalSystemTest, AMapCentreAskedForBeforeTheWorldMapExistsIsNotKept)
{
    Start(prNoCommClient);
    m_Regions = m_Content->GetRegionalSystem();
    const CMapLocation kept = CPregenWorldMap::s_MapCenter;
    CPregenWorldMap::s_MapCenter = CMapLocation(nullptr, 10000, 7000);
    // The coordinates are already final but the map is null. If this answer were cached, the call
    // after the map is made would still return a location without a map.
    EXPECT_EQ(m_Regions->GetMapCenter(), CMapLocation(nullptr, 9728, 6656));
    m_World = Make<CWorldMap>(4);
    EXPECT_EQ(m_Regions->GetMapCenter(), At(9728, 6656)) << "the world map, once there";
    CPregenWorldMap::s_MapCenter = kept;
}

TEST_F(CRegionalSystemTest, TheCountySizeComesFromTheCountyConstants)
{
    const struct
    {
        const char* m_Value;
        int32_t m_Size;
    } cases[] = {{"8", 256}, {"9", 512}, {"1", 2}, {"20", 1 << 20}};
    // The value is an exponent: 8 gives 256 cells and 20 gives 1048576. 1 and 20 are the ends of
    // the accepted range, as 0 and 21 stop the start below.
    for (const auto& c : cases)
    {
        WriteDataFile("Content/Players/CountyPlayers/Constants.dat",
                      std::string("[COUNTYPLAYER CLASS CONSTANTS]\nCountyLogSize=") + c.m_Value + "\n");
        Start(prNoCommClient);
        EXPECT_EQ(CCountyPlayer::s_CountySize, c.m_Size) << c.m_Value;
        Stop();
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* bad : {"0", "21", "x", ""})
    {
        WriteDataFile("Content/Players/CountyPlayers/Constants.dat",
                      std::string("[COUNTYPLAYER CLASS CONSTANTS]\nCountyLogSize=") + bad + "\n");
        // The pattern accepts either of two messages, so it does not matter which check stops the
        // start for a value that is out of range, no number or empty.
        EXPECT_DEATH(Start(prNoCommClient), "CountyLogSize|rc==1") << bad;
    }
}
