#include "rulebook/place/CPlaceElement.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/map/CMapTableRepository.h"

namespace
{
// Movement is priced by table 0 of the repository; without a repository the engine's
// impassable defaults stay.
void UseTableZero(CBaseMap& map)
{
    const CMapTableRepository* tables = CoreGlobals ? CoreGlobals->GetMapTableRepository() : nullptr;
    if (tables)
        (void)map.UseMapTable(*tables, 0);
}
}  // namespace

CPlaceElement::CPlaceElement(TUniqueID id, bool aiWorld) : CFightingElement(id, aiWorld)
{
    SetType(c_ElementType);
    UseTableZero(*this);
}

CPlaceElement::CPlaceElement(TElementSnapshot& kept) : CFightingElement(kept)
{
    SetType(c_ElementType);
    UseTableZero(*this);
}

CPlaceElement::~CPlaceElement() = default;
