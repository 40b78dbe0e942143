#include "rulebook/place/CKPocket.h"

CKPocket::CKPocket(TUniqueID id, bool aiWorld) : CPlaceElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CKPocket::CKPocket(TElementSnapshot& kept) : CPlaceElement(kept)
{
    SetType(c_ElementType);
}

CKPocket::~CKPocket() = default;
