#pragma once

class CGfxDevice;

// Holds the device lock for a scope. Every device call takes the lock by itself; a
// caller that makes many calls in a row (a whole frame) holds it around them so the
// device does not change hands, or threads, between them.
class CGfxDeviceLock
{
public:
    explicit CGfxDeviceLock(CGfxDevice& device);
    ~CGfxDeviceLock();
    CGfxDeviceLock(const CGfxDeviceLock&) = delete;
    CGfxDeviceLock& operator=(const CGfxDeviceLock&) = delete;

private:
    CGfxDevice& m_Device;
};
