#include <gtest/gtest.h>
#include <algorithm>
#include "bedrock/elements/CGraphicElement.h"
#include "faceplate/graphics/camera/C3DTerrainSource.h"
#include "faceplate/graphics/terrain/C3DFogOfWar.h"
#include "faceplate/graphics/terrain/C3DTerrainDrawer.h"
#include "faceplate/graphics/terrain/C3DTerrainSquare.h"
#include "faceplate/graphics/view/tests/C3DGraphicsTestSupport.h"

using namespace Graphics;

namespace
{
// Flat ground of type 0 seen at tick 50 below x 64, a decoration at (40, 40), a hill at
// (48, 48) to (51, 51); the cluster value of every square is `m_Cluster`.
class CViewWorld final : public C3DTerrainSource
{
public:
    uint32_t GetCellWord(const CMapLocation& where) override
    {
        const uint32_t height = where.x >= 48 && where.x < 52 && where.y >= 48 && where.y < 52 ? 140u : 128u;
        const uint32_t stamp = where.x < 64 ? 50u : 0u;
        const uint32_t decoration = where.x == 40 && where.y == 40 ? 0x8000u : 0u;
        return height | decoration | (stamp << 16);
    }
    uint32_t GetHighestHeight(const CMapLocation&) override { return 140; }
    int32_t GetSquareStatus(const CMapLocation&) override { return c_SightStatus; }
    uint32_t GetModificationTick(const CMapLocation&) override { return m_Modified; }
    uint32_t GetClusterValue(const CMapLocation&) override { return m_Cluster; }

    uint32_t m_Modified = 1;
    uint32_t m_Cluster = c_NoCluster;
};

// A started, active view reading the world above; squares (32, 32) to (48, 48) in view.
class C3DGraphicsTerrainTest : public TViewFixture
{
protected:
    void Start(const std::string& gfx = {})
    {
        ASSERT_TRUE(StartView(gfx));
        m_View->m_RealTerrain = true;
        m_View->SetTerrainSource(&m_World);
        if (!m_Map) {
            m_Map = Make<CBaseElement>(0x4000);
            m_Map->SetType(1);
        }
        m_View->SetActive(true);
        m_View->SetVisibleCellRect(Cell(32, 32), Cell(63, 63));
        Core()->m_LastTick.store(50);
        m_View->OnTick();
    }
    CMapLocation Cell(int32_t x, int32_t y) const { return CMapLocation(m_Map, x, y); }
    C3DTerrainSquare* Square(int32_t x, int32_t y) { return m_View->GetTerrainHash().FindTerrainSquare(Cell(x, y)); }

    CViewWorld m_World;
    CBaseElement* m_Map = nullptr;
};
}  // namespace

TEST_F(C3DGraphicsTerrainTest, VisibleSquaresAreBuiltOnceWithTheirDecorationsAndFog)
{
    Start();
    m_View->UpdateVisibleTerrain(1000);
    for (int32_t x : {32, 48})
        for (int32_t y : {32, 48}) {
            C3DTerrainSquare* square = Square(x, y);
            ASSERT_NE(square, nullptr);
            EXPECT_TRUE(square->m_GraphicsInited);
            EXPECT_FALSE(square->m_CompletelyFogged);
            EXPECT_EQ(square->m_Layers[C3DTerrainSquare::tlSingle].size(), 256u * 4u);
        }
    const int builds = m_View->m_TerrainBuilds;
    EXPECT_GT(Square(48, 48)->m_HighestHeight, 1.f) << "the hill";
    EXPECT_TRUE(m_Log.Contains("Available memory: "));

    // The decoration: the view's own element, listed once in its square, with a record.
    C3DTerrainSquare& first = *Square(32, 32);
    ASSERT_EQ(first.m_CreatedElements.size(), 1u);
    CMapLocatedElement* tree = first.m_CreatedElements[0];
    EXPECT_EQ(tree->GetUniqueID(), NullElementID);
    EXPECT_EQ(tree->GetPosition(), Cell(40, 40));
    EXPECT_EQ(std::count(first.GetElements().begin(), first.GetElements().end(), tree), 1);
    CGraphicElement* graphic = dynamic_cast<CGraphicElement*>(tree);
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->GetGraphicType(), 14);
    EXPECT_EQ(graphic->GetGraphicSubtype(), 1) << "terrain 0's pass list";
    EXPECT_NE(graphic->GetAnimations(), nullptr);

    // Seen: one fog texture a square. The next frame of the same tick changes nothing.
    Graphics::C3DFogOfWar& fog = *m_View->GetFogOfWar();
    EXPECT_EQ(fog.GetInUseCount(), 4u);
    m_View->UpdateVisibleTerrain(1010);
    EXPECT_EQ(m_View->m_TerrainBuilds, builds);
    EXPECT_EQ(first.m_CreatedElements, std::vector<CMapLocatedElement*>{tree});
    EXPECT_EQ(fog.GetCreatedCount(), 4u);

    // The view moves away: the squares left behind give their textures back, and the unseen
    // squares in view need none.
    m_View->SetVisibleCellRect(Cell(132, 132), Cell(163, 163));
    EXPECT_EQ(fog.GetInUseCount(), 0u);
    EXPECT_EQ(fog.GetFreeCount(), 4u);
    EXPECT_TRUE(first.m_CompletelyFogged);
    m_View->UpdateVisibleTerrain(1020);
    EXPECT_EQ(fog.GetCreatedCount(), 4u);
    EXPECT_TRUE(Square(144, 144)->m_CompletelyFogged);
}

