#pragma once
#include <cstddef>
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"

class CMsg;

// The machine fields of a "Transfer AI Machine" message (id 130, body 77), decoded from the
// body and written back at their offsets. Bytes the record does not carry are left as they
// are, so a message reused for several machines keeps them. A plain value; the caller owns
// the message.
struct BEDROCK_API CTranferAIMAchineMsg
{
    static constexpr uint16_t c_MsgId = 130;
    static constexpr uint16_t c_BodySize = 77;
    static constexpr size_t c_OffUniqueID = 32;
    static constexpr size_t c_OffAIMachineType = 40;
    static constexpr size_t c_OffOrderImportance = 44;
    static constexpr size_t c_OffTargetAction = 48;
    static constexpr size_t c_OffVariant = 52;  // 24 bytes, always empty
    static constexpr size_t c_OffGenomeValue = 76;

    TUniqueID m_UniqueID;
    int32_t m_AIMachineType = 0;
    int32_t m_OrderImportance = 0;
    int32_t m_TargetAction = 0;
    uint8_t m_GenomeValue = 0;

    // False (nothing read) when the body is shorter than c_BodySize.
    [[nodiscard]] bool Read(const CMsg& msg);
    // Gives the message its body length of c_BodySize, then writes the fields; false (and a
    // log line, nothing written) when the message cannot hold that body.
    [[nodiscard]] bool Write(CMsg& msg) const;
    // Gives the message its body length; false (logged) when it cannot.
    [[nodiscard]] static bool SetBodyLength(CMsg& msg);
};
