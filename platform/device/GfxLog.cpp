/*
 * Sends each log line to the installed sink, or to stderr from glvMinor upwards when there is
 * none.
 */
#include "platform/device/GfxLog.h"

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<TGfxLogSink> s_Sink{nullptr};
}  // namespace

void SetGfxLogSink(TGfxLogSink sink)
{
    s_Sink.store(sink);
}

void GfxLogLine(TGfxLogLevel level, const char* line)
{
    // Loaded once, so the null test and the call use the same sink even if another thread replaces
    // it.
    if (const TGfxLogSink sink = s_Sink.load())
    {
        sink(level, line);
        return;
    }
    if (level >= glvMinor)
        std::fprintf(stderr, "gfx: %s\n", line);
}
