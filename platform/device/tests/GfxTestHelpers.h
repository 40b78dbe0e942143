#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/device/CGfxDevice.h"

// Small helpers the device tests share: vertices of the renderer's formats and quads.
struct TRhwVertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t c_RhwFvf = GFVF_XYZRHW | GFVF_DIFFUSE | GFVF_TEX1;

struct TXyzVertex
{
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t c_XyzFvf = GFVF_XYZ | GFVF_DIFFUSE | GFVF_TEX1;

// Corners top-left, top-right, bottom-left, bottom-right: a triangle strip.
void MakeRhwQuad(TRhwVertex (&quad)[4], float left, float top, float right, float bottom, uint32_t argb,
                 float z = 0.5f, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);
TGfxResult DrawRhwQuad(CGfxDevice& device, float left, float top, float right, float bottom, uint32_t argb,
                       float z = 0.5f, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);

// A texture of A8R8G8B8 texels given as ARGB words, row 0 first.
CGfxTexture* MakeTexture(CGfxDevice& device, uint32_t width, uint32_t height, const std::vector<uint32_t>& argb,
                         TGfxPool pool = gpManaged, uint32_t usage = 0);

// A render target (the back buffer when null) read back as ARGB words, row 0 the top row;
// empty when it cannot be read.
std::vector<uint32_t> ReadBackPixels(CGfxDevice& device, CGfxSurface* target = nullptr);

// One channel of an ARGB word (shift 24 alpha, 16 red, 8 green, 0 blue).
inline int Channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xff); }
