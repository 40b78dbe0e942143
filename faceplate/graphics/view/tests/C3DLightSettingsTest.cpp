/*
 * Feeds one sample ini text to C3DLightSettings and checks the parsed light groups, the state a
 * group leaves on a recording device, and the sun's colour through a phase. Each test calls Read
 * first, because the groups and the sun table both come from the file. The settings object keeps
 * the current sun colour between calls, and ApplyLightGroup picks it up from there. The expected
 * numbers of all three tests derive from c_Sample, so an edit to that text moves them.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/view/C3DLightSettings.h"
#include "faceplate/graphics/view/tests/TViewEngineFixture.h"

namespace
{
// A device manager on the recording device beside the engine, its logger keeping the lines.
class C3DLightSettingsTest : public TViewEngineFixture
{
protected:
    void SetUp() override
    {
        TViewEngineFixture::SetUp();
        m_Device = std::make_unique<CRecordingManagerFixture>();
        ASSERT_TRUE(m_Device->Start());
    }
    void TearDown() override
    {
        // The manager goes before the base TearDown, the reverse of SetUp, so it is destroyed
        // while the engine fixture still stands.
        m_Device.reset();
        TViewEngineFixture::TearDown();
    }
    std::string GfxFile(const std::string& text) { return SettingsFile("Light", text); }
    static void ExpectColour(const TGfxColorValue& actual, float r, float g, float b)
    {
        // Blends are computed in single precision.
        EXPECT_NEAR(actual.r, r, 1e-5f);
        EXPECT_NEAR(actual.g, g, 1e-5f);
        EXPECT_NEAR(actual.b, b, 1e-5f);
        EXPECT_FLOAT_EQ(actual.a, 1.f);
    }

    std::unique_ptr<CRecordingManagerFixture> m_Device;
    C3DLightSettings m_Lights;
};

// One text covers the uneven cases: TerrainLight2 is absent between 1 and 3, BuildingsLight0 has
// only two colour parts, BuildingsLight2 has no direction, and [SunColor] stops at index 2.
const char* const c_Sample =
    "[Light]\ntweak=7\nTerrainLightAmbient=0x00102030\nTerrainLight0=sun; 0,0,-2\nTerrainLight1=255,51,0; 1,0,0\n"
    "TerrainLight3=9,9,9; 0,1,0\nTerrainMaterialAmbient=50\nTerrainMaterialDiffuse=100\n"
    "BuildingsLight0=255,0; 1,1,1\nBuildingsLight1=10,20,30; 0,3,4\nBuildingsLight2=sun;\nFogColor=0x11223344\n"
    "ObjectSaturation=2\nDrawShadows=0\nAlwaysDrawTreeShadows=1\n"
    "[SunColor]\n0=255,255,255\n1=0,0,255\n2=255,0,51\n";
}  // namespace

TEST_F(C3DLightSettingsTest, GroupsTakeTheirLightsUpToTheFirstEmptyKey)
{
    m_Lights.Read(GfxFile(c_Sample).c_str());
    // The key counts in tenths: tweak=7 gives 0.7.
    EXPECT_FLOAT_EQ(m_Lights.GetTerrainNormalFactor(), 0.7f);

    const TLightGroup& terrain = m_Lights.GetGroup(C3DLightSettings::lgTerrain);
    EXPECT_EQ(terrain.m_Ambient, 0x00102030u);
    EXPECT_EQ(terrain.m_SunLight, 0);
    // An ASSERT, because the slots are dereferenced below and an empty one must end the test
    // first.
    ASSERT_TRUE(terrain.m_Lights[0] && terrain.m_Lights[1]);
    EXPECT_FALSE(terrain.m_Lights[2]) << "the empty second key ends the group";
    EXPECT_FALSE(terrain.m_Lights[3]);
    // Directions are normalised on reading: 0,0,-2 becomes 0,0,-1.
    EXPECT_FLOAT_EQ(terrain.m_Lights[0]->m_Direction.z, -1.f);
    // Colour parts are divided by 255, so 51 becomes 0.2.
    ExpectColour(terrain.m_Lights[1]->m_Diffuse, 1.f, 0.2f, 0.f);
    EXPECT_FLOAT_EQ(terrain.m_Lights[1]->m_Range, 1000.f);
    ExpectColour(terrain.m_Lights[1]->m_Specular, 1.f, 1.f, 1.f);
    // Material values are percentages spread over the three channels: 50 gives 0.5 in each.
    ExpectColour(terrain.m_Material.m_Ambient, 0.5f, 0.5f, 0.5f);
    ExpectColour(terrain.m_Material.m_Diffuse, 1.f, 1.f, 1.f);
    // The sample has no key for the specular part or the power, so these are defaults.
    ExpectColour(terrain.m_Material.m_Specular, 0.3f, 0.3f, 0.3f);
    EXPECT_FLOAT_EQ(terrain.m_Material.m_Power, 0.f);

    // Short values are logged and leave their slot empty; the next keys still count.
    const TLightGroup& buildings = m_Lights.GetGroup(C3DLightSettings::lgBuildings);
    EXPECT_FALSE(buildings.m_Lights[0]);
    ASSERT_TRUE(buildings.m_Lights[1]);
    // 0,3,4 has length 5, hence 0.6 and 0.8.
    EXPECT_FLOAT_EQ(buildings.m_Lights[1]->m_Direction.y, 0.6f);
    EXPECT_FLOAT_EQ(buildings.m_Lights[1]->m_Direction.z, 0.8f);
    EXPECT_FALSE(buildings.m_Lights[2]);
    // BuildingsLight2 names the sun, but a rejected value does not set the sun's index, which
    // stays -1.
    EXPECT_EQ(buildings.m_SunLight, -1);
    EXPECT_TRUE(m_Device->m_Log.Contains("Wrong light value for BuildingsLight0"));
    EXPECT_TRUE(m_Device->m_Log.Contains("Wrong light value for BuildingsLight2"));
    EXPECT_TRUE(m_Device->m_Log.Contains("Info: 2 lights for Terrain"));

    const TLightGroup& units = m_Lights.GetGroup(C3DLightSettings::lgUnits);
    EXPECT_FALSE(units.m_Lights[0]);
    EXPECT_EQ(units.m_Ambient, 0x000F0801u);
    ExpectColour(m_Lights.GetSunColour(2), 1.f, 0.f, 0.2f);
    // Index 6 is not listed in the sample and has its default colour.
    ExpectColour(m_Lights.GetSunColour(6), 1.f, 0.f, 0.f);
    EXPECT_EQ(m_Lights.GetFogColour(), 0x11223344u);
    EXPECT_EQ(m_Lights.GetObjectSaturation(), 2);
    EXPECT_FALSE(m_Lights.DrawShadows());
    EXPECT_TRUE(m_Lights.AlwaysDrawTreeShadows());
    EXPECT_TRUE(m_Lights.DrawFogOfWar());
}

TEST_F(C3DLightSettingsTest, AGroupGoesOnTheDeviceWithTheSunsColour)
{
    m_Lights.Read(GfxFile(c_Sample).c_str());
    // 100 of 100 ticks left is the start of the phase, so the current colour is plain entry 2.
    m_Lights.UpdateSunColour(2, 3, 100, 100);
    m_Lights.ApplyLightGroup(m_Device->M(), C3DLightSettings::lgTerrain);
    const TGfxDeviceState& state = m_Device->Rec().GetState();
    EXPECT_EQ(m_Device->Rec().GetRenderState(grsAmbient), 0x00102030u);
    // Slot 0 is the group's sun light and shows the current sun colour; slot 1 keeps the colour
    // from the file.
    ExpectColour(state.m_Lights[0].m_Diffuse, 1.f, 0.f, 0.2f);
    ExpectColour(state.m_Lights[1].m_Diffuse, 1.f, 0.2f, 0.f);
    EXPECT_TRUE(state.m_LightEnabled[0]);
    EXPECT_TRUE(state.m_LightEnabled[1]);
    EXPECT_FALSE(state.m_LightEnabled[2]);
    EXPECT_FALSE(state.m_LightEnabled[3]);
    ExpectColour(state.m_Material.m_Ambient, 0.5f, 0.5f, 0.5f);

    // The next group switches off what it has not.
    m_Lights.ApplyLightGroup(m_Device->M(), C3DLightSettings::lgUnits);
    EXPECT_FALSE(m_Device->Rec().GetState().m_LightEnabled[0]);
    EXPECT_EQ(m_Device->Rec().GetRenderState(grsAmbient), 0x000F0801u);
}

TEST_F(C3DLightSettingsTest, TheSunColourBlendsOverThePhasesLastFifth)
{
    m_Lights.Read(GfxFile(c_Sample).c_str());
    const struct
    {
        const char* m_Name;
        // The elapsed share is t = 1 - m_TicksLeft / m_Phase. Past 0.8 the next colour weighs (t -
        // 0.8) / 0.2: with 10 of 100 ticks left t is 0.9 and the weight 0.5, so blue goes from 1
        // towards 0.2 and reads 0.6.
        int32_t m_Colour, m_Next, m_TicksLeft, m_Phase;
        float r, g, b;
    } cases[] = {
        {"start of phase 1", 1, 2, 100, 100, 0.f, 0.f, 1.f},
        {"t = 0.8 is not blended", 1, 2, 20, 100, 0.f, 0.f, 1.f},
        {"t = 0.9 lies halfway", 1, 2, 10, 100, 0.5f, 0.f, 0.6f},
        {"end of the phase", 1, 2, 0, 100, 1.f, 0.f, 0.2f},
        {"phase 0 from its start", 0, 1, 5, 10, 1.f, 1.f, 1.f},
        {"an index outside the table keeps the colour", 9, 1, 5, 10, 1.f, 1.f, 1.f},
        {"a phase of no ticks is its start", 2, 3, 0, 0, 1.f, 0.f, 0.2f},
    };
    // The cases share m_Lights, so their order matters: index 9 expects the white left by the case
    // before it, and the last case leaves phase 2 current for the check after the loop.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Lights.UpdateSunColour(c.m_Colour, c.m_Next, c.m_TicksLeft, c.m_Phase);
        ExpectColour(m_Lights.GetCurrentSunColour(), c.r, c.g, c.b);
    }
    // Within the same phase and before its last fifth nothing is recomputed.
    m_Lights.SetCurrentSunColour(TGfxColorValue{0.25f, 0.25f, 0.25f, 1.f});
    // Colours 2 and 3 are those of the last case and t is 0.5, so the grey stays; a recomputation
    // would give 1, 0, 0.2.
    m_Lights.UpdateSunColour(2, 3, 50, 100);
    ExpectColour(m_Lights.GetCurrentSunColour(), 0.25f, 0.25f, 0.25f);
}
