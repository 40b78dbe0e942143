#pragma once
#include "bedrock/map/CMapLocation.h"
#include "faceplate/FaceplateExport.h"

class CVariant;

// The cell an AI variable designates: a position, an element's position or the position of
// the element its id names (null when none has it); kinds from an element on add the
// variable's offset. Any other kind logs and gives the null location. The caller holds the
// lock of the element whose variable it reads.
FACEPLATE_API CMapLocation GetVariantLocation(const CVariant& variant);
