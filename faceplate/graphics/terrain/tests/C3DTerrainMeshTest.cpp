#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CGraphicElement.h"
#include "faceplate/graphics/camera/C3DTerrainSource.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/terrain/C3DTerrainBuilder.h"
#include "faceplate/graphics/terrain/TerrainHashes.h"
#include "faceplate/graphics/view/C3DTerrainTables.h"
#include "faceplate/graphics/view/tests/TViewEngineFixture.h"

using namespace Graphics;

namespace
{
// A world whose cells are flat ground of type 0 unless a test sets them; every square has
// sight data and modification tick 1 unless set.
class CFixtureWorld final : public C3DTerrainSource
{
public:
    static uint32_t Word(int32_t height, int32_t type, bool blocked = false, bool decoration = false)
    {
        return uint32_t(height & 0xFF) | (uint32_t(type & 63) << 8) | (blocked ? 0x4000u : 0u) |
               (decoration ? 0x8000u : 0u);
    }
    uint32_t GetCellWord(const CMapLocation& where) override
    {
        const auto it = m_Cells.find({where.x, where.y});
        return it == m_Cells.end() ? Word(128, 0) : it->second;
    }
    uint32_t GetHighestHeight(const CMapLocation&) override { return 128; }
    int32_t GetSquareStatus(const CMapLocation&) override { return c_SightStatus; }
    uint32_t GetModificationTick(const CMapLocation& where) override
    {
        const auto it = m_Ticks.find({where.x >> 4, where.y >> 4});
        return it == m_Ticks.end() ? 1 : it->second;
    }
    void Set(int32_t x, int32_t y, uint32_t word) { m_Cells[{x, y}] = word; }

    std::map<std::pair<int32_t, int32_t>, uint32_t> m_Cells;
    std::map<std::pair<int32_t, int32_t>, uint32_t> m_Ticks;
};

// Square (1, 1) (cells 16 to 31) of the fixture world built on the recording device. Blend
// priorities: 5, 4, 3, 2, 1, 0 lowest first in row 0; 32 to 62 in row 1.
class C3DTerrainMeshBuildTest : public TViewEngineFixture
{
protected:
    void SetUp() override
    {
        TViewEngineFixture::SetUp();
        ASSERT_TRUE(m_Device.Start());
        m_Map = Make<CBaseElement>(0x4000);
        m_Map->SetType(1);
        std::string first = "5 4 3 2 1 0", second;
        for (int t = 6; t < 32; ++t)
            first += " " + std::to_string(t);
        for (int t = 32; t < 63; ++t)
            second += std::to_string(t) + " ";
        const std::string file = SettingsFile("Gfx", "[Terrain]\nAlpha0=" + first + "\nAlpha1=" + second +
                                                         "\nAlpha15=63\n0-block=1 01 0\n0-pass=1 01 0\n7-pass=2 0a 5 1f 3\n7-block=1 0b 1\n"
                                                         "[Water]\nWaveEmitters=e0, e1, e2, e3, e4, e5, e6, e7\n");
        m_Tables.ReadAlphaRows(file.c_str());
        m_Tables.ReadTileLists(file.c_str());
        m_Tables.ReadWaveEmitters(file.c_str());
        m_Hash = std::make_unique<C3DTerrainSquareHash>(12, 4);
        m_Hash->Init();
        m_Square = m_Hash->FindOrGenerateTerrainSquare(Corner());
        m_Builder = std::make_unique<C3DTerrainBuilder>(&m_World, m_Tables, m_Grid, &m_Device.M());
        m_Builder->SetPlaceHook([this](uint8_t subtype, const CMapLocation& where) -> CMapLocatedElement* {
            CGraphicElement* element = CreateElement<CGraphicElement>(NullElementID, false);
            element->SetPosition(where);
            m_Placed.push_back({subtype, where.x, where.y});
            return element;
        });
    }
    void TearDown() override
    {
        m_Builder.reset();
        m_Hash.reset();
        TViewEngineFixture::TearDown();
    }
    CMapLocation Corner() const { return CMapLocation(m_Map, 16, 16); }
    bool Build() { return m_Builder->Build(Corner(), *m_Square); }
    size_t Quads(C3DTerrainSquare::TLayer layer) const { return m_Square->m_Layers[layer].size() / 4; }
    // The quad of cell (x, y) of the square in a layer built from one-type cells elsewhere.
    struct TPlaced
    {
        uint8_t m_SubType;
        int32_t m_X, m_Y;
    };

