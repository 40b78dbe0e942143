#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Registration of sound files by pattern: `names` is split at blanks; each word (which may
// hold a subdirectory and the wildcards '*' and '?') is looked for under "..\DataFiles\Sounds\",
// and `add` is called for every match with the stored name (the word's directory part and the
// file's name) and the file's size, in name order. `add` returns false to take no further
// files. A pattern longer than 259 characters is refused with a log line from `owner`.
void ForEachSoundFile(const char* names, const char* owner,
                      const std::function<bool(const std::string& name, uint64_t size)>& add);
