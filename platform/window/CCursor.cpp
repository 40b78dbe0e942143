/*
 * Reads cursor files into CCursor objects that hold the picture, a name and a serial. LoadFromFile
 * reads and decodes the file, then hands over to FromImage, where both paths meet for the final
 * check before construction.
 */
#include "platform/window/CCursor.h"

#include <atomic>
#include <vector>

#include "platform/device/GfxLog.h"
#include "platform/files/CPathResolver.h"

namespace
{
std::atomic<uint64_t> s_NextSerial{1};
}  // namespace

CCursor::CCursor(TCursorImage image, std::string name)
    : m_Image(std::move(image)), m_Name(std::move(name)), m_Serial(s_NextSerial.fetch_add(1))
{
}

std::unique_ptr<CCursor> CCursor::FromImage(TCursorImage image, std::string name)
{
    // A 32 x 32 picture needs exactly 1024 pixels and a hot spot within 0..31 on both axes. The
    // size_t cast comes before the multiplication.
    if (image.m_Width == 0 || image.m_Height == 0 || image.m_Pixels.size() != size_t(image.m_Width) * image.m_Height ||
        image.m_HotX >= image.m_Width || image.m_HotY >= image.m_Height)
    {
        GfxLog(glvSevere, "Cursor %s refused: picture does not hold together", name);
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<CCursor>(new CCursor(std::move(image), std::move(name)));
}

std::unique_ptr<CCursor> CCursor::LoadFromFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
    {
        GfxLog(glvSevere, "Cursor file %s cannot be read", path);
        return nullptr;
    }
    TCursorImage image;
    const char* why = nullptr;
    if (!ReadCursorFile(bytes.data(), bytes.size(), path, image, why))
    {
        // Without a reason from the reader, nothing is logged here.
        if (why)
            GfxLog(glvSevere, "Cursor file %s refused: %s", path, why);
        return nullptr;
    }
    return FromImage(std::move(image), path);
}
