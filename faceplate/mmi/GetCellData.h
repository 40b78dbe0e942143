#pragma once
#include <cstdint>
#include "bedrock/map/CMapLocation.h"
#include "faceplate/FaceplateExport.h"

// The data word of the map cell at `where` (terrain in bits 8-15, height in the low byte), read
// from the spatial hash's square that holds it without making one; false (and 0) when no
// square holds the cell or the location has no map.
FACEPLATE_API bool GetCellData(const CMapLocation& where, uint32_t& out);
