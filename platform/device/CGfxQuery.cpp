/*
 * Passes a query's calls to its owning device under the device lock, and refuses them once the
 * query is detached.
 */
#include "platform/device/CGfxQuery.h"

#include "platform/device/CGfxDeviceBase.h"
#include "platform/device/CGfxDeviceLock.h"

CGfxQuery::CGfxQuery(CGfxDeviceBase& device, TGfxQueryType type)
    : CGfxResource(device, grtQuery, gpManaged), m_Type(type)
{
}

TGfxResult CGfxQuery::Issue(uint32_t flags)
{
    CGfxDeviceBase* device = m_Device;
    if (!device)
        return grInvalidCall;
    // Released only after the return value is computed, so the whole device call runs locked.
    CGfxDeviceLock hold(*device);
    return device->OnQueryIssue(*this, flags);
}

TGfxResult CGfxQuery::GetData(uint32_t& count)
{
    CGfxDeviceBase* device = m_Device;
    if (!device)
        return grInvalidCall;
    CGfxDeviceLock hold(*device);
    return device->OnQueryGetData(*this, count);
}
