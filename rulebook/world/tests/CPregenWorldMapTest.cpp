/*
 * Tests how pregenerated map segments are read from bitmaps and turned into terrain. Bitmaps are
 * built in memory, written under the test's root folder and loaded by starting the content with a
 * Map.ini that points to them. Settings and segments are static and are loaded by Start, so a test
 * that wants other values stops and starts again. Terrain is then checked in three steps: the
 * sample of one cell, the cliff rule against eight neighbour heights, and a whole cached square
 * compared with its cells asked one by one.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/world/CPregenWorldMap.h"

namespace
{
// A bitmap whose pixel (c, r) has blue c & 0xFF, green r & 0xFF and red (c + r) & 0xFF.
std::vector<uint8_t> Bitmap(int32_t width, int32_t height, uint16_t bits, uint32_t offset = 54)
{
    // The sizes used here need no row padding: 512 or 256 pixels of 3 bytes make 1536 or 768
    // bytes, already multiples of 4 as bitmap rows must be. Other widths would need it.
    const size_t pixel = bits / 8u;
    std::vector<uint8_t> file(offset + size_t(width) * size_t(height) * pixel, 0);
    CByteWriter writer(file.data(), file.size());
    // The writes cover the 14-byte file header and the first 16 bytes of the info header. What
    // lies between them and the pixels keeps the vector's zeros, which stand for an uncompressed
    // bitmap.
    writer.WriteU16(0x4D42);
    writer.WriteU32(static_cast<uint32_t>(file.size()));
    writer.WriteU32(0);
    writer.WriteU32(offset);
    writer.WriteU32(40);
    writer.WriteI32(width);
    writer.WriteI32(height);
    writer.WriteU16(1);
    writer.WriteU16(bits);
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width; ++c)
        {
            uint8_t* at = file.data() + offset + (size_t(r) * size_t(width) + size_t(c)) * pixel;
            // A 16-bit pixel has 2 bytes but three are written: the third falls on the next pixel,
            // which then overwrites it. For the last pixel it would fall behind the buffer, so
            // that pixel is skipped.
            if (at + 2 >= file.data() + file.size())
                continue;
            at[0] = static_cast<uint8_t>(c);
            at[1] = static_cast<uint8_t>(r);
            at[2] = static_cast<uint8_t>(c + r);
        }
    return file;
}

std::vector<uint8_t> Uniform(uint8_t red, uint8_t green)
{
    std::vector<uint8_t> file = Bitmap(512, 512, 24);
    // Each step of 3 is one pixel in blue, green, red order, starting behind the 54 header bytes.
    for (size_t at = 54; at + 2 < file.size(); at += 3)
    {
        file[at] = 0;
        file[at + 1] = green;
        file[at + 2] = red;
    }
    return file;
}
}  // namespace

class CPregenWorldMapTest : public TContentFixture
{
protected:
    // File numbers start at 1 while the segment index in memory starts at 0, so file k becomes
    // segment k - 1.
    void WriteSegment(int k, const std::vector<uint8_t>& bytes)
    {
        std::filesystem::create_directories(m_Root / "segments");
        std::ofstream out(m_Root / "segments" / ("map_segment_" + std::to_string(k) + ".bmp"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The settings are written before Start, which reads them. The extra text follows the Pregen
    // keys directly, so callers open a section of their own in it. Radius 512 and centre (100000,
    // 100000) are the base of the distances used below.
    void StartWith(int count, const std::string& more = "")
    {
        WriteDataFile("Core/Map.ini", "[Pregen]\nNumber Of Pregenerated Maps=" + std::to_string(count) +
                                          "\nPathToMapFiles=" + (m_Root / "segments").string() +
                                          "\nContinent Radius=512\nCenterX=100000\nCenterY=100000\n" + more);
        Start(prNoCommClient);
    }
    const uint8_t* PixelOf(uint32_t segment, int px, int py)
    {
        // A pixel takes four bytes and px is the outer index: pixel (10, 20) is at (10 * 512 + 20)
        // * 4 = 20560.
        return CPregenWorldMap::Segment(segment) + (size_t(px) * 512 + size_t(py)) * 4;
    }
};

TEST_F(CPregenWorldMapTest, SegmentBitmapsAreCheckedBeforeAPixelIsRead)
{
    const struct
    {
        const char* m_Name;
        std::vector<uint8_t> m_File;
        bool m_Read;
        bool m_WrongSize;
    } cases[] = {
        {"24 bits", Bitmap(512, 512, 24), true, false},
        {"32 bits", Bitmap(512, 512, 32), true, false},
        {"larger pixel offset", Bitmap(512, 512, 24, 138), true, false},
        {"16 bits", Bitmap(512, 512, 16), false, false},
        {"another size", Bitmap(256, 512, 24), false, true},
        {"short", [] { auto f = Bitmap(512, 512, 24); f.resize(f.size() - 1); return f; }(), false, false},
        {"pixel offset past the end", [] { auto f = Bitmap(512, 512, 24); f[10] = 0xFF; f[11] = 0xFF; f[12] = 0xFF; return f; }(), false, false},
        {"pixel offset inside the header", [] { auto f = Bitmap(512, 512, 24); f[10] = 4; return f; }(), false, false},
        {"header only", std::vector<uint8_t>(20, 0x42), false, false},
        {"empty", {}, false, false},
    };
    // One buffer serves all cases, so a refused file has to clear the pixel that the last good
    // file left there. The 0x55 filling keeps that pixel from being zero at the start.
    std::vector<uint8_t> segment(CPregenWorldMap::c_SegmentBytes, 0x55);
    // The wrong-size flag is raised for the bitmap of other dimensions alone; the other refused
    // files leave it false. The patched offset 0x00FFFFFF points to byte 16777215 of a file of
    // 786486 bytes.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        bool wrongSize = false;
        EXPECT_EQ(CPregenWorldMap::ReadSegmentBitmap(c.m_File, segment.data(), wrongSize), c.m_Read);
        EXPECT_EQ(wrongSize, c.m_WrongSize);
        // Pixel (px, py) = (c, r) sits at (px * 512 + py) * 4: red, green, blue >> 5.
        const uint8_t* pixel = segment.data() + (size_t(300) * 512 + 7) * 4;
        // For (300, 7) the bytes are 307 & 0xFF = 51, then 7, then 44 >> 5 = 1, then 0.
        if (c.m_Read)
            EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t>{(300 + 7) & 0xFF, 7, 300 % 256 >> 5, 0}));
        else
            EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t>{0, 0, 0, 0})) << "zeroed";
    }
}

TEST_F(CPregenWorldMapTest, MissingFilesAreSkippedAndAWrongSizeEndsTheLoading)
{
    // File 2 is left out, file 3 has 128 rows and file 4 is good, so zeros at index 3 show that
    // loading ended at file 3 and did not just skip it.
    WriteSegment(1, Bitmap(512, 512, 32));
    WriteSegment(3, Bitmap(512, 128, 24));
    WriteSegment(4, Bitmap(512, 512, 24));
    StartWith(4);
    // The count is the number the settings ask for, not the number of files read: four, although
    // only one was loaded.
    EXPECT_EQ(CPregenWorldMap::s_SegmentCount, 4u);
    EXPECT_EQ(PixelOf(0, 10, 20)[0], 30) << "segment 1 read";
    EXPECT_EQ(PixelOf(1, 10, 20)[0], 0) << "segment 2 missing";
    EXPECT_EQ(PixelOf(3, 10, 20)[0], 0) << "segment 4 not read after the wrong size";
    EXPECT_EQ(CPregenWorldMap::s_ContinentRadius, 512u);
    EXPECT_EQ(CPregenWorldMap::s_MapCenter.x, 100000);
    Stop();
    // Read again with more segments: the store grows; with fewer it keeps its size.
    StartWith(6);
    EXPECT_EQ(CPregenWorldMap::s_SegmentCount, 6u);
    EXPECT_EQ(CPregenWorldMap::s_Segments.size(), 6 * CPregenWorldMap::c_SegmentBytes);
    Stop();
    // The count drops to 2 while the storage stays at six segments, so the vector's size does not
    // tell how many segments are in use.
    StartWith(2);
    EXPECT_EQ(CPregenWorldMap::s_SegmentCount, 2u);
    EXPECT_EQ(CPregenWorldMap::s_Segments.size(), 6 * CPregenWorldMap::c_SegmentBytes);
}

TEST_F(CPregenWorldMapTest, BlendedCellsFallOffOutsideTheContinent)
{
    // With all pixels alike, the place within a segment has no effect on the blend; what changes
    // between the cases is the distance from the centre.
    WriteSegment(1, Uniform(200, 160));
    StartWith(1, "[Climate]\nWaterLevel=50\nDeepWaterLevel=20\nShoreWidth=10\nIceLevel=250\nDesertLevel=5\n");
    const int32_t cx = 100000, cy = 100000;
    const struct
    {
        const char* m_Name;
        int32_t x, y;
        uint8_t m_Height;
        uint8_t m_Type;  // without flags
    } cases[] = {
        // Final weights 770, 126 and 126 of 1024: 200 x 1022 / 1024.
        {"centre + 256", cx + 256, cy + 256, 199, 16 + 9},
        {"inside", cx + 100, cy - 300, 199, 16 + 9},
        {"distance 612", cx + 612, cy, 99, 16 + 9},
        {"distance 700", cx, cy - 700, 11, CWorldMap::c_DeepWater},
        {"3 radii + 1", cx + 3 * 512 + 1, cy, 0, CWorldMap::c_DeepWater},
        {"far negative", -5000, -7000, 0, CWorldMap::c_DeepWater},
    };
    // The first two cases are about 362 and 316 cells from the centre, within the radius of 512,
    // and keep the full blended height. At 612 the height 99 is still above the water and shore
    // levels; at 700 it is 11, below the deep water level of 20.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const TTerrain terrain = CPregenWorldMap::SampleTerrain(c.x, c.y);
        EXPECT_EQ(TerrainHeight(terrain), c.m_Height);
        // The mask drops the two top bits, the flags, so that the class is compared by itself.
        EXPECT_EQ(TerrainType(terrain) & 0x3F, c.m_Type);
        EXPECT_EQ(terrain >> 24, 0u);
    }
    EXPECT_EQ(CPregenWorldMap::SegmentA(2048, 2048), 0u) << "one segment: every block shows it";
}

TEST_F(CPregenWorldMapTest, LandClassesStayInTheTypeBitsWhateverTheDesertLevel)
{
    const struct
    {
        const char* m_Name;
        uint8_t m_Green;
        int32_t m_DesertLevel;
        uint8_t m_Type;  // the whole type byte: no flag may be set
    } cases[] = {
        {"class from the segment", 160, 5, 16 + 9},
        {"raised to the desert level", 160, 12, 16 + 12},
        {"wettest segment land", 255, 0, 16 + 15},
        // The default and the sample's desert levels lie above every class the segments give.
        {"default desert level", 160, 50, 16 + 15},
        {"sample desert level", 20, 60, 16 + 15},
    };
    // The expected type is 16 plus the greater of the segment's class and the desert level, held
    // to 15: 9 and 12 give 28, 9 and 50 give 31. Without the bound, 16 + 50 = 66 would set bit
    // 0x40, one of the flag bits.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Segment and settings are rewritten for each case, and only a new Start loads them, hence
        // the Stop at the end of the loop.
        WriteSegment(1, Uniform(200, c.m_Green));
        StartWith(1, "[Climate]\nWaterLevel=50\nDeepWaterLevel=20\nShoreWidth=10\nIceLevel=250\nDesertLevel=" +
                         std::to_string(c.m_DesertLevel) + "\n");
        const TTerrain terrain = CPregenWorldMap::SampleTerrain(100000 + 256, 100000 + 256);
        EXPECT_EQ(TerrainHeight(terrain), 199);
        EXPECT_EQ(TerrainType(terrain), c.m_Type);
        Stop();
    }
}

TEST_F(CPregenWorldMapTest, CellsFarAboveANeighbourAreCliffs)
{
    WriteSegment(1, Uniform(200, 160));
    // The threshold is a loaded setting, so the content must be started even though ApplyCliff is
    // called directly.
    StartWith(1, "[Climate]\nCliff Threshold=5\n");
    // Both flag bits are set to show that a cliff replaces the whole type byte, while a cell that
    // is no cliff comes back unchanged, flags included.
    const TTerrain land = MakeTerrain(100, 0xC0 | 20);
    const struct
    {
        uint8_t m_Lowest;
        int m_At;
        bool m_Cliff;
    } cases[] = {{94, 0, true}, {95, 3, false}, {94, 7, true}, {100, 2, false}, {0, 5, true}};
    // The drop must exceed the threshold of 5: 100 - 94 = 6 makes a cliff, 100 - 95 = 5 does not.
    // A single low neighbour is enough.
    for (const auto& c : cases)
    {
        uint8_t heights[8] = {100, 100, 100, 100, 100, 100, 100, 100};
        heights[c.m_At] = c.m_Lowest;
        const TTerrain result = CPregenWorldMap::ApplyCliff(land, heights);
        EXPECT_EQ(result, c.m_Cliff ? MakeTerrain(100, CPregenWorldMap::c_Cliff) : land) << int(c.m_Lowest);
    }
}

TEST_F(CPregenWorldMapTest, ASquaresCacheHoldsWhatEachCellGivesAlone)
{
    // Heights rise along both axes of the segment, so some cells stand above a neighbour.
    WriteSegment(1, Bitmap(512, 512, 24));
    StartWith(1, "[Climate]\nWaterLevel=5\nDeepWaterLevel=2\nShoreWidth=1\nIceLevel=250\nDesertLevel=0\n"
                 "Cliff Threshold=1\n");
    auto* map = CreateElementInChunk<CPregenWorldMap>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(0x5000, 0),
                                                      false);
    ASSERT_NE(map, nullptr);
    static_cast<CBTreeElement*>(m_Core.GetGlobalRoot())->InsertChild(*map);
    auto* hash = static_cast<CRevPosHTCached*>(m_Core.GetRevPosHT());
    // A square inside the continent and one across a segment border of the first tiling.
    for (const CMapLocation& at : {CMapLocation(map, 100000 - 40, 100000 + 8), CMapLocation(map, 100352, 100000)})
    {
        SCOPED_TRACE(at.x);
        CRevPosHTCachedSquare* square = hash->GetCachedSquare(at, true);
        ASSERT_NE(square, nullptr);
        // The square is filled in one go here, and each cell is then worked out alone; equal words
        // mean that both ways agree, cliffs included.
        map->FillMapSquareCacheData(square);
        const CMapLocation first = square->GetSquareLocation();
        CMapLocation highest = first;
        uint32_t highestHeight = 0;
        int cliffs = 0;
        for (int32_t i = 0; i < 16; ++i)
            for (int32_t j = 0; j < 16; ++j)
            {
                TTerrain alone = 0;
                ASSERT_TRUE(map->GetTerrainAt(first.Offset(i, j), alone));
                // Cells are stored with x as the outer index, so (i, j) = (2, 3) is word 35.
                ASSERT_EQ(square->GetCellWordAt(static_cast<uint32_t>(i * 16 + j)), alone) << i << "," << j;
                cliffs += TerrainType(alone) == CPregenWorldMap::c_Cliff ? 1 : 0;
                // With >= the last of several equally high cells wins, in order of x and then y;
                // the square has to settle ties the same way.
                if (TerrainHeight(alone) >= highestHeight)
                {
                    highestHeight = TerrainHeight(alone);
                    highest = first.Offset(i, j);
                }
            }
        // Both kinds of cell must occur, or the comparison would leave one outcome of the cliff
        // rule untried.
        EXPECT_GT(cliffs, 0);
        EXPECT_LT(cliffs, 256);
        EXPECT_EQ(square->GetHighestLocation(), highest);
        EXPECT_EQ(square->GetHighestHeight(), highestHeight);
    }
}

TEST_F(CPregenWorldMapTest, TheSampleNamesOneAbsentSegment)
{
    // No Map.ini is written, so the sample's own applies. Its one segment has no file and stays
    // zero, hence height 0.
    Start(prNoCommClient);
    EXPECT_EQ(CPregenWorldMap::s_SegmentCount, 1u);
    EXPECT_EQ(TerrainHeight(CPregenWorldMap::SampleTerrain(1048576, 1048576)), 0);
}
