#pragma once
#include <cstdint>
#include <vector>

#include "platform/device/CGfxResource.h"
#include "platform/device/GfxDeviceTypes.h"

class CGfxSurface;

// A 2D texture with its chain of levels. Lockable levels (managed, system memory,
// dynamic) keep their texels in memory here; a lock hands that memory back and the
// unlock tells the backend which level changed. Render targets cannot be locked: their
// pixels come back through GetRenderTargetData.
class CGfxTexture final : public CGfxResource
{
public:
    uint32_t GetLevelCount() const { return uint32_t(m_Levels.size()); }
    TGfxResult GetLevelDesc(uint32_t level, TGfxSurfaceDesc& desc) const;
    // A locked rectangle's memory starts at its top-left texel (block, when compressed).
    [[nodiscard]] TGfxResult LockRect(uint32_t level, TGfxLockedRect& locked, const TGfxRect* rect,
                                      uint32_t flags);
    TGfxResult UnlockRect(uint32_t level);
    // The level as a surface; the caller releases it (the texture lives while it is held).
    [[nodiscard]] TGfxResult GetSurfaceLevel(uint32_t level, CGfxSurface** surface);

    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    TGfxFormat GetFormat() const { return m_Format; }
    uint32_t GetUsage() const { return m_Usage; }

    // Device layer only.
    struct TLevel
    {
        uint32_t m_Width = 0;
        uint32_t m_Height = 0;
        std::vector<uint8_t> m_Memory;     // tightly packed rows, top row first
        CGfxSurface* m_Surface = nullptr;  // owned: made on first request
        bool m_Locked = false;
        uint32_t m_LockFlags = 0;
    };
    const TLevel& GetLevel(uint32_t level) const { return m_Levels[level]; }
    TLevel& GetLevel(uint32_t level) { return m_Levels[level]; }
    bool IsLockable() const;
    uint32_t GetLevelPitch(uint32_t level) const;

    CGfxTexture(CGfxDeviceBase& device, uint32_t width, uint32_t height, uint32_t levels,
                uint32_t usage, TGfxFormat format, TGfxPool pool);

private:
    ~CGfxTexture() override;

    uint32_t m_Width;
    uint32_t m_Height;
    uint32_t m_Usage;
    TGfxFormat m_Format;
    std::vector<TLevel> m_Levels;
};
