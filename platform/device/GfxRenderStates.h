#pragma once
#include <cstdint>

// Render, texture-stage and sampler states with their values. The texture operations and
// arguments keep the numbers the texture-stage set-ups are written with.

enum TGfxRenderState : uint32_t
{
    grsZEnable = 7,
    grsFillMode = 8,
    grsShadeMode = 9,
    grsZWriteEnable = 14,
    grsAlphaTestEnable = 15,
    grsSrcBlend = 19,
    grsDestBlend = 20,
    grsCullMode = 22,
    grsZFunc = 23,
    grsAlphaRef = 24,
    grsAlphaFunc = 25,
    grsDitherEnable = 26,
    grsAlphaBlendEnable = 27,
    grsFogEnable = 28,
    grsSpecularEnable = 29,
    grsFogColor = 34,
    grsFogTableMode = 35,
    grsFogStart = 36,    // float bits
    grsFogEnd = 37,      // float bits
    grsFogDensity = 38,  // float bits
    grsStencilEnable = 52,
    grsStencilFail = 53,
    grsStencilZFail = 54,
    grsStencilPass = 55,
    grsStencilFunc = 56,
    grsStencilRef = 57,
    grsStencilMask = 58,
    grsStencilWriteMask = 59,
    grsTextureFactor = 60,  // ARGB
    grsWrap0 = 128,
    grsClipping = 136,
    grsLighting = 137,
    grsAmbient = 139,  // ARGB
    grsFogVertexMode = 140,
    grsColorVertex = 141,
    grsLocalViewer = 142,
    grsNormalizeNormals = 143,
    grsDiffuseMaterialSource = 145,
    grsSpecularMaterialSource = 146,
    grsAmbientMaterialSource = 147,
    grsEmissiveMaterialSource = 148,
    grsPointSize = 154,
    grsMultisampleAntialias = 161,
    grsMultisampleMask = 162,
    grsColorWriteEnable = 168,  // GCOLORWRITE_ bits
    grsBlendOp = 171,
    grsAntialiasedLineEnable = 176,
    grsDepthBias = 195,  // float bits: an offset in units of the [0, 1] depth range
    grsMaxRenderState = 210,
};

// Render-state values.
enum TGfxCmpFunc : uint32_t
{
    gcmpNever = 1,
    gcmpLess,
    gcmpEqual,
    gcmpLessEqual,
    gcmpGreater,
    gcmpNotEqual,
    gcmpGreaterEqual,
    gcmpAlways,
};
enum TGfxBlend : uint32_t
{
    gbZero = 1,
    gbOne,
    gbSrcColor,
    gbInvSrcColor,
    gbSrcAlpha,
    gbInvSrcAlpha,
    gbDestAlpha,
    gbInvDestAlpha,
    gbDestColor,
    gbInvDestColor,
    gbSrcAlphaSat,
};
enum TGfxBlendOp : uint32_t
{
    gboAdd = 1,
    gboSubtract,
    gboRevSubtract,
    gboMin,
    gboMax,
};
enum TGfxStencilOp : uint32_t
{
    gsoKeep = 1,
    gsoZero,
    gsoReplace,
    gsoIncrSat,
    gsoDecrSat,
    gsoInvert,
    gsoIncr,
    gsoDecr,
};
enum TGfxCull : uint32_t
{
    gcNone = 1,
    gcCw = 2,   // removes triangles clockwise on screen
    gcCcw = 3,  // removes triangles counter-clockwise on screen
};
enum TGfxFillMode : uint32_t
{
    gfmPoint = 1,
    gfmWireframe,
    gfmSolid,
};
enum TGfxShadeMode : uint32_t
{
    gsmFlat = 1,
    gsmGouraud,
};
enum TGfxZBufferType : uint32_t
{
    gzbFalse = 0,
    gzbTrue,
};
enum TGfxFogMode : uint32_t
{
    gfogNone = 0,
    gfogExp,
    gfogExp2,
    gfogLinear,
};
enum TGfxMaterialSource : uint32_t
{
    gmcsMaterial = 0,
    gmcsColor1,
    gmcsColor2,
};
enum : uint32_t
{
    GCOLORWRITE_RED = 1,
    GCOLORWRITE_GREEN = 2,
    GCOLORWRITE_BLUE = 4,
    GCOLORWRITE_ALPHA = 8,
};

