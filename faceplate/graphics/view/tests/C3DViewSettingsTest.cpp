/*
 * Feeds small ini texts to the camera and general view settings and checks what Read makes of
 * them: degrees become radians, tenths become fractions, and values out of range are clamped or
 * replaced. GfxFile puts each text in a newly named file, because the configuration keeps what it
 * once read. The camera test also carries its settings on into a C3DCamera, and the last test
 * expects the process to end on a malformed entry.
 */
#include <gtest/gtest.h>
#include <string>
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/view/C3DViewSettings.h"
#include "faceplate/graphics/view/tests/TViewEngineFixture.h"

namespace
{
// Pi / 180, so that expected angles can be written in degrees as in the settings text.
constexpr float c_Degree = 0.017453292f;

class C3DViewSettingsTest : public TViewEngineFixture
{
protected:
    std::string GfxFile(const std::string& text) { return SettingsFile("View", text); }
};
}  // namespace

TEST_F(C3DViewSettingsTest, CameraValuesTurnIntoRadiansAndAClampedFieldOfView)
{
    const struct
    {
        const char* m_Name;
        const char* m_Camera;
        float m_FieldOfViewDegrees;
    } cases[] = {
        {"defaults", "", 45.f},
        {"wide", "FovAngle=80\n", 60.f},
        {"narrow", "FovAngle=10\n", 30.f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TCameraSettings camera;
        camera.Read(GfxFile(std::string("[Camera]\n") + c.m_Camera).c_str());
        // The angle is clamped in degrees to 30 to 60 and then converted: 80 becomes 60, about
        // 1.0472 radians.
        EXPECT_NEAR(camera.m_FieldOfView, c.m_FieldOfViewDegrees * 3.1415927f / 180.f, 1e-6f);
    }
    TCameraSettings camera;
    // The hexadecimal 0x28 must read as 40. There is no MaxHeight key, so the 30 expected below is
    // what Read yields without one.
    camera.Read(GfxFile("[Camera]\nfudge=3\nZoomStepTenths=5\nHeight=25\nMinElevation=20\nMaxElevation=0x28\n"
                        "DefaultRotation=12\nMaxRotation=40\nScrollSpeed=7\n")
                    .c_str());
    EXPECT_FLOAT_EQ(camera.m_ZoomStep, 0.5f);
    EXPECT_FLOAT_EQ(camera.m_Height, 25.f);
    EXPECT_FLOAT_EQ(camera.m_MaxHeight, 30.f);
    EXPECT_FLOAT_EQ(camera.m_MinElevation, 20 * c_Degree);
    EXPECT_FLOAT_EQ(camera.m_MaxElevation, 40 * c_Degree);
    EXPECT_FLOAT_EQ(camera.m_MaxRotation, 40 * c_Degree);
    EXPECT_EQ(camera.m_ScrollSpeed, 7);

    C3DCamera view;
    camera.ApplyTo(view);
    EXPECT_FLOAT_EQ(view.GetDistance(), 25.f);
    EXPECT_FLOAT_EQ(view.GetDistanceOffset(), -3.f);
    EXPECT_FLOAT_EQ(view.GetRotation(), 12 * c_Degree);
}

TEST_F(C3DViewSettingsTest, GeneralSwitchesPassesAndWater)
{
    TRecordingLogger log;
    TGeneralSettings general;
    general.Read(GfxFile("[General]\nDoNotDraw=5\nAnisotropy=16\nMipMapping=2\nFrameRateLimit=0\nUIFrameRate=-3\n"
                         "MaxAIMachinesToShow=20\nwireframe=1\nCullBackFace=0\nFlightHeight=2.5\n"
                         "[Water]\nRenderWaves=2\nWaterLevel=134\nWaterAlpha=0.5,0.25;4,2;1\nWaterFlow=0.1, -0.2\n")
                     .c_str(),
                 4);
    // 5 has bits 0 and 2 set; terrain and elements must stay out while the other two passes are
    // drawn.
    EXPECT_FALSE(general.Draws(TGeneralSettings::pbTerrain));
    EXPECT_TRUE(general.Draws(TGeneralSettings::pbWaterAndShadows));
    EXPECT_FALSE(general.Draws(TGeneralSettings::pbElements));
    EXPECT_TRUE(general.Draws(TGeneralSettings::pbEffects));
    EXPECT_EQ(general.m_Anisotropy, 4u) << "capped by the device";
    EXPECT_EQ(general.GetMinFilter(), gtfAnisotropic);
    EXPECT_EQ(general.GetMipFilter(), gtfLinear);
    // 0 and -3 are both refused, each with its own log line, and replaced by 60 and 8.
    EXPECT_EQ(general.m_FrameRateLimit, 60);
    EXPECT_EQ(general.m_UIFrameRate, 8);
    EXPECT_EQ(log.Count("is no frame rate"), 2u);
    EXPECT_EQ(general.m_MaxAIMachinesToShow, 8);
    EXPECT_TRUE(general.m_Wireframe);
    EXPECT_FALSE(general.m_CullBackFace);
    EXPECT_FLOAT_EQ(general.m_FlightHeight, 2.5f);
    EXPECT_FALSE(general.m_RenderWaves) << "on only when exactly 1";
    // The level follows (value - 128) / 6 - 0.05: 134 gives 6 / 6 - 0.05 = 0.95. The default
    // checked below is the same formula at 0.
    EXPECT_FLOAT_EQ(general.m_WaterLevel, 0.95f);
    EXPECT_FLOAT_EQ(general.m_WaterAlpha[1], 0.25f);
    EXPECT_FLOAT_EQ(general.m_WaterAlpha[3], 2.f);
    EXPECT_EQ(general.m_WaterAlphaSwitch, 1);
    EXPECT_FLOAT_EQ(general.m_WaterFlowV, -0.2f);

    TGeneralSettings defaults;
    defaults.Read(GfxFile("[General]\n").c_str(), 16);
    EXPECT_EQ(defaults.m_BackgroundColor, 0xFF0000FFu);
    // A device limit of 16 does not raise the setting: without an Anisotropy key it stays 1 and
    // filtering stays linear.
    EXPECT_EQ(defaults.m_Anisotropy, 1u);
    EXPECT_EQ(defaults.GetMinFilter(), gtfLinear);
    EXPECT_EQ(defaults.GetMipFilter(), gtfNone);
    EXPECT_EQ(defaults.m_TerrainAnalyze, -1);
    EXPECT_TRUE(defaults.m_CullBackFace);
    EXPECT_FLOAT_EQ(defaults.m_WaterLevel, -128.f / 6.f - 0.05f);
}

TEST_F(C3DViewSettingsTest, AWaterFlowOfOneValueStopsTheLoad)
{
    // The threadsafe style runs the test again in a new process up to the death statement, so
    // threads of this process are not carried into a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TGeneralSettings general;
    const std::string file = GfxFile("[Water]\nWaterFlow=0.5\n");
    EXPECT_DEATH(general.Read(file.c_str(), 1), "Read == 2");
}
