#pragma once
#include <cstdint>
#include <vector>

#include "platform/device/CGfxResource.h"
#include "platform/device/GfxDeviceTypes.h"

class CGfxTexture;

// A 2D image: a level of a texture (its reference count is the texture's), the back
// buffer, a depth-stencil surface or an offscreen plain surface in system memory. Only
// system-memory surfaces and lockable texture levels can be locked.
class CGfxSurface final : public CGfxResource
{
public:
    enum TKind
    {
        skTextureLevel,
        skBackBuffer,
        skDepthStencil,
        skOffscreenPlain
    };

    uint32_t AddRef() override;
    uint32_t Release() override;

    TGfxResult GetDesc(TGfxSurfaceDesc& desc) const;
    [[nodiscard]] TGfxResult LockRect(TGfxLockedRect& locked, const TGfxRect* rect, uint32_t flags);
    TGfxResult UnlockRect();

    // Device layer only.
    TKind GetKind() const { return m_Kind; }
    CGfxTexture* GetContainer() const { return m_Container; }
    uint32_t GetLevel() const { return m_Level; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    TGfxFormat GetFormat() const { return m_Format; }
    uint32_t GetUsage() const { return m_Usage; }
    bool GetDiscard() const { return m_Discard; }
    // Pixels of an offscreen plain surface (row 0 the top row, tightly packed).
    std::vector<uint8_t>& GetMemory() { return m_Memory; }
    uint32_t GetPitch() const;

    CGfxSurface(CGfxDeviceBase& device, TKind kind, TGfxPool pool, uint32_t width,
                uint32_t height, TGfxFormat format, uint32_t usage, bool discard);
    // A level of a texture.
    CGfxSurface(CGfxDeviceBase& device, CGfxTexture& container, uint32_t level);

private:
    ~CGfxSurface() override = default;
    friend class CGfxTexture;

    TKind m_Kind;
    CGfxTexture* m_Container = nullptr;  // not owned: owns this surface
    uint32_t m_Level = 0;
    uint32_t m_Width;
    uint32_t m_Height;
    TGfxFormat m_Format;
    uint32_t m_Usage;
    bool m_Discard = false;  // depth-stencil contents dropped at Present
    bool m_Locked = false;
    std::vector<uint8_t> m_Memory;
};
