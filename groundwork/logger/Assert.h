#pragma once
#include "groundwork/GroundworkExport.h"
#include "groundwork/logger/CLogger.h"

// Broken internal invariants: log "Assertion on Condition <cond> ..." at lsCrash with the
// module, source file and line, flush the log and stop the process. Never used on outside
// data (server messages, file contents): those are refused with LogRecoverable.
[[noreturn]] GROUNDWORK_API void AssertionFailed(const char* condition, int module, const char* file, int line,
                                                 const char* message);

#define QV_ASSERT(condition, module)                                            \
    do                                                                          \
    {                                                                           \
        if (!(condition)) [[unlikely]]                                          \
            AssertionFailed(#condition, (module), __FILE__, __LINE__, nullptr); \
    } while (0)

// The form "With message :" adds a text (shown in a message box where there is one).
#define QV_ASSERT_MSG(condition, module, message)                                 \
    do                                                                            \
    {                                                                             \
        if (!(condition)) [[unlikely]]                                            \
            AssertionFailed(#condition, (module), __FILE__, __LINE__, (message)); \
    } while (0)

// Asserts with a condition text given as it stands (for texts that are not C++ expressions).
#define QV_ASSERT_TEXT(condition, text, module)                             \
    do                                                                      \
    {                                                                       \
        if (!(condition)) [[unlikely]]                                      \
            AssertionFailed((text), (module), __FILE__, __LINE__, nullptr); \
    } while (0)

// A data error that is survived: one line beginning "Recoverable error." at lsSevere.
template <class... TArgs>
void LogRecoverable(int module, const char* format, const TArgs&... args)
{
    GLog(module, lsSevere, "Recoverable error. %s", StrPrintf(format, args...));
}
