#include <gtest/gtest.h>
#include <algorithm>
#include "bedrock/elements/CGraphicElement.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "faceplate/graphics/animation/C3DAnimations.h"
#include "faceplate/graphics/objects/tests/ObjectTestSupport.h"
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
        if (!m_Map)
        {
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
        for (int32_t y : {32, 48})
        {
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
    Start("[Light]\nTerrainLightAmbient=0x00405060\nMMILightAmbient=0x00101010\n");
    m_View->GetCamera().SetCenter(AccurateLocation(Cell(48, 48), 0.5f, 0.5f));
    m_View->UpdateVisibleTerrain(1000);
    // The frame before ended with the interface's lights; the ground takes its own.
    m_View->ApplyLightGroup(C3DLightSettings::lgMMI);
    m_Recording->ClearCalls();
    m_View->DrawTerrainPass(1000);
    const std::vector<std::string>& calls = m_Recording->GetCalls();
    const auto count = std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
        return call.rfind("DrawIndexedPrimitive 4 0 0 1024", 0) == 0;
    });
    EXPECT_EQ(count, 4) << "one single-quad layer of 256 cells a square";
    EXPECT_EQ(m_View->GetManager()->GetCurrentSetup(), C3DTerrainDrawer::c_SetupEnd);
    EXPECT_EQ(m_Recording->GetRenderState(grsAmbient), 0x00405060u);
}

namespace
{
// The same world with the client's player owning elements on it, so their squares are
// active; the water lies at height byte 130, so only the hill stands above it.
class C3DGraphicsTerrainElementsTest : public C3DGraphicsTerrainTest
{
protected:
    static constexpr uint8_t c_UnitType = 40;  // a moving element the view draws

    void SetUp() override
    {
        C3DGraphicsTerrainTest::SetUp();
        m_Core.GetTimer()->SetTickPeriod(1000);
        m_Map = Make<CBaseElement>(0x4000);
        m_Map->SetType(1);
        m_Map->SetStateAndTicking(esPresent);
        m_Player = Make<CBaseElement>(0x3000);
        m_Player->SetType(2);
        m_Player->SetStateAndTicking(esPresent);
        m_Core.GetRevPosHT()->m_HTController = m_Player;
        m_Core.GetEngineElementTypeMngr()->RegisterElementClass(c_UnitType, CMovingElement::c_ElementType,
                                                                &ElementFactory<CMovingElement>, sizeof(CMovingElement),
                                                                0, "Unit", "", 0.f, nullptr, esPresent, false);
        m_Res.m_Lines[30 << 16 | 1 << 8] = "Shadow.quad 1.0 ShadowSize=1.5";
        m_Res.m_Lines[30 << 16 | 2 << 8] = "Shadow.quad 1.0 ShadowSize=1.5 Hover=W";
        m_Res.m_Lines[14 << 16 | 9 << 8] = "Shadow.quad 2.0 ShadowSize=1.0 Static";
    }
    void TearDown() override
    {
        m_View.reset();
        for (CMapLocatedElement* element : m_Placed)
            element->SetPosition(NULLPOINT);
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        m_Core.GetRevPosHT()->m_HTController = nullptr;
        C3DGraphicsTerrainTest::TearDown();
    }
    template <class T>
    T* Placed(uint32_t low, uint8_t type, uint8_t graphicType, uint8_t subtype, int32_t x, int32_t y)
    {
        T* element = Make<T>(low);
        element->SetType(type);
        element->SetStateAndTicking(esPresent);
        element->SetGraphicType(graphicType, subtype, 0);
        element->ChangeController(*m_Player, false, false);
        element->SetPosition(Cell(x, y));
        m_Placed.push_back(element);
        return element;
    }
    C3DAnimations* Driver(CDrawableElement* element)
    {
        return dynamic_cast<C3DAnimations*>(element->GetAnimations());
    }

    CBaseElement* m_Player = nullptr;
    CLineResManager m_Res;
    std::vector<CMapLocatedElement*> m_Placed;
};
}  // namespace

// Standing elements shade the squares they reach; units on observed squares get ground
// markers instead: one hover circle, the selection circles, then the shadows; a unit whose
// definition floats on water and that stands in the water gets none.
TEST_F(C3DGraphicsTerrainElementsTest, ElementsShadeTheirSquaresAndUnitsGetGroundMarkers)
{
    Start("[Water]\nWaterLevel=130\n");
    m_View->GetContentDatabase()->SetResManager(&m_Res);
    m_View->SetPreferences(TGraphicsPreferences{});
    m_View->ApplyPreferences();
    ASSERT_NE(m_View->GetShadowMap(), nullptr);
    m_View->GetCamera().SetCenter(AccurateLocation(Cell(48, 48), 0.5f, 0.5f));
    CGraphicElement* stone = Placed<CGraphicElement>(0x5001, CGraphicElement::c_ElementType, 14, 9, 40, 40);
    CMovingElement* hovered = Placed<CMovingElement>(0x5002, c_UnitType, 30, 1, 36, 36);
    CMovingElement* selected = Placed<CMovingElement>(0x5003, c_UnitType, 30, 1, 44, 36);
    CMovingElement* plain = Placed<CMovingElement>(0x5004, c_UnitType, 30, 1, 36, 44);
    CMovingElement* floating = Placed<CMovingElement>(0x5005, c_UnitType, 30, 2, 40, 36);
    CMovingElement* ashore = Placed<CMovingElement>(0x5006, c_UnitType, 30, 2, 49, 49);
    Core()->m_LastTick.store(50);
    m_View->OnTick();
    ASSERT_EQ(m_View->GetVisibleElements().size(), 6u);
    for (CMovingElement* unit : {hovered, selected, plain, floating, ashore})
        ASSERT_NE(Driver(unit), nullptr);
    Driver(hovered)->m_Hovered = 1;
    Driver(selected)->m_Selected = 1;
    Driver(selected)->m_Hovered = 1;  // a second hover circle is not drawn
    m_View->UpdateVisibleTerrain(1000);
    m_Recording->ClearCalls();
    m_View->DrawTerrainPass(1000);

    // The stone's square renders its shadow texture (the stone is no unit).
    const std::vector<std::string>& calls = m_Recording->GetCalls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.rfind("SetRenderTarget", 0) == 0; }),
              2)
        << "into the shadow target and back, for square (32, 32) only";
    (void)stone;

    // Hover, selection (the second hovered unit), then two shadows: the unit ashore on the
    // hill and the plain one; the floating unit in the water has none.
    const std::vector<Graphics::TDecalVertex>& markers = m_View->GetTerrainDrawer()->GetMarkerVertices();
    ASSERT_EQ(markers.size(), 4u * 16u);
    // Relative to the terrain origin (32, 32), from one cell before the centre cell.
    const auto first = [&](size_t marker) { return std::pair(markers[marker * 16].m_X, markers[marker * 16].m_Y); };
    EXPECT_EQ(first(0), std::pair(3.f, 3.f)) << "hovered at (36, 36)";
    EXPECT_EQ(first(1), std::pair(11.f, 3.f)) << "selected at (44, 36)";
    EXPECT_EQ(first(2), std::pair(3.f, 11.f)) << "plain at (36, 44)";
    EXPECT_EQ(first(3), std::pair(16.f, 16.f)) << "ashore at (49, 49)";
}
