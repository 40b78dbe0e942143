/*
 * Presents one 2D image either as a view onto a texture level or as an image of its own. A view
 * keeps no texels or lock state: reference counting, locking and unlocking all go to the texture
 * that contains it. A surface without a container counts its own references, and only the
 * offscreen plain kind has memory to lock. Its lock and unlock run under the device lock and must
 * alternate, because m_Locked allows one lock at a time.
 */
#include "platform/device/CGfxSurface.h"

#include "platform/device/CGfxDeviceBase.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxTexture.h"

CGfxSurface::CGfxSurface(CGfxDeviceBase& device, TKind kind, TGfxPool pool, uint32_t width,
                         uint32_t height, TGfxFormat format, uint32_t usage, bool discard)
    : CGfxResource(device, grtSurface, pool), m_Kind(kind), m_Width(width), m_Height(height), m_Format(format), m_Usage(usage), m_Discard(discard)
{
    // The other kinds leave m_Memory empty, and LockRect refuses them for that reason.
    if (kind == skOffscreenPlain)
        m_Memory.assign(size_t(GfxRowPitch(format, width)) * GfxRowCount(format, height), 0);
}

CGfxSurface::CGfxSurface(CGfxDeviceBase& device, CGfxTexture& container, uint32_t level)
    : CGfxResource(device, grtSurface, container.GetPool()), m_Kind(skTextureLevel), m_Container(&container), m_Level(level), m_Width(container.GetLevel(level).m_Width), m_Height(container.GetLevel(level).m_Height), m_Format(container.GetFormat()), m_Usage(container.GetUsage())
{
}

uint32_t CGfxSurface::AddRef()
{
    // The count is shared with the texture, so holding a level's surface also keeps its texture
    // and sibling levels alive.
    return m_Container ? m_Container->AddRef() : CGfxResource::AddRef();
}

uint32_t CGfxSurface::Release()
{
    return m_Container ? m_Container->Release() : CGfxResource::Release();
}

uint32_t CGfxSurface::GetPitch() const
{
    return GfxRowPitch(m_Format, m_Width);
}

TGfxResult CGfxSurface::GetDesc(TGfxSurfaceDesc& desc) const
{
    desc.m_Format = m_Format;
    desc.m_Type = grtSurface;
    desc.m_Usage = m_Usage;
    desc.m_Pool = GetPool();
    desc.m_MultiSampleType = gmsNone;
    desc.m_Width = m_Width;
    desc.m_Height = m_Height;
    return grOk;
}

TGfxResult CGfxSurface::LockRect(TGfxLockedRect& locked, const TGfxRect* rect, uint32_t flags)
{
    if (m_Container)
        return m_Container->LockRect(m_Level, locked, rect, flags);
    CGfxDeviceBase* device = m_Device;
    if (!device)
        return grInvalidCall;
    CGfxDeviceLock hold(*device);
    if (m_Kind != skOffscreenPlain || m_Locked)
    {
        GfxLog(glvSevere, "Surface lock refused (kind %d, locked %d)", int(m_Kind), int(m_Locked));
        return grInvalidCall;
    }
    uint32_t x = 0;
    uint32_t y = 0;
    if (rect)
    {
        // Right and bottom are exclusive, so an empty rectangle is refused while one ending
        // exactly at the surface's edge passes. The sign tests come first, which makes the casts
        // to unsigned harmless.
        if (rect->m_Left < 0 || rect->m_Top < 0 || rect->m_Right <= rect->m_Left ||
            rect->m_Bottom <= rect->m_Top || uint32_t(rect->m_Right) > m_Width ||
            uint32_t(rect->m_Bottom) > m_Height)
        {
            GfxLog(glvSevere, "Surface lock rectangle outside %u x %u", m_Width, m_Height);
            return grInvalidCall;
        }
        x = uint32_t(rect->m_Left);
        y = uint32_t(rect->m_Top);
    }
    m_Locked = true;
    locked.m_Pitch = int32_t(GetPitch());
    // For a 32-bit format 64 texels wide the pitch is 256, so a rectangle starting at x 2, y 3
    // begins at byte 3 * 256 + 2 * 4 = 776.
    locked.m_Bits = m_Memory.data() + size_t(y) * GetPitch() + size_t(x) * 4;
    return grOk;
}

TGfxResult CGfxSurface::UnlockRect()
{
    if (m_Container)
        return m_Container->UnlockRect(m_Level);
    CGfxDeviceBase* device = m_Device;
    if (!device)
        return grInvalidCall;
    CGfxDeviceLock hold(*device);
    if (!m_Locked)
    {
        GfxLog(glvSevere, "Unlock of a surface that is not locked");
        return grInvalidCall;
    }
    m_Locked = false;
    return grOk;
}
