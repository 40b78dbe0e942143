#pragma once
#include <cstdint>
#include <string>
#include "faceplate/FaceplateExport.h"

// The view's settings file and its readers over the core object's configuration; without
// a core object they answer the defaults. Any thread.
inline constexpr const char* c_GfxSettingsFile = "../DataFiles/Gfx.ini";

FACEPLATE_API std::string ReadGfxString(const char* file, const char* section, const char* key,
                                        const char* defaultValue);
// Decimal or "0x" hexadecimal; a value that is no number stops the process.
FACEPLATE_API int32_t ReadGfxInt(const char* file, const char* section, const char* key, int32_t defaultValue);
