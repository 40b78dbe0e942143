/*
 * Looks into the single passes of the frame: stencil masks and the hidden flag, fog tint and fade,
 * translucent cover, debug lines, path markers, water and water shadows. Each test shapes the
 * world with definition options or Gfx.ini keys, renders with RunFrame and then reads the kept
 * draws or the recorded device calls. Settings, records and the clock are changed between two
 * frames of the same view, so the order of these steps matters. One test needs no view and checks
 * the colour interpolation alone.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "bedrock/ai/CBaseAIMachine.h"
#include "bedrock/elements/CGraphicElement.h"
#include "bedrock/elements/CPath.h"
#include "bedrock/math/CMathLib.h"
#include "faceplate/graphics/view/tests/C3DGraphicsFrameTestSupport.h"

namespace
{
// Trees use the engine's own element type as their graphic type too, apart from the units' type.
constexpr uint8_t c_TreeType = CGraphicElement::c_ElementType;

class C3DGraphicsPassesTest : public TFrameFixture
{
protected:
    void TearDown() override
    {
        for (CPath* path : m_Paths)
            CPath::Release(path);
        TFrameFixture::TearDown();
    }
    // The client's unit at (40, 40), a foe's at (41, 40) behind a house (cover) at (40, 41).
    void BuildWorld(const std::string& unitOptions = "")
    {
        // Both units are drawn with subtype 1, so the options apply to the client's and to the
        // foe's alike.
        Define(c_UnitType, 1, unitOptions);
        Define(c_UnitType, 2, "Hiding");
        m_Own = Unit(0x5000, 40, 40, m_Client);
        m_Enemy = Unit(0x5001, 41, 40, m_Foe);
        m_House = Unit(0x5002, 40, 41, m_Foe, 2);
    }
    // A tree: a graphic element of the engine placed on the map and handed to the view.
    CGraphicElement* Tree(uint32_t low, int32_t x, int32_t y)
    {
        // Needs a running view, like every definition; repeating it for a second tree gives the
        // same line again.
        Define(c_TreeType, 3, "");
        CGraphicElement* tree = Make<CGraphicElement>(low);
        tree->SetType(c_TreeType);
        tree->SetStateAndTicking(esPresent);
        tree->ChangeController(*m_Client, false, false);
        tree->SetPosition(Cell(x, y));
        tree->SetGraphicType(c_TreeType, 3, 0);
        m_Placed.push_back(tree);
        // Trees are handed over one by one, whereas units are only placed on the map.
        m_View->AddGraphicElement(tree);
        return tree;
    }
    // The draws of the graphic element pass for `tree` (drawn by instance, after the records).
    std::vector<CFrameView::TDraw> TreeDraws(const CGraphicElement* tree) const
    {
        std::vector<CFrameView::TDraw> out;
        for (const CFrameView::TDraw& draw : m_Frame->m_Draws)
        {
            if (draw.m_Element == tree)
                out.push_back(draw);
        }
        // In the order drawn, so back() is the latest one, which the tests look at.
        return out;
    }
    // Counts draw calls and not lines: one call can carry the lines of several elements.
    size_t LineDraws() const { return CallsFrom(0, "DrawPrimitive 2 ").size(); }

    CMovingElement* m_Own = nullptr;
    CMovingElement* m_Enemy = nullptr;
    CMovingElement* m_House = nullptr;
    std::vector<CPath*> m_Paths;
};

// One call of InterpolateColour: from `a` to `b`, with `c` of the length `d` passed.
struct TColourCase
{
    uint32_t a, b;
    int32_t c, d;
    uint32_t expected;
};
}  // namespace

TEST(C3DGraphicsPassesColourTest, TheColourInterpolationWorksPerChannelInSignedSteps)
{
    // Halfway from 0x10 to 0x50 is 0x30. Falling from 0xff to 0x00 the change is -255 * 50 / 100,
    // cut towards zero to -127, which leaves 128 or 0x80.
    const TColourCase cases[] = {
        {0x10203040u, 0x50607080u, -5, 100, 0x10203040u},  // before the start: a
        {0x10203040u, 0x50607080u, 0, 100, 0x10203040u},
        {0x10203040u, 0x50607080u, 100, 100, 0x50607080u},  // at or after the end: b
        {0x10203040u, 0x50607080u, 250, 100, 0x50607080u},
        {0x10203040u, 0x50607080u, 50, 100, 0x30405060u},  // halfway
        {0xff8000ffu, 0x00800000u, 50, 100, 0x80800080u},  // channels falling (b below a)
        {0x806040ffu, 0x00000000u, 500, 1000, 0x40302080u},
        {0x10203040u, 0x50607080u, 10, 0, 0x50607080u},  // no tick length: b at once
    };
    for (const TColourCase& c : cases)
        EXPECT_EQ(C3DGraphics::InterpolateColour(c.a, c.b, c.c, c.d), c.expected)
            << std::hex << c.a << " to " << c.b << " at " << std::dec << c.c << "/" << c.d;
}

TEST_F(C3DGraphicsPassesTest, ShowWhenHiddenChoosesTheStencilWriteMaskAndTheHiddenFlag)
{
    // The mode and the stencil write mask expected for the client's unit and for the foe's.
    struct TCase
    {
        int32_t m_Mode;
        uint32_t m_OwnMask, m_EnemyMask;
    };
    ASSERT_TRUE(StartFrameView());
    BuildWorld();
    // Mode 2 depends on how the two players stand to each other. The fixture does not set this, so
    // the expected mask follows the hostility found, with friends below 128.
    const bool foeFriendly = m_Client->GetHostilityTo(*m_Foe) < 128;
    // Mask 3 includes bit 1 and mask 2 does not. Together with the 4 of the cover, bit 1 makes up
    // the mask 5 that the silhouettes are tested with, so only units drawn with mask 3 can show
    // through.
    const TCase cases[] = {{0, 3, 3}, {1, 3, 2}, {2, 3, foeFriendly ? 3u : 2u}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Mode);
        // Changed in the running view and used by the next frame; no restart is needed.
        m_View->EditGeneralSettings().m_ShowWhenHidden = c.m_Mode;
        RunFrame();
        ASSERT_NE(m_Frame->DrawOf(m_Own), nullptr);
        ASSERT_NE(m_Frame->DrawOf(m_Enemy), nullptr);
        EXPECT_EQ(m_Frame->DrawOf(m_Own)->m_WriteMask, c.m_OwnMask);
        EXPECT_EQ(m_Frame->DrawOf(m_Enemy)->m_WriteMask, c.m_EnemyMask);
        EXPECT_EQ(m_Frame->DrawOf(m_House)->m_WriteMask, 4u) << "cover";
        EXPECT_TRUE(m_Frame->DrawOf(m_House)->m_Stencil);
        // Holds in each of the three modes, as the client's unit is drawn with mask 3 in each.
        EXPECT_TRUE(m_View->WasHiddenElementDrawn());
    }
    // Only the foe left: nothing of the client's shows through.
    m_View->EditGeneralSettings().m_ShowWhenHidden = 1;
    m_Own->SetPosition(NULLPOINT);
    Tick(2);
    RunFrame();
    EXPECT_EQ(m_Frame->DrawOf(m_Own), nullptr);
    EXPECT_FALSE(m_View->WasHiddenElementDrawn()) << "a foe behind the house gets no silhouette";
}

TEST_F(C3DGraphicsPassesTest, FoggedElementsAreTintedWithTheFogColour)
{
    ASSERT_TRUE(StartFrameView());
    BuildWorld("SeenInFog");
    // Makes IsElementShown answer false for this unit alone. The foe shares the definition but
    // stays shown, so it keeps the plain mode 1.
    m_Frame->m_Hidden.insert(m_Own);
    RunFrame();
    const CFrameView::TDraw* own = m_Frame->DrawOf(m_Own);
    ASSERT_NE(own, nullptr) << "seen in fog: drawn although hidden";
    EXPECT_EQ(own->m_Mode, 4);
    EXPECT_EQ(own->m_Factor, m_View->GetLightSettings().GetFogColour());
    EXPECT_EQ(m_Frame->DrawOf(m_Enemy)->m_Mode, 1);
}

TEST_F(C3DGraphicsPassesTest, ATreeFadesFromTheFogColourOverOneTickAndForgetsTheFadeAfterIt)
{
    // The fade lasts one tick, so the numbers below depend on this length.
    m_Core.GetTimer()->SetTickPeriod(1000);
    ASSERT_TRUE(StartFrameView("[Light]\nFogColor=0x80402010\n"));
    CGraphicElement* tree = Tree(0x5100, 44, 44);
    // The record has to exist before its fade can be set back in time.
    RunFrame();
    C3DAnimation* record = RecordOf(*tree);
    ASSERT_NE(record, nullptr);
    const uint32_t fog = m_View->GetLightSettings().GetFogColour();
    // Puts the start of the fade half a tick into the past.
    record->m_VisibilityChangeTime = m_Clock.GetTickCount() - 500;
    RunFrame();
    std::vector<CFrameView::TDraw> draws = TreeDraws(tree);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().m_Mode, 4);
    // Each channel is halved on its way to 0: a fog colour of 0x80402010 gives 0x40201008.
    EXPECT_EQ(draws.back().m_Factor, C3DGraphics::InterpolateColour(fog, 0, 500, 1000)) << "halfway to 0";
    // 500 + 600 is 1100, beyond the tick of 1000.
    m_Clock.Advance(600);
    RunFrame();
    EXPECT_EQ(record->m_VisibilityChangeTime, 0u) << "a tick on, the fade is over";
    // The frame before this one ended the fade by setting the time to 0; this one draws without
    // it.
    RunFrame();
    EXPECT_EQ(TreeDraws(tree).back().m_Mode, 1);
}

TEST_F(C3DGraphicsPassesTest, ATreeBeforeAnElementIsTranslucentOnlyWhenItsNeighbourCellHoldsOne)
{
    ASSERT_TRUE(StartFrameView("[General]\nHideCoverBeforeElements=1\n"));
    CGraphicElement* tree = Tree(0x5100, 44, 44);
    RunFrame();
    RunFrame();
    ASSERT_FALSE(m_Frame->m_CoverQueries.empty());
    // The cell asked about is the one next to the tree with y smaller by one: 43 for a tree at 44.
    EXPECT_EQ(m_Frame->m_CoverQueries.back(), Cell(44, 43));
    EXPECT_EQ(TreeDraws(tree).back().m_Mode, 1);
    // No unit is placed there; the traced view simply answers yes from now on.
    m_Frame->m_CoverAnswer = true;
    RunFrame();
    EXPECT_EQ(TreeDraws(tree).back().m_Mode, 3);
    // The top byte is the alpha: 0x5a is 90 of 255, about 35 per cent.
    EXPECT_EQ(TreeDraws(tree).back().m_Factor, 0x5a000000u);
}

TEST_F(C3DGraphicsPassesTest, AIDebugLinesGoToVariablesThatNameCellsAndAlwaysToTheOwnPosition)
{
    ASSERT_TRUE(StartFrameView("[General]\nMaxAIMachinesToShow=3\n"));
    BuildWorld();
    RunFrame();
    // The lines of the three elements go out in a single call, whose last number is the count of
    // lines.
    EXPECT_EQ(LineDraws(), 1u);
    EXPECT_GE(CallsFrom(0, "DrawPrimitive 2 0 3").size(), 1u) << "the own-position line of each of three elements";
    m_Own->GetAIVariable(0).m_Value = CVariant(Cell(45, 45));
    // An integer names no cell, so this slot adds no line.
    m_Own->GetAIVariable(1).m_Value = CVariant::MakeWord(alvtInteger, 7);
    // An element counts with the cell it stands on.
    m_Own->GetAIVariable(2).m_Value = CVariant(static_cast<CMapLocatedElement*>(m_Enemy));
    m_Own->GetAIVariable(3).m_Value = CVariant(Cell(46, 46));  // beyond the three shown
    RunFrame();
    // 2 targets and 3 own positions make 5. Slot 3 holds a cell too but lies past the limit of
    // three slots.
    EXPECT_EQ(CallsFrom(0, "DrawPrimitive 2 0 5").size(), 1u) << "slots 0 and 2 and three own positions";
    // A target on another map is left out.
    CBaseElement* elsewhere = Make<CBaseElement>(0x4100);
    // Set up like the fixture's map, so only its identity tells the two apart.
    elsewhere->SetType(1);
    m_Own->GetAIVariable(0).m_Value = CVariant(CMapLocation(elsewhere, 5, 5));
    RunFrame();
    // Slot 0 drops out and slot 2 stays: 1 + 3 = 4.
    EXPECT_EQ(CallsFrom(0, "DrawPrimitive 2 0 4").size(), 1u);
}

TEST_F(C3DGraphicsPassesTest, PathMarkersStopAtThePathsLength)
{
    ASSERT_TRUE(StartFrameView("[General]\nShowAiPathLength=30\n"));
    BuildWorld();
    // Room for 10 points, of which 4 are used at first.
    CPath* path = CPath::Create(*m_Core.GetPathAllocator(), 10, m_Own->GetUniqueID());
    ASSERT_NE(path, nullptr);
    for (uint16_t i = 0; i < 4; ++i)
        path->GetPoint(i) = Cell(40 + i, 39);
    path->SetLength(4);
    m_Own->SetAIPath(path);
    // The unit has reached step 1, so step 0 gets no marker.
    m_Own->SetAIPathIndex(1);
    RunFrame();
    // Selected only after a frame, when the unit has its record.
    RecordOf(*m_Own)->m_Selected = 1;
    RunFrame();
    EXPECT_EQ(m_Frame->DrawsOf(15, 17).size(), 3u) << "steps 1 to 3 of a path of 4";
    // A length beyond what the path can hold stops at its capacity.
    path->SetLength(60);
    RunFrame();
    // Steps 1 to 9 of a capacity of 10. The limit of 30 from the settings is larger, so it is the
    // capacity that ends the markers, not the setting or the false length.
    EXPECT_EQ(m_Frame->DrawsOf(15, 17).size(), 9u);
}

TEST_F(C3DGraphicsPassesTest, TheWaterScrollsWithItsFlowAndWavesWithTheSineTable)
{
    ASSERT_TRUE(StartFrameView("[Water]\nWaterFlow=0.5,0\n"));
    // Moves the clock to 1000 ms past a full million: from 5300 it advances 995700 to 1001000. A
    // million ms is 500 whole turns at a flow of 0.5 per second, so only the last second shows in
    // the shift.
    m_Clock.Advance(1000000 - m_Clock.GetTickCount() % 1000000 + 1000);  // t = 1 s
    RunFrame();
    TGfxMatrix shift{};
    ASSERT_TRUE(GfxSucceeded(m_Recording->GetTransform(gtsTexture0, shift)));
    // The third row of the texture matrix holds the shift of the two texture coordinates.
    EXPECT_NEAR(shift(2, 0), 0.5f, 1e-4f);
    EXPECT_NEAR(shift(2, 1), 0.f, 1e-6f);
    // The recorded call shows the state during the pass, the getters below show what is left after
    // the frame.
    EXPECT_GE(m_Recording->FindCall("SetSamplerState 0 1 1"), 0) << "wrap while the water draws";
    EXPECT_EQ(m_Recording->GetSamplerState(0, gssAddressU), uint32_t(gtadClamp)) << "clamp again after it";
    EXPECT_EQ(m_Recording->GetTextureStageState(0, gtssTextureTransformFlags), uint32_t(gttfDisable));
    // 2.5 s * 0.5 is 1.25, and the whole turn is dropped.
    m_Clock.Advance(1500);  // t = 2.5 s: 1.25 turns, wrapped
    RunFrame();
    ASSERT_TRUE(GfxSucceeded(m_Recording->GetTransform(gtsTexture0, shift)));
    EXPECT_NEAR(shift(2, 0), 0.25f, 1e-4f);

    ASSERT_FALSE(m_Frame->m_WaterHeights.empty());
    const uint32_t now = m_Clock.GetTickCount();
    // The table has 1024 steps, one for each 8 ms, so a wave takes 8192 ms. A clock of 1002500
    // gives step 384.
    const int32_t sine = m_Core.GetMathLib()->Sin(int32_t((now / 8) % 1024)).Raw();
    // The raw sine counts 1024 as 1, so the surface moves between -0.2 and 0: a raw value of 512
    // gives 0.05 - 0.1 = -0.05.
    EXPECT_FLOAT_EQ(m_Frame->m_WaterHeights.front(), float(sine) / 1024.f * 0.1f - 0.1f);
    // The squares of both frames have added up while the heights are from the last one only, so
    // the first count is a multiple of the second.
    EXPECT_EQ(m_Frame->m_WaterSquares.size() % m_Frame->m_WaterHeights.size(), 0u);
}

TEST_F(C3DGraphicsPassesTest, AWaterShadowFallsOnlyWhereTheGroundIsNotAboveTheWater)
{
    // The fixture's ground is at 128, so a level of 140 puts it under water.
    ASSERT_TRUE(StartFrameView("[Water]\nWaterLevel=140\n"));
    Define(c_UnitType, 1, "Hover=W0.5 ShadowSize=2");
    Define(c_UnitType, 4, "Hover=W0.5 ShadowSize=0");
    CMovingElement* boat = Unit(0x5000, 40, 40, m_Client);
    Unit(0x5001, 41, 40, m_Client, 4);
    RunFrame();
    EXPECT_EQ(m_Frame->DrawsOf(15, 19).size(), 1u) << "the boat on water; the one without a shadow size none";
    // Selecting the boat gives its shadow another graphic, subtype 23.
    RecordOf(*boat)->m_Selected = 1;
    RunFrame();
    EXPECT_EQ(m_Frame->DrawsOf(15, 23).size(), 1u) << "a selected boat's shadow";
    // 160 is above the water level of 140, so neither kind of shadow may be drawn, though the boat
    // is still selected.
    m_Ground.m_Height = 160;  // the hull over dry ground
    RunFrame();
    EXPECT_TRUE(m_Frame->DrawsOf(15, 19).empty());
    EXPECT_TRUE(m_Frame->DrawsOf(15, 23).empty());
}
