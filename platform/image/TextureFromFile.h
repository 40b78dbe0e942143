#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/device/GfxDeviceTypes.h"
#include "platform/device/GfxFormats.h"

class CGfxDevice;
class CGfxTexture;

struct TTextureFileInfo
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    TGfxFormat m_Format = gfUnknown;
    uint32_t m_Levels = 0;
};

// A texture made from an image file: the file's size and format, one level or the full
// chain (TextureFile.h), no usage flags, in the pool asked for, no colour key. A file
// that is refused gives grInvalidCall (logged by its reader); a device failure gives the
// device's result. On success *texture holds one reference and info, when given, the
// file's size, format and the texture's level count. Call with the device usable.
// The reason the last refused file on this thread was refused, as its reader gave it.
std::string GetLastImageRefusal();

[[nodiscard]] TGfxResult CreateTextureFromFile(CGfxDevice& device, std::string_view path, bool fullChain,
                                               TGfxPool pool, CGfxTexture** texture,
                                               TTextureFileInfo* info = nullptr);
