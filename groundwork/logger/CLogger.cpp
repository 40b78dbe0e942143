/*
 * Holds the process logger pointer and the free functions that work with or without it.
 * LoggerCreate builds a CFileLogger and InstallProcessLogger publishes it as GLogger; the base
 * destructor withdraws it again. While GLogger is null, GLogAdmits and LogToStandardError both
 * apply c_DefaultThreshold, so what is admitted is also what gets printed.
 */
#include "groundwork/logger/CLogger.h"
#include <cstdio>
#include "groundwork/logger/CFileLogger.h"
#include "platform/clock/CClock.h"
#include "platform/text/Utf16.h"

CLogger* GLogger = nullptr;

CLogger::~CLogger()
{
    // Deleting a logger that is not the current one leaves GLogger and the mismatch handler alone.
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

std::string LogSafeText(std::string_view text)
{
    static constexpr char c_Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        // Unsigned first: a negative char shifted right would index outside c_Hex.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F)
        {
            out += c;
            continue;
        }
        out += "\\x";
        out += c_Hex[byte >> 4];
        out += c_Hex[byte & 15];
    }
    return out;
}

std::string LogSafeText(std::u16string_view text)
{
    return LogSafeText(Utf16ToUtf8(text));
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
