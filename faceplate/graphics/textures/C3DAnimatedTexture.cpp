/*
 * Reads a frame count, a cycle time and a file name pattern from a profile file, loads the
 * numbered images into device slots, and picks a slot by the position in the cycle. The slots
 * gathered by loading stay with the object until its destructor hands them back to the manager.
 */
#include "faceplate/graphics/textures/C3DAnimatedTexture.h"

#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/textures/FileNames.h"
#include "groundwork/logger/CLogger.h"
#include "platform/files/CPathResolver.h"
#include "platform/files/Profile.h"
#include "platform/text/Utf16.h"

C3DAnimatedTexture::~C3DAnimatedTexture()
{
    if (C3DManager* manager = Manager())
        for (const int32_t slot : m_Frames)
            manager->ReleaseTexture(slot);
    m_Frames.clear();
}

bool C3DAnimatedTexture::Load(const std::string& path)
{
    const char* file = path.c_str();
    m_CycleMillis = GetPrivateProfileInt("Animation", "TimeMillis", 1000, file);
    const int32_t frames = GetPrivateProfileInt("Animation", "Frames", -1, file);
    // A missing count reads as -1 and is refused here; the upper limit keeps the highest index at
    // 99, which fits the two digits.
    if (frames <= 0 || frames > c_MaxFrames)
    {
        GLog(lmGraphics, lsSevere, "Animated texture %s has %d frames\n", path, frames);
        return false;
    }
    const std::string files = GetPrivateProfileStdString("Animation", "Files", "", file);
    const size_t number = files.find("??.");
    if (files.empty() || number == std::string::npos || !IsNameInsideFolder(files))
    {
        GLog(lmGraphics, lsSevere, "Animated texture %s names no numbered frame files (\"%s\")\n", path, files);
        return false;
    }
    const size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    C3DManager* manager = Manager();
    if (!manager)
        return false;
    SetName(path);
    for (int32_t i = 0; i < frames; ++i)
    {
        std::string frame = folder + files;
        const char digits[2] = {char('0' + i / 10), char('0' + i % 10)};
        frame.replace(folder.size() + number, 2, digits, 2);
        if (!FileExists(frame))
            break;
        const int32_t slot = manager->LoadTexture(Utf8ToUtf16(ResolvePath(frame)));
        if (slot < 0)
            return false;
        m_Frames.push_back(slot);
    }
    return true;
}

int32_t C3DAnimatedTexture::GetDeviceTexture(float t) const
{
    if (m_Frames.empty())
        return -1;
    int32_t frame = int32_t(float(m_Frames.size()) * t);
    // With 8 frames, t = 0.5 gives frame 4; a t of 1 would give 8 and is held at 7.
    frame = frame < 0 ? 0 : frame >= int32_t(m_Frames.size()) ? int32_t(m_Frames.size()) - 1
                                                              : frame;
    return m_Frames[size_t(frame)];
}
