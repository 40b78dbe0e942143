#include "faceplate/mmi/MMIUrls.h"
#include "bedrock/core/CCoreGlobals.h"

std::u16string GetMMIUrl(const char* key)
{
    return CoreGlobals ? CoreGlobals->GetStringFromStringTable("URL", key, u"", c_UrlsFile) : std::u16string();
}

std::u16string GetMMIUrlCommand(const char* page)
{
    return CoreGlobals ? CoreGlobals->GetStringFromStringTable("Command", page, u"", c_UrlsFile) : std::u16string();
}
