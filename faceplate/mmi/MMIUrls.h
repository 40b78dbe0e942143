#pragma once
#include <string>
#include <string_view>
#include "faceplate/FaceplateExport.h"

// The web addresses of the interface's pages: MMI/URLS.dat, a string table with the
// sections "URL" (page key to its path on the web host) and "Command" (page key to the
// query that page gets). Missing keys read as "".
inline constexpr const char* c_UrlsFile = "MMI/URLS.dat";

FACEPLATE_API std::u16string GetMMIUrl(const char* key);
FACEPLATE_API std::u16string GetMMIUrlCommand(const char* page);
// A query for the request line: UTF-8, every byte percent-encoded except letters, digits,
// "-", ".", "_", "~" and the "&", "=" and "?" the web host reads as they are.
FACEPLATE_API std::u16string EncodeWebQuery(std::u16string_view query);
