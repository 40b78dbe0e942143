/*
 * Ties LockDevice and UnlockDevice to a scope, so early returns unlock too.
 */
#include "platform/device/CGfxDeviceLock.h"

#include "platform/device/CGfxDevice.h"

CGfxDeviceLock::CGfxDeviceLock(CGfxDevice& device) : m_Device(device)
{
    m_Device.LockDevice();
}

CGfxDeviceLock::~CGfxDeviceLock()
{
    m_Device.UnlockDevice();
}
