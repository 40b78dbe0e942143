#include "rulebook/items/CItemElement.h"

CItemElement::CItemElement(TUniqueID id, bool aiWorld) : CAttributeElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CItemElement::CItemElement(TElementSnapshot& kept) : CAttributeElement(kept)
{
    SetType(c_ElementType);
}

CItemElement::~CItemElement() = default;
