/*
 * Runs the terrain drawer on a recording device and checks the list of device calls it leaves
 * behind, so no pixel is looked at. A small made-up world feeds the fog and the builder; the
 * drawer combines both with a square hash and a set of tiny textures told apart by serial number.
 * Tests first update the square's fog, then change the square or the frame settings, and trace one
 * or more DrawTerrain calls. They never build the mesh themselves: the drawer does that through
 * the builder it was given. The last test needs no device and checks the shadow window and the
 * queue of changed squares.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CGraphicElement.h"
#include "faceplate/graphics/camera/C3DTerrainSource.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/terrain/C3DFogOfWar.h"
#include "faceplate/graphics/terrain/C3DTerrainBuilder.h"
#include "faceplate/graphics/terrain/C3DTerrainDrawer.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "platform/device/CGfxTexture.h"
#include "faceplate/graphics/view/C3DTerrainTables.h"
#include "faceplate/graphics/view/tests/TViewEngineFixture.h"

using namespace Graphics;

namespace
{
// Flat ground: type 0 except a band of type 1 in x 20 to 23, seen at tick 50 in x below 24.
class CBandWorld final : public C3DTerrainSource
{
public:
    uint32_t GetCellWord(const CMapLocation& where) override
    {
        // The band is 4 cells wide, so only the cells at x 19 and x 23 have corners of both types;
        // those two columns are the blended cells the draw counts rest on.
        const uint32_t type = where.x >= 20 && where.x < 24 ? 1u : 0u;
        const uint32_t stamp = where.x < (m_Blind ? 22 : 24) ? 50u : 0u;
        // The decoration bit on one cell gives the square its single tree, and through the shadow
        // hook its single decal.
        const uint32_t decoration = where.x == 18 && where.y == 18 ? 0x8000u : 0u;
        // Height sits in the low byte, the type from bit 8, the decoration flag in bit 15 and the
        // sight stamp in the upper half. Cell (20, 16) gives 0x00320180: stamp 50, type 1, height
        // 128.
        return 128u | (type << 8) | decoration | (stamp << 16);
    }
    uint32_t GetHighestHeight(const CMapLocation&) override { return 128; }
    int32_t GetSquareStatus(const CMapLocation&) override { return c_SightStatus; }
    // The tick never moves, so the builder has no reason to rebuild the square between two traces
    // of one test. Switching m_Blind therefore changes the fog and leaves the mesh as it was.
    uint32_t GetModificationTick(const CMapLocation&) override { return 1; }

    bool m_Blind = false;  // the band is no longer seen
};

// A failed creation is reported as a test failure but the texture object is still returned, so the
// caller gets no null pointer.
TFogTexturePtr Texture(uint32_t side, bool target = false)
{
    TFogTexturePtr texture(new C3DRuntimeTexture());
    EXPECT_TRUE(target ? texture->CreateRenderTarget(side, side, gfA8R8G8B8) : texture->Create(side, side, gfA8R8G8B8));
    return texture;
}

// One square (16, 16) of the band world drawn on the recording device.
class C3DTerrainDrawTest : public TViewEngineFixture
{
protected:
    void SetUp() override
    {
        TViewEngineFixture::SetUp();
        ASSERT_TRUE(m_Device.Start());
        m_Content = std::make_unique<C3DContentManager>(m_Device.M());
        m_Map = Make<CBaseElement>(0x4000);
        m_Map->SetType(1);
        // All 64 types share one alpha row in rising order. Priorities run lowest first, so type 0
        // is the base of a blended cell and type 1 its overlay.
        std::string row;
        for (int t = 0; t < 64; ++t)
            row += std::to_string(t) + " ";
        // The pass list of type 0 names subtype 05, the one subtype the shadow hook below gives a
        // size; a change to either must be made in both or the decal disappears.
        const std::string file = SettingsFile("Gfx", "[Terrain]\nAlpha0=" + row + "\n0-block=1 01 0\n0-pass=1 05 1\n");
        m_Tables.ReadAlphaRows(file.c_str());
        m_Tables.ReadTileLists(file.c_str());
        m_Hash = std::make_unique<C3DTerrainSquareHash>(12, 4);
        m_Hash->Init();
        m_Fog = std::make_unique<C3DFogOfWar>(&m_World);
        m_Builder = std::make_unique<C3DTerrainBuilder>(&m_World, m_Tables, m_Grid, &m_Device.M());
        m_Builder->SetShadowHook([](uint8_t subtype) { return subtype == 5 ? 2.f : 0.f; });
        m_Drawer = std::make_unique<C3DTerrainDrawer>(m_Device.M(), *m_Hash, *m_Fog, *m_Builder);
        // The size and content of these textures do not matter. Each only has to be an object of
        // its own, so that its serial identifies it in the trace.
        for (auto* slot : {&m_Terrains, &m_Alpha, &m_FullFog, &m_Shadow, &m_UnitShadow, &m_Selected, &m_Highlighted})
            *slot = Texture(4);
        m_Target = Texture(64, true);
        // The list is filled by position, so it must follow the order in which the drawer's
        // texture structure declares its members.
        m_Drawer->SetTextures({m_Terrains.get(), m_Alpha.get(), m_FullFog.get(), m_Shadow.get(), m_Target.get(),
                               m_UnitShadow.get(), m_Selected.get(), m_Highlighted.get()});
        // Lower and upper corner are 16 cells apart in both axes, which limits the frame to one
        // square.
        m_Frame.m_Lower = Corner();
        m_Frame.m_Upper = CMapLocation(m_Map, 32, 32);
        m_Frame.m_CentreX = 24.5f;
        m_Frame.m_CentreY = 24.f;
    }
    void TearDown() override
    {
        // The drawer was built on the hash, the fog and the builder, so it goes before them;
        // everything that came from the device goes before the base fixture is taken down.
        m_Drawer.reset();
        m_Builder.reset();
        m_Hash.reset();
        m_Fog.reset();
        for (auto* slot : {&m_Terrains, &m_Alpha, &m_FullFog, &m_Shadow, &m_UnitShadow, &m_Selected, &m_Highlighted,
                           &m_Target})
            slot->reset();
        m_Content.reset();
        TViewEngineFixture::TearDown();
    }
    CMapLocation Corner() const { return CMapLocation(m_Map, 16, 16); }
    // The first call creates the square and later calls find the same one, so flags and fog set
    // through it are what the next DrawTerrain sees.
    C3DTerrainSquare& Square() { return *m_Hash->FindOrGenerateTerrainSquare(Corner()); }
    std::vector<std::string> Trace(const std::map<std::pair<int32_t, int32_t>, std::vector<CMapLocatedElement*>>& lists,
                                   uint32_t time = 1000, const std::vector<C3DTerrainDrawer::TMarker>& markers = {})
    {
        // Only calls matching these names are kept; "SetTexture" also lets SetTextureStageState
        // through. A test that expects a new kind of call, or the absence of one, needs its name
        // here, or the absence would hold whatever the drawer did.
        return m_Device.CallsOf([&] { m_Drawer->DrawTerrain(time, m_Frame, lists, markers); },
                                {"SetTexture", "DrawIndexedPrimitive", "ApplyStateBlock", "SetRenderState 137",
                                 "SetRenderState 60", "SetRenderTarget", "Clear", "Draw"});
    }
    // The call binding `texture` to `stage`.
    static std::string Bind(uint32_t stage, const C3DRuntimeTexture* texture)
    {
        return "SetTexture " + std::to_string(stage) + " tex#" + std::to_string(texture->GetD3DTexture(0.f)->GetSerial());
    }
    // Compares only the beginning of each recorded call, so an expected string may leave off
    // trailing arguments: "SetRenderTarget" fits any target. Returns the index of the first match
    // at or after `from`, or -1.
    static int32_t Find(const std::vector<std::string>& calls, const std::string& call, int32_t from = 0)
    {
        for (size_t i = size_t(from); i < calls.size(); ++i)
            if (calls[i].compare(0, call.size(), call) == 0)
                return int32_t(i);
        return -1;
    }
    // The calls appear in this order.
    static void ExpectInOrder(const std::vector<std::string>& calls, const std::vector<std::string>& expected)
    {
        // The search resumes just behind each match. Other calls may lie in between, and a string
        // listed twice must occur twice. A missing call ends this helper only; the calling test
        // goes on.
        int32_t at = 0;
        for (const std::string& call : expected)
        {
            const int32_t found = Find(calls, call, at);
            ASSERT_GE(found, 0) << "missing after call " << at << ": " << call;
            at = found + 1;
        }
    }

    CRecordingManagerFixture m_Device;
    std::unique_ptr<C3DContentManager> m_Content;
    CBandWorld m_World;
    C3DTerrainTables m_Tables;
    C3DTerrainGrid m_Grid;
    CBaseElement* m_Map = nullptr;
    std::unique_ptr<C3DTerrainSquareHash> m_Hash;
    std::unique_ptr<C3DFogOfWar> m_Fog;
    std::unique_ptr<C3DTerrainBuilder> m_Builder;
    std::unique_ptr<C3DTerrainDrawer> m_Drawer;
    TFogTexturePtr m_Terrains, m_Alpha, m_FullFog, m_Shadow, m_UnitShadow, m_Selected, m_Highlighted, m_Target;
    C3DTerrainDrawer::TFrame m_Frame;
};

TEST_F(C3DTerrainDrawTest, LayersWithTheFogTextureOnStageOne)
{
    // The fog texture has to exist before the trace, because the expected bindings are written
    // with its serial.
    m_Fog->UpdateSquareFog(Corner(), Square(), 900, 50);
    C3DRuntimeTexture* fog = Square().GetFogTexture();
    ASSERT_NE(fog, nullptr);
    const std::vector<std::string> calls = Trace({});
    // The numbers after the primitive type are the first vertex, the lowest index and the vertex
    // count, at 4 vertices a cell. Of 256 cells 2 x 16 are blended, so the singles take 224 x 4 =
    // 896 vertices, the bases start at 896 with 32 x 4 = 128, and the overlays at 1024.
    const std::string singles = "DrawIndexedPrimitive 4 0 0 896";  // 224 one-type cells
    const std::string bases = "DrawIndexedPrimitive 4 896 0 128";  // 32 cells on the band's edges
    const std::string overlays = "DrawIndexedPrimitive 4 1024 0 128";
    // One-type cells get their fog from stage 1 in the same draw. Blended cells need stage 1 for
    // the alpha masks, so their fog follows as a second pass over the base quads, with render
    // state 137 switched off and then restored.
    ExpectInOrder(calls, {"SetTextureStageState 1 1 13", "SetTextureStageState 1 4 3", Bind(1, fog),
                          Bind(0, m_Terrains.get()), singles, "SetTextureStageState 1 1 1", bases,
                          "SetTextureStageState 1 4 2", Bind(1, m_Alpha.get()), "SetTextureStageState 1 1 5", overlays,
                          "SetRenderState 137 0", Bind(1, fog), bases, "SetRenderState 137 1"});
    EXPECT_EQ(Find(calls, "SetRenderTarget"), -1);  // nothing to shade: no shadow texture
    EXPECT_EQ(m_Device.M().GetCurrentSetup(), C3DTerrainDrawer::c_SetupEnd);

    // Completely fogged: the full-fog texture. Fog of war off: stage 1 off, no second pass.
    Square().m_CompletelyFogged = true;
    ExpectInOrder(Trace({}), {"SetTextureStageState 1 1 13", Bind(1, m_FullFog.get()), singles});
    // The square is still marked completely fogged here, so the setting is tried against the
    // strongest fog case.
    m_Frame.m_DrawFogOfWar = false;
    const std::vector<std::string> plain = Trace({});
    ExpectInOrder(plain, {"SetTextureStageState 1 1 1", singles, bases, overlays});
    EXPECT_EQ(Find(plain, "SetRenderState 137 0"), -1);
}

TEST_F(C3DTerrainDrawTest, ElementsGiveTheSquareAShadowTexture)
{
    m_Fog->UpdateSquareFog(Corner(), Square(), 900, 50);
    CGraphicElement* unit = Make<CGraphicElement>(0x10);
    unit->SetPosition(CMapLocation(m_Map, 20, 20));
    int shaded = 0;
    m_Drawer->SetShadowElementsHook([&](uint32_t, const CMapLocation& corner, C3DTerrainSquare&,
                                        const std::vector<CMapLocatedElement*>& elements) {
        EXPECT_EQ(corner.x, 16);
        EXPECT_EQ(elements.size(), 1u);
        ++shaded;
    });
    // The lists are keyed by the corner of the square: the unit at (20, 20) belongs under (16,
    // 16).
    const std::vector<std::string> calls = Trace({{{16, 16}, {unit}}});
    EXPECT_EQ(shaded, 1);
    // Into the target: cleared, the fog picture, back; then the target on stage 1.
    ExpectInOrder(calls, {"SetRenderTarget", "Clear", Bind(0, Square().GetFogTexture()), "DrawPrimitive 5 0 2",
                          "SetRenderTarget", "SetTextureStageState 1 1 13", Bind(1, m_Target.get()),
                          "DrawIndexedPrimitive 4 0 0 896"});
    // Whatever the detour into the target changed, depth testing has to be on again after the
    // frame.
    EXPECT_EQ(m_Device.Rec().GetRenderState(grsZEnable), 1u);
    // Without "DrawShadows" the fog texture serves.
    m_Frame.m_DrawShadows = false;
    ExpectInOrder(Trace({{{16, 16}, {unit}}}), {Bind(1, Square().GetFogTexture()), "DrawIndexedPrimitive 4 0 0 896"});
}

TEST_F(C3DTerrainDrawTest, FinishedFadeGivesThePreviousFogTextureBack)
{
    m_Fog->UpdateSquareFog(Corner(), Square(), 900, 50);
    // The next tick sees less: a transition from the first texture.
    C3DRuntimeTexture* first = Square().GetFogTexture();
    m_World.m_Blind = true;
    // The second update replaces the texture, keeps the old one as the previous texture and starts
    // the transition at time 1000.
    m_Fog->UpdateSquareFog(Corner(), Square(), 1000, 51);
    ASSERT_EQ(Square().GetPreviousFogTexture(), first);
    m_Frame.m_TickLength = 100;
    // While fading the square shades itself, the previous texture under the fade set-up.
    const std::vector<std::string> fading = Trace({}, 1050);
    // At time 1050 the fade is (1050 - 1000) / 100 = one half done. 2147418112 is 0x7FFF0000,
    // whose top byte 0x7F is 255 x 0.5 cut to a whole number.
    ExpectInOrder(fading, {"SetRenderTarget", Bind(1, first), "SetRenderState 60 2147418112"});
    EXPECT_EQ(Square().GetPreviousFogTexture(), first);
    const size_t free = m_Fog->GetFreeCount();
    // 1100 - 1000 equals the tick length, and a fade that has lasted exactly that long counts as
    // finished. The previous texture then returns to the fog's free pool, which is why the count
    // is taken before this frame.
    Trace({}, 1100);  // the first frame after the fade
    EXPECT_EQ(Square().GetPreviousFogTexture(), nullptr);
    EXPECT_EQ(Square().m_FogTransitionStart, 0u);
    EXPECT_EQ(m_Fog->GetFreeCount(), free + 1);
}

TEST_F(C3DTerrainDrawTest, DecalsAsGridsUnlessFogged)
{
    m_Fog->UpdateSquareFog(Corner(), Square(), 900, 50);
    // A decal is a grid of 4 x 4 vertices, which makes 3 x 3 quads or 18 triangles. It starts at
    // vertex 0 because decals have a buffer apart from the terrain layers.
    const std::string grid = "DrawIndexedPrimitive 4 0 0 16 0 18";
    ExpectInOrder(Trace({}), {"DrawIndexedPrimitive 4 1024 0 128", Bind(0, m_Shadow.get()), grid});
    Square().m_CompletelyFogged = true;
    EXPECT_EQ(Find(Trace({}), grid), -1);
    m_Frame.m_AlwaysDrawTreeShadows = true;
    EXPECT_GE(Find(Trace({}), grid), 0);
    // A square the hash no longer holds is left out of the decal pass, no stop.
    m_Frame.m_Upper = CMapLocation(m_Map, 16 + 16 * 20, 32);
    // From 16 to 336 the frame spans 20 squares in a row. Nothing is compared; the check is that
    // the call returns.
    Trace({});
}

TEST_F(C3DTerrainDrawTest, GroundMarkersOneHoverCircleThenSelectionsThenShadows)
{
    using TMarker = C3DTerrainDrawer::TMarker;
    // The input order is mixed on purpose of the check: output must be grouped by kind, and of the
    // two hover circles only the first is drawn.
    std::vector<TMarker> markers = {{TMarker::mgShadow, 5.5f, 5.5f, 2.f, 0}, {TMarker::mgHover, 3.f, 3.f, 1.f, 1}, {TMarker::mgHover, 9.f, 9.f, 1.f, 1}, {TMarker::mgSelected, 7.25f, 2.f, 4.f, 0}};
    for (int n = 0; n < 20; ++n)  // more circles than the old fixed layout held
        markers.push_back({TMarker::mgSelected, float(n), 1.f, 1.f, 0});
    const std::vector<std::string> calls = Trace({}, 1000, markers);
    // Each marker takes 16 vertices. The hover circle fills 0 to 15, the 21 selections start at
    // 16, and the shadow at 16 + 21 x 16 = 352; a second hover circle would push it to 368.
    ExpectInOrder(calls, {Bind(0, m_Highlighted.get()), "DrawIndexedPrimitive 4 0 0 16 0 18", Bind(0, m_Selected.get()),
                          "DrawIndexedPrimitive 4 16 0", Bind(0, m_UnitShadow.get()),
                          "DrawIndexedPrimitive 4 352 0 16 0 18"});
    const std::vector<TDecalVertex>& v = m_Drawer->GetMarkerVertices();
    ASSERT_GE(v.size(), 23u * 16u);
    // The hover circle at (3, 3): cells 2 to 5, coordinates 0.5 + (cell - centre) / size.
    EXPECT_FLOAT_EQ(v[0].m_X, 2.f);
    // 0.5 + (2 - 3) / 1 = -0.5: a circle smaller than its grid runs outside the 0 to 1 range at
    // the edges.
    EXPECT_FLOAT_EQ(v[0].m_U, -0.5f);
    EXPECT_FLOAT_EQ(v[15].m_X, 5.f);
    EXPECT_FLOAT_EQ(v[15].m_V, 2.5f);
    // The first selection circle at (7.25, 2) of size 4.
    EXPECT_FLOAT_EQ(v[16].m_X, 6.f);
    // The grid starts one cell before the cell of the centre: 7.25 lies in cell 7, so x is 6 and
    // the coordinate 0.5 - 1.25 / 4 = 0.1875.
    EXPECT_FLOAT_EQ(v[16].m_U, 0.5f + (6.f - 7.25f) / 4.f);
    // The shadow after all 21 selections.
    EXPECT_FLOAT_EQ(v[22 * 16].m_X, 4.f);
    EXPECT_FLOAT_EQ(v[22 * 16].m_U, 0.5f + (4.f - 5.5f) / 2.f);
}

TEST(C3DTerrainDrawStaticTest, ShadowWindowAndChangeQueue)
{
    struct TCase
    {
        float m_Relative;
        int32_t m_Size;
        bool m_Inside;
    };
    // Size 1: [-2, 19]; size 4: [-4, 20]; size 3: [-3, 20].
    const TCase cases[] = {{-2.f, 1, true}, {-2.01f, 1, false}, {19.f, 1, true}, {19.5f, 1, false}, {-4.f, 4, true}, {20.f, 4, true}, {20.1f, 4, false}, {-3.f, 3, true}, {20.f, 3, true}, {-3.5f, 3, false}};
    // Both ends belong to the window, so the cases pair a value on the limit with one just past
    // it, such as -2 and -2.01 for size 1.
    for (const TCase& c : cases)
        EXPECT_EQ(C3DTerrainDrawer::InShadowWindow(c.m_Relative, c.m_Size), c.m_Inside) << c.m_Relative << " " << c.m_Size;

    C3DTerrainChangeQueue queue;
    CMapLocatedElement* map = nullptr;
    queue.Queue(CMapLocation(map, 17, 18));
    queue.Queue(CMapLocation(map, 30, 31));  // the same square
    EXPECT_EQ(queue.Take().size(), 1u);
    // Take emptied the queue, so this square can be queued again. A repeat is merged when it
    // directly follows its own square; with (40, 18) in between, (20, 20) is kept as a third entry
    // although it lies in the first square.
    queue.Queue(CMapLocation(map, 17, 18));
    queue.Queue(CMapLocation(map, 40, 18));
    queue.Queue(CMapLocation(map, 20, 20));
    const std::vector<CMapLocation> taken = queue.Take();
    ASSERT_EQ(taken.size(), 3u);
    // Entries are square corners, not the queued cells: 17 becomes 16 and 40 becomes 32.
    EXPECT_EQ(taken[0].x, 16);
    EXPECT_EQ(taken[1].x, 32);
    EXPECT_TRUE(queue.Take().empty());
}
}  // namespace