enum TGfxTextureStageState : uint32_t
{
    gtssColorOp = 1,
    gtssColorArg1 = 2,
    gtssColorArg2 = 3,
    gtssAlphaOp = 4,
    gtssAlphaArg1 = 5,
    gtssAlphaArg2 = 6,
    gtssTexCoordIndex = 11,
    gtssTextureTransformFlags = 24,
    gtssResultArg = 28,
    gtssMaxState = 33,
};

enum TGfxTextureOp : uint32_t
{
    gtoDisable = 1,
    gtoSelectArg1 = 2,
    gtoSelectArg2 = 3,
    gtoModulate = 4,
    gtoModulate2x = 5,
    gtoModulate4x = 6,
    gtoAdd = 7,
    gtoAddSigned = 8,
    gtoAddSmooth = 11,
    gtoBlendDiffuseAlpha = 12,
    gtoBlendTextureAlpha = 13,
    gtoBlendFactorAlpha = 14,
    gtoBlendCurrentAlpha = 16,
};

enum TGfxTextureArg : uint32_t
{
    gtaDiffuse = 0,
    gtaCurrent = 1,
    gtaTexture = 2,
    gtaTFactor = 3,
    gtaSpecular = 4,
    gtaTemp = 5,
    gtaSelectMask = 0x0f,
    gtaComplement = 0x10,
    gtaAlphaReplicate = 0x20,
};

// Texture-transform flags: how many coordinates leave the stage's matrix.
enum TGfxTextureTransformFlags : uint32_t
{
    gttfDisable = 0,
    gttfCount1,
    gttfCount2,
    gttfCount3,
    gttfCount4,
    gttfProjected = 256,
};

enum TGfxSamplerState : uint32_t
{
    gssAddressU = 1,
    gssAddressV = 2,
    gssAddressW = 3,
    gssBorderColor = 4,
    gssMagFilter = 5,
    gssMinFilter = 6,
    gssMipFilter = 7,
    gssMipMapLodBias = 8,
    gssMaxMipLevel = 9,
    gssMaxAnisotropy = 10,
    gssMaxState = 14,
};
enum TGfxTextureAddress : uint32_t
{
    gtadWrap = 1,
    gtadMirror,
    gtadClamp,
    gtadBorder,
};
enum TGfxTextureFilter : uint32_t
{
    gtfNone = 0,
    gtfPoint,
    gtfLinear,
    gtfAnisotropic,
};

enum TGfxTransformState : uint32_t
{
    gtsView = 2,
    gtsProjection = 3,
    gtsTexture0 = 16,  // gtsTexture0 + n for stage n, 0 to 7
    gtsWorld = 256,
};

enum TGfxPrimitiveType : uint32_t
{
    gptPointList = 1,
    gptLineList,
    gptLineStrip,
    gptTriangleList,
    gptTriangleStrip,
    gptTriangleFan,
};

// Clear flags.
enum : uint32_t
{
    GCLEAR_TARGET = 1,
    GCLEAR_ZBUFFER = 2,
    GCLEAR_STENCIL = 4,
};

// Query issue flags.
enum : uint32_t
{
    GISSUE_END = 1,
    GISSUE_BEGIN = 2,
};

enum TGfxQueryType : uint32_t
{
    gqtOcclusion = 9,
};

enum TGfxLightType : uint32_t
{
    gltPoint = 1,
    gltSpot,
    gltDirectional,
};

constexpr uint32_t c_GfxMaxStages = 8;
constexpr uint32_t c_GfxMaxStreams = 8;
constexpr uint32_t c_GfxMaxLights = 8;
