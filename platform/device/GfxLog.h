#pragma once
#include "platform/PlatformExport.h"
#include "platform/text/SNPrintf.h"

// The device layer sits below the logger: it reports through a sink the logger installs
// (by default, standard error). One line per refusal, where it is first seen.
enum TGfxLogLevel
{
    glvDebug = 0,
    glvMinor = 10,
    glvSevere = 11,
};

using TGfxLogSink = void (*)(TGfxLogLevel level, const char* line);
PLATFORM_PROCESS_WIDE void SetGfxLogSink(TGfxLogSink sink);  // null: standard error
void GfxLogLine(TGfxLogLevel level, const char* line);

template <class... TArgs>
void GfxLog(TGfxLogLevel level, const char* format, const TArgs&... args)
{
    GfxLogLine(level, StrPrintf(format, args...).c_str());
}
