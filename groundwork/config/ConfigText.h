#pragma once
#include <string_view>
#include "groundwork/config/CConfiguration.h"

// Fills `out` from the UTF-8 text of an ini-style file: "[Section]" lines open a section,
// "key=value" lines add an entry (key and value trimmed, the value converted to UTF-16),
// lines starting with ';' and lines without '=' are skipped, as are entries before the first
// section. A section named twice continues the first one; a key repeated in a section keeps
// its first value (as the profile functions read it). A leading UTF-8 byte-order mark is skipped.
void ParseConfigText(std::string_view text, CConfigFile& out);
