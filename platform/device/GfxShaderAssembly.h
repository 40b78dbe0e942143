#pragma once
#include <cstdint>
#include <vector>

#include "platform/device/GfxFormats.h"

// Shader assembly from a text file. The device offers no programmable stages, so this
// answers grNotSupported (one log line naming the file) and leaves code empty; callers
// then take their fixed-function path.
[[nodiscard]] TGfxResult AssembleShaderFromFile(const char* path, std::vector<uint32_t>& code);
