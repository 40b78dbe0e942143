#pragma once
#include <memory>
#include "faceplate/graphics/device/C3DManager.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/gl/CGlGfxDevice.h"

// Makes the OpenGL device without multisampling and keeps it in `made`, which must outlive
// the manager's use of the factory.
inline C3DManager::TDeviceFactory BenchGlDeviceFactory(CGlGfxDevice*& made)
{
    return [&made](CGfxWindow& window, const TGfxPresentParams& params) {
        TGfxDeviceOptions options;
        options.m_NoMultisample = true;
        std::unique_ptr<CGlGfxDevice> device = CGlGfxDevice::Create(window, params, options);
        made = device.get();
        return std::unique_ptr<CGfxDevice>(std::move(device));
    };
}
