#pragma once
#include <string>
#include "platform/text/SNPrintf.h"

// Text from the client as a record line shows it: printable ASCII as it is, the backslash
// and every other byte as \xNN, so nothing the client sends can break or forge a line.
inline std::string PrintableText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text)
    {
        if (c >= 0x20 && c < 0x7F && c != '\\')
            out += static_cast<char>(c);
        else
            out += StrPrintf("\\x%02X", static_cast<uint32_t>(c));
    }
    return out;
}
