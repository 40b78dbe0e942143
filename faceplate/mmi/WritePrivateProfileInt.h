#pragma once
#include <cstdint>
#include "faceplate/FaceplateExport.h"

// Writes `value` as "%i" through the platform's profile functions (atomic rewrite, the
// file's other sections and keys kept). False, with a line, when it cannot be written.
FACEPLATE_API bool WritePrivateProfileInt(const char* section, const char* key, int32_t value, const char* file);
