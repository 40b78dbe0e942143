#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/device/GfxFormats.h"

class CGfxDeviceBase;

// What a backend keeps behind a resource (its own object names). Freed under the device
// lock, with the backend's context current, when the resource goes or the device does.
class CGfxBackendData
{
public:
    virtual ~CGfxBackendData() = default;
};

// Base of every device resource: reference-counted; the creator holds the first
// reference. Release returns the count left and destroys the resource at 0, unless the
// device still has it bound (a binding holds a reference of its own, not counted in the
// answer). Calls on a resource take the device lock; one that outlives its device
// refuses them.
class CGfxResource
{
public:
    CGfxResource(const CGfxResource&) = delete;
    CGfxResource& operator=(const CGfxResource&) = delete;

    virtual uint32_t AddRef();
    virtual uint32_t Release();
    TGfxResourceType GetResourceType() const { return m_ResourceType; }
    TGfxPool GetPool() const { return m_Pool; }
    uint32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Device layer only: the owning device (null once it is gone) and the backend's data.
    CGfxDeviceBase* GetDevice() const { return m_Device; }
    CGfxBackendData* GetBackendData() const { return m_Backend.get(); }
    void SetBackendData(std::unique_ptr<CGfxBackendData> data) { m_Backend = std::move(data); }
    // Called by the device when it is destroyed before the resource.
    void DetachFromDevice();
    uint32_t GetSerial() const { return m_Serial; }

protected:
    CGfxResource(CGfxDeviceBase& device, TGfxResourceType type, TGfxPool pool);
    virtual ~CGfxResource();

    CGfxDeviceBase* m_Device;  // not owned
    std::unique_ptr<CGfxBackendData> m_Backend;

private:
    friend class CGfxDeviceBase;
    std::atomic<uint32_t> m_RefCount{1};
    uint32_t m_BindCount = 0;  // device lock held
    TGfxResourceType m_ResourceType;
    TGfxPool m_Pool;
    uint32_t m_Serial;  // creation number on its device, for traces
};
