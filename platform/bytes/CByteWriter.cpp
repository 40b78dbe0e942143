/*
 * Writes little-endian integers, bytes, zeros and UTF-16 text into a fixed buffer or, when m_Grow
 * is set, into a vector that grows on demand. Each write reserves its range through Make, which
 * advances the position and returns the place to fill. A write that does not fit sets m_Failed and
 * leaves the position unchanged.
 */
#include "platform/bytes/CByteWriter.h"

#include <cstring>

bool CByteWriter::Make(size_t count, uint8_t*& where)
{
    if (count > m_Size - m_Position)
    {
        if (!m_Grow || count > SIZE_MAX - m_Position)
        {
            m_Failed = true;
            return false;
        }
        // Grows just to the end of this write: 4 bytes at position 6 of 8 make the size 10.
        // Resizing may move the storage, so m_Data is fetched again.
        m_Grow->resize(m_Position + count);  // new bytes are zero
        m_Data = m_Grow->data();
        m_Size = m_Grow->size();
    }
    where = m_Data + m_Position;
    m_Position += count;
    return true;
}

namespace
{
// The lowest byte goes first whatever the host's byte order: 0x1234 is stored as 34 12.
void StoreLittleEndian(uint8_t* p, uint64_t value, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

bool CByteWriter::WriteU8(uint8_t value)
{
    uint8_t* p;
    if (!Make(1, p))
        return false;
    p[0] = value;
    return true;
}

bool CByteWriter::WriteU16(uint16_t value)
{
    uint8_t* p;
    if (!Make(2, p))
        return false;
    StoreLittleEndian(p, value, 2);
    return true;
}

bool CByteWriter::WriteU32(uint32_t value)
{
    uint8_t* p;
    if (!Make(4, p))
        return false;
    StoreLittleEndian(p, value, 4);
    return true;
}

bool CByteWriter::WriteU64(uint64_t value)
{
    uint8_t* p;
    if (!Make(8, p))
        return false;
    StoreLittleEndian(p, value, 8);
    return true;
}

bool CByteWriter::WriteBytes(const void* data, size_t count)
{
    uint8_t* p;
    if (!Make(count, p))
        return false;
    if (count > 0)
        std::memcpy(p, data, count);
    return true;
}

bool CByteWriter::WriteZeros(size_t count)
{
    uint8_t* p;
    if (!Make(count, p))
        return false;
    // The range may lie in a fixed buffer or over bytes written before a Seek back, so it is not
    // zero already.
    if (count > 0)
        std::memset(p, 0, count);
    return true;
}

bool CByteWriter::WriteUtf16(const char16_t* text, size_t count)
{
    if (count > SIZE_MAX / 2)
    {
        m_Failed = true;
        return false;
    }
    uint8_t* p;
    if (!Make(count * 2, p))
        return false;
    // The text is read only up to its terminator or `count`, whichever comes first.
    bool ended = text == nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        if (!ended && text[i] == 0)
            ended = true;
        // Zeros pad the rest of the field: "Hi" with a count of 4 takes 8 bytes, the last four
        // zero. Text that fills the field gets no terminator.
        StoreLittleEndian(p + 2 * i, ended ? 0 : text[i], 2);
    }
    return true;
}

// Existing bytes in the skipped range keep their values.
bool CByteWriter::Skip(size_t count)
{
    uint8_t* p;
    return Make(count, p);
}

bool CByteWriter::Seek(size_t position)
{
    if (position > m_Size)
    {
        if (!m_Grow)
        {
            m_Failed = true;
            return false;
        }
        // Seeking past the end extends the vector with zeros; seeking back never shrinks it.
        m_Grow->resize(position);
        m_Data = m_Grow->data();
        m_Size = m_Grow->size();
    }
    m_Position = position;
    return true;
}
