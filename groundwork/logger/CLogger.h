#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include "groundwork/GroundworkExport.h"
#include "groundwork/logger/LogTypes.h"
#include "platform/text/SNPrintf.h"

// The process logger: text lines and binary records per module, each admitted only when its
// severity reaches the module's threshold. Operations 0 to 6 keep the order callers rely on.
// Thread-safe; every thread of the system logs through GLogger.
class GROUNDWORK_API CLogger
{
public:
    virtual ~CLogger();
    virtual void SetLogFileName(const char* name) = 0;                       // 0
    virtual void WriteLine(int module, int severity, const char* text) = 0;  // 1 (formatted)
    virtual void WriteRecord(int module, int severity, uint32_t recordId,
                             uint32_t argumentCount, const uint64_t* arguments) = 0;  // 2
    virtual bool Start() = 0;                                                         // 3
    virtual bool Poll() = 0;                                                          // 4, false on failure
    virtual void Flush(int reason, int flags) = 0;                                    // 5, before a fatal stop
    virtual int GetThreshold(int module) const = 0;                                   // 6

    bool Admits(int module, int severity) const { return severity >= GetThreshold(module); }

    // Formats only when the line is admitted.
    template <class... TArgs>
    void Log(int module, int severity, const char* format, const TArgs&... args)
    {
        if (!Admits(module, severity))
            return;
        WriteLine(module, severity, StrPrintf(format, args...).c_str());
    }

    template <class... TArgs>
    void Record(int module, int severity, uint32_t recordId, const TArgs&... args)
    {
        if (!Admits(module, severity))
            return;
        const uint64_t list[sizeof...(TArgs) + 1] = {static_cast<uint64_t>(args)..., 0};
        WriteRecord(module, severity, recordId, sizeof...(TArgs), list);
    }
};

// Creates the process logger and makes it GLogger. False (and *out null) when it cannot.
GROUNDWORK_API bool LoggerCreate(CLogger** out);
// The process logger; null before LoggerCreate and after its deletion, when the free
// functions below write to standard error instead.
GROUNDWORK_API extern CLogger* GLogger;

// True when a line of this module and severity would be written (callers that build costly
// arguments check first).
GROUNDWORK_API bool GLogAdmits(int module, int severity);
GROUNDWORK_API void LogToStandardError(int module, int severity, const char* text);

// Text that came from outside (a server message's names and texts) as it may go into a log
// line: every byte outside printable ASCII becomes "\xNN", so the log stays text. Wide text
// is taken as its UTF-8 bytes.
GROUNDWORK_API std::string LogSafeText(std::string_view text);
GROUNDWORK_API std::string LogSafeText(std::u16string_view text);

template <class... TArgs>
void GLog(int module, int severity, const char* format, const TArgs&... args)
{
    if (GLogger)
        GLogger->Log(module, severity, format, args...);
    else
        LogToStandardError(module, severity, StrPrintf(format, args...).c_str());
}

template <class... TArgs>
void GLogRecord(int module, int severity, uint32_t recordId, const TArgs&... args)
{
    if (GLogger)
        GLogger->Record(module, severity, recordId, args...);
}
