/*
 * Holds what readers and writers share: level sizes, the size limit and one way to fail.
 * RefuseImage logs a line, keeps the reason and returns false, so callers can return its result
 * directly.
 */
#include "platform/image/Image.h"

#include <string>

#include "platform/device/GfxLog.h"
#include "platform/image/ImageReaders.h"

size_t ImageLevelSize(TGfxFormat format, uint32_t width, uint32_t height)
{
    return size_t(GfxRowPitch(format, width)) * GfxRowCount(format, height);
}

namespace
{
// One reason per thread; success does not clear it, so it means something only after a false
// result.
thread_local std::string t_LastRefusal;
}  // namespace

std::string GetLastImageRefusal()
{
    return t_LastRefusal;
}

bool RefuseImage(std::string_view name, const char* why)
{
    t_LastRefusal = why ? why : "";
    std::string line = "Recoverable error. Image ";
    line.append(name);
    line += " refused: ";
    line += why;
    GfxLogLine(glvSevere, line.c_str());  // missing or broken media is severe
    return false;
}

bool IsImageSizeAllowed(uint64_t width, uint64_t height)
{
    return width >= 1 && height >= 1 && width <= c_MaxImageSize && height <= c_MaxImageSize;
}
