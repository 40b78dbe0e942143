/*
 * Lists the regular files of one directory that fit a wildcard pattern. FindSoundFiles splits the
 * pattern at its last separator, resolves the directory part and tests each entry with
 * MatchesSoundFilePattern. Wildcards work in the last component only.
 */
#include "platform/audio/SoundFileSearch.h"
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include "platform/files/CPathResolver.h"
#include "platform/text/Utf16.h"

namespace
{
// Folds ASCII letters only; other bytes must match exactly.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

bool MatchesSoundFilePattern(std::string_view name, std::string_view pattern)
{
    // Greedy match with one back-tracking point: the last '*' seen.
    size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n])))
        {
            ++n;
            ++p;
        }
        else if (p < pattern.size() && pattern[p] == '*')
        {
            starP = p++;
            starN = n;
        }
        else if (starP != std::string_view::npos)
        {
            // Lets the last star swallow one more character and retries behind it. For "aab"
            // against "*ab", the second "a" fails on "b", the star takes the first "a", and the
            // rest matches.
            p = starP + 1;
            n = ++starN;
        }
        else
        {
            return false;
        }
    }
    // The name is used up, and stars left over match nothing.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::vector<TFoundSoundFile> FindSoundFiles(std::string_view pattern)
{
    std::vector<TFoundSoundFile> found;
    // "sounds/door*.wav" splits into "sounds" and "door*.wav"; without a separator the current
    // directory is searched.
    const size_t cut = pattern.find_last_of("\\/");
    const std::string_view directory =
        cut == std::string_view::npos ? std::string_view(".") : pattern.substr(0, cut);
    const std::string_view wanted = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
    if (wanted.empty())
        return found;
    // An empty directory part means the pattern began with its only separator, so the root is
    // meant.
    const std::string resolved = ResolvePath(directory.empty() ? std::string_view("/") : directory);
    DIR* folder = opendir(resolved.c_str());
    if (!folder)
        return found;
    while (const dirent* entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !MatchesSoundFilePattern(name, wanted))
            continue;
        struct stat status
        {
        };
        if (stat((resolved + "/" + name).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        found.push_back({name, static_cast<uint64_t>(status.st_size)});
    }
    closedir(folder);
    std::sort(found.begin(), found.end(),
              [](const TFoundSoundFile& a, const TFoundSoundFile& b) {
                  const int order = StrICmp(a.m_Name, b.m_Name);
                  // Names that differ only in case get a fixed order, whatever order readdir gave.
                  return order != 0 ? order < 0 : a.m_Name < b.m_Name;
              });
    return found;
}
