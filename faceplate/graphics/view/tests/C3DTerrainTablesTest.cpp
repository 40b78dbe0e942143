/*
 * Checks how C3DTerrainTables turns ini lines into alpha rows, weighted tile lists, subtype
 * thresholds and wave emitters, and how TTileList and TAtlasRecord compute from such data.
 * Malformed input ends the process with an assertion, so those cases are death tests that match
 * the assertion's text. Tile lists can share one entry vector between terrains, which makes
 * ownership part of what is tested. The last two tests build their records by hand and need no
 * engine or file.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "faceplate/graphics/view/C3DTerrainTables.h"
#include "faceplate/graphics/view/tests/TViewEngineFixture.h"

namespace
{
class C3DTerrainTablesTest : public TViewEngineFixture
{
protected:
    // A settings file holding [Terrain] with `lines`.
    std::string TerrainFile(const std::string& lines) { return SettingsFile("Terrain", "[Terrain]\n" + lines); }
    // Terrains 0 to 31 in row 0, 32 to 62 in row 1, 63 alone in row 15.
    static std::string AllAlphaRows()
    {
        std::string first, second;
        for (int t = 0; t < 32; ++t)
            first += std::to_string(t) + " ";
        for (int t = 32; t < 63; ++t)
            second += std::to_string(t) + " ";
        // Alpha2 to Alpha14 stay unused, so a test can append a row such as Alpha3 without
        // repeating a key.
        return "Alpha0=" + first + "\nAlpha1=" + second + "\nAlpha15=63\n";
    }

    C3DTerrainTables m_Tables;
};
}  // namespace

TEST_F(C3DTerrainTablesTest, AlphaRowsGiveEachTerrainItsRowAndBlendPriority)
{
    m_Tables.ReadAlphaRows(TerrainFile(AllAlphaRows()).c_str());
    // The priority is row * 64 plus the place within the row: terrain 62 is at place 30 of row 1,
    // giving 64 + 30 = 94, and terrain 63 is first in row 15, giving 960.
    const struct
    {
        int32_t m_Terrain;
        uint8_t m_Row;
        int16_t m_Priority;
    } cases[] = {{0, 0, 0}, {31, 0, 31}, {32, 1, 64}, {62, 1, 94}, {63, 15, 960}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(m_Tables.GetAlphaRow(c.m_Terrain), c.m_Row) << c.m_Terrain;
        EXPECT_EQ(m_Tables.GetBlendPriority(c.m_Terrain), c.m_Priority) << c.m_Terrain;
    }
}

TEST_F(C3DTerrainTablesTest, BrokenAlphaRowsStopTheLoad)
{
    // The threadsafe style runs the test binary again for each death check instead of continuing
    // from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* m_Name;
        std::string m_Extra;
        // A regular expression searched for in the error output, hence the escaped brackets.
        const char* m_Text;
    } cases[] = {
        {"listed twice", "Alpha3=7\n", "m_TerrainAlphaRow\\[Terrain\\] == \\(BYTE\\)-1"},
        {"beyond the table", "Alpha3=64\n", "Terrain >= 0 && Terrain < 64"},
        {"not a number", "Alpha3=x\n", "sscanf"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const std::string name = TerrainFile(AllAlphaRows() + c.m_Extra);
        // The call runs in a child process, so m_Tables in this process stays unread and no case
        // sees rows from an earlier one.
        EXPECT_DEATH(m_Tables.ReadAlphaRows(name.c_str()), c.m_Text);
    }
    // Terrains 3 to 63 are in no row here and keep the unset mark (BYTE)-1, which the load
    // rejects.
    const std::string missing = TerrainFile("Alpha0=0 1 2\n");
    EXPECT_DEATH(m_Tables.ReadAlphaRows(missing.c_str()), "m_TerrainAlphaRow\\[i\\] != \\(BYTE\\)-1");
}

TEST_F(C3DTerrainTablesTest, TileListsAreReadOrBorrowedAndFreedOnce)
{
    // A positive first number counts the pairs of hexadecimal subtype and weight that follow. Zero
    // or a negative number borrows from the terrain of that number without its sign, so -1 takes
    // terrain 1's list and -0 terrain 0's.
    m_Tables.ReadTileLists(TerrainFile(
                               "0-block=2 0a 5 1f 3\n0-pass=1 02 9\n0-subtypes=10 20 30 40\n"
                               "1-block=1 07 4\n3-block=-1\n3-pass=-0\n5-subtypes=1 2 3 4\n6-subtypes=-5\n")
                               .c_str());
    // Held by reference: a copied TTileList would own a share of its entries, and a copy of
    // terrain 3's list would keep the vector watched at the end of this test alive.
    const TTileList& zero = m_Tables.GetBlockList(0);
    ASSERT_TRUE(zero.m_Entries);
    EXPECT_FALSE(zero.m_Borrowed);
    EXPECT_EQ(zero.m_Count, 2);
    EXPECT_EQ(zero.m_TotalWeight, 8);
    ASSERT_EQ(zero.m_Entries->size(), 2u);
    EXPECT_EQ((*zero.m_Entries)[1].m_SubType, 0x1F);
    EXPECT_EQ((*zero.m_Entries)[1].m_Weight, 3);
    EXPECT_EQ((*zero.m_Entries)[1].m_Type, 14);

    // Terrain 3 takes terrain 1's block list; every terrain without keys takes terrain 0's.
    const TTileList& three = m_Tables.GetBlockList(3);
    EXPECT_TRUE(three.m_Borrowed);
    EXPECT_EQ(three.m_Entries, m_Tables.GetBlockList(1).m_Entries);
    EXPECT_EQ(three.m_TotalWeight, 4);
    EXPECT_EQ(m_Tables.GetPassList(3).m_Entries, m_Tables.GetPassList(0).m_Entries);
    EXPECT_EQ(m_Tables.GetBlockList(40).m_Entries, zero.m_Entries);
    EXPECT_TRUE(m_Tables.GetBlockList(40).m_Borrowed);

    // Thresholds are running sums of the four values: 10, 20, 30, 40 become 10, 30, 60, 100.
    const std::array<uint8_t, 4> zeroThresholds{10, 30, 60, 100};
    EXPECT_EQ(m_Tables.GetSubtypeThresholds(0), zeroThresholds);
    EXPECT_EQ(m_Tables.GetSubtypeThresholds(2), zeroThresholds) << "the default copies terrain 0";
    EXPECT_EQ(m_Tables.GetSubtypeThresholds(5), (std::array<uint8_t, 4>{1, 3, 6, 10}));
    // Terrain 6 has -5 and so gets terrain 5's sums.
    EXPECT_EQ(m_Tables.GetSubtypeThresholds(6), (std::array<uint8_t, 4>{1, 3, 6, 10}));

    // A weak pointer watches the vector without owning it. Terrains 1 and 3 both hold it, so it
    // expires only if both let go.
    const std::weak_ptr<const std::vector<TTileEntry>> lent = m_Tables.GetBlockList(1).m_Entries;
    m_Tables.FreeTileLists();
    EXPECT_TRUE(lent.expired());
    EXPECT_FALSE(m_Tables.GetBlockList(0).m_Entries);
}

TEST_F(C3DTerrainTablesTest, BrokenTileListsStopTheLoad)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A lender must have a lower number than its borrower. Terrain 0 without a block key counts as
    // 0, and 0 < 0 fails; terrain 2 asking for terrain 3 fails on 3 < 2.
    const struct
    {
        const char* m_Name;
        const char* m_Lines;
        const char* m_Text;
    } cases[] = {
        {"terrain 0 cannot borrow", "0-pass=1 02 9\n", "-Count < i"},
        {"a later terrain cannot lend", "0-block=1 01 1\n0-pass=1 01 1\n2-block=-3\n", "-Count < i"},
        {"no count", "0-block=many\n", "NumRead > 0"},
        // A huge count is not reserved: the first missing entry stops it.
        {"fewer entries than counted", "0-block=2000000000 0a 5\n", "NumRead == 2"},
        {"two subtype values", "0-block=1 01 1\n0-pass=1 01 1\n0-subtypes=1 2\n", "NumRead==4"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const std::string name = TerrainFile(c.m_Lines);
        EXPECT_DEATH(m_Tables.ReadTileLists(name.c_str()), c.m_Text);
    }
}

TEST_F(C3DTerrainTablesTest, WaveEmittersAreEightHexadecimalBytes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without the key the default emitters apply.
    m_Tables.ReadWaveEmitters(SettingsFile("Water", "[Water]\n").c_str());
    EXPECT_EQ(m_Tables.GetWaveEmitters(), (std::array<uint8_t, 8>{0xF7, 0xF1, 0xF5, 0xF3, 0xF4, 0xF0, 0xF6, 0xF2}));
    // The 0x prefix is optional: 0x10 and ff are both read as hexadecimal.
    m_Tables.ReadWaveEmitters(SettingsFile("Water", "[Water]\nWaveEmitters=1, 2, a, b, 0x10, ff, 7, 8\n").c_str());
    EXPECT_EQ(m_Tables.GetWaveEmitters(), (std::array<uint8_t, 8>{1, 2, 0xA, 0xB, 0x10, 0xFF, 7, 8}));
    const std::string seven = SettingsFile("Water", "[Water]\nWaveEmitters=1, 2, 3, 4, 5, 6, 7\n");
    EXPECT_DEATH(m_Tables.ReadWaveEmitters(seven.c_str()), "WaveEmitters must have 8 values");
}

TEST(TTileList, PickTakesTheFirstEntryBelowTheRunningSum)
{
    TTileList list;
    EXPECT_EQ(list.Pick(0), nullptr) << "empty";
    // The weights 5, 0, 3 give running sums 5, 5, 8. Value 4 is below 5 and takes the first entry;
    // value 5 is below neither 5 and takes the third, so an entry of weight 0 is not picked. From
    // 8 on there is none.
    list.m_Entries = std::make_shared<std::vector<TTileEntry>>(
        std::vector<TTileEntry>{{14, 0xA, 5}, {14, 0xB, 0}, {14, 0xC, 3}});
    list.m_TotalWeight = 8;
    const struct
    {
        int32_t m_Value;
        int m_SubType;  // -1: none
    } cases[] = {{-1, 0xA}, {0, 0xA}, {4, 0xA}, {5, 0xC}, {7, 0xC}, {8, -1}, {100, -1}};
    for (const auto& c : cases)
    {
        const TTileEntry* entry = list.Pick(c.m_Value);
        EXPECT_EQ(entry ? int(entry->m_SubType) : -1, c.m_SubType) << c.m_Value;
    }
}

TEST(TAtlasRecord, CellsMapToTextureCoordinates)
{
    const TAtlasRecord atlas{4, 0.25f, 0.01f, 0.2f};
    float u = 0, v = 0;
    // Each coordinate is cell * 0.25 + 0.01 + fraction * 0.2: u is 0.25 + 0.01 + 0.1 and v is 0.5
    // + 0.01 + 0.2.
    atlas.Coordinates(1, 2, 0.5f, 1.0f, u, v);
    EXPECT_FLOAT_EQ(u, 0.36f);
    EXPECT_FLOAT_EQ(v, 0.71f);
    // Cells are 16-bit: 65537 is cell 1.
    atlas.Coordinates(65537, -1, 0.f, 0.f, u, v);
    EXPECT_FLOAT_EQ(u, 0.26f);
    // The 16-bit cell is signed: -1 stays -1 and gives -0.25 + 0.01.
    EXPECT_FLOAT_EQ(v, -0.24f);
    // With 4 cells a side the first part is the index modulo 4 and the second the quotient, also
    // wrapped at 4: 21 gives 1 and 5, and 5 wraps to 1.
    const struct
    {
        int32_t m_Index, m_A, m_B;
    } cells[] = {{0, 0, 0}, {13, 1, 3}, {21, 1, 1}, {15, 3, 3}};
    for (const auto& c : cells)
    {
        int32_t a = -1, b = -1;
        atlas.CellOf(c.m_Index, a, b);
        EXPECT_EQ(a, c.m_A) << c.m_Index;
        EXPECT_EQ(b, c.m_B) << c.m_Index;
    }
}
