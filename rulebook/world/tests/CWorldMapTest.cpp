/*
 * Pins down the terrain the world map computes for a cell: a height and a type derived from wave
 * frequencies, amplitudes and climate levels in Map.ini. StartWithMap writes that file and then
 * starts the client, since the constants are read during the load; At then asks the map's default
 * element for single cells. The parser for fixed-width fields and the height hash are static and
 * tested directly. Expected values are exact, so a change in rounding or overflow breaks them.
 */
#include <gtest/gtest.h>
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/world/CWorldMap.h"

namespace
{
// Fields of 6 characters (3 for the rarities); products of the high frequencies with large
// coordinates wrap in 32 bits and the negative amplitudes drive heights below 0.
const char* const c_GoldenMap = R"([Tables]
0=../DataFiles/Core/MapTable0.dat
[Freq]
X=0.750 13.25 -2.00 400.0 0.000 0.031 9.999
Y=1.250 -7.50 3.000 250.0 0.010 0.000 77.00
TreeStuffRarity=0  0  0  10 20 30 40 50 60 64
[Amp]
0=120.0 -40.0 25.00 8.000 0.000 3.000 -1.00
1=-60.0 33.00 12.00 -9.00 2.000 0.000 4.000
2=15.00 7.000 -22.0 6.000 0.000 1.000 0.000
3=900.0 -300. 5.000 0.000 11.00 0.000 2.000
4=0.000 0.000 0.000 0.000 0.000 0.000 0.000
5=3.000 2.000 1.000 0.500 0.250 0.125 0.000
6=-5.00 5.000 -5.00 5.000 -5.00 5.000 -5.00
[Climate]
WaterLevel=100
DeepWaterLevel=60
DesertLevel=60
IceLevel=200
ShoreWidth=4
)";
}  // namespace

class CWorldMapTest : public TContentFixture
{
protected:
    // The file must be in place before Start. A test that wants a second map has to call Stop
    // first, as the loop over flat maps does.
    void StartWithMap(const std::string& text)
    {
        WriteDataFile("Core/Map.ini", text);
        Start(prNoCommClient);
    }
    // The map is not created here: the type registry holds a default element for it, and the cast
    // confirms its class.
    CWorldMap& Map()
    {
        auto* map = dynamic_cast<CWorldMap*>(m_Core.m_EngineElementTypeMngr->GetDefaultElement(CWorldMap::c_ElementType));
        EXPECT_NE(map, nullptr);
        return *map;
    }
    // Only the low 16 bits of the result are used, one byte for the height and one for the type.
    TTerrain At(int32_t x, int32_t y)
    {
        TTerrain terrain = 0;
        EXPECT_TRUE(Map().GetTerrainAt(CMapLocation(&Map(), x, y), terrain));
        return terrain;
    }
};

// Computed once, independently, from the wave formulas with the server's wrapping arithmetic.
TEST_F(CWorldMapTest, GoldenCellsMatchTheServersFormulas)
{
    StartWithMap(c_GoldenMap);
    // The cells include negative coordinates and both int32 limits, where products wrap. Markers,
    // type 0x0D, come back every 256 cells: 256, 8 is one and so is -256, -248, while 260, 8 is
    // not.
    const struct
    {
        int32_t x, y;
        uint8_t height, type;
    } cells[] = {
        {0, 0, 133, 0x0D},
        {1, 2, 133, 0x0D},
        {3, 3, 136, 0x0D},
        {4, 0, 128, 0xC6},
        {8, 11, 146, 0x0D},
        {12, 0, 128, 0xC6},
        {256, 8, 130, 0x0D},
        {260, 8, 125, 0x04},
        {-1, -1, 127, 0x05},
        {-256, -248, 143, 0x0D},
        {17, -33, 163, 0xC8},
        {100, 200, 186, 0xC9},
        {123, 456, 167, 0xC4},
        {999, -999, 181, 0xC6},
        {4096, 4096, 133, 0x0D},
        {65535, 1, 127, 0xC9},
        {-70000, 12345, 188, 0x04},
        {2147483647, -2147483648, 128, 0xC6},
        {500, 20, 111, 0xC5},
        {31, 97, 139, 0x04},
        {1000, 1000, 53, 0x01},
        {-5, 700, 127, 0xC9},
        {2500, -1300, 183, 0xC8},
        {77, 7, 123, 0xC9},
        {-3000, -2000, 240, 0x04},
        {-3000, -690, 93, 0x02},
        {-2972, 96, 145, 0x0E},
        {-2559, 1537, 245, 0x0D},
    };
    for (const auto& c : cells)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const TTerrain terrain = At(c.x, c.y);
        EXPECT_EQ(TerrainHeight(terrain), c.height);
        EXPECT_EQ(TerrainType(terrain), c.type);
        EXPECT_EQ(terrain >> 16, 0u) << "bytes 2 and 3 stay 0";
        EXPECT_EQ(At(c.x, c.y), terrain) << "same cell, same record";
    }
}

