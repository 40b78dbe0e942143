#include "platform/device/GfxShaderAssembly.h"

#include "platform/device/GfxLog.h"

TGfxResult AssembleShaderFromFile(const char* path, std::vector<uint32_t>& code)
{
    code.clear();
    GfxLog(glvMinor, "Shader \"%s\" not assembled: the device has no programmable stages", path ? path : "");
    return grNotSupported;
}
