/*
 * Picks a decoder for an image by its leading bytes, falling back on the name only for TGA.
 * ReadImageFile loads the bytes and hands them to ReadImageMemory, which passes on the chosen
 * reader's result.
 */
#include "platform/image/ImageFile.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/files/CPathResolver.h"
#include "platform/image/ImageReaders.h"

namespace
{
bool EndsWithTga(std::string_view name)
{
    if (name.size() < 4)
        return false;
    const std::string_view tail = name.substr(name.size() - 4);
    // Setting bit 0x20 lowers an ASCII capital: 'T' 0x54 becomes 't' 0x74.
    return tail[0] == '.' && (tail[1] | 0x20) == 't' && (tail[2] | 0x20) == 'g' && (tail[3] | 0x20) == 'a';
}

bool StartsWith(const uint8_t* data, size_t size, const char* signature, size_t length)
{
    return size >= length && std::memcmp(data, signature, length) == 0;
}
}  // namespace

bool ReadImageMemory(const uint8_t* data, size_t size, std::string_view name, TImage& out)
{
    // With size 0 every signature test fails on length, before memcmp could touch a null pointer.
    if (!data)
        size = 0;
    if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8))
        return ReadPngImage(data, size, name, out);
    if (StartsWith(data, size, "\xFF\xD8\xFF", 3))
        return ReadJpegImage(data, size, name, out);
    if (StartsWith(data, size, "BM", 2))
        return ReadBmpImage(data, size, name, out);
    if (StartsWith(data, size, "DDS ", 4))
    {
        std::vector<TImage> levels;
        if (!ReadDdsLevels(data, size, name, 1, levels))
            return false;
        out = std::move(levels[0]);
        return true;
    }
    // Tested last, so a PNG that is named .tga still goes to the PNG reader.
    if (EndsWithTga(name))
        return ReadTgaImage(data, size, name, out);
    return RefuseImage(name, "unknown file format");
}

bool ReadImageFile(std::string_view path, TImage& out)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return RefuseImage(path, "cannot read the file");
    return ReadImageMemory(bytes.data(), bytes.size(), path, out);
}
