#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The system names files Windows-style ("..\DataFiles\Core\Map.ini", any case). The
// resolver maps backslashes to slashes and matches every component case-insensitively
// against what is on disk, so "Datafiles/settings.ini" finds "DataFiles/Settings.ini".
// Components that do not exist yet are kept as given (for files about to be written).
// What a directory holds is read once and kept, so a name resolved once costs no system call
// the next time; a name that another program creates there later in another case than asked
// is found only once the directory is read again.
std::string ResolvePath(std::string_view path);

// The client created or removed `path` (a file or a directory; a rename is both): the
// directory's kept listing follows, and what was kept below `path` is read again.
void NoteFileCreated(std::string_view path);
void NoteFileRemoved(std::string_view path);
// Everything is read again (the working directory changed).
void ForgetResolvedPaths();

// Whole-file helpers over the resolver.
[[nodiscard]] bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& bytes);
[[nodiscard]] bool ReadWholeTextFile(std::string_view path, std::string& text);
// Writes to a temporary file beside the target and renames it into place.
[[nodiscard]] bool WriteFileAtomically(std::string_view path, const void* data, size_t size);
bool FileExists(std::string_view path);
