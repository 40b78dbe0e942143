#pragma once
#include <cstddef>
#include <cstdint>
#include "groundwork/GroundworkExport.h"

// Checksums of prototype and consistency data, compared with the server's values:
// CRC-32 (the reflected polynomial 0xEDB88320, start value and final mask 0xFFFFFFFF, the
// common "CRC-32" of zip and PNG files). Feeding the bytes in any split gives the value of
// one DSCalc over all of them. A handle belongs to one thread at a time; DSCalc to any.
struct TDSContext;
using TDSHandle = TDSContext*;

// Makes a handle ready for DSUpdate2 (DSBegin is implied). False (and *out null) when it cannot.
GROUNDWORK_API bool DSCreate(TDSHandle* out);
// Starts a new checksum on the handle.
GROUNDWORK_API void DSBegin(TDSHandle handle);
GROUNDWORK_API void DSUpdate2(TDSHandle handle, const void* bytes, size_t length);
// The checksum of the bytes since DSBegin; the handle may go on being updated. 0 for a null handle.
GROUNDWORK_API uint32_t DSOutPut(TDSHandle handle);
// Frees the handle and clears it.
GROUNDWORK_API void DSDestroy(TDSHandle* handle);
GROUNDWORK_API uint32_t DSCalc(const void* bytes, size_t length);
