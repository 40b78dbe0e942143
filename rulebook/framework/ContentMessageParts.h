#pragma once
#include <cstddef>
#include <cstdint>
#include "bedrock/identity/TUniqueID.h"

class CMsg;

// The content layers' parts of the element messages. Offsets are counted from the
// element-specific data of Create Instance (ES) and from the body start of Update Instance.
namespace ContentMsgLayout
{
inline constexpr size_t c_FightingInstanceOffset = 5;  // after the moving layer's part
inline constexpr size_t c_FightingInstanceSize = 13;
inline constexpr size_t c_PlaceInstanceOffset = c_FightingInstanceOffset + c_FightingInstanceSize;  // 18
inline constexpr size_t c_PlaceInstanceSize = 1;
inline constexpr size_t c_StoreInstanceOffset = c_PlaceInstanceOffset + c_PlaceInstanceSize;  // 19
inline constexpr size_t c_StoreInstanceSize = 10;
inline constexpr size_t c_StockInstanceOffset = 0;
inline constexpr size_t c_StockBytes = 70;
inline constexpr size_t c_FightingUpdateOffset = 27;  // message byte 68
// The place classes that count one unwritten byte after the place's Create Instance part
// and two after the fighting layer's Update Instance part.
inline constexpr size_t c_PlaceSpareInstanceEnd = c_PlaceInstanceOffset + c_PlaceInstanceSize + 1;
inline constexpr size_t c_PlaceSpareUpdateLength = 39;
}  // namespace ContentMsgLayout

// The part of a received Create Instance message that starts `offset` bytes after its
// element-specific data and runs `size` bytes, or null with a "Recoverable error." line naming
// `layer` and `element` when the body does not hold all of it. `es` returns the element-specific
// data's body offset.
const uint8_t* GetContentInstancePart(const CMsg& msg, size_t offset, size_t size, const char* layer,
                                      const TUniqueID& element, size_t* es = nullptr);
// `msg` with its data length set to `length`; freed and null when it has no room (or is null).
CMsg* WithElementMsgLength(CMsg* msg, size_t length);
// The same part of a message being built, over its whole room; null (logged) when it does not fit.
uint8_t* GetContentInstanceRoom(CMsg& msg, size_t offset, size_t size, const char* layer, const TUniqueID& element,
                                size_t* es = nullptr);
// The `size` bytes that start `offset` bytes after the base part of a Create Prototype
// message, or null (logged) when they lie beyond its data (`received`) or its room (built).
uint8_t* GetContentPrototypePart(CMsg& msg, size_t offset, size_t size, bool received, const char* layer,
                                 const TUniqueID& element);
// A built Create Instance `msg` whose body now ends `end` bytes after its element-specific
// data (the bytes between unwritten); freed and null (logged) when it has no room.
CMsg* WithInstanceLength(CMsg* msg, size_t end, const TUniqueID& element);
