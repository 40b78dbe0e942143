#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TFoundSoundFile
{
    std::string m_Name;  // the file's name as on disk, without its directory
    uint64_t m_Size = 0;
};

// The files of the directory that `pattern` names up to its last component (resolved
// through the path resolver: backslashes, any case) whose names match that last component,
// with '*' for any run of characters and '?' for one, without regard to case. Sorted by
// name without regard to case; empty when the directory does not exist.
std::vector<TFoundSoundFile> FindSoundFiles(std::string_view pattern);
// The wildcard match on its own.
bool MatchesSoundFilePattern(std::string_view name, std::string_view pattern);
