#pragma once
#include <cstdint>
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/SNPrintf.h"

// Element identifier: a 32-bit low part and a 32-bit high word whose low byte is the high
// (world) part and whose next two bytes carry the recycle counter; the top byte is carried
// unread. Equality compares both words; ordering compares the high part, then the low part.
// A plain value, copied freely between threads.
struct TUniqueID
{
    uint32_t m_Low = 0;
    uint32_t m_High = 0;

    static constexpr uint32_t c_PlayerElementBits = 0x1FFFu;  // elements of one player

    constexpr TUniqueID() = default;
    constexpr TUniqueID(uint32_t low, uint32_t highWord) : m_Low(low), m_High(highWord) {}

    static constexpr TUniqueID FromParts(uint32_t low, uint8_t highPart, uint16_t recycleCounter = 0)
    {
        return TUniqueID(low, static_cast<uint32_t>(highPart) | (static_cast<uint32_t>(recycleCounter) << 8));
    }
    static constexpr TUniqueID From64(uint64_t value)
    {
        return TUniqueID(static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
    }

    constexpr uint32_t GetLowPart() const { return m_Low; }
    constexpr uint8_t GetHighPart() const { return static_cast<uint8_t>(m_High); }
    constexpr uint32_t GetHighWord() const { return m_High; }
    constexpr uint16_t GetRecycleCounter() const { return static_cast<uint16_t>(m_High >> 8); }
    constexpr void SetRecycleCounter(uint16_t counter)
    {
        m_High = (m_High & 0xFF0000FFu) | (static_cast<uint32_t>(counter) << 8);
    }
    // The "%I64X" image: high word above the low part.
    constexpr uint64_t Get64() const { return (static_cast<uint64_t>(m_High) << 32) | m_Low; }
    // The 40-bit key the element-ID table uses: high part above the low part.
    constexpr uint64_t GetKey40() const { return (static_cast<uint64_t>(GetHighPart()) << 32) | m_Low; }
    // Same low part and high part; the recycle counter and top byte are ignored.
    constexpr bool SamePartsAs(const TUniqueID& other) const
    {
        return m_Low == other.m_Low && GetHighPart() == other.GetHighPart();
    }
    // The owning player's identifier: same high part, low 13 bits cleared.
    constexpr TUniqueID GetOwnerID() const { return FromParts(m_Low & ~c_PlayerElementBits, GetHighPart()); }

    constexpr bool operator==(const TUniqueID& other) const { return m_Low == other.m_Low && m_High == other.m_High; }
    constexpr bool operator!=(const TUniqueID& other) const { return !(*this == other); }
    constexpr bool operator<(const TUniqueID& other) const
    {
        if (GetHighPart() != other.GetHighPart())
            return GetHighPart() < other.GetHighPart();
        return m_Low < other.m_Low;
    }
};

inline constexpr TUniqueID NullElementID{0, 0};
inline constexpr TUniqueID WorldElementID{1, 0};

// Found by argument-dependent lookup, so StrPrintf("%I64X", id) prints the 64-bit image.
inline TFormatArg MakeFormatArg(const TUniqueID& id) { return MakeFormatArg(id.Get64()); }

// The 8-byte form (u32 low, u32 high word) of headers and element message bodies.
inline bool ReadUniqueID(CByteReader& reader, TUniqueID& id)
{
    uint32_t low = 0;
    uint32_t high = 0;
    if (!reader.ReadU32(low) || !reader.ReadU32(high))
        return false;
    id = TUniqueID(low, high);
    return true;
}
inline bool WriteUniqueID(CByteWriter& writer, const TUniqueID& id)
{
    return writer.WriteU32(id.m_Low) && writer.WriteU32(id.m_High);
}
// The packed 5-byte form (u32 low, u8 high part).
inline bool ReadPackedUniqueID(CByteReader& reader, TUniqueID& id)
{
    uint32_t low = 0;
    uint8_t high = 0;
    if (!reader.ReadU32(low) || !reader.ReadU8(high))
        return false;
    id = TUniqueID::FromParts(low, high);
    return true;
}
inline bool WritePackedUniqueID(CByteWriter& writer, const TUniqueID& id)
{
    return writer.WriteU32(id.m_Low) && writer.WriteU8(id.GetHighPart());
}
