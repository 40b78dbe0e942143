#include "platform/image/Image.h"

#include <string>

#include "platform/device/GfxLog.h"
#include "platform/image/ImageReaders.h"

bool IsDxtFormat(TImageFormat format)
{
    return format == ifDXT1 || format == ifDXT3 || format == ifDXT5;
}

size_t ImageRowPitch(TImageFormat format, uint32_t width)
{
    if (!IsDxtFormat(format))
        return size_t(width) * 4;
    const size_t blocks = width == 0 ? 0 : (size_t(width) + 3) / 4;
    return blocks * (format == ifDXT1 ? 8 : 16);
}

size_t ImageLevelSize(TImageFormat format, uint32_t width, uint32_t height)
{
    const size_t rows = IsDxtFormat(format) ? (size_t(height) + 3) / 4 : height;
    return ImageRowPitch(format, width) * rows;
}

bool RefuseImage(std::string_view name, const char* why)
{
    std::string line = "Recoverable error. Image ";
    line.append(name);
    line += " refused: ";
    line += why;
    GfxLogLine(glvSevere, line.c_str());   // missing or broken media is severe
    return false;
}

bool IsImageSizeAllowed(uint64_t width, uint64_t height)
{
    return width >= 1 && height >= 1 && width <= c_MaxImageSize && height <= c_MaxImageSize;
}
