#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/GfxFormats.h"
#include "platform/device/GfxLog.h"

// Shader assembly from a text file. The device offers no pixel shaders, so there is
// nothing to assemble for: every request fails with grNotSupported (one log line naming
// the file) and leaves function empty; callers then take their fixed-function path.
[[nodiscard]] inline TGfxResult AssembleShaderFromFile(std::string_view path, std::vector<uint32_t>& function)
{
    function.clear();
    GfxLog(glvMinor, "Shader %s not assembled: this device has no programmable pixel stage",
           std::string(path).c_str());
    return grNotSupported;
}
