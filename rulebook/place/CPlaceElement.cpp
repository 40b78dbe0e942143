#include "rulebook/place/CPlaceElement.h"
#include "rulebook/world/MapTableZero.h"

CPlaceElement::CPlaceElement(TUniqueID id, bool aiWorld) : CFightingElement(id, aiWorld)
{
    SetType(c_ElementType);
    UseMapTableZero(*this);
}

CPlaceElement::CPlaceElement(TElementSnapshot& kept) : CFightingElement(kept)
{
    SetType(c_ElementType);
    UseMapTableZero(*this);
}

CPlaceElement::~CPlaceElement() = default;
