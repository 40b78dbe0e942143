/*
 * Builds the device for the chosen backend, first filling in missing back buffer sizes from the
 * window.
 */
#include "platform/device/CGfxDevice.h"

#include "platform/device/CGfxWindow.h"
#include "platform/device/gl/CGlGfxDevice.h"
#include "platform/device/recording/CRecordingGfxDevice.h"

std::unique_ptr<CGfxDevice> CreateGfxDevice(TGfxBackend backend, CGfxWindow& window, const TGfxPresentParams& params,
                                            const TGfxDeviceOptions& options)
{
    TGfxPresentParams sized = params;
    // Width and height are filled separately: 0 x 600 with an 800 x 500 window gives 800 x 600.
    if (sized.m_BackBufferWidth == 0)
        sized.m_BackBufferWidth = window.GetWidth();
    if (sized.m_BackBufferHeight == 0)
        sized.m_BackBufferHeight = window.GetHeight();
    switch (backend)
    {
    case gbkRecording:
        return std::make_unique<CRecordingGfxDevice>(sized, options);
    case gbkOpenGl:
        return CGlGfxDevice::Create(window, sized, options);
    }
    // A backend value without a case yields null.
    return nullptr;
}
