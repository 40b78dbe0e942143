#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/window/CursorFile.h"

// A mouse cursor: the picture and hot spot read from a ".cur" or ".ani" file, on any
// thread and before any window exists. The window system shows it (CWindowSystem::
// SetCursor) and makes its backend's cursor from it the first time; the serial tells
// cursors apart for that, as addresses are reused.
class CCursor
{
public:
    // Null, with one log line, when the file is missing or malformed.
    static std::unique_ptr<CCursor> LoadFromFile(const std::string& path);
    static std::unique_ptr<CCursor> FromImage(TCursorImage image, std::string name);

    const TCursorImage& GetImage() const { return m_Image; }
    const std::string& GetName() const { return m_Name; }
    uint64_t GetSerial() const { return m_Serial; }

private:
    CCursor(TCursorImage image, std::string name);

    TCursorImage m_Image;
    std::string m_Name;
    uint64_t m_Serial;
};
