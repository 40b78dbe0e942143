/*
 * Reads single settings through the core object, or answers the default while there is none.
 */
#include "faceplate/graphics/view/GfxSettings.h"
#include <vector>
#include "bedrock/core/CCoreGlobals.h"

namespace
{
constexpr uint32_t c_ValueChars = 4096;
}

std::string ReadGfxString(const char* file, const char* section, const char* key, const char* defaultValue)
{
    // A null default becomes empty text, as std::string must not be built from null.
    if (!CoreGlobals)
        return defaultValue ? defaultValue : "";
    // Zero-filled, so it is valid empty text even before the call.
    std::vector<char> value(c_ValueChars, 0);
    (void)CoreGlobals->GetConfigString(section, key, defaultValue, value.data(), c_ValueChars, file);
    return value.data();
}

int32_t ReadGfxInt(const char* file, const char* section, const char* key, int32_t defaultValue)
{
    return CoreGlobals ? CoreGlobals->GetConfigInt(section, key, defaultValue, file) : defaultValue;
}
