/*
 * Reads signed integers, bools, raw bytes and UTF-16 text on top of the unsigned reads and Take,
 * which check the bounds and move the position. The target is assigned only after the underlying
 * read succeeds. A failure sets m_Failed, and a later successful read or Seek does not clear it.
 */
#include "platform/bytes/CByteReader.h"

#include <cstring>

bool CByteReader::ReadI8(int8_t& value)
{
    uint8_t raw;
    if (!ReadU8(raw))
        return false;
    value = static_cast<int8_t>(raw);
    return true;
}

bool CByteReader::ReadI16(int16_t& value)
{
    uint16_t raw;
    if (!ReadU16(raw))
        return false;
    value = static_cast<int16_t>(raw);
    return true;
}

bool CByteReader::ReadI32(int32_t& value)
{
    uint32_t raw;
    if (!ReadU32(raw))
        return false;
    value = static_cast<int32_t>(raw);
    return true;
}

bool CByteReader::ReadI64(int64_t& value)
{
    uint64_t raw;
    if (!ReadU64(raw))
        return false;
    value = static_cast<int64_t>(raw);
    return true;
}

bool CByteReader::ReadBool(bool& value)
{
    uint8_t raw;
    if (!ReadU8(raw))
        return false;
    value = raw != 0;
    return true;
}

bool CByteReader::ReadBytes(void* out, size_t count)
{
    const uint8_t* p;
    if (!Take(count, p))
        return false;
    // A null image has size 0, so p can be null here, and memcpy requires valid pointers even for
    // zero bytes.
    if (count > 0)
        std::memcpy(out, p, count);
    return true;
}

bool CByteReader::ReadUtf16(char16_t* out, size_t count)
{
    // Compared in characters so that count * 2 cannot wrap; 5 remaining bytes hold 2 characters.
    if (count > (m_Size - m_Position) / 2)
    {
        m_Failed = true;
        return false;
    }
    const uint8_t* p;
    if (!Take(count * 2, p))
        return false;
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<char16_t>(LoadLittleEndian<uint16_t>(p + 2 * i));
    out[count] = 0;
    return true;
}

bool CByteReader::Seek(size_t position)
{
    // A position equal to the size is allowed and leaves nothing to read.
    if (position > m_Size)
    {
        m_Failed = true;
        return false;
    }
    m_Position = position;
    return true;
}
