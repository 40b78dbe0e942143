#pragma once
#include <cstdint>
#include <string>

uint32_t GetCurrentProcessId();
// The executable's file name, without its folder.
std::string GetProgramName();
// Ends the process at once with the exit code; callers flush their logs first.
[[noreturn]] void FatalStop(int exitCode);
std::string GetCurrentDirectory();
[[nodiscard]] bool SetCurrentDirectory(const std::string& path);
