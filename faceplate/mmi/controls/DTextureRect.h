#pragma once
#include <cstdint>
#include "platform/device/GfxDeviceTypes.h"

// A rectangle of a texture: the device texture it lies in (a C3DManager slot, -1 for
// none), that texture's size, the pixel rectangle and the texture coordinates that sample
// its texel centres. The texture is not owned: the slot's holder keeps it alive.
class DTextureRect
{
public:
    DTextureRect() = default;
    virtual ~DTextureRect() = default;

    // The pixel rectangle, the whole texture when `rect` is null; a texture size of 0
    // leaves the record as a new one has it.
    void SetRect(const TGfxRect* rect);
    // Binds `texture` of `width` x `height`, then SetRect.
    void SetTexture(int32_t texture, int32_t width, int32_t height, const TGfxRect* rect);

    int32_t m_Width = 1;
    int32_t m_Height = 1;
    int32_t m_Texture = -1;
    float m_U0 = 0.5f;
    float m_V0 = 0.5f;
    float m_U1 = 1.5f;
    float m_V1 = 1.5f;
    TGfxRect m_Rect{0, 0, 1, 1};
};
