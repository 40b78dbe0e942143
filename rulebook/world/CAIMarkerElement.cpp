#include "rulebook/world/CAIMarkerElement.h"

CAIMarkerElement::CAIMarkerElement(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CAIMarkerElement::CAIMarkerElement(TElementSnapshot& kept) : CBaseElement(kept)
{
    SetType(c_ElementType);
}

CAIMarkerElement::~CAIMarkerElement() = default;
