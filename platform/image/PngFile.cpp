#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files/CPathResolver.h"
#include "platform/image/ImageReaders.h"
#include "platform/image/PngWriter.h"

// libpng's simplified interface reports errors through return values, so nothing here
// jumps across C++ frames.

bool ReadPngImage(const uint8_t* data, size_t size, std::string_view name, TImage& out)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return RefuseImage(name, image.message);
    if (!IsImageSizeAllowed(image.width, image.height))
    {
        png_image_free(&image);
        return RefuseImage(name, "size out of range");
    }
    // Deflate packs at most 1032 bytes into one, and no row is smaller than its filter
    // byte and one bit a pixel: a file that cannot hold its rows is refused before the
    // pixel buffer is made.
    const uint64_t leastRaw = uint64_t(image.height) * (1 + (uint64_t(image.width) + 7) / 8);
    if (uint64_t(size) * 1032 < leastRaw)
    {
        png_image_free(&image);
        return RefuseImage(name, "more pixels than the file holds");
    }
    const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A truncated stream fails here: libpng checks every chunk against the bytes given.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return RefuseImage(name, image.message);
    out.m_Width = image.width;
    out.m_Height = image.height;
    out.m_Format = hasAlpha ? gfA8R8G8B8 : gfX8R8G8B8;
    out.m_Pixels = std::move(pixels);
    return true;
}

bool EncodePng(const uint8_t* pixels, uint32_t width, uint32_t height, size_t pitch, bool keepAlpha,
               std::vector<uint8_t>& out, std::string& why)
{
    if (!pixels || width == 0 || height == 0 || pitch < size_t(width) * 4 || pitch > 0x7fffffff)
    {
        why = "bad pixel rectangle";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> source;
    const uint8_t* rows = pixels;
    if (!keepAlpha)
    {
        // Dropping alpha from the source rows keeps the writer on its plain BGR path.
        image.format = PNG_FORMAT_BGR;
        source.resize(size_t(width) * 3 * height);
        for (uint32_t y = 0; y < height; ++y)
        {
            const uint8_t* from = pixels + y * pitch;
            uint8_t* to = &source[size_t(y) * width * 3];
            for (uint32_t x = 0; x < width; ++x)
                std::memcpy(to + size_t(x) * 3, from + size_t(x) * 4, 3);
        }
        rows = source.data();
        pitch = size_t(width) * 3;
    }
    // Rows step in components, which for 8-bit channels are bytes.
    const png_int_32 stride = png_int_32(pitch);
    // Sized for the worst case so the pixels are compressed once; asking for the size first
    // would compress them twice.
    out.resize(PNG_IMAGE_PNG_SIZE_MAX(image));
    png_alloc_size_t bytes = out.size();
    if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, rows, stride, nullptr))
    {
        why = image.message;
        out.clear();
        return false;
    }
    out.resize(bytes);
    return true;
}

bool WritePngFile(std::string_view path, const uint8_t* pixels, uint32_t width, uint32_t height, size_t pitch,
                  bool keepAlpha)
{
    std::vector<uint8_t> file;
    std::string why;
    if (!EncodePng(pixels, width, height, pitch, keepAlpha, file, why))
    {
        // Shares the image log so screenshots fail as visibly as loads.
        std::string what = std::string(path) + " (writing)";
        return RefuseImage(what, why.c_str());
    }
    return WriteFileAtomically(path, file.data(), file.size());  // logs its own failure
}
