/*
 * Helpers for tests that draw a screen-space quad, build a filled texture and copy a render target
 * into a vector. Pixels are passed as 0xAARRGGBB values in tightly packed rows, while locked
 * memory has its own pitch, so both directions work row by row. Failures come back as a result
 * code, a null texture or an empty vector.
 */
#include "platform/device/tests/GfxTestHelpers.h"

#include <cstring>

#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxTexture.h"

// The corners run in a Z, top left, top right, bottom left, bottom right, which a two-triangle
// strip needs to cover the rectangle.
void MakeRhwQuad(TRhwVertex (&quad)[4], float left, float top, float right, float bottom, uint32_t argb, float z,
                 float u0, float v0, float u1, float v1)
{
    quad[0] = {left, top, z, 1.0f, argb, u0, v0};
    quad[1] = {right, top, z, 1.0f, argb, u1, v0};
    quad[2] = {left, bottom, z, 1.0f, argb, u0, v1};
    quad[3] = {right, bottom, z, 1.0f, argb, u1, v1};
}

TGfxResult DrawRhwQuad(CGfxDevice& device, float left, float top, float right, float bottom, uint32_t argb, float z,
                       float u0, float v0, float u1, float v1)
{
    TRhwVertex quad[4];
    MakeRhwQuad(quad, left, top, right, bottom, argb, z, u0, v0, u1, v1);
    // Stays set after the draw; texture and render states are the caller's to choose.
    device.SetFVF(c_RhwFvf);
    return device.DrawPrimitiveUP(gptTriangleStrip, 2, quad, sizeof(TRhwVertex));
}

CGfxTexture* MakeTexture(CGfxDevice& device, uint32_t width, uint32_t height, const std::vector<uint32_t>& argb,
                         TGfxPool pool, uint32_t usage)
{
    CGfxTexture* texture = nullptr;
    if (device.CreateTexture(width, height, 1, usage, gfA8R8G8B8, pool, &texture) != grOk)
        return nullptr;
    TGfxLockedRect locked;
    // Discard is only valid on dynamic textures. A failed lock releases the texture here, since
    // the caller sees just null.
    if (texture->LockRect(0, locked, nullptr, (usage & GUSAGE_DYNAMIC) ? uint32_t(GLOCK_DISCARD) : 0u) != grOk)
    {
        texture->Release();
        return nullptr;
    }
    for (uint32_t y = 0; y < height; ++y)
    {
        uint8_t* row = static_cast<uint8_t*>(locked.m_Bits) + size_t(y) * uint32_t(locked.m_Pitch);
        for (uint32_t x = 0; x < width; ++x)
        {
            // argb must hold at least width * height values, top row first.
            const uint32_t c = argb[size_t(y) * width + x];
            // Lowest byte first, so 0xff0a0b0c is stored as 0c 0b 0a ff.
            row[4 * x + 0] = uint8_t(c);
            row[4 * x + 1] = uint8_t(c >> 8);
            row[4 * x + 2] = uint8_t(c >> 16);
            row[4 * x + 3] = uint8_t(c >> 24);
        }
    }
    texture->UnlockRect(0);
    return texture;
}

std::vector<uint32_t> ReadBackPixels(CGfxDevice& device, CGfxSurface* target)
{
    CGfxSurface* source = target;
    // A null target means the back buffer, whose reference is taken here and released at the end;
    // a caller's target is left alone.
    if (!source && device.GetBackBuffer(&source) != grOk)
        return {};
    std::vector<uint32_t> pixels;
    CGfxSurface* memory = nullptr;
    if (device.CreateOffscreenPlainSurface(source->GetWidth(), source->GetHeight(), gfA8R8G8B8, gpSystemMem,
                                           &memory) == grOk)
    {
        TGfxLockedRect locked;
        if (device.GetRenderTargetData(source, memory) == grOk &&
            memory->LockRect(locked, nullptr, GLOCK_READONLY) == grOk)
        {
            // Sized only after copy and lock succeed, so a failure leaves it empty.
            pixels.resize(size_t(source->GetWidth()) * source->GetHeight());
            for (uint32_t y = 0; y < source->GetHeight(); ++y)
                std::memcpy(&pixels[size_t(y) * source->GetWidth()],
                            static_cast<const uint8_t*>(locked.m_Bits) + size_t(y) * uint32_t(locked.m_Pitch),
                            size_t(source->GetWidth()) * 4);
            memory->UnlockRect();
        }
        memory->Release();
    }
    if (!target)
        source->Release();
    return pixels;
}
