/*
 * Tests how the repository reads two movement cost tables from text files and what it falls back
 * to when they are absent or malformed. Each test writes files into a temporary data tree, and
 * Read indexes them, publishes a new configuration through CoreGlobals and runs ReadTables. Bad
 * input is contained at the smallest level that fits: a row, a constant or a whole table, with
 * ReadTables returning false while the rest stays usable. The last test covers the terrain
 * modification records, which need no files.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/map/CMapTableRepository.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/files/CPathResolver.h"

namespace
{
// Forest is class 0 and the other two are class 4, so a type number cannot be mistaken for its
// class. Forest also has an impassable normal cost beside a usable alternative one.
const char* c_GoodTable0 =
    "[Constants Costs]\nMap Version=2\nFly Cost=10\nChanging height cost=32\n"
    "[Movement Cost Table]\nNumber of Terrain=3\n"
    "; name ,cost,alternative cost,alternative-cost mask,entry-forbidding mask,class\n"
    "0=Grass ,10,12,0x2,4,4\n1=Forest ,-1,15,1,0,0\n2=Hills ,15,15,0,0,4\n";
// Its costs and constants all differ from those of table 0, so values that land in the wrong table
// show up.
const char* c_GoodTable1 =
    "[Constants Costs]\nMap Version=2\nFly Cost=7\nChanging height cost=16\n"
    "[Movement Cost Table]\nNumber of Terrain=1\n0=Floor ,5,5,0,0,0\n";

// A data tree in a temporary folder, read through the real configuration the way the engine
// reads its loose files: Map.ini and the table files listed in Core/CoreIndex.zqx.
class CMapTableRepositoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh folder each time: a death test's child never reaches TearDown, and a later
        // process given the same id would read what it left.
        std::string pattern = (std::filesystem::temp_directory_path() / "map-table-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in the buffer, so pattern holds the real
        // path only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        std::filesystem::create_directories(m_Root / "DataFiles" / "Core");
        std::filesystem::create_directories(m_Root / "run");
        // Taken before the directory changes, as TearDown has to return there.
        m_OldDirectory = std::filesystem::current_path();
        // The table names begin with "../DataFiles", which leads into this tree only from a folder
        // beside DataFiles.
        std::filesystem::current_path(m_Root / "run");
        ForgetResolvedPaths();  // relative names start elsewhere now
        // The two entries use different spellings on purpose: a path relative to the run folder,
        // and one relative to DataFiles with a backslash.
        Write("Map.ini", "[Tables]\n0=../DataFiles/Core/MapTable0.dat\n1=Core\\MapTable1.dat\n");
        Write("MapTable0.dat", c_GoodTable0);
        Write("MapTable1.dat", c_GoodTable1);
    }

    void TearDown() override
    {
        if (m_Configuration)
            m_Configuration->Destroy();
        // CoreGlobals points at m_Core, a member of this fixture, and would dangle once the test
        // object is gone.
        CoreGlobals = nullptr;
        // Leaves the run folder before the tree that contains it is deleted.
        std::filesystem::current_path(m_OldDirectory);
        ForgetResolvedPaths();  // relative names start elsewhere now
        std::filesystem::remove_all(m_Root);
    }

    void Write(const std::string& name, const std::string& text)
    {
        // The stream is a temporary, so the file is complete and closed at the end of this
        // statement, and a Read that follows sees all of it. Writing an existing name replaces its
        // content.
        std::ofstream(m_Root / "DataFiles" / "Core" / name) << text;
    }

    // Indexes whatever Core holds now and reads the tables.
    bool Read()
    {
        // Tests call Read several times with changed files, so the configuration of the last round
        // is given up and a new one built over a new index.
        if (m_Configuration)
            m_Configuration->Destroy();
        m_Configuration = nullptr;
        std::string index;
        for (const auto& entry : std::filesystem::directory_iterator(m_Root / "DataFiles" / "Core"))
            if (entry.path().extension() != ".zqx")
                index += entry.path().filename().string() + "\n";
        // Written after the listing, which skips .zqx files so that the index does not name
        // itself. A file that a test has removed drops out of the index here.
        Write("CoreIndex.zqx", index);
        EXPECT_TRUE(ConfigurationCreate(&m_Configuration));
        EXPECT_TRUE(m_Configuration->AddIndexFile("../DataFiles/Core/CoreIndex.zqx"));
        // ReadTables takes no arguments, so the configuration has to be in place behind
        // CoreGlobals before the call.
        m_Core.m_Configuration = m_Configuration;
        CoreGlobals = &m_Core;
        return m_Repository.ReadTables();
    }

    // Leaves the equivalence class to the caller, because a derived row can be impassable and
    // still carry the class of the type it comes from.
    static void ExpectImpassable(const TMovementCostEntry& entry)
    {
        EXPECT_EQ(entry.m_Cost, c_ImpassableCost);
        EXPECT_EQ(entry.m_AlternativeCost, c_ImpassableCost);
        EXPECT_EQ(entry.m_AlternativeCostMask, 0);
        EXPECT_EQ(entry.m_EntryForbiddingMask, 0);
    }

    // The safe default: nothing can be entered on foot or by air.
    void ExpectDefaultTable(int32_t table)
    {
        const TMovementCostTable& costs = *m_Repository.GetCostTable(table);
        for (int32_t t = 0; t < c_NumOfTerrainTypes; ++t)
        {
            SCOPED_TRACE(t);
            ExpectImpassable(costs[t]);
            EXPECT_EQ(costs[t].m_TerrainEquivalenceClass, 0);
        }
        EXPECT_EQ(m_Repository.GetFlyCost(table), c_ImpassableCost);
        EXPECT_EQ(m_Repository.GetChangingHeightCost(table), 0);
        // The rows all say class 0, yet the equivalence table lists no type for it: a table that
        // was not read contributes no types.
        const TTerrainEquivalenceTable& classes = *m_Repository.GetEquivalenceTable(table);
        EXPECT_EQ(classes[0].TerrainEquivalenceClass, 15);
        EXPECT_EQ(classes[0].FirstTerrainType, c_NoTerrainType);
    }

    std::filesystem::path m_Root;
    std::filesystem::path m_OldDirectory;
    CConfiguration* m_Configuration = nullptr;
    CCoreGlobals m_Core;
    CMapTableRepository m_Repository;
};

TEST_F(CMapTableRepositoryTest, ConstructedTablesReadAsTheUnreadFill)
{
    // Before reading, a cost is 514, well below c_ImpassableCost, so these rows do not block
    // movement the way the defaults after a failed read do. HasReadTables tells the two states
    // apart.
    const TMovementCostTable& costs = *m_Repository.GetCostTable(0);
    EXPECT_EQ(costs[0].m_Cost, 514);
    EXPECT_EQ(costs[255].m_AlternativeCost, 514);
    EXPECT_EQ(costs[17].m_TerrainEquivalenceClass, 0);  // in range even before reading
    for (const TTerrainEquivalenceEntry& entry : *m_Repository.GetEquivalenceTable(1))
    {
        EXPECT_EQ(entry.TerrainEquivalenceClass, 15);
        EXPECT_EQ(entry.FirstTerrainType, 256);
    }
    EXPECT_FALSE(m_Repository.HasReadTables());
}

TEST_F(CMapTableRepositoryTest, GoodFilesFillBothTablesAndTheirDerivedBlocks)
{
    ASSERT_TRUE(Read());
    EXPECT_TRUE(m_Repository.HasReadTables());
    const TMovementCostTable& costs = *m_Repository.GetCostTable(0);
    EXPECT_EQ(costs[0].m_Cost, 10);
    EXPECT_EQ(costs[0].m_AlternativeCost, 12);
    EXPECT_EQ(costs[0].m_AlternativeCostMask, 0x2);
    EXPECT_EQ(costs[0].m_EntryForbiddingMask, 0x4);
    EXPECT_EQ(costs[0].m_TerrainEquivalenceClass, 4);
    // A negative cost closes the type only for movers that pay the normal cost; the alternative
    // cost on the same row stays 15.
    EXPECT_EQ(costs[1].m_Cost, c_ImpassableCost);  // -1 in the file
    EXPECT_EQ(costs[1].m_AlternativeCost, 15);
    EXPECT_EQ(costs[1].m_AlternativeCostMask, 0x1);

    // Types beyond the file's count are impassable; bit 6 is impassable with the class of
    // (t & 63); bit 7 alone repeats the type.
    ExpectImpassable(costs[3]);
    ExpectImpassable(costs[63]);
    ExpectImpassable(costs[65]);
    EXPECT_EQ(costs[64].m_TerrainEquivalenceClass, 4);
    EXPECT_EQ(costs[65].m_TerrainEquivalenceClass, 0);
    // 192 is 128 + 64 + 0. Bit 6 wins over bit 7, so the row is impassable although type 0 costs
    // 10, while 194 = 128 + 64 + 2 still has the class of type 2.
    ExpectImpassable(costs[192]);
    EXPECT_EQ(costs[194].m_TerrainEquivalenceClass, 4);
    EXPECT_EQ(costs[129].m_AlternativeCost, 15);
    EXPECT_EQ(costs[129].m_AlternativeCostMask, 0x1);
    EXPECT_EQ(costs[128].m_Cost, 10);
    EXPECT_EQ(costs[130].m_Cost, 15);

    // Types 0 and 2 are class 4, type 1 class 0.
    const TTerrainEquivalenceTable& classes = *m_Repository.GetEquivalenceTable(0);
    // Class 4 is listed with type 0, the lower of 0 and 2. Class 15 gets type 3, the first one
    // past the three in the file, and a class without types reads as class 15 with 256.
    for (int32_t c = 0; c < _MAX_TERRAIN_TYPE_FAMILY_; ++c)
    {
        SCOPED_TRACE(c);
        const int32_t expectedClass = (c == 0 || c == 4) ? c : 15;
        const int32_t expectedFirst = c == 4 ? 0 : c == 0 ? 1
                                               : c == 15  ? 3
                                                          : 256;
        EXPECT_EQ(classes[c].TerrainEquivalenceClass, expectedClass);
        EXPECT_EQ(classes[c].FirstTerrainType, expectedFirst);
    }
    EXPECT_EQ(m_Repository.GetFlyCost(0), 10);
    EXPECT_EQ(m_Repository.GetChangingHeightCost(0), 32);

    // Table 1 named with backslashes and without "../DataFiles".
    EXPECT_EQ((*m_Repository.GetCostTable(1))[0].m_Cost, 5);
    EXPECT_EQ(m_Repository.GetFlyCost(1), 7);
    EXPECT_EQ(m_Repository.GetChangingHeightCost(1), 16);
    // The file defines type 0 alone, so type 1 is the first past its count and goes to class 15.
    EXPECT_EQ((*m_Repository.GetEquivalenceTable(1))[15].FirstTerrainType, 1);
}

TEST_F(CMapTableRepositoryTest, MissingFilesLeaveImpassableDefaults)
{
    // The table files themselves are still there, but without Map.ini nothing names them, so both
    // tables fall back.
    std::filesystem::remove(m_Root / "DataFiles" / "Core" / "Map.ini");
    EXPECT_FALSE(Read());
    // True after a failed read as well: it says that reading was done, not that it succeeded. The
    // result of ReadTables is what reports failure.
    EXPECT_TRUE(m_Repository.HasReadTables());
    ExpectDefaultTable(0);
    ExpectDefaultTable(1);
}

TEST_F(CMapTableRepositoryTest, AMissingOrUnsafeTableFileSpoilsOnlyItsTable)
{
    // The decoy lies outside the data folder but where an unchecked name would reach it.
    std::ofstream(m_Root / "MapTable0.dat") << c_GoodTable0;
    // The rows are a file that does not exist, four names that lead out of the data folder, a name
    // of 100 characters and no entry at all. The decoy is a valid table, so following a name to it
    // would give type 0 a cost of 10 and fail the default check.
    const std::string cases[] = {
        "0=../DataFiles/Core/Gone.dat\n",
        "0=../MapTable0.dat\n",
        "0=../../MapTable0.dat\n",
        "0=" + (m_Root / "MapTable0.dat").string() + "\n",
        "0=Core/../../../MapTable0.dat\n",
        "0=../DataFiles/Core/" + std::string(100, 'x') + "\n",
        "",
    };
    for (const std::string& line : cases)
    {
        SCOPED_TRACE(line);
        Write("Map.ini", "[Tables]\n" + line + "1=Core/MapTable1.dat\n");
        EXPECT_FALSE(Read());
        ExpectDefaultTable(0);
        // Table 1 is read in the same pass after the failure of table 0, and has to come out
        // complete.
        EXPECT_EQ((*m_Repository.GetCostTable(1))[0].m_Cost, 5);
    }
}

TEST_F(CMapTableRepositoryTest, MalformedTerrainLinesBecomeImpassableAndTheRestIsKept)
{
    // Masks are read as hexadecimal, so 10000 is 65536 and needs a 17th bit; read as decimal it
    // would have fitted. The classes 16 and -1 lie just outside 0 to 15.
    const char* lines[] = {
        "Grass,10,12,0,0,1",     // the name must end before the comma
        "Grass , 10 ,12,0,0,1",  // no blank before a comma after a number
        "Grass ,10,12,0,0",      // five fields
        "Grass ,ten,12,0,0,1",
        "Grass ,10,12,0,0,16",  // class out of range
        "Grass ,10,12,0,0,-1",
        "Grass ,10,12,10000,0,1",  // mask beyond 16 bits
        "Grass ,10,12,0,-1,1",
        "Grass ,99999999999,12,0,0,1",
        "",
    };
    for (const char* line : lines)
    {
        SCOPED_TRACE(line);
        Write("MapTable0.dat", std::string("[Constants Costs]\nMap Version=2\nFly Cost=10\nChanging height cost=32\n"
                                           "[Movement Cost Table]\nNumber of Terrain=2\n0=") +
                                   line + "\n1=Road ,3,3,0,0,2\n");
        EXPECT_FALSE(Read());
        const TMovementCostTable& costs = *m_Repository.GetCostTable(0);
        ExpectImpassable(costs[0]);
        EXPECT_EQ(costs[0].m_TerrainEquivalenceClass, 0);
        EXPECT_EQ(costs[1].m_Cost, 3);
        // The rejected line may have named class 1, but a row that fails adds nothing to the
        // equivalence table. Road, on the next line, is still entered as type 1 of class 2.
        EXPECT_EQ((*m_Repository.GetEquivalenceTable(0))[1].FirstTerrainType, 256);
        EXPECT_EQ((*m_Repository.GetEquivalenceTable(0))[2].FirstTerrainType, 1);
        EXPECT_EQ(m_Repository.GetFlyCost(0), 10);
    }
}

TEST_F(CMapTableRepositoryTest, AcceptedLineFormsAndCostLimits)
{
    struct TCase
    {
        const char* m_Line;
        uint16_t m_Cost;
        uint16_t m_AlternativeCost;
        uint16_t m_Mask;
    };
    // Shows masks with and without the 0x prefix, a tab before the comma, text after the sixth
    // field and an explicit plus sign. Costs outside the range are limited instead of rejected, so
    // the read still succeeds: 70000 cut to 16 bits would be 4464, a passable cost.
    const TCase cases[] = {
        {"Grass ,10,12,ff,0,1", 10, 12, 0xFF},
        {"  Grass\t,10,12,0xFF,0,1 trailing words", 10, 12, 0xFF},
        {"Grass ,-5,16384,0,0,1", c_ImpassableCost, c_ImpassableCost, 0},
        {"Grass ,65535,70000,0,0,1", c_ImpassableCost, c_ImpassableCost, 0},  // never wraps to a cheap step
        {"Grass ,0,+7,0,0,1", 0, 7, 0},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Line);
        Write("MapTable0.dat", std::string("[Constants Costs]\nMap Version=2\nFly Cost=10\nChanging height cost=32\n"
                                           "[Movement Cost Table]\nNumber of Terrain=1\n0=") +
                                   test.m_Line + "\n");
        EXPECT_TRUE(Read());
        const TMovementCostEntry& entry = (*m_Repository.GetCostTable(0))[0];
        EXPECT_EQ(entry.m_Cost, test.m_Cost);
        EXPECT_EQ(entry.m_AlternativeCost, test.m_AlternativeCost);
        EXPECT_EQ(entry.m_AlternativeCostMask, test.m_Mask);
        EXPECT_EQ(entry.m_TerrainEquivalenceClass, 1);
    }
}

TEST_F(CMapTableRepositoryTest, BadHeadersAndConstantsFallBackToDefaults)
{
    const char* header = "[Movement Cost Table]\nNumber of Terrain=1\n0=Floor ,5,5,0,0,0\n";
    // A wrong or missing version spoils the whole table.
    for (const char* version : {"Map Version=3\n", "Map Version=two\n", ""})
    {
        SCOPED_TRACE(version);
        Write("MapTable0.dat", std::string("[Constants Costs]\n") + version + "Fly Cost=4\nChanging height cost=2\n" +
                                   header);
        EXPECT_FALSE(Read());
        ExpectDefaultTable(0);
    }
    // A bad terrain count spoils the rows, not the constants.
    for (const char* count : {"Number of Terrain=many\n", "Number of Terrain=-2\n", ""})
    {
        SCOPED_TRACE(count);
        Write("MapTable0.dat", std::string("[Constants Costs]\nMap Version=2\nFly Cost=4\nChanging height cost=2\n"
                                           "[Movement Cost Table]\n") +
                                   count + "0=Floor ,5,5,0,0,0\n");
        EXPECT_FALSE(Read());
        ExpectImpassable((*m_Repository.GetCostTable(0))[0]);
        // The constants come from their own section and are kept although every row is impassable.
        EXPECT_EQ(m_Repository.GetFlyCost(0), 4);
    }
    // Bad constants fall back one by one.
    struct TConstants
    {
        const char* m_Text;
        int32_t m_Fly;
        int32_t m_Climb;
        bool m_Clean;
    };
    // The fallbacks differ: a bad fly cost becomes impassable, a bad height cost becomes 0. Unlike
    // a step cost, a height cost of 70000 is not limited but counts as an error and makes Read
    // return false.
    const TConstants constants[] = {
        {"Fly Cost=x\nChanging height cost=2\n", c_ImpassableCost, 2, false},
        {"Fly Cost=-1\nChanging height cost=2\n", c_ImpassableCost, 2, true},  // -1: no flying, as for costs
        {"Fly Cost=4\nChanging height cost=-3\n", 4, 0, false},
        {"Fly Cost=4\nChanging height cost=70000\n", 4, 0, false},
        {"Fly Cost=4\n", 4, 0, false},
    };
    for (const TConstants& test : constants)
    {
        SCOPED_TRACE(test.m_Text);
        Write("MapTable0.dat", std::string("[Constants Costs]\nMap Version=2\n") + test.m_Text + header);
        EXPECT_EQ(Read(), test.m_Clean);
        EXPECT_EQ(m_Repository.GetFlyCost(0), test.m_Fly);
        EXPECT_EQ(m_Repository.GetChangingHeightCost(0), test.m_Climb);
        // A bad constant leaves the rows alone, so the floor keeps its cost of 5.
        EXPECT_EQ((*m_Repository.GetCostTable(0))[0].m_Cost, 5);
    }
}

TEST_F(CMapTableRepositoryTest, MoreThanSixtyFourTypesKeepTheFirstSixtyFour)
{
    std::string table = "[Constants Costs]\nMap Version=2\nFly Cost=1\nChanging height cost=1\n"
                        "[Movement Cost Table]\nNumber of Terrain=70\n";
    // Type i costs i + 1, so each value shows which line it came from: 63 gives 64, and type 64
    // would give 65 if its line were taken.
    for (int i = 0; i < 70; ++i)
        table += std::to_string(i) + "=T" + std::to_string(i) + " ," + std::to_string(i + 1) + ",1,0,0,3\n";
    Write("MapTable0.dat", table);
    EXPECT_FALSE(Read());
    const TMovementCostTable& costs = *m_Repository.GetCostTable(0);
    EXPECT_EQ(costs[63].m_Cost, 64);
    ExpectImpassable(costs[64]);  // type 64's line does not reach the derived block
    ExpectImpassable(costs[69]);
    // Type 133 is 128 + 5 and repeats type 5, whose cost is 6.
    EXPECT_EQ(costs[128 + 5].m_Cost, 6);
    // Type 64 is the first that the file cannot define, so class 15 starts there, just as it
    // starts right after the last row of a shorter file.
    EXPECT_EQ((*m_Repository.GetEquivalenceTable(0))[15].FirstTerrainType, 64);
}

TEST_F(CMapTableRepositoryTest, TableNumbersOutsideZeroAndOneAreRefused)
{
    for (int32_t table : {-1, 2, 1000})
    {
        SCOPED_TRACE(table);
        EXPECT_EQ(m_Repository.GetCostTable(table), nullptr);
        EXPECT_EQ(m_Repository.GetEquivalenceTable(table), nullptr);
        // A refused table number gives 0, not c_ImpassableCost, so the result alone does not tell
        // a caller that the number was wrong; the null pointers above do.
        EXPECT_EQ(m_Repository.GetFlyCost(table), 0);
        EXPECT_EQ(m_Repository.GetChangingHeightCost(table), 0);
    }
}

TEST_F(CMapTableRepositoryTest, TerrainModificationRecordsAreKeyedByBothKeys)
{
    // Finding does not create: the pair stays unknown until GetTerrainModification makes its
    // record, and from then on both calls return that same pointer.
    EXPECT_EQ(m_Repository.FindTerrainModification(7, 3), nullptr);
    TTerrainModificationRecord* record = m_Repository.GetTerrainModification(7, 3);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_A, 7u);
    EXPECT_EQ(record->m_B, 3u);
    record->m_Data[255] = 9;
    EXPECT_EQ(m_Repository.GetTerrainModification(7, 3), record);
    EXPECT_EQ(m_Repository.FindTerrainModification(7, 3), record);
    // The order of the keys matters, so (3, 7) is another record than (7, 3).
    EXPECT_EQ(m_Repository.FindTerrainModification(3, 7), nullptr);
    // (0, 31) and (1, 0) share bucket 31; (0, 512) shares bucket 0 with (0, 0).
    std::set<TTerrainModificationRecord*> made;
    for (auto [a, b] : {std::pair<uint32_t, uint32_t>{0, 31}, {1, 0}, {0, 0}, {0, 512}, {0xFFFFFFFF, 0xFFFFFFFF}})
        made.insert(m_Repository.GetTerrainModification(a, b));
    // Five different pointers for five pairs: records that share a bucket are told apart by
    // comparing both keys.
    EXPECT_EQ(made.size(), 5u);
    EXPECT_EQ(m_Repository.FindTerrainModification(1, 0)->m_A, 1u);
    EXPECT_EQ(m_Repository.FindTerrainModification(0, 512)->m_B, 512u);
    // The byte written before the other five records were made is still there, so adding records
    // does not disturb an earlier one.
    EXPECT_EQ(m_Repository.FindTerrainModification(7, 3)->m_Data[255], 9);
}
}  // namespace