TEST_F(C3DGraphicsTerrainTest, TerrainChangesQueueOncePerSquareInARow)
{
    Start();
    for (const CMapLocation& where : {Cell(40, 40), Cell(41, 47), Cell(70, 40), Cell(40, 33)})
        m_View->OnTerrainChanged(where);
    EXPECT_EQ(m_View->GetPendingTerrainChanges(), 3u) << "A, A, B, A";
}

TEST_F(C3DGraphicsTerrainTest, ChangedTerrainRebuildsItsSquareInTheTick)
{
    Start();
    m_View->UpdateVisibleTerrain(1000);
    CMapLocatedElement* tree = Square(32, 32)->m_CreatedElements.at(0);
    // Only the tick moved: compared, kept, the same decoration.
    m_World.m_Modified = 60;
    m_View->OnTerrainChanged(Cell(40, 40));
    Core()->m_LastTick.store(51);
    m_View->OnTick();
    EXPECT_EQ(Square(32, 32)->m_CreatedElements, std::vector<CMapLocatedElement*>{tree});
    EXPECT_TRUE(m_Log.Contains("data hasn't changed"));
}

TEST_F(C3DGraphicsTerrainTest, MarkClustersShowsASquareOfAnotherClusterAsOneType)
{
    m_World.m_Cluster = 3;
    Start("[General]\nMarkClusters=1\n");
    m_View->UpdateVisibleTerrain(2000);
    C3DTerrainSquare& square = *Square(32, 32);
    ASSERT_TRUE(square.m_GraphicsInited);
    EXPECT_TRUE(square.m_Layers[C3DTerrainSquare::tlBlendBase].empty());
    const float u = square.m_Layers[C3DTerrainSquare::tlSingle][0].m_U0;
    const float v = square.m_Layers[C3DTerrainSquare::tlSingle][0].m_V0;
    EXPECT_NEAR(u, float(45 & 7) * 0.125f, 0.07f) << "type 45 below cluster value 6; v " << v;
    EXPECT_NEAR(v, float(45 / 8) * 0.125f, 0.07f) << "u " << u;
}

TEST_F(C3DGraphicsTerrainTest, TheTerrainPassDrawsTheVisibleSquaresWithTheirFog)
{
    Start();
    m_View->GetCamera().SetCenter(AccurateLocation(Cell(48, 48), 0.5f, 0.5f));
    m_View->UpdateVisibleTerrain(1000);
    m_Recording->ClearCalls();
    m_View->DrawTerrainPass(1000);
    const std::vector<std::string>& calls = m_Recording->GetCalls();
    const auto count = std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
        return call.rfind("DrawIndexedPrimitive 4 0 0 1024", 0) == 0;
    });
    EXPECT_EQ(count, 4) << "one single-quad layer of 256 cells a square";
    EXPECT_EQ(m_View->GetManager()->GetCurrentSetup(), C3DTerrainDrawer::c_SetupEnd);
}
