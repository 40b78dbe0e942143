#include "groundwork/logger/CLogger.h"
#include <cstdio>
#include "groundwork/logger/CFileLogger.h"
#include "platform/clock/CClock.h"

CLogger* GLogger = nullptr;

CLogger::~CLogger()
{
    if (GLogger == this)
    {
        GLogger = nullptr;
        if (IsProcessMismatchHandlerInstalled())
            SetFormatMismatchHandler(nullptr);
    }
}

bool LoggerCreate(CLogger** out)
{
    if (!out)
        return false;
    CFileLogger* logger = new CFileLogger(CFileLogger::c_DefaultThresholdFile);
    InstallProcessLogger(logger);
    *out = logger;
    return true;
}

bool GLogAdmits(int module, int severity)
{
    if (GLogger)
        return GLogger->Admits(module, severity);
    return severity >= CFileLogger::c_DefaultThreshold;
}

void LogToStandardError(int module, int severity, const char* text)
{
    if (severity < CFileLogger::c_DefaultThreshold)
        return;
    const std::string line = CFileLogger::FormatTextLine(PlatformGetTickCount(), module, severity, text);
    fprintf(stderr, "%s\n", line.c_str());
}
