/*
 * Checks how sprites take their picture from a sheet of cells and where they land on the screen.
 * The fixture sets up a 640 by 480 camera, puts instances of type 17 at its centre and reads back
 * the vertices that ComputeScreenRect leaves in the render data. The first tests load
 * C3DSpriteObject directly and look at its cell and the sheet's lifetime. The later ones go
 * through an instance, its movement and the content manager, down to the recorded draw calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/motion/CMoveParticle.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/objects/C3DSpriteObject.h"
#include "faceplate/graphics/objects/tests/ObjectTestSupport.h"

namespace
{
// A map the camera and the movements agree on; never read.
CMapLocatedElement* const c_Map = reinterpret_cast<CMapLocatedElement*>(uintptr_t(0x1000));

class C3DSpriteObjectTest : public CObjectFixture
{
protected:
    // A failed ASSERT here keeps the test body from running, so no test works with a content
    // manager that did not initialise.
    void SetUp() override
    {
        CObjectFixture::SetUp();
        ASSERT_TRUE(m_Content->Init());
        m_Camera.SetProjection(640, 480);
        m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 10, 10), 0.5f, 0.5f));
    }
    // A particle of type 17 on the camera's centre at the look-at height.
    void PlaceAtCentre(C3DObjectInstance& instance)
    {
        instance.SetType(17, 0x13, gaStand);
        CMovement* movement = instance.GetMovement(mkStatic);
        movement->SetLocation(m_Camera.GetCenterLocation());
        movement->SetHeight(m_Camera.GetCurrentHeight());
    }
    // ComputeScreenRect goes first, as it fills the render data read after it. The result refers
    // to the instance's data, so a test that computes one instance twice copies the first result.
    const C3DSpriteScreenData& Screen(C3DObjectInstance& instance)
    {
        instance.ComputeScreenRect(m_Camera);
        const C3DRenderData* data = instance.GetCurrentRenderData();
        EXPECT_TRUE(data && data->GetKind() == rdSpriteScreen);
        return *static_cast<const C3DSpriteScreenData*>(data);
    }
    // Vertices 0 and 1 are the upper left and upper right corners, so this is the width only while
    // the square is not turned.
    static float Width(const C3DSpriteScreenData& data) { return data.m_Vertices[1].x - data.m_Vertices[0].x; }

    C3DCamera m_Camera;
};

TEST_F(C3DSpriteObjectTest, CellsLieOnTheSheetRowByRow)
{
    // Cells 0 to 15 are 1/8 of the sheet wide and lie eight to a row in the top quarter; from 16
    // on they are 1/16 wide, sixteen to a row. Cell 207 is 191 past 16, which is row 11, column
    // 15: u = 15/16 = 0.9375 and v = 0.25 + 11/16 = 0.9375.
    const struct
    {
        int32_t m_Cell;
        float m_U0, m_V0, m_U1, m_V1;
    } cases[] = {
        {0, 0, 0, 0.125f, 0.125f},
        {9, 0.125f, 0.125f, 0.25f, 0.25f},
        {15, 0.875f, 0.125f, 1, 0.25f},
        {16, 0, 0.25f, 0.0625f, 0.3125f},
        {19, 0.1875f, 0.25f, 0.25f, 0.3125f},
        {32, 0, 0.3125f, 0.0625f, 0.375f},
        {207, 0.9375f, 0.9375f, 1, 1},
    };
    for (const auto& c : cases)
    {
        const C3DSpriteObject::TCellCoords coords = C3DSpriteObject::GetCellCoords(c.m_Cell);
        EXPECT_FLOAT_EQ(coords.m_U0, c.m_U0) << c.m_Cell;
        EXPECT_FLOAT_EQ(coords.m_V0, c.m_V0) << c.m_Cell;
        EXPECT_FLOAT_EQ(coords.m_U1, c.m_U1) << c.m_Cell;
        EXPECT_FLOAT_EQ(coords.m_V1, c.m_V1) << c.m_Cell;
    }
}

TEST_F(C3DSpriteObjectTest, TheFileNameGivesTheCellAndTheSheetIsSharedByAllSprites)
{
    ASSERT_EQ(C3DSpriteObject::GetSharedSheet(), nullptr);
    {
        C3DSpriteObject first, second, odd;
        first.SetName("0x13.par");
        second.SetName("0xcf.par");
        // A name without a cell number still loads: the sprite falls back to cell 0 and a line
        // goes to the log.
        odd.SetName("smoke.par");
        ASSERT_TRUE(first.Load(m_Media.c_str()));
        ASSERT_TRUE(second.Load(m_Media.c_str()));
        ASSERT_TRUE(odd.Load(m_Media.c_str()));
        EXPECT_EQ(first.GetCell(), 19);
        EXPECT_EQ(first.GetFirstVertex(), 76);
        EXPECT_EQ(second.GetCell(), 207);
        EXPECT_EQ(odd.GetCell(), 0);
        EXPECT_TRUE(m_Device.m_Log.Contains("Sprite model smoke.par names no cell"));
        const std::array<float, 6> box{-1, 0, -1, 1, 0, 1};
        EXPECT_EQ(first.GetBox(), box);
        const TVertexBuffer* sheet = C3DSpriteObject::GetSharedSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->m_NumVertices, 4 * C3DSpriteObject::c_NumCells);
    }
    // The last sprite takes the sheet with it.
    EXPECT_EQ(C3DSpriteObject::GetSharedSheet(), nullptr);
}

TEST_F(C3DSpriteObjectTest, ASpriteMadeBeforeTheDatabaseIsNoUserOfTheSheet)
{
    // The manager is taken down first, so the early sprite loads while there is none. Its
    // destruction must not count as one user less, or the sheet would vanish under the later
    // sprite.
    m_Content.reset();
    auto early = std::make_unique<C3DSpriteObject>();
    early->SetName("0x01.par");
    ASSERT_TRUE(early->Load(m_Media.c_str()));
    m_Content = std::make_unique<C3DContentManager>(m_Device.M());
    C3DSpriteObject later;
    later.SetName("0x02.par");
    ASSERT_TRUE(later.Load(m_Media.c_str()));
    early.reset();
    ASSERT_NE(C3DSpriteObject::GetSharedSheet(), nullptr);
    EXPECT_EQ(C3DSpriteObject::GetSharedSheet()->m_NumVertices, 4 * C3DSpriteObject::c_NumCells);
}

TEST_F(C3DSpriteObjectTest, APreviewSpriteFillsTheViewport)
{
    // The instance is given no location, and the sprite then covers the whole viewport. Vertices
    // go upper left, upper right, lower left, lower right, the order a strip of two triangles
    // needs.
    C3DObjectInstance instance;
    instance.SetType(17, 0x13, gaStand);
    const C3DSpriteScreenData& data = Screen(instance);
    const float expected[4][4] = {{0, 0, 0.1875f, 0.25f}, {640, 0, 0.25f, 0.25f}, {0, 480, 0.1875f, 0.3125f}, {640, 480, 0.25f, 0.3125f}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(data.m_Vertices[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(data.m_Vertices[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(data.m_Vertices[i].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(data.m_Vertices[i].v, expected[i][3]) << i;
        EXPECT_EQ(data.m_Vertices[i].m_Colour, 0xffffffffu);
        EXPECT_FLOAT_EQ(data.m_Vertices[i].rhw, 1.0f);
    }
    // The rectangle lies one pixel right of and below the vertices: 0 becomes 1 and 640 becomes
    // 641.
    const TGfxRect& rect = instance.GetScreenRect();
    EXPECT_EQ(rect.m_Left, 1);
    EXPECT_EQ(rect.m_Top, 1);
    EXPECT_EQ(rect.m_Right, 641);
    EXPECT_EQ(rect.m_Bottom, 481);
}

TEST_F(C3DSpriteObjectTest, ASpriteOnTheMapFacesTheScreenAndShrinksWithDistance)
{
    C3DObjectInstance instance;
    PlaceAtCentre(instance);
    const C3DSpriteScreenData near = Screen(instance);
    const float x = (near.m_Vertices[0].x + near.m_Vertices[3].x) / 2;
    const float y = (near.m_Vertices[0].y + near.m_Vertices[3].y) / 2;
    EXPECT_NEAR(x, 320, 0.01f);
    EXPECT_NEAR(y, 240, 0.01f);
    EXPECT_GT(Width(near), 1.0f);
    // Equal height and width show that the square faces the screen and does not lie in the map's
    // plane.
    EXPECT_FLOAT_EQ(near.m_Vertices[2].y - near.m_Vertices[0].y, Width(near));
    EXPECT_GT(near.m_Vertices[0].z, 0);
    EXPECT_LT(near.m_Vertices[0].z, 1);

    // Twice the distance, half the size.
    m_Camera.SetDistance(2 * m_Camera.GetDistance());
    const C3DSpriteScreenData far = Screen(instance);
    EXPECT_NEAR(Width(far), Width(near) / 2, Width(near) * 0.01f);

    // A particle's spin turns the square; its colour goes with the vertices.
    C3DObjectInstance particle;
    PlaceAtCentre(particle);
    CMoveParticle* flight = static_cast<CMoveParticle*>(particle.GetMovement(mkParticle));
    TParticleLaunch launch;
    launch.m_Rotation = 0.5f;
    launch.m_Life = 10000;
    // One colour in every slot makes the result independent of the particle's age, and the life of
    // 10000 outlasts the 700 of the second Update.
    std::fill(std::begin(launch.m_Colors), std::end(launch.m_Colors), 0x80ff0000u);
    flight->InitParticleMovement(launch);
    flight->SetLocation(m_Camera.GetCenterLocation());
    flight->SetHeight(m_Camera.GetCurrentHeight());
    flight->Update(0);
    flight->Update(700);
    ASSERT_NE(flight->GetSpinAngle(), 0.f);
    const C3DSpriteScreenData turned = Screen(particle);
    // Corner 0 is compared with the unturned sprite at the same doubled distance. The difference
    // of two atan2 results can be a full turn away from the spin; the remainder by 2 pi removes
    // that, so 0.5 - 6.2832 and 0.5 count as equal.
    const float angle = std::atan2(turned.m_Vertices[0].y - 240, turned.m_Vertices[0].x - 320) -
                        std::atan2(far.m_Vertices[0].y - 240, far.m_Vertices[0].x - 320);
    EXPECT_NEAR(std::remainder(angle - flight->GetSpinAngle(), 6.2831853f), 0, 1e-3f);
    EXPECT_NEAR(std::hypot(turned.m_Vertices[0].x - 320, turned.m_Vertices[0].y - 240),
                std::hypot(far.m_Vertices[0].x - 320, far.m_Vertices[0].y - 240), 0.01f);
    EXPECT_EQ(turned.m_Vertices[3].m_Colour, 0x80ff0000u);
}

TEST_F(C3DSpriteObjectTest, ASpriteOnAnotherMapIsNotOnTheScreen)
{
    C3DObjectInstance instance;
    PlaceAtCentre(instance);
    CMovement* movement = instance.GetCurrentMovement();
    // Cell and offsets equal the camera's centre and only the map differs, so nothing but the map
    // can hide the sprite.
    movement->SetLocation(AccurateLocation(CMapLocation(nullptr, 10, 10), 0.5f, 0.5f));
    instance.ComputeScreenRect(m_Camera);
    EXPECT_FALSE(instance.IsVisible());
}

TEST_F(C3DSpriteObjectTest, DeferredAdditiveSpritesGoOutInOneBatch)
{
    C3DObjectInstance a, b, c;
    PlaceAtCentre(a);
    PlaceAtCentre(b);
    PlaceAtCentre(c);
    c.SetType(17, 0x20, gaStand);
    m_Content->BeginDeferred();
    for (C3DObjectInstance* instance : {&a, &b, &c})
    {
        instance->ComputeScreenRect(m_Camera);
        m_Content->DrawInstance(*instance, 1, -1, 0, false);
    }
    // A particle drawn as another object's part has no place on the screen: left out.
    m_Content->DrawDefinition(17, 0x13, 0, 0, 1, gaStand, 0);
    // Four entries are queued, three instances and the definition; the one without a screen place
    // is dropped only at the flush. The draw therefore has 3 * 4 = 12 vertices and 3 * 2 = 6
    // triangles, and the other cell of c does not split it.
    EXPECT_EQ(m_Content->GetDeferredDraws().m_AdditiveList.size(), 4u);
    const size_t before = m_Device.Rec().GetDraws().size();
    const std::vector<std::string> calls = Calls([&] { m_Content->FlushDeferred(); }, {"DrawIndexedPrimitive"});
    EXPECT_EQ(calls, (std::vector<std::string>{"DrawIndexedPrimitive 4 0 0 12 0 6"}));
    EXPECT_EQ(m_Device.Rec().GetDraws().size() - before, 1u);
    EXPECT_EQ(m_Device.M().GetCurrentSetup(), 9);
    EXPECT_TRUE(m_Content->GetDeferredDraws().m_AdditiveList.empty());
    EXPECT_FALSE(m_Content->IsDeferring());

    // Outside deferral a sprite draws itself as a strip of two triangles.
    const std::vector<std::string> alone =
        Calls([&] { m_Content->DrawInstance(a, 1, -1, 0, false); }, {"DrawPrimitive"});
    EXPECT_EQ(alone, (std::vector<std::string>{"DrawPrimitive 5 0 2"}));
}
}  // namespace
