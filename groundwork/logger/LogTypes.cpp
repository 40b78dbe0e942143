/*
 * Turns module and severity numbers into the names that log lines carry. Both tables are indexed
 * directly by the enum value, so their order must follow LogTypes.h entry by entry. The getters
 * check the range first and return string literals, which the caller must not free.
 */
#include "groundwork/logger/LogTypes.h"

namespace
{
// The declared size makes a surplus name a compile error, but a forgotten one leaves a null
// pointer at the end. Position counts: lmAI and its 16 sub-modules fill 24 to 40, so "lmMap"
// stands at 41.
const char* const c_ModuleNames[lmMaxModule] = {
    "lmGroundwork",
    "lmComm",
    "lmComm1",
    "lmComm2",
    "lmComm3",
    "lmComm4",
    "lmComm5",
    "lmCore",
    "lmCore1",
    "lmCore2",
    "lmCore3",
    "lmCore4",
    "lmCore5",
    "lmCore6",
    "lmCore7",
    "lmCore8",
    "lmCore9",
    "lmCore10",
    "lmCore11",
    "lmCore12",
    "lmCore13",
    "lmCore14",
    "lmCore15",
    "lmCore16",
    "lmAI",
    "lmAI1",
    "lmAI2",
    "lmAI3",
    "lmAI4",
    "lmAI5",
    "lmAI6",
    "lmAI7",
    "lmAI8",
    "lmAI9",
    "lmAI10",
    "lmAI11",
    "lmAI12",
    "lmAI13",
    "lmAI14",
    "lmAI15",
    "lmAI16",
    "lmMap",
    "lmGraphics",
    "lmGraphics1",
    "lmGraphics2",
    "lmGraphics3",
    "lmGraphics4",
    "lmGraphics5",
    "lmGraphics6",
    "lmGraphics7",
    "lmGraphics8",
    "lmGraphics9",
    "lmGraphics10",
    "lmGraphics11",
    "lmGraphics12",
    "lmGraphics13",
    "lmGraphics14",
    "lmGraphics15",
    "lmGraphics16",
    "lmMMI",
    "lmContent",
    "lmContent1",
    "lmContent2",
    "lmContent3",
    "lmContent4",
    "lmContent5",
    "lmContent6",
    "lmContent7",
    "lmContent8",
    "lmContent9",
    "lmContent10",
    "lmContent11",
    "lmContent12",
    "lmContent13",
    "lmContent14",
    "lmContent15",
    "lmContent16",
    "lmHistory",
    "lmSound",
    "lmCompression",
};

// Sized by its contents, 14 names for 0 to 13.
const char* const c_SeverityNames[] = {
    "lsDebug",
    "lsDebug1",
    "lsDebug2",
    "lsDebug3",
    "lsDebug4",
    "lsDebug5",
    "lsDebug6",
    "lsDebug7",
    "lsDebug8",
    "lsDebug9",
    "lsMinor",
    "lsSevere",
    "lsCrash",
    "lsStrongDebug",
};
}  // namespace

const char* GetLogModuleName(int module)
{
    if (module < 0 || module >= lmMaxModule)
        return "lm?";
    return c_ModuleNames[module];
}

const char* GetLogSeverityName(int severity)
{
    if (severity < lsDebug || severity > lsStrongDebug)
        return "ls?";
    return c_SeverityNames[severity];
}
