#pragma once
#include <cstddef>
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"

class CByteReader;
class CByteWriter;
class CVariant;

// The 20-byte message and back-up form of a variant, element ids in place of pointers:
// 0 u32 value0 or id low part, 4 u32 value1 or id high word, 8 i32 x/dx/aux 1,
// 12 i16 aux 2 (or i32 y/dy for positions), 14 u8 type, 15 u8 subtype, 16 i32 kind.
// A plain byte image; no lock.
class BEDROCK_API CSerializedVariant
{
public:
    static constexpr size_t c_Size = 20;

    CSerializedVariant() = default;

    // Writes the kind and the fields that kind carries; the other bytes keep their value.
    void Serialize(const CVariant& variant);
    // Fills `variant` (emptied first). With `resolve`, element ids are looked up; false (a
    // "Recoverable error." line, variant empty) for a kind outside 0 to 11 or an AI
    // variable number outside 0 to 15.
    [[nodiscard]] bool Unserialize(CVariant& variant, bool resolve) const;

    // Reads one operand in text form; returns the position after it. Only the fields the
    // form names are written.
    const char* ParseFromText(const char* text);

    bool ReadFrom(CByteReader& reader);
    bool WriteTo(CByteWriter& writer) const;

    int32_t GetStoredType() const;
    const uint8_t* GetBytes() const { return m_Bytes; }
    uint8_t* GetBytes() { return m_Bytes; }

private:
    uint32_t Get32(size_t at) const;
    void Put32(size_t at, uint32_t value);
    void PutId(const TUniqueID& id);
    TUniqueID GetId() const;

    uint8_t m_Bytes[c_Size] = {};
};
