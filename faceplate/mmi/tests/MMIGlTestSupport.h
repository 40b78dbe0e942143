#pragma once
#include <cstdint>
#include <vector>

class DMMIHandler;

// One frame of the interface over a plain `clear` background on its OpenGL device, the back
// buffer's top-left `width` x `height` read into `pixels` (0xAARRGGBB). False when the device
// refused the read; the pixels are zero then. Called on the thread that owns the device.
[[nodiscard]] bool RenderFramePixels(DMMIHandler& controller, uint32_t width, uint32_t height, uint32_t clear,
                                     std::vector<uint32_t>& pixels);
