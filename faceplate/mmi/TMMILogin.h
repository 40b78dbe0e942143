#pragma once
#include <cstdint>
#include <functional>
#include <string>

// One login call of the communication object as the controller makes it: name and password
// already narrowed (low bytes, at most 49 characters), the core object's values and the web
// host. The answer carries what the server gave back.
struct TMMILoginRequest
{
    std::string m_Name;
    std::string m_Password;  // never logged
    uint32_t m_Compatibility = 0;
    uint32_t m_Checksum = 0;
    std::string m_Host;
};

struct TMMILoginAnswer
{
    int32_t m_Code = 2;
    uint64_t m_PlayerId = 0;  // code 0: the communication object's player id
    uint16_t m_Value = 0;
    std::string m_Text;              // at most 255 bytes
    std::u16string m_SuggestedName;  // at most 24 characters
};

// The communication object's login (a test seam replaces it).
using TMMILoginCall = std::function<void(const TMMILoginRequest&, TMMILoginAnswer&)>;
