/*
 * Turns the many spellings of a data file's path into one registered name, and splits and joins
 * paths for its callers. Normalising lower-cases the text first, so the component tests after it
 * compare lower-case only. The functions work on text alone and never look at the disk.
 */
#include "groundwork/config/ConfigName.h"
#include <vector>
#include "platform/text/Utf16.h"

std::string LowerConfigKey(std::string_view text)
{
    return StrAsciiLower(text);
}

std::string NormaliseConfigName(std::string_view name)
{
    const std::string lower = LowerConfigKey(name);
    const bool absolute = !lower.empty() && (lower[0] == '/' || lower[0] == '\\');
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= lower.size())
    {
        size_t end = lower.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = lower.size();
        std::string part = lower.substr(start, end - start);
        if (part == "..")
        {
            // A ".." with nothing left to remove stays in a relative path but vanishes from an
            // absolute one, which cannot rise above its root.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    // The cut is made after ".." is resolved: "/tmp/x/DataFiles/Core/Map.ini" has the parts tmp,
    // x, datafiles, core and map.ini, so first becomes 3 and "core/map.ini" remains. The leading
    // slash survives only where nothing was cut.
    size_t first = 0;
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i] == "datafiles")
            first = i + 1;
    std::string out = (absolute && first == 0) ? "/" : "";
    for (size_t i = first; i < parts.size(); ++i)
    {
        if (i > first)
            out += '/';
        out += parts[i];
    }
    return out;
}

std::string ConfigDirectoryOf(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string_view::npos)
        return std::string();
    std::string out(path.substr(0, slash + 1));
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string JoinConfigPath(std::string_view directory, std::string_view relative)
{
    std::string rel(relative);
    for (char& c : rel)
        if (c == '\\')
            c = '/';
    if (directory.empty() || (!rel.empty() && rel[0] == '/'))
        return rel;
    std::string out(directory);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    if (out.back() != '/')
        out += '/';
    return out + rel;
}
