#pragma once
#include <string>
#include <string_view>
#include <vector>

// An index (".zqx") is a text file naming one data file per line; blank lines and lines
// starting with ';' are skipped, backslashes are allowed.
//  - A data index names files relative to its own folder; each is registered under its
//    normalised path ("../DataFiles/Core/CoreIndex.zqx" listing "Map.ini" gives "core/map.ini").
//  - A string-table index names files relative to a base folder (the language folder, or
//    the working directory when none is given), and each is registered under the name as
//    listed ("Strings/MMIText.ini" gives "strings/mmitext.ini"), which is the same in every
//    language. The index itself is found relative to the base folder as well.
enum TIndexKind
{
    ikData,
    ikStrings,
};

struct TIndexEntry
{
    std::string m_DiskPath;  // where the loose file is read from
    std::string m_Name;      // normalised name it is registered under
};

// False (with a log line) when the index cannot be read.
[[nodiscard]] bool ReadIndexFile(std::string_view indexName, TIndexKind kind, const char* baseDirectory,
                                 std::vector<TIndexEntry>& out);
