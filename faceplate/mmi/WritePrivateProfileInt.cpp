/*
 * Formats the number as decimal text, hands it to the platform's string writer and logs a severe
 * line on failure.
 */
#include "faceplate/mmi/WritePrivateProfileInt.h"
#include "groundwork/logger/CLogger.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"

bool WritePrivateProfileInt(const char* section, const char* key, int32_t value, const char* file)
{
    const std::string text = StrPrintf("%i", value);
    if (WritePrivateProfileString(section, key, text.c_str(), file))
        return true;
    // Null names become empty text, since %s needs a valid pointer.
    GLog(lmMMI, lsSevere, "The setting [%s] %s could not be written to %s\n", section ? section : "",
         key ? key : "", file ? file : "");
    return false;
}
