#include "groundwork/logger/Assert.h"
#include <cstdio>
#include "groundwork/logger/CFileLogger.h"
#include "platform/clock/CClock.h"
#include "platform/process/Process.h"

namespace
{
thread_local bool t_InAssertion = false;
}

void AssertionFailed(const char* condition, int module, const char* file, int line, const char* message)
{
    std::string text = StrPrintf("Assertion on Condition %s module %s file %s line %d", condition ? condition : "",
                                 GetLogModuleName(module), file ? file : "", line);
    if (message)
    {
        text += " With message :";
        text += message;
    }
    // An assertion raised while logging one must not recurse into the logger.
    if (GLogger && !t_InAssertion)
    {
        t_InAssertion = true;
        GLogger->WriteLine(module, lsCrash, text.c_str());
        GLogger->Flush(1, 0);
    }
    const std::string stderrLine = CFileLogger::FormatTextLine(PlatformGetTickCount(), module, lsCrash, text.c_str());
    fprintf(stderr, "%s\n", stderrLine.c_str());
    fflush(stderr);
    FatalStop(-1);
}
