#pragma once
#include <cstddef>
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"

class CByteReader;
class CByteWriter;
class CMsg;

// The four element messages. Each element class writes and reads its own part after its
// base classes' parts; these records are the parts of the base layers (ID layer up to the
// base element), laid out byte by byte in the body (offsets below count from the body's
// first byte, 41 bytes after the message's start).
enum TElementMsgId : uint16_t
{
    emCreatePrototype = 18,
    emCreateInstance = 19,
    emUpdateInstance = 20,
    emAdditionalData = 58,
};

inline constexpr size_t c_ElementNameChars = 24;  // with the terminating zero
inline constexpr uint32_t c_MaxPrototypeAIMachines = 15;

// Create Prototype: body 0 has-identifier, 1-8 id, 9 type, 10 subtype, 11-34 prototype name
// (single-byte, byte 34 always 0), 35-38 prototype value, 39-42 bit field, 43-46 base
// prototype word, 47.. one byte per AI machine. The next class's part starts at 47 + n.
struct BEDROCK_API TCreatePrototypeBase
{
    static constexpr size_t c_FixedSize = 47;
    // Bit field: 0-3 sight range - 1, 4-7 width offset, 8-11 padded width offset, 12-15 AI
    // machine count, 16-18 corporeal state; the other bits ride along unchanged.
    static constexpr uint32_t c_RangeMask = 0x0000000Fu;
    static constexpr uint32_t c_WidthMask = 0x000000F0u;
    static constexpr uint32_t c_PaddedWidthMask = 0x00000F00u;
    static constexpr uint32_t c_AICountMask = 0x0000F000u;
    static constexpr uint32_t c_CorporealMask = 0x00070000u;

    bool m_HasIdentifier = false;
    TUniqueID m_ID;
    uint8_t m_Type = 0;
    uint8_t m_SubType = 0;
    char m_Name[c_ElementNameChars] = {};
    uint32_t m_PrototypeValue = 0;
    uint32_t m_Bits = 0;
    uint32_t m_BasePrototypeWord = 0;
    uint8_t m_AIMachines[c_MaxPrototypeAIMachines] = {};

    uint8_t GetLOSRange() const { return static_cast<uint8_t>((m_Bits & c_RangeMask) + 1); }
    void SetLOSRange(uint8_t range);  // 1 .. 16
    uint8_t GetWidthOffset() const { return static_cast<uint8_t>((m_Bits & c_WidthMask) >> 4); }
    void SetWidthOffset(uint8_t offset) { SetField(c_WidthMask, 4, offset); }
    uint8_t GetPaddedWidthOffset() const { return static_cast<uint8_t>((m_Bits & c_PaddedWidthMask) >> 8); }
    void SetPaddedWidthOffset(uint8_t offset) { SetField(c_PaddedWidthMask, 8, offset); }
    uint8_t GetAIMachineCount() const { return static_cast<uint8_t>((m_Bits & c_AICountMask) >> 12); }
    void SetAIMachineCount(uint8_t count) { SetField(c_AICountMask, 12, count); }
    uint8_t GetCorporealState() const { return static_cast<uint8_t>((m_Bits & c_CorporealMask) >> 16); }
    void SetCorporealState(uint8_t state) { SetField(c_CorporealMask, 16, state); }
    // Copies at most 23 characters; byte 23 stays 0.
    void SetName(const char* name);

    // Body offset of the next class's part and the body length of the base element.
    size_t GetSize() const { return c_FixedSize + GetAIMachineCount(); }

    bool Write(CByteWriter& writer) const;
    // False when the body is too short for the fixed part or the AI machine count.
    bool Read(CByteReader& reader);

private:
    void SetField(uint32_t mask, int shift, uint32_t value) { m_Bits = (m_Bits & ~mask) | ((value << shift) & mask); }
};

// Create Instance: body 0-7 top container, 8-15 controller, 16-23 map, 24-31 parent, 32-39
// owner, 40-47 id, 48 type, 49 subtype, 50-53 state, 54-55 flags, 56 name length (with the
// zero), then x and y (flag 0x1000), then the name in (length) wide characters and one
// further byte (flag 0x0400). The element-specific data follow.
struct BEDROCK_API TCreateInstanceBase
{
    static constexpr size_t c_FixedSize = 57;
    static constexpr uint16_t c_FlagIdentifier = 0x0001;
    static constexpr uint16_t c_FlagContained = 0x0002;
    static constexpr uint16_t c_CorporealMask = 0x001C;
    static constexpr uint16_t c_RangeMask = 0x01E0;
    static constexpr uint16_t c_FlagActed = 0x0200;
    static constexpr uint16_t c_FlagName = 0x0400;
    static constexpr uint16_t c_FlagPosition = 0x1000;

