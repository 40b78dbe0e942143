#pragma once
#include <cstdint>

// One half of an item's bonus word: in the low byte a combined attribute index (0 to 15
// short attributes, 16 to 75 char attributes, 255 none), in the high byte a signed amount.
struct TItemBonusWord
{
    static constexpr uint8_t c_NoAttribute = 255;

    uint8_t m_AttributeIndex = c_NoAttribute;
    int8_t m_Amount = 0;

    static constexpr TItemBonusWord FromHalf(uint16_t half)
    {
        return TItemBonusWord{static_cast<uint8_t>(half), static_cast<int8_t>(static_cast<uint8_t>(half >> 8))};
    }
    constexpr uint16_t ToHalf() const
    {
        return static_cast<uint16_t>(m_AttributeIndex | (static_cast<uint16_t>(static_cast<uint8_t>(m_Amount)) << 8));
    }
    constexpr bool IsNone() const { return m_AttributeIndex == c_NoAttribute; }
    constexpr bool IsShortAttribute() const { return m_AttributeIndex < 16; }
    // The char attribute number, for an index that is not a short attribute's.
    constexpr int GetCharAttribute() const { return m_AttributeIndex - 16; }
};
