#pragma once
#include <string>
#include "faceplate/FaceplateExport.h"

// The web addresses of the interface's pages: MMI/URLS.dat, a string table with the
// sections "URL" (page key to its path on the web host) and "Command" (page key to the
// query that page gets). Missing keys read as "".
inline constexpr const char* c_UrlsFile = "MMI/URLS.dat";

FACEPLATE_API std::u16string GetMMIUrl(const char* key);
FACEPLATE_API std::u16string GetMMIUrlCommand(const char* page);
