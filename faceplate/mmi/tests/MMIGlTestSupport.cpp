/*
 * Draws one interface frame over a cleared target, between BeginScene and EndScene, and copies the
 * back buffer out for pixel checks.
 */
#include "faceplate/mmi/tests/MMIGlTestSupport.h"

#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/device/tests/GlFrameTestSupport.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "platform/device/CGfxDevice.h"

bool RenderFramePixels(DMMIHandler& controller, uint32_t width, uint32_t height, uint32_t clear,
                       std::vector<uint32_t>& pixels)
{
    CGfxDevice& device = *controller.GetManager()->GetDevice();
    (void)device.BeginScene();
    (void)device.Clear(GCLEAR_TARGET, clear, 1.f, 0);
    (void)controller.RenderFrame(1);
    (void)device.EndScene();
    // The read waits until EndScene has closed the frame's drawing.
    return ReadBackBuffer(device, width, height, pixels);
}
