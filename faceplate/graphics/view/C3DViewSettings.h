#pragma once
#include <cstdint>
#include "faceplate/FaceplateExport.h"
#include "platform/device/GfxRenderStates.h"

class C3DCamera;

// The view's camera values from Gfx.ini [Camera]; angles in radians.
struct FACEPLATE_API TCameraSettings
{
    int32_t m_Fudge = 0;     // a camera distance offset of -fudge when above 0
    float m_ZoomStep = 1.f;  // height units per wheel step
    float m_Height = 20.f;
    float m_MaxHeight = 30.f;
    float m_MinHeight = 10.f;
    float m_MinElevation = 0.f;
    float m_MaxElevation = 0.f;
    float m_DefaultRotation = 0.f;
    float m_MaxRotation = 0.f;  // the debug keys' deviation from the default
    float m_FieldOfView = 0.f;  // 30 to 60 degrees
    int32_t m_ScrollSpeed = 15;

    void Read(const char* file);
    // Distance, its offset, rotation and field of view, as the view starts its camera.
    void ApplyTo(C3DCamera& camera) const;
};

// The view's switches and values from Gfx.ini [General] and [Water]. Read on the interface
// thread at start-up or under the render lock.
struct FACEPLATE_API TGeneralSettings
{
    // Passes "DoNotDraw" leaves out.
    enum TPassBit : int32_t
    {
        pbTerrain = 1,
        pbWaterAndShadows = 2,
        pbElements = 4,
        pbEffects = 8
    };
    static constexpr int32_t c_DefaultFrameRate = 60;
    static constexpr int32_t c_DefaultUIFrameRate = 8;
    static constexpr int32_t c_MaxAIMachinesToShow = 8;

    uint32_t m_BackgroundColor = 0xFF0000FFu;
    int32_t m_MoveMode = -1;
    int32_t m_MipMapping = 0;
    uint32_t m_Anisotropy = 1;
    int32_t m_FrameRateLimit = c_DefaultFrameRate;
    int32_t m_UIFrameRate = c_DefaultUIFrameRate;
    bool m_HideCoverBeforeElements = false;
    int32_t m_ShowWhenHidden = 0;
    uint32_t m_HiddenObjectColor = 0;
    bool m_ShowMarker = false;
    bool m_Wireframe = false;
    bool m_CullBackFace = true;
    bool m_UpdateElementsOnZoom = true;
    int32_t m_DoNotDraw = 0;
    int32_t m_ShowAiPathLength = 0;
    int32_t m_MaxAIMachinesToShow = 0;
    int32_t m_TerrainAnalyze = -1;
    float m_FlightHeight = 0.f;
    int32_t m_MarkNonPassable = 0;  // the marker's subtype; 0 for none
    int32_t m_MarkSquares = 0;      // 1: square borders, 2: cell borders too
    bool m_MarkClusters = false;
    // [Water]
    bool m_RenderWaves = false;
    float m_WaterLevel = 0.f;  // in cells: (value - 128) / 6 - 0.05
    float m_WaterAlpha[4] = {0.7f, 0.7f, 8.f, 8.f};
    int32_t m_WaterAlphaSwitch = 0;
    float m_WaterFlowU = 0.f;  // texture scroll per second
    float m_WaterFlowV = 0.f;

    // `maxAnisotropy` is the device's.
    void Read(const char* file, uint32_t maxAnisotropy);

    bool Draws(TPassBit pass) const { return (m_DoNotDraw & pass) == 0; }
    TGfxTextureFilter GetMipFilter() const
    {
        return m_MipMapping == 1 ? gtfPoint : (m_MipMapping == 2 ? gtfLinear : gtfNone);
    }
    TGfxTextureFilter GetMinFilter() const { return m_Anisotropy == 1 ? gtfLinear : gtfAnisotropic; }
};
