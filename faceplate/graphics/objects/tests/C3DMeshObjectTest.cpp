/*
 * Checks how mesh and flat models are loaded, normalised, animated and drawn, using small
 * generated model files and a device that records its calls. A test usually writes models and
 * definition lines first, then calls Start, and then reads definitions or draws instances through
 * the content manager. What was drawn is recognised by its face count, since each generated box
 * has 12 triangles, and by the number of the set-up left on the manager. Links depend on a static
 * reader function, which TReaderScope installs and removes around the draws that need it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DMeshObject.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/objects/C3DQuadObject.h"
#include "faceplate/graphics/objects/tests/ObjectTestSupport.h"

namespace
{
class C3DMeshObjectTest : public CObjectFixture
{
protected:
    // Called after the test has registered its first lines and models. A failing ASSERT inside
    // this helper returns only from the helper, so the test itself would carry on.
    void Start() { ASSERT_TRUE(m_Content->Init()); }
    // Gives the mesh behind a definition, or null when there is no model or it is of another kind.
    // The kind is compared before the cast because static_cast does not check it. Falling back to
    // the default definition is reported as a failure but does not stop the test, so callers
    // assert the result.
    C3DMeshObject* Mesh(uint8_t type, uint8_t subType)
    {
        C3DObjectDefinition* definition = Definition(type, subType);
        EXPECT_NE(definition, m_Content->GetDefaultDefinition());
        return definition && definition->m_Model && definition->m_Model->GetKind() == okMesh
                   ? static_cast<C3DMeshObject*>(definition->m_Model)
                   : nullptr;
    }
    // The frame is a position within the cycle from 0 up to 1, not an index. It has to be set
    // before the draw, which reads it from the instance. No movement is needed on this path.
    void DrawOnce(C3DObjectInstance& instance, int32_t drawType, float frame)
    {
        instance.SetFrame(frame);
        m_Content->DrawInstance(instance, drawType, -1, 0, false);
    }
};

// The links of every drawn instance are those of a race unit with weapon 5 and no shield.
TLinkFacts ArmedUnit(const C3DObjectInstance&)
{
    TLinkFacts facts;
    facts.m_IsRaceUnit = true;
    facts.m_WeaponIndex = 5;
    return facts;
}

// The weapon index stays at its default, which ChooseLinkTarget treats as carrying nothing.
TLinkFacts UnarmedUnit(const C3DObjectInstance&)
{
    TLinkFacts facts;
    facts.m_IsRaceUnit = true;
    return facts;
}

// Installs a reader for the length of a scope. The end of the scope sets null rather than the
// previous reader, so scopes of this kind must not be nested.
struct TReaderScope
{
    explicit TReaderScope(C3DMeshObject::TLinkFactsReader reader) { C3DMeshObject::SetLinkFactsReader(reader); }
    ~TReaderScope() { C3DMeshObject::SetLinkFactsReader(nullptr); }
};

// Upper and lower case count alike: o makes a mesh, d and l a flat square, r a sprite. Another
// letter or an empty name gives a null model, which the table writes as kind 0.
TEST_F(C3DMeshObjectTest, TheLastLetterOfTheFileNameChoosesTheKind)
{
    const struct
    {
        const char* m_Name;
        int32_t m_Kind;  // 0: none
    } cases[] = {{"unit.k3o", okMesh}, {"UNIT.K3O", okMesh}, {"selection.gnd", okQuad}, {"shadow.L", okQuad}, {"0x13.par", okSprite}, {"0x13.PAR", okSprite}, {"thing.x", 0}, {"", 0}};
    for (const auto& c : cases)
    {
        std::unique_ptr<C3DObject> model(CreateObjectForName(c.m_Name));
        EXPECT_EQ(model ? model->GetKind() : 0, c.m_Kind) << c.m_Name;
    }
}

TEST_F(C3DMeshObjectTest, ADefinitionNormalisesItsModelToTheLinesSizeAndTurn)
{
    TTestModel wide;
    // The raw box measures 4 x 2 x 4 and lies away from the origin, so that a missing shift shows
    // up as well as a wrong scale.
    wide.m_X0 = 2, wide.m_Y0 = 1, wide.m_Z0 = 5, wide.m_X1 = 6, wide.m_Y1 = 3, wide.m_Z1 = 9;
    TTestModel based = wide;
    based.m_BaseWidth = 8;
    Model("wide.k3o", wide);
    Model("based.k3o", based);
    const struct
    {
        const char* m_Line;
        std::array<float, 6> m_Box;
        float m_Size;
        float m_StepLength;
    } cases[] = {
        // Width 4 scaled to 2: centred in x and y, standing on z 0.
        {"wide.k3o 2", {-1, -0.5f, 0, 1, 0.5f, 2}, 2, 2},
        // A quarter turn swaps the extents and keeps them ordered.
        {"wide.k3o 2 Rotation=1 StepSize=0.5", {-0.5f, -1, 0, 0.5f, 1, 2}, 2, 1},
        // The file's reference width replaces the box's.
        {"based.k3o 2", {-0.5f, -0.25f, 0, 0.5f, 0.25f, 1}, 1, 2},
    };
    // Subtypes are handed out in table order, and the second loop counts again from 1 to find the
    // same definitions. Both loops must therefore walk the table alike.
    uint8_t subType = 1;
    for (const auto& c : cases)
        Line(30, subType++, c.m_Line);
    Start();
    subType = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Line);
        C3DObjectDefinition* definition = Definition(30, subType++);
        ASSERT_NE(definition, m_Content->GetDefaultDefinition());
        for (size_t i = 0; i < 6; ++i)
            EXPECT_NEAR(definition->m_Box[i], c.m_Box[i], 1e-5f) << "box " << i;
        EXPECT_NEAR(definition->m_Size, c.m_Size, 1e-5f);
        // The box stands on z 0, so its upper z is also the height of the model.
        EXPECT_NEAR(definition->m_ModelHeight, c.m_Box[5], 1e-5f);
        EXPECT_NEAR(definition->m_StepLength, c.m_StepLength, 1e-5f);
    }
}

TEST_F(C3DMeshObjectTest, ModelsThatCannotBeMadeAreRefusedWithALine)
{
    Model("good.k3o", TTestModel{});
    // A definition outside the content manager, so that the result of LoadModel can be checked
    // directly and no default definition takes its place.
    C3DObjectDefinition definition;
    EXPECT_FALSE(definition.LoadModel("good.x", m_Media.c_str(), 1, 0, 1, false));
    EXPECT_TRUE(m_Device.m_Log.Contains("Unknown object type for 'good.x'"));
    EXPECT_FALSE(definition.LoadModel("missing.k3o", m_Media.c_str(), 1, 0, 1, false));
    EXPECT_TRUE(m_Device.m_Log.Contains("Failed to load object missing.k3o"));
    // The name climbs out of the media directory and is refused. After three refusals the
    // definition still has no model.
    EXPECT_FALSE(definition.LoadModel("..\\..\\good.k3o", m_Media.c_str(), 1, 0, 1, false));
    EXPECT_EQ(definition.m_Model, nullptr);
}

// Two lines naming the same file share one model object. Its polygon order belongs to the model
// and not to the definition, so the second line's SortPolygons cannot take effect without changing
// the first; the conflict is logged instead.
TEST_F(C3DMeshObjectTest, ASharedModelKeepsItsOwnPolygonOrder)
{
    Line(30, 1, "unit.k3o 1");
    Line(30, 2, "unit.k3o 1 SortPolygons");
    Model("unit.k3o", TTestModel{});
    Start();
    C3DObjectDefinition* first = Definition(30, 1);
    C3DObjectDefinition* second = Definition(30, 2);
    ASSERT_NE(first->m_Model, nullptr);
    EXPECT_EQ(first->m_Model, second->m_Model);
    EXPECT_FALSE(second->m_Model->GetSortPolygons());
    EXPECT_TRUE(m_Device.m_Log.Contains("shared with another polygon sorting"));
}

TEST_F(C3DMeshObjectTest, The26thEmitterGroupIsDroppedWithALine)
{
    C3DMeshObject model;
    for (int32_t i = 0; i < MAX_EMITTER_GROUPS; ++i)
        EXPECT_EQ(model.AddEmitterGroup(100 + i), i);
    // With 25 groups stored, the next one returns -1 and leaves the count alone. The last valid
    // index is 24 and holds 100 + 24 = 124.
    EXPECT_EQ(model.AddEmitterGroup(200), -1);
    EXPECT_EQ(model.m_EmitterGroupCount, MAX_EMITTER_GROUPS);
    EXPECT_EQ(model.m_EmitterGroups[24], 124);
    EXPECT_TRUE(m_Device.m_Log.Contains("emitter group 200 dropped"));
}

TEST_F(C3DMeshObjectTest, AnAnimationWithoutFramesShowsStanding)
{
    TTestModel model;
    // Each entry is the animation, its number of frames and its length in milliseconds. Walking is
    // left out on purpose for the fallback below.
    model.m_Animations = {{4, 2, 800}, {2, 3, 600}};  // gaStand, gaAttack
    Model("unit.k3o", model);
    Line(30, 1, "unit.k3o 1");
    Start();
    C3DMeshObject* mesh = Mesh(30, 1);
    ASSERT_NE(mesh, nullptr);
    // The file has no walk, so the model switches to standing, and the walk's time is that of
    // standing, 800 ms. An attack that does exist keeps its own 600 ms.
    mesh->SetModelAnimation(gaWalk);
    EXPECT_EQ(mesh->GetCurrentAnimation(), gaStand);
    EXPECT_EQ(mesh->GetAnimationTime(gaWalk), 800);
    mesh->SetModelAnimation(gaAttack);
    EXPECT_EQ(mesh->GetCurrentAnimation(), gaAttack);
    EXPECT_EQ(mesh->GetAnimationTime(gaAttack), 600);
}

TEST_F(C3DMeshObjectTest, WalkingSpeedFollowsTheWalkRateAndStepLength)
{
    TTestModel model;
    model.m_Animations = {{4, 2, 800}, {1, 2, 500}};  // gaStand, gaWalk
    Model("unit.k3o", model);
    // The step length is size times StepSize, here 2 x 0.5 = 1. The second line makes it 0.
    Line(30, 1, "unit.k3o 2 StepSize=0.5");
    Line(30, 2, "unit.k3o 2 StepSize=0");
    Start();
    C3DMeshObject* mesh = Mesh(30, 1);
    ASSERT_NE(mesh, nullptr);
    // The first walk frame is 2 x 1 in the file: 1 / 2 x 1.8 / 500 ms.
    EXPECT_FLOAT_EQ(mesh->GetWalkRate(), 0.0018f);
    // With a walk rate of 0.0018 and a step length of 1, a speed of 0.0036 gives a factor of about
    // 2: the walk has to play twice as fast for the feet to keep up with the ground.
    EXPECT_DOUBLE_EQ(Definition(30, 1)->GetAnimationSpeedFactor(0.0036), 0.0036 / (double(mesh->GetWalkRate()) * 1.0));
    // A step of no length cannot divide the speed.
    EXPECT_DOUBLE_EQ(Definition(30, 2)->GetAnimationSpeedFactor(0.0036), 1.0);
    // The definition of type 14 has no walk to measure, so its animation speed is left unchanged.
    EXPECT_DOUBLE_EQ(Definition(14, 0)->GetAnimationSpeedFactor(0.0036), 1.0);
}

TEST_F(C3DMeshObjectTest, EmitterPointsExistOnlyInTheirActiveFrames)
{
    TTestModel model;
    // With three frames, positions 0.1, 0.5 and 0.9 fall on frames 0, 1 and 2, since 0.3, 1.5 and
    // 2.7 are cut to whole numbers. The smoke track is active in the first and the last, so the
    // middle one has no matrix.
    model.m_Animations = {{4, 3, 900}};
    model.m_Tracks = {{otEmitter, "smoke", {{1, 0, 1}}}, {otLink, "weapon", {}}, {otTrack, "root", {}}};
    Model("unit.k3o", model);
    Line(30, 1, "unit.k3o 1");
    Start();
    C3DMeshObject* mesh = Mesh(30, 1);
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(mesh->GetEmitterMatrix(0.1f, gaStand, 0), nullptr);
    EXPECT_EQ(mesh->GetEmitterMatrix(0.5f, gaStand, 0), nullptr);
    EXPECT_NE(mesh->GetEmitterMatrix(0.9f, gaStand, 0), nullptr);
    EXPECT_EQ(mesh->GetEmitterMatrix(0.1f, gaStand, 1), nullptr);  // no second group
    EXPECT_EQ(mesh->GetEmitterMatrix(0.1f, -1, 0), nullptr);
    // An animation the file lacks stands for gaStand.
    EXPECT_EQ(mesh->GetEmitterMatrix(0.9f, gaWalk, 0), mesh->GetEmitterMatrix(0.9f, gaStand, 0));
    // Only emitter tracks make groups; the link and the root track are kept elsewhere.
    ASSERT_EQ(mesh->GetEmitterGroupNames().size(), 1u);
    EXPECT_EQ(mesh->GetEmitterGroupNames()[0], "smoke");

    // The link's copy carries the root track's translation of the same frame.
    const C3DMeshObject::TAnimationRecord& stand = mesh->GetAnimation(gaStand);
    // Position 0.5 of three frames is frame 1, which is why the matrices compared below have index
    // 1. The result is an optional copy, as it is a sum that is not stored in the record.
    const std::optional<TGfxMatrix> link = mesh->GetLinkMatrix(0.5f, gaStand, LinkWeapon);
    ASSERT_TRUE(link.has_value());
    // Elements 12 to 14 are the translation of the matrix, the only part in which the root track
    // is checked.
    for (int i = 12; i < 15; ++i)
        EXPECT_FLOAT_EQ(link->m[i], stand.m_Links[0].m_Matrices[1].m[i] + stand.m_RootTrack[1].m[i]) << i;
    // The file has no shield link, and -1 is no animation: both give an empty result instead of
    // falling back to standing.
    EXPECT_FALSE(mesh->GetLinkMatrix(0.5f, gaStand, LinkShield).has_value());
    EXPECT_FALSE(mesh->GetLinkMatrix(0.5f, -1, LinkWeapon).has_value());
}

TEST_F(C3DMeshObjectTest, LinksShowWhatTheElementCarries)
{
    // The position in the array is the class number and -1 means no class, so only class 1 has
    // something to show, subtype 7.
    const std::array<int32_t, 5> classes{-1, 7, -1, -1, -1};
    TLinkFacts unit;
    unit.m_IsRaceUnit = true;
    unit.m_WeaponIndex = 3;
    unit.m_ShieldIndex = 255;
    // These facts sit exactly on the limits for a banner: state 16 is the lowest tested that shows
    // it and hostility 31 the highest. The variants below change one fact each, so that a failure
    // points to the rule that broke.
    TLinkFacts hero;
    hero.m_IsHeroUnit = true;
    hero.m_HasOwner = true;
    hero.m_BannerIndex = 2;
    hero.m_ElementState = 16;
    hero.m_OwnerHostility = 31;
    TLinkFacts hostile = hero;
    hostile.m_OwnerHostility = 32;
    TLinkFacts early = hero;
    early.m_ElementState = 15;
    TLinkFacts plain = hero;
    plain.m_BannerIndex = 0;
    TLinkFacts ownerless = hero;
    ownerless.m_HasOwner = false;
    TLinkFacts notUnit = unit;
    notUnit.m_IsRaceUnit = false;
    const struct
    {
        const char* m_Case;
        int32_t m_Kind;
        TLinkFacts m_Facts;
        int32_t m_Type;  // 0: nothing drawn
        int32_t m_Subtype;
        float m_Scale;
    } cases[] = {
        {"weapon", LinkWeapon, unit, 79, 3, 1.5f},
        {"weapon index 255", LinkWeapon, [] { TLinkFacts f; f.m_IsRaceUnit = true; return f; }(), 0, 0, 0},
        {"weapon of a non-unit", LinkWeapon, notUnit, 0, 0, 0},
        {"shield index 255", LinkShield, unit, 0, 0, 0},
        {"shield", LinkShield, [] { TLinkFacts f; f.m_IsRaceUnit = true; f.m_ShieldIndex = 4; return f; }(), 80, 4,
         1.0f},
        {"banner at hostility 31, state 16", LinkBanner, hero, 19, 2, 1.0f},
        {"banner at hostility 32", LinkBanner, hostile, 0, 0, 0},
        {"banner at state 15", LinkBanner, early, 0, 0, 0},
        {"banner index 0", LinkBanner, plain, 0, 0, 0},
        {"banner without owner", LinkBanner, ownerless, 0, 0, 0},
        {"class 1", LinkClass1, unit, 18, 7, 1.0f},
        {"class 0 of none", LinkClass0, unit, 0, 0, 0},
        {"fire position", LinkFirePos, unit, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        // The last argument is the weapon scaling. The weapon target takes it over as 1.5, while
        // shield, banner and class targets stay at 1.
        const std::optional<TLinkTarget> target = ChooseLinkTarget(c.m_Kind, c.m_Facts, classes, 1.5f);
        ASSERT_EQ(target.has_value(), c.m_Type != 0) << c.m_Case;
        if (target)
        {
            EXPECT_EQ(target->m_Type, c.m_Type) << c.m_Case;
            EXPECT_EQ(target->m_Subtype, c.m_Subtype) << c.m_Case;
            EXPECT_FLOAT_EQ(target->m_Scale, c.m_Scale) << c.m_Case;
        }
    }
}

// Checks which set-up each draw type leaves behind, with and without an affiliation texture, and
// that the vertex stream starts at the frame being shown.
TEST_F(C3DMeshObjectTest, AMeshDrawSetsUpByTypeAndReadsTheFramesVertices)
{
    TTestModel model;
    model.m_Animations = {{4, 4, 800}};
    Model("unit.k3o", model);
    AffiliationImages("unitaff");
    Line(30, 1, "unit.k3o 1");
    Line(30, 2, "unit.k3o 1 AffiliationTexture=unitaff");
    Start();
    C3DObjectInstance plain, coloured;
    plain.SetType(30, 1, gaStand);
    coloured.SetType(30, 2, gaStand);
    // An affiliation texture matters only for draw types 1 and 2, where it selects the next set-up
    // number. Types 3 and 4 use one set-up for both.
    const struct
    {
        int32_t m_DrawType;
        int32_t m_PlainSetup;
        int32_t m_ColouredSetup;
    } cases[] = {{1, 0, 1}, {2, 2, 3}, {3, 4, 4}, {4, 5, 5}};
    for (const auto& c : cases)
    {
        DrawOnce(plain, c.m_DrawType, 0);
        EXPECT_EQ(m_Device.M().GetCurrentSetup(), c.m_PlainSetup) << "type " << c.m_DrawType;
        DrawOnce(coloured, c.m_DrawType, 0);
        EXPECT_EQ(m_Device.M().GetCurrentSetup(), c.m_ColouredSetup) << "type " << c.m_DrawType;
    }
    // Draw type 0 keeps the set-up it finds.
    m_Device.M().ApplyNamedSetup(7);
    DrawOnce(plain, 0, 0);
    EXPECT_EQ(m_Device.M().GetCurrentSetup(), 7);

    // Frame 0.6 of four is the third: the position stream starts 2 x 8 vertices in.
    const std::vector<std::string> calls =
        Calls([&] { DrawOnce(plain, 1, 0.6f); }, {"SetStreamSource 0", "DrawIndexedPrimitive"});
    ASSERT_EQ(calls.size(), 2u);
    // Each frame has its own block of 8 vertices of 24 bytes. Position 0.6 of four frames is 2.4,
    // cut to frame 2, so the offset is 2 x 8 x 24 = 384 bytes.
    EXPECT_NE(calls[0].find(" " + std::to_string(2 * 8 * 24) + " 24"), std::string::npos) << calls[0];
    // One box is drawn as a triangle list with 8 vertices and 12 triangles. The indices start at 0
    // for every frame, because the stream offset already selects the frame.
    EXPECT_EQ(calls[1], "DrawIndexedPrimitive 4 0 0 8 0 12");
}

TEST_F(C3DMeshObjectTest, AWeaponLinkDrawsTheWeaponDefinitionUnlessThereIsNone)
{
    TTestModel unit;
    // The fire position is a link without anything to draw, so it must not add a draw to those
    // expected below.
    unit.m_Tracks = {{otLink, "weapon", {}}, {otLink, "firepos", {}}};
    TTestModel sword;
    sword.m_Boxes = 2;
    Model("unit.k3o", unit);
    Model("sword.k3o", sword);
    Line(30, 1, "unit.k3o 1 WeaponScaling=1.5");
    Line(79, 5, "sword.k3o 1");
    Start();
    C3DObjectInstance instance;
    instance.SetType(30, 1, gaStand);
    {
        TReaderScope armed(ArmedUnit);
        // The unit's single box has 12 faces and the sword's two boxes have 24, so the list also
        // shows that the unit is drawn before what it carries.
        EXPECT_EQ(IndexedDrawFaces([&] { DrawOnce(instance, 1, 0); }), (std::vector<uint32_t>{12, 24}));
    }
    {
        TReaderScope unarmed(UnarmedUnit);
        EXPECT_EQ(IndexedDrawFaces([&] { DrawOnce(instance, 1, 0); }), (std::vector<uint32_t>{12}));
    }
    // Without the unit classes nothing says what a unit carries.
    EXPECT_EQ(IndexedDrawFaces([&] { DrawOnce(instance, 1, 0); }), (std::vector<uint32_t>{12}));
}

TEST_F(C3DMeshObjectTest, PartsDrawTheirDefinitionsOfType18)
{
    TTestModel house;
    // The digits of a part's name are read as a hexadecimal subtype: part0012 means type 18
    // subtype 0x12.
    house.m_Tracks = {{otPart, "part0012", {}}, {otPart, "part0300", {}}};
    TTestModel chimney;
    chimney.m_Boxes = 3;
    Model("house.k3o", house);
    Model("chimney.k3o", chimney);
    Line(30, 1, "house.k3o 1");
    // The subtype must be written as 0x12 here; a decimal 12 would register another definition and
    // the part would not be found.
    Line(18, 0x12, "chimney.k3o 0.5");
    Start();
    C3DObjectInstance instance;
    instance.SetType(30, 1, gaStand);
    // A subtype of 0x300 is beyond what a definition can have: that part is not drawn.
    EXPECT_EQ(IndexedDrawFaces([&] { DrawOnce(instance, 1, 0); }), (std::vector<uint32_t>{12, 36}));
}

TEST_F(C3DMeshObjectTest, APartThatHoldsItselfIsDrawnOnlySoDeep)
{
    TTestModel tower;
    tower.m_Tracks = {{otPart, "part0012", {}}};
    Model("tower.k3o", tower);
    Line(30, 1, "tower.k3o 1");
    Line(18, 0x12, "tower.k3o 0.5");
    Start();
    C3DObjectInstance instance;
    instance.SetType(30, 1, gaStand);
    // The tower itself and four nested copies are drawn, one call each. The next level is refused
    // and logged, which ends a recursion that the model alone would never end. The log writes type
    // and subtype in hexadecimal, so type 18 appears as 12.
    EXPECT_EQ(IndexedDrawFaces([&] { DrawOnce(instance, 1, 0); }).size(), 5u);
    EXPECT_TRUE(m_Device.m_Log.Contains("Type 12 subtype 12 is a part nested 5 deep"));
}

TEST_F(C3DMeshObjectTest, AFlatSquareSetsUpByTypeAndDrawsNothingForType4)
{
    Start();
    C3DObjectInstance square;
    square.SetType(14, 0, gaStand);
    ASSERT_EQ(square.GetDefinition()->m_Model->GetKind(), okQuad);
    // Draw type 4 still applies set-up 8 although it draws nothing, so the set-up cannot be used
    // to tell whether a square was drawn.
    const struct
    {
        int32_t m_DrawType;
        int32_t m_Setup;
        size_t m_Draws;
    } cases[] = {{1, 17, 1}, {2, 8, 1}, {3, 8, 1}, {4, 8, 0}};
    for (const auto& c : cases)
    {
        // The recorder keeps adding draws through the whole test, so each case counts only the
        // difference.
        const size_t before = m_Device.Rec().GetDraws().size();
        m_Content->DrawInstance(square, c.m_DrawType, -1, 0, false);
        EXPECT_EQ(m_Device.Rec().GetDraws().size() - before, c.m_Draws) << "type " << c.m_DrawType;
        EXPECT_EQ(m_Device.M().GetCurrentSetup(), c.m_Setup) << "type " << c.m_DrawType;
    }
    ASSERT_NE(C3DQuadObject::GetSharedSquare(), nullptr);
    EXPECT_EQ(C3DQuadObject::GetSharedSquare()->m_NumVertices, 4);
}
}  // namespace
