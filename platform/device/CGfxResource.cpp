/*
 * Counts references and destroys a resource once neither callers nor device bindings hold it.
 */
#include "platform/device/CGfxResource.h"

#include "platform/device/CGfxDeviceBase.h"

CGfxResource::CGfxResource(CGfxDeviceBase& device, TGfxResourceType type, TGfxPool pool)
    : m_Device(&device), m_ResourceType(type), m_Pool(pool), m_Serial(device.NextSerial())
{
}

CGfxResource::~CGfxResource() = default;

uint32_t CGfxResource::AddRef()
{
    return m_RefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t CGfxResource::Release()
{
    CGfxDeviceBase* device = m_Device;
    // A bound resource can live on at count 0; another decrement would wrap to 4294967295.
    if (m_RefCount.load(std::memory_order_relaxed) == 0)
    {
        GfxLog(glvSevere, "Release of a resource that holds no reference (#%u)", m_Serial);
        return 0;
    }
    if (!device)
    {
        const uint32_t left = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }
    device->LockDevice();
    const uint32_t left = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // Going from 1 to 0 while bound returns 0 but keeps the object.
    if (left == 0 && m_BindCount == 0)
    {
        device->OnResourceDestroyed(*this);
        delete this;
    }
    // Goes through the local pointer because this may already be deleted.
    device->UnlockDevice();
    return left;
}

void CGfxResource::DetachFromDevice()
{
    // After this, Release takes the path without a lock.
    m_Backend.reset();
    m_Device = nullptr;
}
