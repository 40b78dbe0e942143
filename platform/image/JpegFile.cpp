#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "platform/image/ImageReaders.h"

// libjpeg reports errors by calling error_exit, which must not return; it jumps back to
// DecodeJpeg. Nothing with a destructor lives in DecodeJpeg's frame, so the jump skips
// no clean-up: the pixel buffer belongs to the caller.

namespace
{
struct TJpegError
{
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr info)
{
    TJpegError* error = reinterpret_cast<TJpegError*>(info->err);
    info->err->format_message(info, error->message);
    longjmp(error->jump, 1);
}

// Warnings (level -1) include a stream that ends early, which libjpeg would otherwise
// pad with grey: treated as errors so a truncated file is refused.
void OnJpegMessage(j_common_ptr info, int level)
{
    if (level < 0)
        OnJpegError(info);
}

// Returns null on success, else the refusal's reason (static text or error->message).
const char* DecodeJpeg(const uint8_t* data, size_t size, TJpegError& error, std::vector<uint8_t>& rgb,
                       uint32_t& width, uint32_t& height)
{
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = OnJpegMessage;
    error.message[0] = 0;
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        return error.message;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (!IsImageSizeAllowed(info.image_width, info.image_height))
    {
        jpeg_destroy_decompress(&info);
        return "size out of range";
    }
    // Every 8 x 8 block of the first component costs at least one bit in a Huffman-coded
    // stream: a file that cannot hold its blocks is refused before the pixel buffer is made.
    const uint64_t blocks = ((uint64_t(info.image_width) + 7) / 8) * ((uint64_t(info.image_height) + 7) / 8);
    if (!info.arith_code && uint64_t(size) * 8 < blocks)
    {
        jpeg_destroy_decompress(&info);
        return "more pixels than the file holds";
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3)
    {
        jpeg_destroy_decompress(&info);
        return "unsupported colour space";
    }
    rgb.resize(size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = rgb.data() + size_t(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    width = info.output_width;
    height = info.output_height;
    jpeg_destroy_decompress(&info);
    return nullptr;
}
}  // namespace

bool ReadJpegImage(const uint8_t* data, size_t size, std::string_view name, TImage& out)
{
    TJpegError error;
    std::vector<uint8_t> rgb;
    uint32_t width = 0, height = 0;
    if (const char* why = DecodeJpeg(data, size, error, rgb, width, height))
        return RefuseImage(name, why);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i)
    {
        pixels[i * 4 + 0] = rgb[i * 3 + 2];
        pixels[i * 4 + 1] = rgb[i * 3 + 1];
        pixels[i * 4 + 2] = rgb[i * 3 + 0];
        pixels[i * 4 + 3] = 255;
    }
    out.m_Width = width;
    out.m_Height = height;
    out.m_Format = gfX8R8G8B8;
    out.m_Pixels = std::move(pixels);
    return true;
}
