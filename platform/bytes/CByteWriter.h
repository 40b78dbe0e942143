#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Checked little-endian writer. Over a fixed buffer a write past the end writes nothing,
// returns false and sets Failed(); over a vector it grows the vector.
class CByteWriter
{
public:
    CByteWriter(uint8_t* data, size_t size) : m_Data(data), m_Size(data ? size : 0) {}
    explicit CByteWriter(std::vector<uint8_t>& grow) : m_Grow(&grow), m_Data(grow.data()), m_Size(grow.size()) {}

    bool WriteU8(uint8_t value);
    bool WriteU16(uint16_t value);
    bool WriteU32(uint32_t value);
    bool WriteU64(uint64_t value);
    bool WriteI8(int8_t value) { return WriteU8(static_cast<uint8_t>(value)); }
    bool WriteI16(int16_t value) { return WriteU16(static_cast<uint16_t>(value)); }
    bool WriteI32(int32_t value) { return WriteU32(static_cast<uint32_t>(value)); }
    bool WriteI64(int64_t value) { return WriteU64(static_cast<uint64_t>(value)); }
    bool WriteBool(bool value) { return WriteU8(value ? 1 : 0); }
    bool WriteId(uint64_t value) { return WriteU64(value); }
    bool WriteBytes(const void* data, size_t count);
    bool WriteZeros(size_t count);
    // A UTF-16 field of exactly `count` characters: the text, cut or zero-padded.
    bool WriteUtf16(const char16_t* text, size_t count);
    bool Skip(size_t count);  // leaves the bytes as they are
    bool Seek(size_t position);

    size_t GetPosition() const { return m_Position; }
    size_t GetSize() const { return m_Size; }
    bool Failed() const { return m_Failed; }

private:
    bool Make(size_t count, uint8_t*& where);

    std::vector<uint8_t>* m_Grow = nullptr;
    uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    bool m_Failed = false;
};