    TUniqueID m_TopContainer = WorldElementID;
    TUniqueID m_Controller;
    TUniqueID m_Map;
    TUniqueID m_Parent;
    TUniqueID m_Owner;
    TUniqueID m_ID;
    uint8_t m_Type = 0;
    uint8_t m_SubType = 0;
    int32_t m_State = 0;
    uint16_t m_Flags = 0;
    uint8_t m_NameLength = 0;  // characters with the zero, only with c_FlagName
    int32_t m_X = 0;
    int32_t m_Y = 0;
    char16_t m_Name[c_ElementNameChars] = {};

    bool HasName() const { return (m_Flags & c_FlagName) != 0; }
    bool HasPosition() const { return (m_Flags & c_FlagPosition) != 0; }
    uint8_t GetCorporealState() const { return static_cast<uint8_t>((m_Flags & c_CorporealMask) >> 2); }
    void SetCorporealState(uint8_t state) { SetField(c_CorporealMask, 2, state); }
    uint8_t GetLOSRange() const { return static_cast<uint8_t>(((m_Flags & c_RangeMask) >> 5) + 1); }
    void SetLOSRange(uint8_t range);  // 1 .. 16
    void SetFlag(uint16_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    // Sets the name flag and length; at most 23 characters are kept.
    void SetName(const char16_t* name);
    void ClearName();

    // Body offset of the element-specific data (the next class's part).
    size_t GetElementSpecificData() const
    {
        return c_FixedSize + (HasPosition() ? 8 : 0) + (HasName() ? 2u * m_NameLength + 1 : 0);
    }

    bool Write(CByteWriter& writer) const;
    // False when the body is too short for what the flags announce or the name length is
    // not 1 to 24; the name's last character is forced to 0.
    bool Read(CByteReader& reader);

private:
    void SetField(uint16_t mask, int shift, uint32_t value)
    {
        m_Flags = static_cast<uint16_t>((m_Flags & ~mask) | ((value << shift) & mask));
    }
};

// Update Instance: body 0-7 id, 8-9 LastRecv, 10 wants-to-act; byte 11 is the base
// element's and is not written.
struct BEDROCK_API TUpdateInstanceBase
{
    static constexpr size_t c_FixedSize = 11;
    static constexpr size_t c_BaseElementLength = 12;

    TUniqueID m_ID;
    uint16_t m_LastRecv = 0;
    uint8_t m_WantsToAct = 0;

    bool Write(CByteWriter& writer) const;
    bool Read(CByteReader& reader);
};

// Additional Data: body 0-7 id; byte 8 is the base element's and is not written.
struct BEDROCK_API TAdditionalDataBase
{
    static constexpr size_t c_FixedSize = 8;
    static constexpr size_t c_BaseElementLength = 9;

    TUniqueID m_ID;

    bool Write(CByteWriter& writer) const;
    bool Read(CByteReader& reader);
};

// Body lengths and part offsets of the layers above the base element. A layer without
// fields of its own still takes one byte, so each class's part starts one byte (or its own
// size) after its base class's.
namespace ElementMsgLayout
{
inline constexpr size_t c_AttributePartSize = 1;      // every message
inline constexpr size_t c_PlayerPrototypeSize = 12;   // three i32
inline constexpr size_t c_PlayerInstanceSize = 10;    // master id, vassal count
inline constexpr size_t c_PlayerAdditionalSize = 10;  // master id, data word
// Update Instance: the player adds its own byte.
inline constexpr size_t c_AttributeUpdateLength = TUpdateInstanceBase::c_BaseElementLength + 1;
inline constexpr size_t c_PlayerUpdateLength = c_AttributeUpdateLength + 1;
inline constexpr size_t c_AttributeAdditionalLength = TAdditionalDataBase::c_BaseElementLength + 1;
}  // namespace ElementMsgLayout

// Reads the base part of a received message over its data length. False, with a
// "Recoverable error." line naming the message and the element, when it does not fit.
template <class TRecord>
[[nodiscard]] bool ParseElementMsg(const CMsg& msg, TRecord& record, const TUniqueID& element);
// Reads the base part of a message being built over its whole room (a new body is zero),
// and writes it back there. False when the room is too small.
template <class TRecord>
[[nodiscard]] bool LoadElementMsg(const CMsg& msg, TRecord& record);
template <class TRecord>
[[nodiscard]] bool StoreElementMsg(CMsg& msg, const TRecord& record);

// The body of a received or built message as a reader or writer over its data length
// (reader) or its maximum data length (writer).
BEDROCK_API CByteReader BodyReader(const CMsg& msg);
BEDROCK_API CByteWriter BodyWriter(CMsg& msg);
// Sets the body length of a variable-size message; false (logged) when it passes the
// message's maximum data length.
[[nodiscard]] BEDROCK_API bool SetElementMsgLength(CMsg& msg, size_t length);

// A new element message of `id` with room for the largest body registered for it, so every
// layer's part fits. Null (logged) without a communication object or registration.
BEDROCK_API CMsg* NewElementMsg(uint16_t id);
// Sets the body length of a message the layers wrote; frees it and returns null when writing
// failed or the length does not fit.
BEDROCK_API CMsg* FinishElementMsg(CMsg* msg, bool written, size_t length);
