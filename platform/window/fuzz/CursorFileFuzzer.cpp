// libFuzzer entry: every input is a cursor file image for the ".cur" and ".ani" readers.
// A refusal is fine; only a crash, a sanitizer report or a picture that does not hold
// together is a finding.
#include <cstddef>
#include <cstdint>

#include "platform/device/GfxLog.h"
#include "platform/window/CursorFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Quiet = [] {
        SetGfxLogSink([](TGfxLogLevel, const char*) {});
        return true;
    }();
    (void)s_Quiet;
    TCursorImage image;
    const char* why = nullptr;
    if (ReadCursorFile(data, size, "fuzz.cur", image, why))
    {
        if (image.m_Width == 0 || image.m_Height == 0 || image.m_Width > c_MaxCursorSize ||
            image.m_Height > c_MaxCursorSize || image.m_Pixels.size() != size_t(image.m_Width) * image.m_Height ||
            image.m_HotX >= image.m_Width || image.m_HotY >= image.m_Height)
            __builtin_trap();
    }
    return 0;
}
