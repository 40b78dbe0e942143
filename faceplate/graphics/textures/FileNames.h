#pragma once
#include <string>
#include <string_view>

#include "faceplate/FaceplateExport.h"

// The text after the last backslash or slash, cut at its last full stop.
FACEPLATE_API std::string GetBaseFileName(std::string_view path);
// Whether `text` begins with `word`, letters compared without case.
FACEPLATE_API bool BeginsWithWord(std::string_view text, std::string_view word);
// Whether a name taken from data stays inside the folder it is looked up in: no ".."
// component, no absolute path, no drive letter.
FACEPLATE_API bool IsNameInsideFolder(std::string_view name);
