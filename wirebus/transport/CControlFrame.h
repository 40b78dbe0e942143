#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "wirebus/WirebusExport.h"

// What the client sends to log in: narrow texts as the account window typed them.
struct TLoginRequest
{
    std::string m_Name;      // at most c_MaxAccountChars
    std::string m_Password;  // at most c_MaxAccountChars; never logged
    uint32_t m_Compatibility = 0;
    uint32_t m_Checksum = 0;  // of the prototype back-up
    std::string m_Host;       // the web host the user logs in to, at most c_MaxHostChars
};

// The server's answer. The code is passed on as it came, known or not.
struct TLoginAnswer
{
    int32_t m_Code = 0;
    uint64_t m_PlayerId = 0;  // low u32, then the high u32
    uint16_t m_Value = 0;
    std::string m_Text;              // at most c_MaxAnswerText bytes
    std::u16string m_SuggestedName;  // at most c_MaxSuggestedName characters
};

enum TControlVerdict
{
    cvAccepted,
    cvTooShort,       // a field runs past the end
    cvTrailingBytes,  // bytes left after the last field
    cvWrongKind,      // a control frame of another kind
    cvFieldTooLong,   // a text beyond its limit
};

// Control frames share the stream with game frames but never become messages: the length
// word has c_ControlFlag set (a game frame's length is at most 37 + 65535), the low bits
// give the payload size, c_MinPayload to c_MaxPayload. The payload is a u16 kind and its
// fields, little-endian:
//   kind 1, login request:  u8 n, n name bytes; u8 n, n password bytes; u32 compatibility;
//                           u32 checksum; u16 n, n host bytes
//   kind 2, login answer:   i32 code; u32 player id low; u32 player id high; u16 value;
//                           u16 n, n text bytes; u8 n, n UTF-16 code units of the name
// Every field is checked; nothing may follow the last one. Stateless; any thread.
class WIREBUS_API CControlFrame
{
public:
    static constexpr uint32_t c_ControlFlag = 0x80000000u;
    static constexpr uint32_t c_MinPayload = 2;
    static constexpr uint32_t c_MaxPayload = 1024;
    static constexpr uint16_t c_LoginRequest = 1;
    static constexpr uint16_t c_LoginAnswer = 2;
    static constexpr size_t c_MaxAccountChars = 49;
    static constexpr size_t c_MaxHostChars = 256;
    static constexpr size_t c_MaxAnswerText = 255;
    static constexpr size_t c_MaxSuggestedName = 24;

    static const char* DescribeVerdict(TControlVerdict verdict);
    static bool IsControlWord(uint32_t lengthWord) { return (lengthWord & c_ControlFlag) != 0; }

    // The whole frame, length word first. False (out untouched) when a field is over its limit.
    static bool EncodeLoginRequest(const TLoginRequest& request, std::vector<uint8_t>& out);
    static bool EncodeLoginAnswer(const TLoginAnswer& answer, std::vector<uint8_t>& out);
    // From a payload (what follows the length word). False with the reason in `verdict`.
    static bool DecodeLoginRequest(const uint8_t* payload, size_t size, TLoginRequest& out, TControlVerdict& verdict);
    static bool DecodeLoginAnswer(const uint8_t* payload, size_t size, TLoginAnswer& out, TControlVerdict& verdict);
    // The kind of a payload, 0 when it is too short to tell.
    static uint16_t GetKind(const uint8_t* payload, size_t size);
};
