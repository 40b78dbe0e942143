/*
 * Wraps the calls for the process id, program name, working directory and immediate exit; changing
 * the directory also drops the resolved paths remembered so far.
 */
#include "platform/process/Process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/files/CPathResolver.h"

uint32_t GetCurrentProcessId()
{
    return static_cast<uint32_t>(getpid());
}

std::string GetProgramName()
{
    return program_invocation_short_name ? program_invocation_short_name : "";
}

void FatalStop(int exitCode)
{
    // _Exit runs no atexit handlers or destructors and need not flush stdio, so buffered output is
    // written first.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

std::string GetCurrentDirectory()
{
    std::string buffer(256, '\0');
    for (;;)
    {
        if (getcwd(buffer.data(), buffer.size()))
        {
            buffer.resize(std::strlen(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE)
            return std::string();
        // ERANGE means the path and its terminator did not fit: 256 bytes become 512, then 1024.
        buffer.resize(buffer.size() * 2);
    }
}

bool SetCurrentDirectory(const std::string& path)
{
    const std::string resolved = ResolvePath(path);
    if (chdir(resolved.c_str()) != 0)
    {
        std::fprintf(stderr, "Cannot change the working directory to %s: %s\n", resolved.c_str(), std::strerror(errno));
        return false;
    }
    // Relative names now start elsewhere.
    ForgetResolvedPaths();
    return true;
}
