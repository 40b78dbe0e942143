#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "wirebus/WirebusExport.h"

class CMsg;
class CMsgRegistry;

enum TFrameVerdict
{
    fvAccepted,
    fvTooShort,           // fewer than the 37 header bytes
    fvTooLong,            // body above 65535 bytes
    fvUnknownId,          // type id not registered here
    fvLengthMismatch,     // header data length differs from the body that came
    fvSizeNotRegistered,  // body size fits no registration of the id
    fvNoMemory,
};

// The frame on a stream: a u32 little-endian length of what follows, then header bytes
// 4-40 (37 bytes) and the body. Decoding validates against the local registry and fills
// what never comes from the wire (handler type, name, variable-size bit, capacity).
// Stateless; any thread.
class WIREBUS_API CFrameCodec
{
public:
    static constexpr uint32_t c_LengthBytes = 4;
    static constexpr uint32_t c_MinPayload = 37;
    static constexpr uint32_t c_MaxPayload = 37 + 65535;

    static const char* DescribeVerdict(TFrameVerdict verdict);
    // Appends the frame of `msg` to `out`. False (nothing appended) when the header's data
    // length exceeds what the chunk holds.
    static bool Encode(const CMsg& msg, std::vector<uint8_t>& out);
    // A new inbound message from one payload, or null with the reason in `verdict`;
    // `typeId` gets the frame's type id when the header was complete (else 0xFFFF).
    static CMsg* Decode(const uint8_t* payload, size_t size, CMsgRegistry& registry, TFrameVerdict& verdict,
                        uint16_t& typeId);
};
