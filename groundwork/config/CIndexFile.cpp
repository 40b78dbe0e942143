/*
 * Turns an index file into pairs of disk path and registered name, appended to the caller's list
 * in file order. The kind decides both the folder the lines start from and whether the name comes
 * from the line or from the full path.
 */
#include "groundwork/config/CIndexFile.h"
#include "groundwork/config/ConfigName.h"
#include "groundwork/logger/CLogger.h"
#include "platform/files/CPathResolver.h"

bool ReadIndexFile(std::string_view indexName, TIndexKind kind, const char* baseDirectory,
                   std::vector<TIndexEntry>& out)
{
    const std::string base = baseDirectory ? baseDirectory : "";
    const std::string indexPath = kind == ikStrings ? JoinConfigPath(base, indexName) : std::string(indexName);
    std::string text;
    if (!ReadWholeTextFile(indexPath, text))
    {
        GLog(lmGroundwork, lsSevere, "Configuration: cannot read the index file %s", indexPath);
        return false;
    }
    const std::string listBase = kind == ikStrings ? base : ConfigDirectoryOf(indexPath);
    std::string_view rest = text;
    // A UTF-8 byte order mark would otherwise become part of the first file name.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);
    while (!rest.empty())
    {
        // For "ab\ncd" the first pass finds 2 and removes three characters; the second finds npos,
        // takes "cd" whole and empties the rest, so a last line needs no newline.
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == ';')
            continue;
        TIndexEntry entry;
        entry.m_DiskPath = JoinConfigPath(listBase, line);
        entry.m_Name = NormaliseConfigName(kind == ikStrings ? line : std::string_view(entry.m_DiskPath));
        out.push_back(std::move(entry));
    }
    return true;
}
