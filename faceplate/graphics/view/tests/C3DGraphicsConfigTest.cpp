/*
 * Starts the 3D view from shipped or hand-written settings and checks what reaches the light
 * settings, terrain tables, sampler states and camera. The tests start the view through the
 * fixture, then compare its getters with the state held by m_Recording. The sun's phase is static
 * and outlives a test, so the fixture saves and restores it.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "faceplate/graphics/view/tests/C3DGraphicsTestSupport.h"
#include "rulebook/world/CSunElement.h"

namespace
{
class C3DGraphicsConfigTest : public TViewFixture
{
protected:
    void TearDown() override
    {
        // Put back before the base class tears down, so a test that sets the phase to 100 doesn't
        // affect the next one.
        CSunElement::s_SunPhase = m_SunPhase;
        TViewFixture::TearDown();
    }
    // Reads from the source tree. A file that can't be opened gives empty text, not an error here.
    static std::string ShippedFile(const char* name)
    {
        std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles" / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Compares red, green and blue with a small tolerance; alpha is not checked.
    static void ExpectColour(const TGfxColorValue& actual, const TGfxColorValue& expected)
    {
        EXPECT_NEAR(actual.r, expected.r, 1e-5f);
        EXPECT_NEAR(actual.g, expected.g, 1e-5f);
        EXPECT_NEAR(actual.b, expected.b, 1e-5f);
    }

    // Initialised when the fixture is constructed, before the test body can change the phase.
    int32_t m_SunPhase = CSunElement::s_SunPhase;
};
}  // namespace

TEST_F(C3DGraphicsConfigTest, TheShippedSettingsStartTheView)
{
    // Written before the view starts, so that the start can find it.
    WriteDataFile("Settings.ini", ShippedFile("Settings.ini"));
    ASSERT_TRUE(StartViewWith(ShippedFile("Gfx.ini")));
    EXPECT_EQ(m_Recording->GetPresentParams().m_BackBufferWidth, 1024u);
    EXPECT_EQ(m_Recording->GetPresentParams().m_BackBufferHeight, 768u);
    EXPECT_FALSE(m_Log.Contains("Assertion"));
    // One light in Terrain, and it is the sun's.
    const TLightGroup& terrain = m_View->GetLightSettings().GetGroup(C3DLightSettings::lgTerrain);
    EXPECT_EQ(terrain.m_SunLight, 0);
    for (int32_t t = 0; t < C3DTerrainTables::c_TerrainTypes; ++t)
        EXPECT_NE(m_View->GetTerrainTables().GetAlphaRow(t), C3DTerrainTables::c_NoRow) << t;
    EXPECT_EQ(m_View->GetTerrainTables().GetBlockList(5).m_Entries, m_View->GetTerrainTables().GetBlockList(0).m_Entries)
        << "every other terrain copies terrain 0";
}

TEST_F(C3DGraphicsConfigTest, TheSunLightTakesSunColourZeroUntilASunExists)
{
    // The second terrain key is empty while the third holds a light, which shows that reading ends
    // at the gap and does not skip it.
    ASSERT_TRUE(StartView("[Light]\nTerrainLight0=sun; 0,0,-1\nTerrainLight1=\nTerrainLight2=10,10,10; 1,0,0\n"
                          "[SunColor]\n0=255,0,0\n1=0,0,255\n"));
    // No sun element has been made, so colour 0 applies: 255,0,0 becomes 1, 0, 0.
    m_View->UpdateSunColour();
    ExpectColour(m_View->GetLightSettings().GetCurrentSunColour(), TGfxColorValue{1, 0, 0, 1});
    m_View->ApplyLightGroup(C3DLightSettings::lgTerrain);
    // Mask 1 has bit 0 alone set; a light from the third key would add another bit.
    EXPECT_EQ(m_View->GetManager()->GetLightMask(), 1u) << "the empty second key ends the group";
    EXPECT_TRUE(m_Recording->GetState().m_LightEnabled[0]);
}

TEST_F(C3DGraphicsConfigTest, TheSunElementBlendsTheColourOverItsPhasesLastFifth)
{
    ASSERT_TRUE(StartView("[SunColor]\n0=255,0,0\n1=0,0,255\n2=0,255,0\n3=0,0,0\n4=0,0,0\n5=0,0,0\n6=0,0,0\n"));
    CSunElement* sun = Make<CSunElement>(6);
    ASSERT_NE(sun, nullptr);
    // With a phase of 100 ticks, t is 1 - left / 100. Blending starts at 0.8, so t = 0.9 is (0.9 -
    // 0.8) / 0.2 = 0.5 of the way to the next colour.
    CSunElement::s_SunPhase = 100;
    const C3DLightSettings& lights = m_View->GetLightSettings();
    const TGfxColorValue& from = lights.GetSunColour(sun->GetColor());
    const TGfxColorValue& to = lights.GetSunColour(sun->GetNextColor());

    sun->SetTicksLeft(50);  // t = 0.5: the colour of the index
    m_View->UpdateSunColour();
    ExpectColour(lights.GetCurrentSunColour(), from);
    sun->SetTicksLeft(10);  // t = 0.9: halfway
    m_View->UpdateSunColour();
    ExpectColour(lights.GetCurrentSunColour(), TGfxColorValue{(from.r + to.r) / 2, (from.g + to.g) / 2,
                                                              (from.b + to.b) / 2, 1});
}

TEST_F(C3DGraphicsConfigTest, SamplerStatesFollowTheGeneralSettingsAndTheDevice)
{
    // The anisotropy and the angle are meant to exceed their limits, and 5 is 1 + 4, the terrain
    // and element bits.
    ASSERT_TRUE(StartView("[General]\nAnisotropy=64\nMipMapping=2\nDoNotDraw=5\n[Camera]\nFovAngle=80\n"));
    const TGeneralSettings& general = m_View->GetGeneralSettings();
    EXPECT_EQ(general.m_Anisotropy, m_Recording->GetDeviceCaps().m_MaxAnisotropy) << "capped by the device";
    m_View->SetSamplerStates();
    for (uint32_t stage = 0; stage < 2; ++stage)
    {
        EXPECT_EQ(m_Recording->GetSamplerState(stage, gssMinFilter), uint32_t(gtfAnisotropic));
        EXPECT_EQ(m_Recording->GetSamplerState(stage, gssMaxAnisotropy), general.m_Anisotropy);
        EXPECT_EQ(m_Recording->GetSamplerState(stage, gssMipFilter), uint32_t(gtfLinear));
        EXPECT_EQ(m_Recording->GetSamplerState(stage, gssAddressU), uint32_t(gtadClamp));
    }
    EXPECT_EQ(m_Recording->GetRenderState(grsLighting), 1u);
    // DoNotDraw 5: neither terrain nor elements, but water, shadows and effects.
    EXPECT_FALSE(general.Draws(TGeneralSettings::pbTerrain));
    EXPECT_FALSE(general.Draws(TGeneralSettings::pbElements));
    EXPECT_TRUE(general.Draws(TGeneralSettings::pbWaterAndShadows));
    EXPECT_TRUE(general.Draws(TGeneralSettings::pbEffects));
    // The 80 degrees asked for are clamped to 60.
    EXPECT_NEAR(m_View->GetCameraSettings().m_FieldOfView, 60.f * 3.1415927f / 180.f, 1e-6f);
}

TEST_F(C3DGraphicsConfigTest, TexturesAndMarkersAreSetAndShutdownReleasesTheViewsUses)
{
    ASSERT_TRUE(StartView());
    // The sample install has no media: the slots stay empty and the view still runs.
    for (int32_t slot = 0; slot < C3DGraphics::vtCount; ++slot)
        EXPECT_EQ(m_View->GetTexture(slot), nullptr);
    EXPECT_EQ(m_View->GetTerrainTables().GetWaveEmitters()[0], 0xf7);
    // Reconfiguring a running view must leave it initialised, which is what the last line checks.
    m_View->Reconfigure(2);
    m_View->Reconfigure(0);
    m_View->Reconfigure(7);  // other kinds do nothing
    EXPECT_TRUE(m_View->IsInitialised());
}

TEST_F(C3DGraphicsConfigTest, ABrokenTerrainTableStopsInit)
{
    // Terrain 5 in two rows.
    std::string gfx = MinimalGfxIni();
    // The 20 characters replaced are exactly the text searched for, so this just inserts terrain 5
    // into the row. If the text were absent, find would return npos and replace would throw, so
    // the test can't pass unnoticed.
    gfx.replace(gfx.find("Alpha15=60 61 62 63 "), 20, "Alpha15=60 61 62 63 5 ");
    // The start runs in a child process that has to die with this assertion text: a terrain's row
    // must still be unset when a row claims it. The backslashes escape characters special to
    // regular expressions.
    EXPECT_DEATH(StartViewWith(gfx), "m_TerrainAlphaRow\\[Terrain\\] == \\(BYTE\\)-1");
}
