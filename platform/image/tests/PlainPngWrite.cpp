/*
 * Sizes the caller's vector to libpng's upper bound, encodes straight into it and cuts it to the
 * bytes written. After a failure the vector keeps the larger size, so only the returned 0 tells.
 */
#include "platform/image/tests/PlainPngWrite.h"

#include <png.h>

#include <cstring>

size_t PlainPngWriteBgr(const uint8_t* rows, uint32_t width, uint32_t height, size_t pitch, std::vector<uint8_t>& out)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_BGR;
    out.resize(PNG_IMAGE_PNG_SIZE_MAX(image));
    png_alloc_size_t bytes = out.size();
    if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, rows, png_int_32(pitch), nullptr))
        return 0;
    out.resize(bytes);
    return bytes;
}
