/*
 * Reduces a pair of cells to a direction number or to two bytes relative to a reference. Decoding
 * needs the same reference that encoding used, since the bytes hold only an offset within a
 * 64-cell block and a step to a neighbouring block.
 */
#include "bedrock/map/CMapLocation.h"
#include "groundwork/logger/CLogger.h"

int GetDirection(const CMapLocation& from, const CMapLocation& to)
{
    const int64_t dx = int64_t(to.x) - from.x;
    const int64_t dy = int64_t(to.y) - from.y;
    // An axis wins only when it is more than twice the other: (1, 3) gives 0, (1, 2) gives the
    // diagonal 1. Equal locations fall through to 5.
    if (std::llabs(dy) > std::llabs(2 * dx))
        return dy > 0 ? 0 : 4;
    if (std::llabs(dx) > std::llabs(2 * dy))
        return dx > 0 ? 2 : 6;
    if (dx > 0)
        return dy > 0 ? 1 : 3;
    return dy > 0 ? 7 : 5;
}

namespace
{
constexpr int32_t Block(int32_t v) { return v & ~63; }

uint8_t EncodeAxis(int32_t reference, int32_t value)
{
    // With reference 60 and value 70 the byte is 6 | 0x40 = 0x46, which decodes to 0 + 64 + 6 =
    // 70.
    uint8_t byte = static_cast<uint8_t>(value & 63);
    if (Block(value) > Block(reference))
        byte |= 0x40;
    else if (Block(value) < Block(reference))
        byte |= 0x80;
    return byte;
}

int32_t DecodeAxis(int32_t reference, uint8_t byte)
{
    const int32_t step = ((byte >> 6) & 1) - ((byte >> 7) & 1);
    return Block(reference) + 64 * step + (byte & 63);
}
}  // namespace

bool EncodeRelativeLocation(const CMapLocation& reference, const CMapLocation& location, uint8_t& xByte,
                            uint8_t& yByte)
{
    if (reference.DistanceLMax(location) >= _MAX_SERALIZE_DISTANCE_)
    {
        GLog(lmCore, lsMinor, "Relative location (%d,%d) is too far from (%d,%d) to encode\n", location.x,
             location.y, reference.x, reference.y);
        return false;
    }
    xByte = EncodeAxis(reference.x, location.x);
    yByte = EncodeAxis(reference.y, location.y);
    return true;
}

CMapLocation DecodeRelativeLocation(const CMapLocation& reference, uint8_t xByte, uint8_t yByte)
{
    return CMapLocation(reference.Map, DecodeAxis(reference.x, xByte), DecodeAxis(reference.y, yByte));
}
