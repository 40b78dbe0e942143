/*
 * Follows object instances through animation, deferred and coloured drawing, hit testing, heights
 * and binding, on a device that records its calls. The first fixture adds a camera to the shared
 * object fixture and places instances at its centre. The second one, near the end, attaches
 * instances to real engine elements and therefore also replaces the global core pointer for the
 * length of a test. In both, definition lines are registered before Init, and the content manager
 * looks them up by type and subtype.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/motion/CMoveParticle.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObject.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/objects/tests/ObjectTestSupport.h"

namespace
{
// Two different made-up addresses that serve only as map identities: the camera looks at the
// first, and the second stands for a map it does not show. Neither may be dereferenced.
CMapLocatedElement* const c_Map = reinterpret_cast<CMapLocatedElement*>(uintptr_t(0x1000));
CMapLocatedElement* const c_OtherMap = reinterpret_cast<CMapLocatedElement*>(uintptr_t(0x2000));

class C3DObjectInstanceTest : public CObjectFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the camera is given to a manager that belongs to
        // it.
        CObjectFixture::SetUp();
        m_Camera.SetProjection(640, 480);
        m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 10, 10), 0.5f, 0.5f));
        m_Device.M().SetCamera(&m_Camera);
    }
    void TearDown() override
    {
        // The camera is a member of the derived fixture and dies before the base's members, so the
        // manager must let go of it here.
        m_Device.M().SetCamera(nullptr);
        CObjectFixture::TearDown();
    }
    void Start() { ASSERT_TRUE(m_Content->Init()); }
    // On the camera's centre at the look-at height.
    CMovement* Place(C3DObjectInstance& instance, int32_t kind = mkStatic)
    {
        // The movement belongs to the instance and is returned only for further adjustment. Asking
        // for another kind later replaces it.
        CMovement* movement = instance.GetMovement(kind);
        movement->SetLocation(m_Camera.GetCenterLocation());
        movement->SetHeight(m_Camera.GetCurrentHeight());
        return movement;
    }
    uint32_t RenderState(TGfxRenderState state) { return m_Device.Rec().GetRenderState(state); }
    // Counts matching log lines, since a plain search could not show that a repeated condition was
    // logged only once.
    size_t LinesWith(const std::string& part)
    {
        return size_t(std::count_if(m_Device.m_Log.m_Lines.begin(), m_Device.m_Log.m_Lines.end(),
                                    [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }

    C3DCamera m_Camera;
};

TEST_F(C3DObjectInstanceTest, AnimationsRunLoopAndEnd)
{
    TTestModel model;
    model.m_Animations = {{4, 2, 800}};
    Model("unit.k3o", model);
    Line(30, 1, "unit.k3o 1 LoopingAnimation");
    Line(30, 2, "unit.k3o 1");
    Start();
    C3DObjectInstance looping, once;
    looping.SetType(30, 1, gaStand);
    once.SetType(30, 2, gaStand);
    ASSERT_TRUE(looping.IsAnimated());
    EXPECT_EQ(looping.GetAnimationTime(), 800);

    // 1200 ms is one and a half cycles of 800 ms. A looping animation wraps to 0.5 and does not
    // report an end, unlike the one played once below.
    EXPECT_FALSE(looping.AdvanceAnimation(1200));
    EXPECT_FLOAT_EQ(looping.GetFrame(), 0.5f);

    // The frame is (time - start) x speed / 800 without its whole part, and the animation has
    // ended once the quotient reaches 1. At 1000 ms it is 1.25, so frame 0.25 and ended; from 100
    // to 500 at half speed it is 200 / 800 = 0.25. In the wrapping case unsigned subtraction of
    // 0xffffff00 from 0x90 gives 0x190, which is 400 ms.
    const struct
    {
        uint32_t m_Start;
        float m_Speed;
        uint32_t m_Time;
        float m_Frame;
        bool m_Ended;
    } cases[] = {
        {0, 1, 400, 0.5f, false},
        {0, 1, 800, 0, true},
        {0, 1, 1000, 0.25f, true},
        {0, 2, 400, 0, true},
        {100, 0.5f, 500, 0.25f, false},
        // The tick counter wraps between start and now.
        {0xffffff00u, 1, 0x90, 0.5f, false},
    };
    for (const auto& c : cases)
    {
        once.StartAnimation(c.m_Start, c.m_Speed);
        EXPECT_EQ(once.AdvanceAnimation(c.m_Time), c.m_Ended) << c.m_Time;
        EXPECT_FLOAT_EQ(once.GetFrame(), c.m_Frame) << c.m_Time;
    }
    // Continuing keeps the frame it is at.
    once.StartAnimation(0, 1);
    EXPECT_FALSE(once.AdvanceAnimation(200));
    // At 200 ms the frame is 0.25. Continuing at double speed makes the next 100 ms count as 200,
    // another quarter, so the frame is 0.5 rather than starting again from 0.
    once.ContinueAnimation(200, 2);
    EXPECT_FALSE(once.AdvanceAnimation(300));
    EXPECT_FLOAT_EQ(once.GetFrame(), 0.5f);
    // The time is taken within the cycle: 1000 ms is 200 ms into the second round of 800.
    once.SetAnimationTime(1000);
    EXPECT_FLOAT_EQ(once.GetFrame(), 0.25f);

    // A flat square has no animation: it has always ended.
    C3DObjectInstance square;
    square.SetType(14, 0, gaStand);
    EXPECT_FALSE(square.IsAnimated());
    EXPECT_TRUE(square.AdvanceAnimation(5));
}

TEST_F(C3DObjectInstanceTest, AnOverlongAnimationOrANegativeFrameIsClampedAndLoggedOnce)
{
    TTestModel model;
    // Apart from standing, the list has a death of 20000 ms, longer than playback allows, and an
    // attack of length 0, which must not be divided by.
    model.m_Animations = {{4, 2, 800}, {3, 2, 20000}, {2, 2, 0}};  // gaDie keeps its length
    Model("unit.k3o", model);
    Line(30, 1, "unit.k3o 1");
    Line(30, 2, "unit.k3o 1");
    Start();
    C3DObjectInstance dying;
    dying.SetType(30, 1, gaDie);
    EXPECT_EQ(dying.GetAnimationTime(), 20000);
    dying.StartAnimation(0, 1);
    // GetAnimationTime still reports 20000, but playback uses a cycle of 9999 ms. At 4999 the
    // frame is just under a half, and at 10000 the cycle is over.
    EXPECT_FALSE(dying.AdvanceAnimation(4999));
    EXPECT_NEAR(dying.GetFrame(), 4999.f / 9999.f, 1e-6f);
    EXPECT_TRUE(dying.AdvanceAnimation(10000));
    // Both calls to AdvanceAnimation met the overlong animation, yet only one line was written.
    EXPECT_EQ(LinesWith("lasts 20000 ms"), 1u);

    // A cycle of no length has a single picture.
    C3DObjectInstance still;
    still.SetType(30, 1, gaAttack);
    EXPECT_EQ(still.GetAnimationTime(), 0);
    still.SetAnimationTime(1234);
    EXPECT_FLOAT_EQ(still.GetFrame(), 0);
    // With a length of 0 the animation counts as ended at whatever time is asked.
    EXPECT_TRUE(still.AdvanceAnimation(500));

    C3DObjectInstance backwards;
    backwards.SetType(30, 2, gaStand);
    // A negative speed makes the position negative: 100 ms at -1 would be -100 / 800. The frame is
    // held at 0, and the second call adds no further line to the log.
    backwards.StartAnimation(0, -1);
    EXPECT_FALSE(backwards.AdvanceAnimation(100));
    EXPECT_FLOAT_EQ(backwards.GetFrame(), 0);
    backwards.AdvanceAnimation(200);
    EXPECT_EQ(LinesWith("has no animation frames"), 1u);
}

// Between BeginDeferred and FlushDeferred a blended object is put in a list instead of being
// drawn. The flush sorts the list by distance from the eye, so that nearer surfaces blend over
// farther ones.
TEST_F(C3DObjectInstanceTest, DeferredAlphaObjectsDrawFarthestFirst)
{
    TTestModel one, two;
    // The second model has two boxes, so that its 24 faces tell it apart from the first with 12 in
    // the recorded order.
    two.m_Boxes = 2;
    Model("one.k3o", one);
    Model("two.k3o", two);
    Line(30, 1, "one.k3o 1 AlphaBlend");
    Line(30, 2, "two.k3o 1 AlphaBlend");
    Start();
    C3DObjectInstance nearer, farther;
    nearer.SetType(30, 1, gaStand);
    farther.SetType(30, 2, gaStand);
    const TGfxVector3 eye = m_Camera.GetEye();
    CGfxDevice& device = *m_Device.M().GetDevice();
    m_Content->BeginDeferred();
    // The position is read from the world transform on the device at the time of the draw call, so
    // it has to be set before each one. This object is 5 from the eye and the next one 10.
    ASSERT_EQ(device.SetTransform(gtsWorld, MatrixTranslation(eye.x + 5, eye.y, eye.z)), grOk);
    EXPECT_TRUE(IndexedDrawFaces([&] { m_Content->DrawInstance(nearer, 1, -1, 0, false); }).empty());
    ASSERT_EQ(device.SetTransform(gtsWorld, MatrixTranslation(eye.x, eye.y - 10, eye.z)), grOk);
    EXPECT_TRUE(IndexedDrawFaces([&] { m_Content->DrawInstance(farther, 1, -1, 0, false); }).empty());
    EXPECT_EQ(m_Content->GetDeferredDraws().m_AlphaList.size(), 2u);
    // The nearer object was queued first, so the order 24, 12 can only come from the sorting.
    EXPECT_EQ(IndexedDrawFaces([&] { m_Content->FlushDeferred(); }), (std::vector<uint32_t>{24, 12}));
    // The flush leaves depth writing and lighting on for the next frame.
    EXPECT_EQ(RenderState(grsZWriteEnable), 1u);
    EXPECT_EQ(RenderState(grsLighting), 1u);
}

TEST_F(C3DObjectInstanceTest, AnOpaqueObjectInAMovementsColourIsBlended)
{
    Model("unit.k3o", TTestModel{});
    Line(30, 1, "unit.k3o 1");
    Start();
    C3DObjectInstance instance;
    instance.SetType(30, 1, gaStand);
    // Type 3 on its own blends an opaque definition, without writing depth meanwhile.
    const std::vector<std::string> calls = Calls([&] { m_Content->DrawInstance(instance, 3, -1, 0, false); },
                                                 {"SetRenderState 14", "DrawIndexedPrimitive"});
    // State 14 is depth writing. The calls are off, the draw itself, and on again; if it stayed
    // off, objects drawn afterwards would no longer hide each other.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "SetRenderState 14 0");
    EXPECT_EQ(calls[2], "SetRenderState 14 1");
    EXPECT_EQ(m_Device.M().GetBlendMode(), 1);
    // The same opaque definition drawn with type 1 must switch blending off again and not inherit
    // it from the previous draw.
    m_Content->DrawInstance(instance, 1, -1, 0, false);
    EXPECT_EQ(m_Device.M().GetBlendMode(), 0);

    // A movement in its own colours leaves an opaque object opaque.
    Place(instance);
    instance.Draw(&m_Camera, 1, -1, 0);
    EXPECT_EQ(m_Device.M().GetBlendMode(), 0);

    // A particle movement's colour makes the draw type 3 in that colour.
    CMoveParticle* flight = static_cast<CMoveParticle*>(Place(instance, mkParticle));
    TParticleLaunch launch;
    launch.m_Life = 1000;
    // All launch colours are equal, so the expected colour does not depend on how far the flight
    // has come.
    std::fill(std::begin(launch.m_Colors), std::end(launch.m_Colors), 0x40ffffffu);
    flight->InitParticleMovement(launch);
    // The location is set again after the launch, so that the flight is at the camera's centre
    // when it is drawn.
    flight->SetLocation(m_Camera.GetCenterLocation());
    instance.Draw(&m_Camera, 1, -1, 0);
    EXPECT_EQ(m_Device.M().GetBlendMode(), 1);
    EXPECT_EQ(RenderState(grsTextureFactor), 0x40ffffffu);
    // Drawing leaves no valid screen rectangle behind; the other tests call ComputeScreenRect when
    // they need one.
    EXPECT_FALSE(instance.IsRectValid());
}

TEST_F(C3DObjectInstanceTest, APartTakesTheAffiliationOfTheObjectItBelongsTo)
{
    TTestModel house;
    house.m_Tracks = {{otPart, "part0012", {}}};
    Model("house.k3o", house);
    Model("chimney.k3o", TTestModel{});
    Image("chimneyaff.png", 0x80ffffff);
    Line(30, 1, "house.k3o 1");
    Line(18, 0x12, "chimney.k3o 1 AffiliationTexture=chimneyaff");
    Start();
    // Every side gets its own grey, so the texture factor tells which one was used: side 3 gives
    // 0xff333333.
    for (int32_t i = 0; i < 8; ++i)
        m_Content->SetAffiliationColour(i, 0xff000000u | uint32_t(i) * 0x111111u);
    C3DObjectInstance owner;
    owner.SetType(30, 1, gaStand);
    owner.SetAffiliation(3);
    m_Content->DrawInstance(owner, 1, -1, 0, false);
    // The part is drawn after the house that holds it, and the owner's side is still current then,
    // so the part is coloured without being given a side of its own.
    EXPECT_EQ(m_Content->GetCurrentAffiliation(), 3);
    EXPECT_EQ(RenderState(grsTextureFactor), 0xff333333u);
    // The part's affiliation mask is bound to stage 1, to take that colour.
    const int32_t slot = m_Device.M().GetStageTexture(1);
    // A negative slot means that no texture is bound to the stage, and such a slot must not be
    // looked up.
    ASSERT_GE(slot, 0);
    EXPECT_NE(Utf16ToUtf8(m_Device.M().GetTextureSlot(slot).m_Name).find("chimneyaff.png"), std::string::npos);

    // Drawn on its own, the same part keeps the affiliation it is given.
    m_Content->DrawDefinition(18, 0x12, 0, 0, 0, gaStand, 5);
    EXPECT_EQ(m_Content->GetCurrentAffiliation(), 3);
}

// A mesh is hit anywhere in its screen rectangle, edges included, while squares and sprites are
// not hit at all. The test of the centre works for all three kinds but excludes the edges.
TEST_F(C3DObjectInstanceTest, OnlyMeshesAreHitAndCentresAreTestedStrictly)
{
    Model("unit.k3o", TTestModel{});
    Image("flat.png", 0xffffffff);
    Line(30, 1, "unit.k3o 1");
    Line(30, 2, "flat.d 1");
    Line(17, 3, "");
    Start();
    C3DObjectInstance mesh, square, sprite;
    mesh.SetType(30, 1, gaStand);
    square.SetType(30, 2, gaStand);
    sprite.SetType(17, 3, gaStand);
    for (C3DObjectInstance* instance : {&mesh, &square, &sprite})
        Place(*instance);
    for (C3DObjectInstance* instance : {&mesh, &square, &sprite})
    {
        instance->ComputeScreenRect(m_Camera);
        const TGfxRect rect = instance->GetScreenRect();
        ASSERT_LT(rect.m_Left, rect.m_Right);
        const int32_t x = (rect.m_Left + rect.m_Right) / 2;
        const int32_t y = (rect.m_Top + rect.m_Bottom) / 2;
        EXPECT_EQ(instance->HitTest(m_Camera, x, y), instance == &mesh);
        // The corner lies on the rectangle's border and outside most shapes, which shows that the
        // rectangle is tested and not the triangles.
        EXPECT_EQ(instance->HitTest(m_Camera, rect.m_Left, rect.m_Bottom), instance == &mesh);
        EXPECT_FALSE(instance->HitTest(m_Camera, rect.m_Right + 1, y));
        EXPECT_TRUE(instance->IsCentreInRect(m_Camera, {x - 1, y - 1, x + 1, y + 1}));
        // The left edge runs exactly through the centre, which does not count as inside. Moving it
        // one pixel to the left, as in the check above, is enough.
        EXPECT_FALSE(instance->IsCentreInRect(m_Camera, {x, y - 1, x + 1, y + 1}));
    }
}

TEST_F(C3DObjectInstanceTest, HeightsRiseToTheWaterOnlyOnTheCamerasMap)
{
    Model("boat.k3o", TTestModel{});
    // The W in the Hover option ties the boat to the water. The rock uses the same model without
    // the option, so any difference in height comes from the line.
    Line(30, 1, "boat.k3o 1 Hover=W0.5");
    Line(30, 2, "boat.k3o 1");
    Start();
    m_Camera.SetWaterLevel(3);
    C3DObjectInstance boat, rock;
    boat.SetType(30, 1, gaStand);
    rock.SetType(30, 2, gaStand);
    for (C3DObjectInstance* instance : {&boat, &rock})
        Place(*instance)->SetHeight(1);
    // Both were placed at height 1 with the water at 3: the boat is raised to the surface and the
    // rock stays under it.
    EXPECT_FLOAT_EQ(boat.GetHeight(m_Camera), 3);
    EXPECT_FLOAT_EQ(rock.GetHeight(m_Camera), 1);
    // A boat on a map the camera does not show keeps its own height.
    boat.GetCurrentMovement()->SetLocation(AccurateLocation(CMapLocation(c_OtherMap, 1, 1)));
    // The height is set again after the change of map, so that the expected 1 does not depend on
    // what moving does to it.
    boat.GetCurrentMovement()->SetHeight(1);
    EXPECT_FLOAT_EQ(boat.GetHeight(m_Camera), 1);
    // Without a movement there is no height to start from, and the result is 0 even for a
    // definition that follows the water.
    C3DObjectInstance unplaced;
    unplaced.SetType(30, 1, gaStand);
    EXPECT_FLOAT_EQ(unplaced.GetHeight(m_Camera), 0);
}

TEST_F(C3DObjectInstanceTest, BindingFollowsTypeSubtypeAndReloads)
{
    Model("one.k3o", TTestModel{});
    Image("flat.png", 0xffffffff);
    Line(30, 1, "one.k3o 1");
    Line(30, 2, "flat.d 1");
    Start();
    C3DObjectInstance instance;
    EXPECT_EQ(instance.GetAnimation(), gaStand);
    EXPECT_TRUE(instance.IsVisible());
    instance.SetType(30, 1, gaWalk);
    EXPECT_EQ(instance.GetAnimation(), gaWalk);
    EXPECT_EQ(instance.GetDefinition(), Definition(30, 1));
    // Only the subtype changes; the type stays 30 and the definition is looked up anew, now a flat
    // square.
    instance.SetSubtype(2, gaStand);
    EXPECT_EQ(instance.GetType(), 30);
    EXPECT_EQ(instance.GetDefinition()->m_Model->GetKind(), okQuad);
    // A reload under the instance is picked up at its next use.
    Line(30, 2, "one.k3o 1");
    ASSERT_TRUE(m_Content->ReloadDefinition(30, 2));
    // The definition is asked for again through the instance. A pointer or a model kept from
    // before the reload should not be used after it.
    EXPECT_EQ(instance.GetDefinition()->m_Model->GetKind(), okMesh);

    // Movements change kind on request and go back to the caches.
    CMovement* still = instance.GetMovement(mkStatic);
    // Asking for the kind already present returns the same object. Asking for another kind
    // replaces it, so the pointer kept here must not be used after the next line.
    EXPECT_EQ(instance.GetMovement(mkStatic), still);
    EXPECT_EQ(instance.GetMovement(mkParticle)->GetKind(), mkParticle);
    instance.SetMovement(nullptr);
    EXPECT_EQ(instance.GetCurrentMovement(), nullptr);
    instance.CreateMovement();  // no element: nothing to follow
    EXPECT_EQ(instance.GetCurrentMovement(), nullptr);
    // Render data of another kind is dropped.
    Place(instance);
    // For a mesh this also creates render data that holds a world matrix.
    instance.ComputeScreenRect(m_Camera);
    ASSERT_NE(instance.GetRenderData(rdWorldMatrix), nullptr);
    // Asking for the wrong kind is not a plain query: it returns null and also discards the data
    // that was there, as the next check shows.
    EXPECT_EQ(instance.GetRenderData(rdSpriteScreen), nullptr);
    EXPECT_EQ(instance.GetCurrentRenderData(), nullptr);
}
}  // namespace

#include "bedrock/elements/CMovingElement.h"
#include "bedrock/elements/tests/TEngineElementsFixture.h"
#include "faceplate/graphics/objects/C3DMeshObject.h"

namespace
{
// Instances of real elements of the engine.
class C3DObjectInstanceElementTest : public TEngineElementsFixture
{
protected:
    void SetUp() override
    {
        TEngineElementsFixture::SetUp();
        // The global pointer is kept to be put back in TearDown, because other tests in the
        // process use it too.
        m_PreviousCore = CoreGlobals;
        CoreGlobals = &m_Core;
        ASSERT_TRUE(m_Device.Start());
        m_Content = std::make_unique<C3DContentManager>(m_Device.M());
        m_Content->SetResManager(&m_Res);
        // Type 14 subtype 0 is registered beside the two subtypes of type 30 that the element
        // switches between. All three are flat squares, so no mesh file is needed.
        m_Res.m_Lines[14 << 16] = "marker.d 1.0";
        m_Res.m_Lines[30 << 16 | 1 << 8] = "walker.d 1.0";
        m_Res.m_Lines[30 << 16 | 2 << 8] = "runner.d 1.0 NoRotation";
        ASSERT_TRUE(m_Content->Init());
    }
    void TearDown() override
    {
        // The content goes first, while the base fixture is still set up and the global core still
        // points to it. The old pointer comes back last.
        m_Content.reset();
        TEngineElementsFixture::TearDown();
        CoreGlobals = m_PreviousCore;
    }
    // Makes a moving element at the given place that shows type 30 subtype 1. The low number has
    // to differ between elements of one test.
    CMovingElement* Element(uint32_t low, const CMapLocation& where)
    {
        CMovingElement* element = Make<CMovingElement>(low);
        element->SetType(CMovingElement::c_ElementType);
        element->SetStateAndTicking(esGraphicInitial);
        element->SetPosition(where);
        element->SetGraphicType(30, 1, 0);
        return element;
    }

    CRecordingManagerFixture m_Device;
    CLineResManager m_Res;
    std::unique_ptr<C3DContentManager> m_Content;
    CCoreGlobals* m_PreviousCore = nullptr;
};

TEST_F(C3DObjectInstanceElementTest, AnElementsInstanceFollowsItsGraphicTypeAndWalksOnItsCell)
{
    CMovingElement* element = Element(0x4001, CMapLocation(c_Map, 10, 20));
    C3DObjectInstance instance;
    // Attaching takes type, subtype and affiliation from the element at once; the test makes no
    // call to SetType.
    instance.AttachElement(element);
    EXPECT_EQ(instance.GetElement(), element);
    EXPECT_EQ(instance.GetType(), 30);
    EXPECT_EQ(instance.GetSubtype(), 1);
    // Without a client player an element counts as the client's own.
    EXPECT_EQ(instance.GetAffiliation(), 1);
    EXPECT_EQ(instance.GetDefinition(), m_Content->GetDefinition(30, 1));

    instance.CreateMovement();
    ASSERT_NE(instance.GetCurrentMovement(), nullptr);
    // An attached element on a map gives a movement of the unit kind that refers back to it and
    // starts on its cell. An instance without an element gets none.
    EXPECT_EQ(instance.GetCurrentMovement()->GetKind(), mkUnit);
    EXPECT_EQ(instance.GetCurrentMovement()->GetElement(), element);
    EXPECT_EQ(instance.GetCurrentMovement()->GetLocation().x, 10);
    EXPECT_EQ(instance.GetCurrentMovement()->GetLocation().y, 20);

    element->SetGraphicType(30, 2, 0);
    // The instance takes over the new graphic type through this call, which has to follow a change
    // made on the element.
    instance.UpdateFromElement();
    EXPECT_EQ(instance.GetSubtype(), 2);
    EXPECT_EQ(instance.GetDefinition(), m_Content->GetDefinition(30, 2));

    // No unit classes yet: a moving element carries nothing its links could show.
    const TLinkFacts facts = C3DMeshObject::ReadElementLinkFacts(instance);
    EXPECT_FALSE(facts.m_IsRaceUnit);
    EXPECT_FALSE(facts.m_IsHeroUnit);
    // The state is read from the element even when it is neither a race unit nor a hero, so these
    // facts do not depend on each other.
    EXPECT_EQ(facts.m_ElementState, int32_t(esGraphicInitial));

    // An element off the map has no movement.
    CMovingElement* carried = Element(0x4002, CMapLocation());
    C3DObjectInstance held;
    // Attaching works without a map. Only CreateMovement finds no place to start from and leaves
    // the movement null, so callers have to check for it.
    held.AttachElement(carried);
    held.CreateMovement();
    EXPECT_EQ(held.GetCurrentMovement(), nullptr);
}
}  // namespace