// Unsigned arithmetic wraps by definition, while signed overflow is undefined in C++. The largest
// coordinates therefore have one exact answer, which happens to equal that of 1, 1.
TEST_F(CWorldMapTest, HeightHashWrapsInUnsigned32Bits)
{
    const struct
    {
        int32_t x, y;
        uint32_t hash;
    } cases[] = {{0, 0, 0}, {1, 1, 2598}, {-1, 2, 1749}, {12345, -678, 1690}, {2147483647, 2147483647, 2598}};
    for (const auto& c : cases)
        EXPECT_EQ(CWorldMap::HeightHash(c.x, c.y), c.hash) << c.x << "," << c.y;
}

TEST_F(CWorldMapTest, FlatMapsClassifyByTheClimateLevels)
{
    // With all amplitudes 0 the height is 128, so each case moves the levels around it.
    // WaterLevel=50 with ShoreWidth=0 puts the shore at 50 and makes 128 land; WaterLevel=200 puts
    // it under water, deep only if DeepWaterLevel is above 128 too. A marker overrides shore,
    // water, ice and land alike and adds 5 to the height, giving 133.
    const struct
    {
        const char* m_Name;
        const char* m_Climate;
        int32_t x, y;
        uint8_t height, type;
    } cases[] = {
        // No amplitudes: height 128 everywhere, below the default shore level of 250.
        {"default shore", "", 300, 300, 128, CWorldMap::c_ShallowWater},
        {"land class 6", "WaterLevel=50\nShoreWidth=0\n", 300, 300, 128, 6},
        {"marker on land", "WaterLevel=50\nShoreWidth=0\n", 256, 8, 133, CWorldMap::c_Marker},
        {"no marker at 260", "WaterLevel=50\nShoreWidth=0\n", 260, 8, 128, 6},
        {"marker on shore", "", 256, 8, 133, CWorldMap::c_Marker},
        {"deep water", "WaterLevel=200\nDeepWaterLevel=130\n", 300, 300, 128, CWorldMap::c_DeepWater},
        {"shallow water", "WaterLevel=200\n", 300, 300, 128, CWorldMap::c_ShallowWater},
        {"marker on water", "WaterLevel=200\n", 8, 264, 133, CWorldMap::c_Marker},
        {"ice", "WaterLevel=50\nShoreWidth=0\nIceLevel=100\n", 300, 300, 128, CWorldMap::c_Ice},
        {"marker on ice", "WaterLevel=50\nShoreWidth=0\nIceLevel=100\n", 0, 0, 133, CWorldMap::c_Marker},
        // The desert level raises the moisture: 200 x 1024 gives class 200 / 37 + 3 = 8.
        {"desert raises", "WaterLevel=50\nShoreWidth=0\nDesertLevel=200\n", 300, 300, 128, 8},
        // And 230400 caps it: 225 / 37 + 3 = 9.
        {"moisture capped", "WaterLevel=50\nShoreWidth=0\nDesertLevel=250\n", 300, 300, 128, 9},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The levels are read only at load, so each case needs its own start and stop.
        StartWithMap(std::string("[Climate]\n") + c.m_Climate);
        const TTerrain terrain = At(c.x, c.y);
        EXPECT_EQ(TerrainHeight(terrain), c.height);
        EXPECT_EQ(TerrainType(terrain), c.type);
        Stop();
    }
}

TEST_F(CWorldMapTest, TheSpecialHeightIsNeverAMarker)
{
    // Frequency 32 puts cells 8 and 264 on the bump's crest (index 256, value 1023); an
    // amplitude of 12.05 then lifts the height from 128 to exactly 140.
    StartWithMap("[Freq]\nX=32.00\nY=32.00\n[Amp]\n0=12.05\n[Climate]\nWaterLevel=50\nShoreWidth=0\n");
    // The marker's 5 is still added, 140 + 5 = 145, but the type is the special one and not the
    // marker.
    EXPECT_EQ(At(8, 8), MakeTerrain(145, CWorldMap::c_SpecialHeightType)) << "a marker cell";
    // 264 x 32 = 8448, which is 256 past a multiple of 1024, so this cell sits on the same crest
    // as cell 8.
    EXPECT_EQ(At(264, 8), MakeTerrain(145, CWorldMap::c_SpecialHeightType));
    EXPECT_EQ(At(300, 8), MakeTerrain(129, 6)) << "off the crest: plain land";
}

