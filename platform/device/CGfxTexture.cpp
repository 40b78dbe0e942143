/*
 * Stores a chain of texture levels in system memory and lends that memory out through locks.
 * LockRect checks the request, marks the level locked and returns a pointer into its texels;
 * UnlockRect clears the mark and tells the device that the level changed, unless the lock was
 * read-only. Each level has its own lock state, so different levels can be locked at once.
 * Surfaces for levels are made on demand, belong to the texture and share its reference count.
 */
#include "platform/device/CGfxTexture.h"

#include <algorithm>
#include <cstring>

#include "platform/device/CGfxDeviceBase.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxSurface.h"

namespace
{
// What a discarded lock hands back, so code that reads it sees garbage in tests too.
constexpr uint8_t c_DiscardFill = 0xCD;
}  // namespace

CGfxTexture::CGfxTexture(CGfxDeviceBase& device, uint32_t width, uint32_t height, uint32_t levels,
                         uint32_t usage, TGfxFormat format, TGfxPool pool)
    : CGfxResource(device, grtTexture, pool), m_Width(width), m_Height(height), m_Usage(usage), m_Format(format)
{
    m_Levels.resize(levels);
    uint32_t w = width;
    uint32_t h = height;
    // Each level halves the one before, and no side drops below 1: 8 x 2 is followed by 4 x 1, 2 x
    // 1 and 1 x 1.
    for (uint32_t i = 0; i < levels; ++i)
    {
        TLevel& level = m_Levels[i];
        level.m_Width = w;
        level.m_Height = h;
        // Render targets get no system memory, which is why IsLockable turns them away before
        // LockRect can touch m_Memory.
        if (!(usage & GUSAGE_RENDERTARGET))
            level.m_Memory.assign(size_t(GfxRowPitch(format, w)) * GfxRowCount(format, h), 0);
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
}

CGfxTexture::~CGfxTexture()
{
    // Deleted directly because a level surface's Release forwards to this texture, which is
    // already being destroyed.
    for (TLevel& level : m_Levels)
        delete level.m_Surface;
}

bool CGfxTexture::IsLockable() const
{
    return !(m_Usage & GUSAGE_RENDERTARGET);
}

uint32_t CGfxTexture::GetLevelPitch(uint32_t level) const
{
    return GfxRowPitch(m_Format, m_Levels[level].m_Width);
}

TGfxResult CGfxTexture::GetLevelDesc(uint32_t level, TGfxSurfaceDesc& desc) const
{
    if (level >= m_Levels.size())
        return grInvalidCall;
    desc.m_Format = m_Format;
    desc.m_Type = grtSurface;
    desc.m_Usage = m_Usage;
    desc.m_Pool = GetPool();
    desc.m_MultiSampleType = gmsNone;
    desc.m_Width = m_Levels[level].m_Width;
    desc.m_Height = m_Levels[level].m_Height;
    return grOk;
}

TGfxResult CGfxTexture::LockRect(uint32_t level, TGfxLockedRect& locked, const TGfxRect* rect, uint32_t flags)
{
    CGfxDeviceBase* device = m_Device;
    if (!device)
    {
        GfxLog(glvSevere, "Texture lock after its device is gone");
        return grInvalidCall;
    }
    CGfxDeviceLock hold(*device);
    if (level >= m_Levels.size() || !IsLockable())
    {
        GfxLog(glvSevere, "Texture lock refused: level %u of %u, render target %d", level,
               uint32_t(m_Levels.size()), int(!IsLockable()));
        return grInvalidCall;
    }
    TLevel& entry = m_Levels[level];
    if (entry.m_Locked)
    {
        GfxLog(glvSevere, "Texture level %u locked twice", level);
        return grInvalidCall;
    }
    // Only dynamic textures may discard. This is checked before the level is marked, so a refused
    // lock leaves nothing to unlock.
    if ((flags & GLOCK_DISCARD) && !(m_Usage & GUSAGE_DYNAMIC))
    {
        GfxLog(glvSevere, "Discard lock of a texture that is not dynamic");
        return grInvalidCall;
    }
    uint32_t x = 0;
    uint32_t y = 0;
    if (rect)
    {
        const bool blocks = GfxIsCompressedFormat(m_Format);
        // Compressed texels exist only as 4x4 blocks, so left and top must be multiples of 4; the
        // OR has its low two bits clear only when both are. Right and bottom need not be aligned,
        // which lets a rectangle reach the edge of a level 2 texels wide.
        if (rect->m_Left < 0 || rect->m_Top < 0 || rect->m_Right <= rect->m_Left ||
            rect->m_Bottom <= rect->m_Top || uint32_t(rect->m_Right) > entry.m_Width ||
            uint32_t(rect->m_Bottom) > entry.m_Height ||
            (blocks && ((rect->m_Left | rect->m_Top) & 3)))
        {
            GfxLog(glvSevere, "Texture lock rectangle (%d, %d, %d, %d) outside level %u of %u x %u",
                   rect->m_Left, rect->m_Top, rect->m_Right, rect->m_Bottom, level, entry.m_Width,
                   entry.m_Height);
            return grInvalidCall;
        }
        // From here x and y count blocks for compressed formats and texels otherwise, matching the
        // units of the pitch and texelBytes below.
        x = blocks ? uint32_t(rect->m_Left) / 4 : uint32_t(rect->m_Left);
        y = blocks ? uint32_t(rect->m_Top) / 4 : uint32_t(rect->m_Top);
    }
    // The fill covers the whole level even when a smaller rectangle is locked, so texels outside
    // the rectangle are lost too.
    if (flags & GLOCK_DISCARD)
        std::memset(entry.m_Memory.data(), c_DiscardFill, entry.m_Memory.size());
    const uint32_t pitch = GetLevelPitch(level);
    const uint32_t texelBytes = GfxIsCompressedFormat(m_Format) ? (m_Format == gfDxt1 ? 8 : 16) : 4;
    entry.m_Locked = true;
    // Kept for UnlockRect, which receives no flags and must know whether the lock was read-only.
    entry.m_LockFlags = flags;
    locked.m_Pitch = int32_t(pitch);
    // In a 64-texel-wide DXT1 level the pitch is 128, so a rectangle at (8, 4) becomes block (2,
    // 1) and starts at byte 128 + 2 * 8 = 144.
    locked.m_Bits = entry.m_Memory.data() + size_t(y) * pitch + size_t(x) * texelBytes;
    return grOk;
}

TGfxResult CGfxTexture::UnlockRect(uint32_t level)
{
    CGfxDeviceBase* device = m_Device;
    if (!device)
        return grInvalidCall;
    CGfxDeviceLock hold(*device);
    if (level >= m_Levels.size() || !m_Levels[level].m_Locked)
    {
        GfxLog(glvSevere, "Unlock of texture level %u that is not locked", level);
        return grInvalidCall;
    }
    m_Levels[level].m_Locked = false;
    if (!(m_Levels[level].m_LockFlags & GLOCK_READONLY))
        device->OnTextureUnlocked(*this, level);
    return grOk;
}

TGfxResult CGfxTexture::GetSurfaceLevel(uint32_t level, CGfxSurface** surface)
{
    if (!surface)
        return grInvalidCall;
    *surface = nullptr;
    CGfxDeviceBase* device = m_Device;
    if (!device || level >= m_Levels.size())
        return grInvalidCall;
    CGfxDeviceLock hold(*device);
    TLevel& entry = m_Levels[level];
    // Made once and then reused, so repeated requests for a level return the same pointer.
    if (!entry.m_Surface)
        entry.m_Surface = new CGfxSurface(*device, *this, level);
    // The reference is taken on the texture because the surface's Release, which the caller owes,
    // drops the texture's count.
    AddRef();
    *surface = entry.m_Surface;
    return grOk;
}
