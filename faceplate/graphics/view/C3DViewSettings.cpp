/*
 * Loads the 3D view's camera, general and water values from an ini file through ReadGfxInt and
 * ReadGfxString and converts them to the units the view works with. Frame rates, field of view and
 * anisotropy that lie out of range are replaced or limited while reading, so later code can use
 * them as they are. Read fills a struct first; ApplyTo then hands the camera its starting values.
 */
#include "faceplate/graphics/view/C3DViewSettings.h"
#include <algorithm>
#include <cstdio>
#include <string>
#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/view/GfxSettings.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

namespace
{
constexpr float c_DegreesToRadians = 0.017453292f;
constexpr int32_t c_MinFieldOfView = 30;
constexpr int32_t c_MaxFieldOfView = 60;

// Any value but 0 is on, so 2 and -1 count as on too.
bool Switch(const char* file, const char* section, const char* key, int32_t defaultValue)
{
    return ReadGfxInt(file, section, key, defaultValue) != 0;
}

// A rate of 0 or less would stop the graphics thread (its frame period divides by it).
int32_t FrameRate(const char* file, const char* key, int32_t defaultValue)
{
    const int32_t rate = ReadGfxInt(file, "General", key, defaultValue);
    if (rate > 0)
        return rate;
    GLog(lmGraphics, lsSevere, "%s %d is no frame rate; %d is used\n", key, rate, defaultValue);
    return defaultValue;
}
}  // namespace

void TCameraSettings::Read(const char* file)
{
    m_Fudge = ReadGfxInt(file, "Camera", "fudge", 0);
    // The key is in tenths because the reader yields whole numbers: 10 gives a step of 1.0, 5
    // gives 0.5.
    m_ZoomStep = float(ReadGfxInt(file, "Camera", "ZoomStepTenths", 10)) * 0.1f;
    m_Height = float(ReadGfxInt(file, "Camera", "Height", 20));
    m_MaxHeight = float(ReadGfxInt(file, "Camera", "MaxHeight", 30));
    m_MinHeight = float(ReadGfxInt(file, "Camera", "MinHeight", 10));
    m_MinElevation = float(ReadGfxInt(file, "Camera", "MinElevation", 30)) * c_DegreesToRadians;
    m_MaxElevation = float(ReadGfxInt(file, "Camera", "MaxElevation", 30)) * c_DegreesToRadians;
    m_DefaultRotation = float(ReadGfxInt(file, "Camera", "DefaultRotation", 10)) * c_DegreesToRadians;
    m_MaxRotation = float(ReadGfxInt(file, "Camera", "MaxRotation", 30)) * c_DegreesToRadians;
    // Clamped in whole degrees before the conversion: 80 becomes 60, stored as about 1.047
    // radians.
    const int32_t fov = std::clamp(ReadGfxInt(file, "Camera", "FovAngle", 45), c_MinFieldOfView, c_MaxFieldOfView);
    m_FieldOfView = float(fov) * 3.1415927f / 180.f;
    m_ScrollSpeed = ReadGfxInt(file, "Camera", "ScrollSpeed", 15);
}

// Call Read first: until then the field of view is 0, outside the range Read keeps.
void TCameraSettings::ApplyTo(C3DCamera& camera) const
{
    camera.SetDistance(m_Height);
    // With a fudge of 0 or less the camera keeps the offset it has; 3 sets -3.
    if (m_Fudge > 0)
        camera.SetDistanceOffset(-float(m_Fudge));
    (void)camera.SetRotation(m_DefaultRotation);
    camera.SetFieldOfView(m_FieldOfView);
}

void TGeneralSettings::Read(const char* file, uint32_t maxAnisotropy)
{
    // The reader returns a signed number, so the colour passes through int32_t and the cast back
    // restores the same 32 bits.
    m_BackgroundColor = static_cast<uint32_t>(ReadGfxInt(file, "General", "BackgroundColor", int32_t(0xFF0000FFu)));
    m_MoveMode = ReadGfxInt(file, "General", "MoveMode", -1);
    m_MipMapping = ReadGfxInt(file, "General", "MipMapping", 0);
    const int32_t anisotropy = ReadGfxInt(file, "General", "Anisotropy", 1);
    // The lower bound comes before the cast, or -3 would turn into a huge unsigned value. A device
    // maximum of 0 counts as 1. With a maximum of 16, 64 gives 16 and -3 gives 1.
    m_Anisotropy = std::min(static_cast<uint32_t>(std::max(anisotropy, 1)), std::max(maxAnisotropy, 1u));
    m_FrameRateLimit = FrameRate(file, "FrameRateLimit", c_DefaultFrameRate);
    m_UIFrameRate = FrameRate(file, "UIFrameRate", c_DefaultUIFrameRate);
    m_HideCoverBeforeElements = Switch(file, "General", "HideCoverBeforeElements", 0);
    m_ShowWhenHidden = ReadGfxInt(file, "General", "ShowWhenHidden", 0);
    m_HiddenObjectColor = static_cast<uint32_t>(ReadGfxInt(file, "General", "HiddenObjectColor", 0));
    m_ShowMarker = Switch(file, "General", "ShowMarker", 0);
    m_Wireframe = Switch(file, "General", "wireframe", 0);
    m_CullBackFace = Switch(file, "General", "CullBackFace", 1);
    m_UpdateElementsOnZoom = Switch(file, "General", "UpdateElementsOnZoom", 1);
    m_DoNotDraw = ReadGfxInt(file, "General", "DoNotDraw", 0);
    m_ShowAiPathLength = ReadGfxInt(file, "General", "ShowAiPathLength", 0);
    m_MaxAIMachinesToShow = std::min(ReadGfxInt(file, "General", "MaxAIMachinesToShow", 0), c_MaxAIMachinesToShow);
    m_TerrainAnalyze = ReadGfxInt(file, "General", "TerrainAnalyze", -1);
    // Zeroed first because sscanf leaves its target alone when the text does not start with a
    // number.
    m_FlightHeight = 0.f;
    (void)std::sscanf(ReadGfxString(file, "General", "FlightHeight", "0").c_str(), "%f", &m_FlightHeight);
    m_MarkNonPassable = ReadGfxInt(file, "General", "MarkNonPassable", 0);
    m_MarkSquares = ReadGfxInt(file, "General", "MarkSquares", 0);
    m_MarkClusters = Switch(file, "General", "MarkClusters", 0);

    // Unlike the switches above, 1 alone turns the waves on; 2 leaves them off.
    m_RenderWaves = ReadGfxInt(file, "Water", "RenderWaves", 0) == 1;
    // 128 is the zero point: 128 gives -0.05 and 134 gives 0.95.
    m_WaterLevel = float(ReadGfxInt(file, "Water", "WaterLevel", 0) - 128) / 6.f - 0.05f;
    const std::string alpha = ReadGfxString(file, "Water", "WaterAlpha", "0.7,0.7;8,8;0");
    (void)std::sscanf(alpha.c_str(), "%f,%f;%f,%f;%d", &m_WaterAlpha[0], &m_WaterAlpha[1], &m_WaterAlpha[2],
                      &m_WaterAlpha[3], &m_WaterAlphaSwitch);
    const std::string flow = ReadGfxString(file, "Water", "WaterFlow", "0,0");
    // The blank in the format matches any amount of white space, even none, so "0,0" and "0, 0"
    // both yield two numbers.
    const int read = std::sscanf(flow.c_str(), "%f, %f", &m_WaterFlowU, &m_WaterFlowV);
    QV_ASSERT_TEXT(read == 2, "Read == 2", lmGraphics);
}