TEST_F(CWorldMapTest, FixedWidthFieldsAreReadFromTheirStart)
{
    // Fields are cut by width, not by separators: "0.01000.020" splits into "0.0100" and "0.020".
    // Reals are scaled by 1024 and truncated towards zero, so -0.001 gives -1; whole numbers are
    // kept as they are.
    const struct
    {
        const char* m_Name;
        const char* m_Text;
        uint32_t m_Width;
        bool m_Real;
        // The number of fields read. An empty text still counts as one field of value 0, a field
        // without a number gives 0 and does not stop the reading, and a text ending exactly on a
        // field boundary adds no extra field.
        int m_Read;
        int32_t m_Values[4];
    } cases[] = {
        // Values are truncated after x 1024: 10.24 and 20.48.
        {"two reals", "0.01000.020", 6, true, 2, {10, 20, 0, 0}},
        {"a short last field", "1.000 2.0", 6, true, 2, {1024, 2048, 0, 0}},
        {"negative", "-1.50 -0.001", 6, true, 2, {-1536, -1, 0, 0}},
        {"stops at the text's end", "1.000 ", 6, true, 1, {1024, 0, 0, 0}},
        {"empty", "", 6, true, 1, {0, 0, 0, 0}},
        {"no number", "abcdefxyz   3.000", 6, true, 3, {0, 0, 3072, 0}},
        {"rarities", " 10 20  3", 3, false, 3, {10, 20, 3, 0}},
        {"four at most", "  1  2  3  4  5", 3, false, 4, {1, 2, 3, 4}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Zeroed first, because entries past the fields read are expected to be 0.
        int32_t values[4] = {};
        const std::string text = c.m_Text;
        // The final 4 is the room in the array; in the last case the fifth field is left unread.
        EXPECT_EQ(CWorldMap::ReadFixedFields(text.c_str(), static_cast<uint32_t>(text.size()), c.m_Width, c.m_Real,
                                             values, 4),
                  c.m_Read);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(values[j], c.m_Values[j]) << j;
    }
}

TEST_F(CWorldMapTest, ConstantsComeFromMapIniWithTheirDefaults)
{
    // Sets only some keys: the ones left out show the defaults, or 0 for the frequencies and
    // amplitudes.
    StartWithMap("[Freq]\nX=0.01000.020\n[Amp]\n2=1.000 2.000\n[Climate]\nCliff Threshold=7\nShoreWidth=3\n");
    const TWorldMapConstants& c = CWorldMap::s_Constants;
    EXPECT_EQ(c.m_FreqX[0], 10);
    EXPECT_EQ(c.m_FreqX[1], 20);
    EXPECT_EQ(c.m_FreqY[0], 0);
    EXPECT_EQ(c.m_Amp[0][2], 1024) << "key k holds the amplitudes of Y wave k";
    // The position within the line is the first index and the key the second, so the second field
    // of key 2 lands in [1][2].
    EXPECT_EQ(c.m_Amp[1][2], 2048);
    EXPECT_EQ(c.m_Amp[0][0], 0);
    // The cliff threshold and the desert level are kept times 1024, while the water, ice and shore
    // levels are plain heights.
    EXPECT_EQ(c.m_CliffThreshold, 7 * 1024);
    EXPECT_EQ(CWorldMap::s_WaterLevel, 50);
    EXPECT_EQ(c.m_DeepWaterLevel, 20);
    EXPECT_EQ(c.m_DesertLevel, 50 * 1024);
    EXPECT_EQ(c.m_IceLevel, 200);
    // The shore level is derived, not read: water level 50 plus shore width 3.
    EXPECT_EQ(c.m_ShoreLevel, 53);
}

TEST_F(CWorldMapTest, AFieldTextOf128CharactersStopsTheLoad)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The limit applies to the whole text of a key, before it is split into fields, so 128
    // characters already end the load.
    WriteDataFile("Core/Map.ini", "[Freq]\nX=" + std::string(128, '1') + "\n");
    EXPECT_DEATH(Start(prNoCommClient), "TmpLen <SizeOfIniString");
}

TEST_F(CWorldMapTest, TheSampleMapHasLandAndWater)
{
    Start(prNoCommClient);
    int land = 0, water = 0;
    // Steps of 16 over 512 x 512 cells give 32 x 32 = 1024 samples.
    for (int32_t x = 0; x < 512; x += 16)
        for (int32_t y = 0; y < 512; y += 16)
        {
            // The mask drops the two top bits, which some types carry on top of their class: 0xC6
            // is class 6 with both set.
            const uint8_t type = TerrainType(At(x, y)) & 0x3F;
            if (type == CWorldMap::c_DeepWater || type == CWorldMap::c_ShallowWater)
                ++water;
            else
                ++land;
        }
    EXPECT_GT(land, 0);
    EXPECT_GT(water, 0);
}
