#include "rulebook/unit/CFightingElement.h"

CFightingElement::CFightingElement(TUniqueID id, bool aiWorld) : CMovingElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CFightingElement::CFightingElement(TElementSnapshot& kept) : CMovingElement(kept)
{
    SetType(c_ElementType);
}

CFightingElement::~CFightingElement() = default;
