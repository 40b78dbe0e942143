/*
 * Keeps a list of recorded state operations in the order they were added, holding a reference to
 * each resource named until the block is destroyed, and passes itself to the device for replay.
 */
#include "platform/device/CGfxStateBlock.h"

#include "platform/device/CGfxDeviceBase.h"
#include "platform/device/CGfxDeviceLock.h"

CGfxStateBlock::CGfxStateBlock(CGfxDeviceBase& device) : CGfxResource(device, grtStateBlock, gpDefault)
{
}

CGfxStateBlock::~CGfxStateBlock()
{
    for (TOp& op : m_Ops)
    {
        if (op.m_Resource)
            op.m_Resource->Release();
    }
}

void CGfxStateBlock::Add(TOp op)
{
    // The op carries a bare pointer, so this reference keeps the resource alive until the
    // destructor's matching Release.
    if (op.m_Resource)
        op.m_Resource->AddRef();
    m_Ops.push_back(op);
}

TGfxResult CGfxStateBlock::Apply()
{
    CGfxDeviceBase* device = m_Device;
    if (!device)
        return grInvalidCall;
    CGfxDeviceLock hold(*device);
    return device->ApplyStateBlock(*this);
}