    CRecordingManagerFixture m_Device;
    CFixtureWorld m_World;
    C3DTerrainTables m_Tables;
    C3DTerrainGrid m_Grid;
    CBaseElement* m_Map = nullptr;
    std::unique_ptr<C3DTerrainSquareHash> m_Hash;
    C3DTerrainSquare* m_Square = nullptr;
    std::unique_ptr<C3DTerrainBuilder> m_Builder;
    std::vector<TPlaced> m_Placed;
};

TEST_F(C3DTerrainMeshBuildTest, LayersBlendByPriorityAndDropTheLowestOfFour)
{
    // Cell (16, 16) has four types at its corners; cell (20, 20) two; the rest one type.
    m_World.Set(16, 16, CFixtureWorld::Word(128, 1));
    m_World.Set(17, 16, CFixtureWorld::Word(128, 2));
    m_World.Set(16, 17, CFixtureWorld::Word(128, 3));
    m_World.Set(17, 17, CFixtureWorld::Word(128, 4));
    m_World.Set(21, 21, CFixtureWorld::Word(128, 40));
    ASSERT_TRUE(Build());
    // The four cells touching the block and the four touching (21, 21) blend.
    EXPECT_EQ(Quads(C3DTerrainSquare::tlBlendBase), 8u);
    EXPECT_EQ(Quads(C3DTerrainSquare::tlSingle), 248u);
    // Corners 0..3 of cell (16, 16) hold types 1, 2, 3, 4 (priorities 4, 3, 2, 1): 4 is dropped,
    // 3 is the base, 2 and 1 the overlays with their corner masks 2 and 1.
    const TTerrainVertex* base = nullptr;
    for (size_t q = 0; q < m_Square->m_Layers[C3DTerrainSquare::tlBlendBase].size(); q += 4)
        if (m_Square->m_Layers[C3DTerrainSquare::tlBlendBase][q].m_X == 0.f &&
            m_Square->m_Layers[C3DTerrainSquare::tlBlendBase][q].m_Y == 0.f)
            base = &m_Square->m_Layers[C3DTerrainSquare::tlBlendBase][q];
    ASSERT_NE(base, nullptr);
    const float margin = TTerrainAtlas::c_Margin;
    // Type 3's tile: column 3, row 0, quarter (a & 1, b & 1) = (1, 1) of cell 17, 17.
    EXPECT_FLOAT_EQ(base->m_U0, 3 * 0.125f + margin + TTerrainAtlas::c_TileSize / 4);
    EXPECT_FLOAT_EQ(base->m_V0, margin + TTerrainAtlas::c_TileSize / 4);
    // The first overlays belong to that cell: y outer, x inner, so it is the first cell.
    const auto& overlays = m_Square->m_Layers[C3DTerrainSquare::tlOverlay];
    ASSERT_GE(overlays.size(), 8u);
    EXPECT_FLOAT_EQ(overlays[0].m_U1, 2 * 0.0625f + margin);  // type 2 at corner 1: mask 2
    EXPECT_FLOAT_EQ(overlays[0].m_V1, margin);                // alpha row 0
    EXPECT_FLOAT_EQ(overlays[3].m_U1, 2 * 0.0625f + margin + TTerrainAtlas::c_MaskSize);
    EXPECT_FLOAT_EQ(overlays[3].m_V1, margin + TTerrainAtlas::c_MaskSize);
    EXPECT_FLOAT_EQ(overlays[4].m_U1, 1 * 0.0625f + margin);  // type 1 at corner 0: mask 1
    EXPECT_FLOAT_EQ(overlays[0].m_U0, 2 * 0.125f + margin + TTerrainAtlas::c_TileSize / 4);
    // Type 40 sits in alpha row 1: the mask row of its overlays (cells (20..21, 20..21)).
    const TTerrainVertex& last = overlays[overlays.size() - 4];
    EXPECT_FLOAT_EQ(last.m_V1, 0.0625f + margin);
    EXPECT_FLOAT_EQ(last.m_U1, 1 * 0.0625f + margin);  // cell (21, 21): 40 at corner 0 only
    // Overlays: 2 for the cell of four types, 2 + 2 + 1 for its neighbours of three, three and
    // two types, one each for the cells around (21, 21).
    EXPECT_EQ(Quads(C3DTerrainSquare::tlOverlay), 11u);
    // Everything reached the device in layer order.
    EXPECT_EQ(m_Square->m_TerrainBuffer.m_NumVertices, int32_t((248 + 8 + 11) * 4));
    EXPECT_EQ(m_Square->m_TerrainBuffer.m_VertexSize, 40);
}
TEST_F(C3DTerrainMeshBuildTest, UnchangedDataIsComparedAndLeftAloneChangedDataRebuilt)
{
    m_World.Set(20, 20, CFixtureWorld::Word(140, 7, false, true));  // a decoration
    m_World.m_Ticks[{1, 1}] = 10;
    ASSERT_TRUE(Build());
    ASSERT_EQ(m_Square->m_CreatedElements.size(), 1u);
    CMapLocatedElement* tree = m_Square->m_CreatedElements[0];
    EXPECT_EQ(m_Square->m_LastUpdateTime, 10u);
    // Nothing moved: not even compared.
    EXPECT_FALSE(Build());
    // A neighbour's tick moved, the data did not: compared and left alone, the same tree.
    m_World.m_Ticks[{2, 1}] = 20;
    EXPECT_FALSE(Build());
    ASSERT_EQ(m_Square->m_CreatedElements.size(), 1u);
    EXPECT_EQ(m_Square->m_CreatedElements[0], tree);
    EXPECT_EQ(m_Placed.size(), 1u);
    // A cell of the border the square reads changed: rebuilt, the tree made again.
    m_World.Set(33, 20, CFixtureWorld::Word(150, 0));
    m_World.m_Ticks[{1, 1}] = 21;
    EXPECT_TRUE(Build());
    EXPECT_EQ(m_Placed.size(), 2u);
    ASSERT_EQ(m_Square->m_CreatedElements.size(), 1u);
    EXPECT_EQ(m_Square->GetElementCount(), 1u);
    // A square whose tick went back (the server restarted its ticks) is built again, no stop.
    m_World.m_Ticks[{1, 1}] = 5;
    m_World.Set(20, 21, CFixtureWorld::Word(150, 0));
    EXPECT_TRUE(Build());
    EXPECT_EQ(m_Square->m_LastUpdateTime, 5u);
}

TEST_F(C3DTerrainMeshBuildTest, DecorationsShadowDecalsAndMarkers)
{
    // Cell (20, 30): pick k = 0, the first entry (0x0a) of type 7's pass list; blocked: 0x0b.
    m_World.Set(20, 30, CFixtureWorld::Word(128, 7, false, true));
    m_World.Set(21, 30, CFixtureWorld::Word(128, 7, true, true));
    m_World.Set(22, 30, CFixtureWorld::Word(128, 7, true, false));
    TTerrainBuildSettings settings;
    settings.m_MarkNonPassable = 0x33;
    m_Builder->SetSettings(settings);
    m_Builder->SetShadowHook([](uint8_t subtype) { return subtype == 0x0a ? 4.f : 0.f; });
    ASSERT_TRUE(Build());
    ASSERT_EQ(m_Placed.size(), 3u);
    EXPECT_EQ(m_Placed[0].m_SubType, 0x0a);
    EXPECT_EQ(m_Placed[0].m_X, 20);
    EXPECT_EQ(m_Placed[1].m_SubType, 0x0b);
    EXPECT_EQ(m_Placed[2].m_SubType, 0x33);  // blocked, no decoration
    EXPECT_EQ(m_Placed[2].m_X, 22);
    // One decal (only 0x0a casts a shadow): 4 x 4 vertices from cell - 1 to cell + 2.
    ASSERT_EQ(m_Square->m_Decals.size(), 16u);
    EXPECT_FLOAT_EQ(m_Square->m_Decals[0].m_X, 3.f);
    EXPECT_FLOAT_EQ(m_Square->m_Decals[0].m_Y, 13.f);
    EXPECT_FLOAT_EQ(m_Square->m_Decals[0].m_U, 0.5f - 1.5f / 4.f);
    EXPECT_FLOAT_EQ(m_Square->m_Decals[15].m_U, 0.5f + 1.5f / 4.f);
    // Rows in y, x inner, as the grid indices read them (the other way round faces down).
    EXPECT_FLOAT_EQ(m_Square->m_Decals[1].m_U, 0.5f - 0.5f / 4.f);
    EXPECT_FLOAT_EQ(m_Square->m_Decals[1].m_Y, 13.f);
    EXPECT_FLOAT_EQ(m_Square->m_Decals[4].m_V, 0.5f - 0.5f / 4.f);
    EXPECT_EQ(m_Square->m_DecalBuffer.m_NumVertices, 16);
    // No markers without the setting.
    m_Placed.clear();
    m_Builder->SetSettings(TTerrainBuildSettings{});
    m_World.Set(22, 31, CFixtureWorld::Word(128, 7, true, false));
    m_World.m_Ticks[{1, 1}] = 2;
    ASSERT_TRUE(Build());
    EXPECT_EQ(m_Placed.size(), 2u);
}

TEST_F(C3DTerrainMeshBuildTest, WaterAndWaves)
{
    // No vertex at or below the water level: no water.
    ASSERT_TRUE(Build());
    EXPECT_FALSE(m_Square->m_HasWater);
    EXPECT_TRUE(m_Square->m_Water.empty());
    // A lake in the square's low corner (height byte 110, -3 cells) under level -1.
    for (int32_t x = 14; x < 24; ++x)
        for (int32_t y = 14; y < 24; ++y)
            m_World.Set(x, y, CFixtureWorld::Word(110, 0));
    TTerrainBuildSettings settings;
    settings.m_WaterLevel = -1.f;
    settings.m_RenderWaves = true;
    settings.m_WaterAlpha0 = 0.f;
    settings.m_WaterAlpha1 = 1.f;
    settings.m_WaterDepth0 = 0.f;
    settings.m_WaterDepth1 = -2.f;
    m_Builder->SetSettings(settings);
    m_World.m_Ticks[{1, 1}] = 2;
    ASSERT_TRUE(Build());
    EXPECT_TRUE(m_Square->m_HasWater);
    ASSERT_EQ(m_Square->m_Water.size(), 25u);
    EXPECT_EQ(m_Square->m_WaterBuffer.m_NumVertices, 25);
    EXPECT_FLOAT_EQ(m_Square->m_Water[6].m_X, 4.f);
    EXPECT_FLOAT_EQ(m_Square->m_Water[6].m_Y, 4.f);
    EXPECT_FLOAT_EQ(m_Square->m_Water[6].m_Z, -1.f);
    EXPECT_FLOAT_EQ(m_Square->m_Water[6].m_U, 0.25f);
    EXPECT_EQ(m_Square->m_Water[6].m_Colour, 0xFFFFFFFFu);   // -3 is below -1 - 2: full
    EXPECT_EQ(m_Square->m_Water[24].m_Colour, 0x00FFFFFFu);  // dry ground
    EXPECT_FLOAT_EQ(m_Square->m_LowestHeight, -3.f);
    EXPECT_FLOAT_EQ(m_Square->m_HighestHeight, 0.f);
    // Waves along the shore, never side by side, with the emitter table's subtypes.
    ASSERT_FALSE(m_Placed.empty());
    for (const TPlaced& wave : m_Placed)
    {
        EXPECT_EQ(wave.m_SubType & 0xF0, 0xE0);
        EXPECT_LT(wave.m_X, 24);
        for (const TPlaced& other : m_Placed)
        {
            const int32_t dx = wave.m_X - other.m_X;
            const int32_t dy = wave.m_Y - other.m_Y;
            EXPECT_FALSE((dx == 1 && dy == 0) || (dx == 0 && dy == 1) || (dx == 1 && dy == 1));
        }
    }
}

TEST(C3DTerrainMeshTest, CellCornerGridAndMarkSquares)
{
    const C3DTerrainGrid plain(0), borders(1), cells(2);
    // Corner 3 of cell (3, 4): (4, 5), coordinates (5 / 18, 6 / 18).
    EXPECT_FLOAT_EQ(plain.Corner(3, 4, 3).m_X, 4.f);
    EXPECT_FLOAT_EQ(plain.Corner(3, 4, 3).m_Y, 5.f);
    EXPECT_FLOAT_EQ(plain.Corner(3, 4, 3).m_U, 5.f / 18.f);
    EXPECT_FLOAT_EQ(plain.Corner(-1, -1, 0).m_U, 0.f);
    EXPECT_FLOAT_EQ(plain.Corner(16, 16, 3).m_V, 1.f);
    // Border cells (-1 and 15 in an axis) shrink by 0.95 with 1 and 2; the others by 0.98 with 2.
    EXPECT_FLOAT_EQ(borders.Corner(15, 4, 3).m_X, 15.95f);
    EXPECT_FLOAT_EQ(borders.Corner(15, 4, 3).m_Y, 5.f);
    EXPECT_FLOAT_EQ(borders.Corner(-1, 4, 1).m_X, -0.05f);
    EXPECT_FLOAT_EQ(cells.Corner(15, 4, 3).m_X, 15.95f);
    EXPECT_FLOAT_EQ(cells.Corner(15, 4, 3).m_Y, 4.98f);
    EXPECT_FLOAT_EQ(cells.Corner(15, 4, 3).m_U, 17.f / 18.f);  // texture coordinates unchanged
}

TEST(C3DTerrainMeshTest, TileVariantPercentsWorkedByHand)
{
    struct TCase
    {
        int32_t a, b, percent;
    };
    // (2, 1): c = 7654391, >> 10 = 7474, mod 173 = 35, x 100 / 173 = 20. The large ones wrap.
    const TCase cases[] = {{1, 1, 0}, {2, 1, 20}, {3, 1, 20}, {4, 1, 41}, {17, 33, 41}, {1000, 2000, 73}, {-5, 7, 21}, {100000, 100000, 93}};
    for (const TCase& c : cases)
        EXPECT_EQ(TileVariantPercent(c.a, c.b), c.percent) << c.a << "," << c.b;
    // Cells 1 and 2 of a row (a = 2, 3) share one variant; cells 2 and 3 (a = 3, 4) need not.
    EXPECT_EQ(TileVariantPercent(2, 9), TileVariantPercent(3, 9));
    EXPECT_NE(TileVariantPercent(3, 1), TileVariantPercent(4, 1));

    const int32_t cumulative[4] = {25, 50, 75, 100};
    EXPECT_EQ(TileVariant(0, cumulative), 0);
    EXPECT_EQ(TileVariant(25, cumulative), 1);
    EXPECT_EQ(TileVariant(99, cumulative), 3);
    const int32_t none[4] = {0, 0, 0, 0};
    EXPECT_EQ(TileVariant(50, none), 0);
}

TEST(C3DTerrainMeshTest, DecorationPicksWorkedByHand)
{
    struct TCase
    {
        int32_t x, y, k;
    };
    // (20, 30): 6012130 >> 6 = 93939 = 543 x 173. The large ones wrap in 32 bits.
    const TCase cases[] = {{1, 1, 165}, {20, 30, 0}, {-7, 9, 169}, {50000, 60000, 61}, {4096, 4096, 145}};
    for (const TCase& c : cases)
        EXPECT_EQ(DecorationPick(c.x, c.y), c.k) << c.x << "," << c.y;
}

TEST(C3DTerrainMeshTest, WaterDepthFraction)
{
    struct TCase
    {
        float h, d0, d1;
        bool curve;
        float f;
    };
    // Level 2: shore at 2 + d0, full at 2 + d1.
    const TCase cases[] = {
        {5.f, 1.f, -1.f, false, 0.f},
        {-5.f, 1.f, -1.f, false, 1.f},
        {2.f, 1.f, -1.f, false, 0.5f},
        {2.f, 1.f, -1.f, true, 0.875f},
        {3.f, 1.f, -1.f, false, 0.f},
        {1.f, 1.f, -1.f, false, 1.f},
        // Equal depths: full at and below the one depth, none above; no division by zero.
        {2.5f, 0.5f, 0.5f, false, 1.f},
        {2.6f, 0.5f, 0.5f, false, 0.f},
        {1.f, 0.5f, 0.5f, true, 1.f},
    };
    for (const TCase& c : cases)
    {
        const float f = WaterDepthFraction(c.h, 2.f, c.d0, c.d1, c.curve);
        EXPECT_FALSE(std::isnan(f));
        EXPECT_FLOAT_EQ(f, c.f) << c.h << " " << c.d0 << " " << c.d1 << " " << c.curve;
    }
    EXPECT_EQ(WaterColour(0.f, 0.2f, 0.8f), 0x33FFFFFFu);
    EXPECT_EQ(WaterColour(1.f, 0.2f, 0.8f), 0xCCFFFFFFu);
    EXPECT_EQ(WaterColour(0.5f, 0.f, 1.f), 0x7FFFFFFFu);
}

TEST(C3DTerrainMeshTest, WaveEmitterIndexTable)
{
    struct TCase
    {
        bool xpu, xpa, xmu, xma, ypu, ypa, ymu, yma;
        int32_t index;
    };
    const TCase cases[] = {
        // x: under beyond, above before
        {1, 0, 0, 1, 0, 1, 1, 0, 4},
        {1, 0, 0, 1, 1, 0, 0, 1, 6},
        {1, 0, 0, 1, 0, 0, 0, 0, 5},
        // x: under before, above beyond
        {0, 1, 1, 0, 0, 1, 1, 0, 2},
        {0, 1, 1, 0, 1, 0, 0, 1, 0},
        {0, 1, 1, 0, 1, 0, 1, 0, 1},
        // x flat: by y alone, or no wave
        {1, 0, 1, 0, 0, 1, 1, 0, 7},
        {0, 0, 0, 0, 1, 0, 0, 1, 3},
        {1, 0, 1, 0, 1, 0, 1, 0, -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WaveEmitterIndex({c.xpu, c.xpa, c.xmu, c.xma, c.ypu, c.ypa, c.ymu, c.yma}), c.index)
            << "case " << (&c - cases);
}

TEST(C3DTerrainMeshTest, WavesNeverSideBySide)
{
    // A shore running diagonally and a lake: many cells qualify.
    float heights[19][19];
    for (int32_t x = 0; x < 19; ++x)
        for (int32_t y = 0; y < 19; ++y)
            heights[x][y] = float((x + y) % 5) - 2.f + ((x * 7 + y * 3) % 4 == 0 ? 3.f : 0.f);
    int32_t waves[16][16];
    PlaceWaves(heights, 0.5f, waves);
    int placed = 0;
    for (int32_t x = 0; x < 16; ++x)
        for (int32_t y = 0; y < 16; ++y)
        {
            if (waves[x][y] < 0)
                continue;
            ++placed;
            EXPECT_LT(heights[x + 1][y + 1], 0.5f);  // only under water
            EXPECT_FALSE(x > 0 && waves[x - 1][y] >= 0) << x << "," << y;
            EXPECT_FALSE(y > 0 && waves[x][y - 1] >= 0) << x << "," << y;
            EXPECT_FALSE(x > 0 && y > 0 && waves[x - 1][y - 1] >= 0) << x << "," << y;
        }
    EXPECT_GT(placed, 10);
    // Dry land: none.
    for (auto& column : heights)
        for (float& h : column)
            h = 4.f;
    PlaceWaves(heights, 0.5f, waves);
    for (auto& column : waves)
        for (int32_t w : column)
            EXPECT_EQ(w, -1);
}
}  // namespace
