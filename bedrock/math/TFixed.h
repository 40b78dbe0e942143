#pragma once
#include <cstdint>

// A fixed-point number: value x 1024 in a signed 32-bit word (1.0 is 1024). Arithmetic wraps
// modulo 2^32 as the server's does, so it goes through unsigned words; shifts are arithmetic.
struct TFixed
{
    static constexpr int c_FractionBits = 10;
    static constexpr int32_t c_One = 1 << c_FractionBits;

    int32_t m_Value = 0;

    constexpr TFixed() = default;
    constexpr explicit TFixed(int32_t raw) : m_Value(raw) {}
    static constexpr TFixed FromInt(int32_t whole) { return TFixed(static_cast<int32_t>(static_cast<uint32_t>(whole) << c_FractionBits)); }
    constexpr int32_t Raw() const { return m_Value; }

    friend constexpr TFixed operator+(TFixed a, TFixed b)
    {
        return TFixed(static_cast<int32_t>(static_cast<uint32_t>(a.m_Value) + static_cast<uint32_t>(b.m_Value)));
    }
    friend constexpr TFixed operator-(TFixed a, TFixed b)
    {
        return TFixed(static_cast<int32_t>(static_cast<uint32_t>(a.m_Value) - static_cast<uint32_t>(b.m_Value)));
    }
    // (a x b) >> 10 with the product taken modulo 2^32 before the shift.
    friend constexpr TFixed operator*(TFixed a, TFixed b)
    {
        const uint32_t product = static_cast<uint32_t>(a.m_Value) * static_cast<uint32_t>(b.m_Value);
        return TFixed(static_cast<int32_t>(product) >> c_FractionBits);
    }
    friend constexpr bool operator==(TFixed a, TFixed b) = default;
};

// (integer part toward zero of a x f x 1024) >> 10; values beyond 32 bits saturate.
TFixed MultiplyByReal(TFixed a, double factor);

// Products the tables' users take modulo 2^32, then shift arithmetically.
constexpr int32_t MulShift10(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)) >> TFixed::c_FractionBits;
}
