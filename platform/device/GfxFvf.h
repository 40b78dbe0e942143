#pragma once
#include <cstdint>

// Flexible vertex formats and vertex-declaration elements. An FVF lays its parts out in
// this order: position (XYZ, or XYZRHW for pre-transformed pixel coordinates), normal,
// diffuse ARGB word, specular ARGB word, then the texture-coordinate sets (two floats each).
enum : uint32_t
{
    GFVF_XYZ = 0x002,
    GFVF_XYZRHW = 0x004,
    GFVF_POSITION_MASK = 0x00e,
    GFVF_NORMAL = 0x010,
    GFVF_PSIZE = 0x020,
    GFVF_DIFFUSE = 0x040,
    GFVF_SPECULAR = 0x080,
    GFVF_TEXCOUNT_MASK = 0xf00,
    GFVF_TEXCOUNT_SHIFT = 8,
    GFVF_TEX0 = 0x000,
    GFVF_TEX1 = 0x100,
    GFVF_TEX2 = 0x200,
    GFVF_TEX3 = 0x300,
    GFVF_TEX4 = 0x400,
};

// Byte size of one vertex of the format; 0 for a format without a position.
uint32_t GfxFvfVertexSize(uint32_t fvf);

enum TGfxDeclType : uint8_t
{
    gdtFloat1 = 0,
    gdtFloat2,
    gdtFloat3,
    gdtFloat4,
    gdtColor = 4,  // 32-bit ARGB word, read as normalised B, G, R, A bytes
    gdtUnused = 17,
};

enum TGfxDeclUsage : uint8_t
{
    gduPosition = 0,
    gduBlendWeight,
    gduBlendIndices,
    gduNormal,
    gduPSize,
    gduTexCoord,
    gduTangent,
    gduBinormal,
    gduTessFactor,
    gduPositionT,
    gduColor,
};

// One element of a vertex declaration.
struct TGfxVertexElement
{
    uint16_t m_Stream;
    uint16_t m_Offset;  // bytes from the start of the stream's vertex
    TGfxDeclType m_Type;
    TGfxDeclUsage m_Usage;
    uint8_t m_UsageIndex;
};

uint32_t GfxDeclTypeSize(TGfxDeclType type);
