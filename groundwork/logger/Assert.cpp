#include "groundwork/logger/Assert.h"
#include <cstdio>
#include "groundwork/logger/CFileLogger.h"
#include "platform/clock/CClock.h"
#include "platform/process/Process.h"

namespace
{
thread_local bool t_InAssertion = false;
// EX_SOFTWARE: a script tells an internal fault from a game end (-1) and the host's codes.
constexpr int c_AssertionExitCode = 70;

std::string AbsoluteLogPath(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return name;
    return GetCurrentDirectory() + "/" + name;
}
}  // namespace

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
    std::string logPath;
    if (GLogger && !t_InAssertion)
    {
        t_InAssertion = true;
        GLogger->WriteLine(module, lsCrash, text.c_str());
        GLogger->Flush(1, 0);
        if (const auto* fileLogger = dynamic_cast<const CFileLogger*>(GLogger))
            logPath = AbsoluteLogPath(fileLogger->GetLogFileName());
    }
    const std::string stderrLine = CFileLogger::FormatTextLine(PlatformGetTickCount(), module, lsCrash, text.c_str());
    fprintf(stderr, "%s\n", stderrLine.c_str());
    // Last, once the log holds everything: what a user reads first.
    fprintf(stderr, "%s: stopped on an assertion: %s (%s:%d); log %s\n", GetProgramName().c_str(),
            condition ? condition : "", file ? file : "", line, logPath.empty() ? "none" : logPath.c_str());
    fflush(stderr);
    FatalStop(c_AssertionExitCode);
}
