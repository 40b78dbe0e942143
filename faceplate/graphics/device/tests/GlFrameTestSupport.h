#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>
#include "faceplate/graphics/device/C3DManager.h"
#include "platform/device/CGfxDevice.h"

// What the pixel tests on the OpenGL device share: the device made headless, its back buffer
// read into memory, and a frame kept as a picture for a developer to open. Called on the
// thread that owns the device's context, between frames.

// Makes the OpenGL backend for the window the manager is given, in place of the recording one.
inline C3DManager::TDeviceFactory OpenGlDeviceFactory()
{
    return [](CGfxWindow& window, const TGfxPresentParams& params) {
        return CreateGfxDevice(gbkOpenGl, window, params, TGfxDeviceOptions{});
    };
}

// The top-left `width` x `height` of the back buffer as 0xAARRGGBB, row by row. False when
// the device refuses a step; `pixels` then holds zeros, so a test's look-ups stay in range.
[[nodiscard]] bool ReadBackBuffer(CGfxDevice& device, uint32_t width, uint32_t height, std::vector<uint32_t>& pixels);

// `pixels` written opaque as a PNG at `file`, its folder made first: the back buffer's alpha
// means nothing to a viewer.
[[nodiscard]] bool WriteTestPicture(const std::filesystem::path& file, const std::vector<uint32_t>& pixels,
                                    uint32_t width, uint32_t height);

// The picture at `written` beside the one a developer approved at `reference`: skips the test
// when there is no reference, fails when the sizes differ or when more than `allowedOff`
// channels are off by more than 2. Call it last in the test: a skip ends only this function.
void ExpectNearReference(const std::filesystem::path& written, const std::filesystem::path& reference,
                         size_t allowedOff);
