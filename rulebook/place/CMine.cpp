#include "rulebook/place/CMine.h"

CMine::CMine(TUniqueID id, bool aiWorld) : CPlaceElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CMine::CMine(TElementSnapshot& kept) : CPlaceElement(kept)
{
    SetType(c_ElementType);
}

CMine::~CMine() = default;
