#pragma once
#include <cstdint>

#include "platform/device/GfxFormats.h"
#include "platform/device/GfxRenderStates.h"

// Records passed to and from the device. Matrices and the viewport are the math helpers'
// types (platform/gfxmath): 16 floats row by row, row vectors, translation in 12 to 14.
struct TGfxMatrix;
struct TGfxViewport;

// What the device can do. The backend fills it; a test may change any field at creation.
struct TGfxCaps
{
    uint32_t m_MaxTextureWidth = 0;
    uint32_t m_MaxTextureHeight = 0;
    uint32_t m_MaxSimultaneousTextures = 0;
    bool m_TexturePow2 = false;                // sizes must be powers of two...
    bool m_TextureNonPow2Conditional = false;  // ...unless this lifts it
    bool m_ColorWriteEnable = false;
    bool m_DynamicTextures = false;
    bool m_DepthBias = false;
    uint32_t m_MaxStreams = 0;
    uint32_t m_MaxAnisotropy = 1;
    bool m_HardwareTransformAndLight = false;
    bool m_StreamOffset = false;
    uint32_t m_MaxActiveLights = 0;
    uint32_t m_PixelShaderVersion = 0;   // 0: no pixel shaders
    uint32_t m_AvailableTextureMem = 0;  // bytes, as GetAvailableTextureMem answers
};

struct TGfxPresentParams
{
    uint32_t m_BackBufferWidth = 0;  // 0: the window's size
    uint32_t m_BackBufferHeight = 0;
    TGfxFormat m_BackBufferFormat = gfX8R8G8B8;
    uint32_t m_BackBufferCount = 1;
    TGfxMultisample m_MultiSampleType = gmsNone;
    uint32_t m_MultiSampleQuality = 0;
    bool m_Windowed = true;
    bool m_EnableAutoDepthStencil = true;
    TGfxFormat m_AutoDepthStencilFormat = gfD24S8;
    uint32_t m_PresentationInterval = 0;
};

struct TGfxColorValue
{
    float r = 0, g = 0, b = 0, a = 0;
};

struct TGfxVector
{
    float x = 0, y = 0, z = 0;
};

struct TGfxLight
{
    TGfxLightType m_Type = gltDirectional;
    TGfxColorValue m_Diffuse;
    TGfxColorValue m_Specular;
    TGfxColorValue m_Ambient;
    TGfxVector m_Position;
    TGfxVector m_Direction;  // the way the light travels
    float m_Range = 0;
    float m_Falloff = 0;
    float m_Attenuation0 = 0;
    float m_Attenuation1 = 0;
    float m_Attenuation2 = 0;
    float m_Theta = 0;
    float m_Phi = 0;
};

struct TGfxMaterial
{
    TGfxColorValue m_Diffuse;
    TGfxColorValue m_Ambient;
    TGfxColorValue m_Specular;
    TGfxColorValue m_Emissive;
    float m_Power = 0;
};

struct TGfxRect
{
    int32_t m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
};

// Memory handed back by a lock: row 0 is the top row; pitch in bytes (for compressed
// formats, from one row of 4x4 blocks to the next).
struct TGfxLockedRect
{
    int32_t m_Pitch = 0;
    void* m_Bits = nullptr;
};

struct TGfxSurfaceDesc
{
    TGfxFormat m_Format = gfUnknown;
    TGfxResourceType m_Type = grtSurface;
    uint32_t m_Usage = 0;
    TGfxPool m_Pool = gpDefault;
    TGfxMultisample m_MultiSampleType = gmsNone;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
};

struct TGfxBufferDesc
{
    TGfxFormat m_Format = gfUnknown;  // gfIndex16 for index buffers
    uint32_t m_Usage = 0;
    TGfxPool m_Pool = gpDefault;
    uint32_t m_Size = 0;  // bytes
    uint32_t m_Fvf = 0;   // vertex buffers
};
