/*
 * Cuts and checks file names as plain text, without touching the disk.
 */
#include "faceplate/graphics/textures/FileNames.h"

#include "platform/text/Utf16.h"

std::string GetBaseFileName(std::string_view path)
{
    const size_t slash = path.find_last_of("\\/");
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The search covers the last component alone, so the full stop in "a/b.c/name" cuts nothing.
    const size_t dot = base.find_last_of('.');
    if (dot != std::string_view::npos)
        base = base.substr(0, dot);
    return std::string(base);
}

bool BeginsWithWord(std::string_view text, std::string_view word)
{
    return text.size() >= word.size() && StrIEquals(text.substr(0, word.size()), word);
}

// An empty name passes, so callers that need a name test for that themselves. Any ".." component
// is refused, even in "sub/../x", which would end up inside.
bool IsNameInsideFolder(std::string_view name)
{
    if (name.empty())
        return true;
    if (name[0] == '/' || name[0] == '\\')
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}
