#include "rulebook/place/CStoreElement.h"

CStoreElement::CStoreElement(TUniqueID id, bool aiWorld) : CPlaceElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CStoreElement::CStoreElement(TElementSnapshot& kept) : CPlaceElement(kept)
{
    SetType(c_ElementType);
}

CStoreElement::~CStoreElement() = default;
