/*
 * Keeps buffer contents in system memory and controls access to them through lock and unlock. Lock
 * checks the range, returns a pointer into the vector and widens a dirty range unless the lock is
 * read-only; Unlock then reports the buffer to the device if that range is not empty. Both work
 * under the device lock and are refused when the device pointer is null.
 */
#include "platform/device/CGfxBuffers.h"

#include <algorithm>

#include "platform/device/CGfxDeviceBase.h"
#include "platform/device/CGfxDeviceLock.h"

CGfxBuffer::CGfxBuffer(CGfxDeviceBase& device, TGfxResourceType type, uint32_t size, uint32_t usage,
                       TGfxPool pool)
    : CGfxResource(device, type, pool), m_Usage(usage), m_Memory(size, 0)
{
}

CGfxBuffer::~CGfxBuffer() = default;

TGfxResult CGfxBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags)
{
    if (!data)
        return grInvalidCall;
    *data = nullptr;
    CGfxDeviceBase* device = m_Device;
    if (!device)
    {
        GfxLog(glvSevere, "Buffer lock after its device is gone");
        return grInvalidCall;
    }
    CGfxDeviceLock hold(*device);
    // Summed in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and could
    // pass the check.
    const uint64_t end = size == 0 ? m_Memory.size() : uint64_t(offset) + size;
    // The offset needs its own test because size 0 sets end to the buffer size: offset 120 in 100
    // bytes would otherwise pass.
    if (m_Locked || offset > m_Memory.size() || end > m_Memory.size())
    {
        GfxLog(glvSevere, "Buffer lock refused: bytes %u to %llu of %u, locked %d", offset,
               static_cast<unsigned long long>(end), uint32_t(m_Memory.size()), int(m_Locked));
        return grInvalidCall;
    }
    m_Locked = true;
    if (!(flags & GLOCK_READONLY))
    {
        // The backend uploads the union of the ranges written since it last took them.
        if (m_DirtyBegin == m_DirtyEnd)
        {
            // An empty range is replaced, not merged, or its old begin of 0 would pull in bytes
            // outside this lock.
            m_DirtyBegin = offset;
            m_DirtyEnd = uint32_t(end);
        }
        else
        {
            // Ranges 0-16 and 64-80 merge to 0-80, so the gap between them counts as dirty too.
            m_DirtyBegin = std::min(m_DirtyBegin, offset);
            m_DirtyEnd = std::max(m_DirtyEnd, uint32_t(end));
        }
    }
    *data = m_Memory.data() + offset;
    return grOk;
}

TGfxResult CGfxBuffer::Unlock()
{
    CGfxDeviceBase* device = m_Device;
    if (!device)
        return grInvalidCall;
    CGfxDeviceLock hold(*device);
    if (!m_Locked)
    {
        GfxLog(glvSevere, "Unlock of a buffer that is not locked");
        return grInvalidCall;
    }
    m_Locked = false;
    // A range still pending from an earlier write lock is reported even when this lock was
    // read-only.
    if (m_DirtyBegin != m_DirtyEnd)
        device->OnBufferUnlocked(*this);
    return grOk;
}

TGfxResult CGfxBuffer::GetDesc(TGfxBufferDesc& desc) const
{
    desc.m_Format = GetResourceType() == grtIndexBuffer ? gfIndex16 : gfUnknown;
    desc.m_Usage = m_Usage;
    desc.m_Pool = GetPool();
    desc.m_Size = GetSize();
    // The cast depends on grtVertexBuffer being given to the base constructor only by
    // CGfxVertexBuffer.
    desc.m_Fvf = GetResourceType() == grtVertexBuffer ? static_cast<const CGfxVertexBuffer*>(this)->GetFvf() : 0;
    return grOk;
}

CGfxVertexBuffer::CGfxVertexBuffer(CGfxDeviceBase& device, uint32_t size, uint32_t usage, uint32_t fvf,
                                   TGfxPool pool)
    : CGfxBuffer(device, grtVertexBuffer, size, usage, pool), m_Fvf(fvf)
{
}

CGfxIndexBuffer::CGfxIndexBuffer(CGfxDeviceBase& device, uint32_t size, uint32_t usage, TGfxPool pool)
    : CGfxBuffer(device, grtIndexBuffer, size, usage, pool)
{
}
