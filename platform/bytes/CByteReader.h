#pragma once
#include <cstddef>
#include <cstdint>

// Checked little-endian reader over a byte image (message body, back-up record, data file).
// A read past the end returns false, leaves its target untouched and sets Failed(), so a
// parser may check once at the end. Ids are the 8-byte form: low u32, then high u32.
class CByteReader
{
public:
    CByteReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(data ? size : 0) {}

    bool ReadU8(uint8_t& value) { return ReadScalar(value); }
    bool ReadU16(uint16_t& value) { return ReadScalar(value); }
    bool ReadU32(uint32_t& value) { return ReadScalar(value); }
    bool ReadU64(uint64_t& value) { return ReadScalar(value); }
    bool ReadI8(int8_t& value);
    bool ReadI16(int16_t& value);
    bool ReadI32(int32_t& value);
    bool ReadI64(int64_t& value);
    bool ReadBool(bool& value);  // one byte, non-zero is true
    bool ReadId(uint64_t& value) { return ReadU64(value); }
    bool ReadBytes(void* out, size_t count);
    // A UTF-16 field of exactly `count` characters; out gets them and a terminator
    // (out must hold count + 1).
    bool ReadUtf16(char16_t* out, size_t count);
    bool Skip(size_t count)
    {
        const uint8_t* p;
        return Take(count, p);
    }
    bool Seek(size_t position);  // absolute; false when past the end

    size_t GetPosition() const { return m_Position; }
    size_t GetSize() const { return m_Size; }
    size_t GetRemaining() const { return m_Size - m_Position; }
    bool Failed() const { return m_Failed; }
    const uint8_t* GetData() const { return m_Data; }

private:
    // Inline: parsers of every message read through here.
    bool Take(size_t count, const uint8_t*& where)
    {
        // Written as a subtraction so a huge count cannot wrap the sum.
        if (count > m_Size - m_Position)
        {
            m_Failed = true;
            return false;
        }
        where = m_Data + m_Position;
        m_Position += count;
        return true;
    }
    template <class T>
    bool ReadScalar(T& value)
    {
        const uint8_t* p;
        if (!Take(sizeof(T), p))
            return false;
        value = LoadLittleEndian<T>(p);
        return true;
    }
    template <class T>
    static T LoadLittleEndian(const uint8_t* p)
    {
        uint64_t value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<uint64_t>(p[i]) << (8 * i);
        return static_cast<T>(value);
    }

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    bool m_Failed = false;
};
