/*
 * Computes the common reflected CRC-32, either in one call or piecewise through a handle: create,
 * begin, any number of updates, output, destroy. Both routes share one table-driven loop, so
 * splitting the input does not change the result.
 */
#include "groundwork/checksum/Checksum.h"
#include <array>
#include <new>

struct TDSContext
{
    // Running value before the final inversion; with no input the output is 0xFFFFFFFF ^
    // 0xFFFFFFFF = 0.
    uint32_t m_Crc = 0xFFFFFFFFu;
};

namespace
{
constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> c_Table = MakeTable();

uint32_t Update(uint32_t crc, const void* bytes, size_t length)
{
    const uint8_t* at = static_cast<const uint8_t*>(bytes);
    // A null pointer leaves the value unchanged, whatever the length.
    for (size_t i = 0; at && i < length; ++i)
        crc = c_Table[(crc ^ at[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}
}  // namespace

bool DSCreate(TDSHandle* out)
{
    if (!out)
        return false;
    *out = new (std::nothrow) TDSContext;
    return *out != nullptr;
}

void DSBegin(TDSHandle handle)
{
    if (handle)
        handle->m_Crc = 0xFFFFFFFFu;
}

void DSUpdate2(TDSHandle handle, const void* bytes, size_t length)
{
    if (handle)
        handle->m_Crc = Update(handle->m_Crc, bytes, length);
}

uint32_t DSOutPut(TDSHandle handle)
{
    // The stored value is not altered, so updates may continue after reading.
    return handle ? handle->m_Crc ^ 0xFFFFFFFFu : 0;
}

void DSDestroy(TDSHandle* handle)
{
    if (!handle)
        return;
    delete *handle;
    *handle = nullptr;
}

uint32_t DSCalc(const void* bytes, size_t length)
{
    return Update(0xFFFFFFFFu, bytes, length) ^ 0xFFFFFFFFu;
}
