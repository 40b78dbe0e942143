#include "bedrock/elements/CGraphicElement.h"

CGraphicElement::CGraphicElement(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
    SetElementState(c_InitialState);
}

CGraphicElement::CGraphicElement(TElementSnapshot& kept) : CBaseElement(kept)
{
    SetType(c_ElementType);
    SetElementState(c_InitialState);
}

CGraphicElement::~CGraphicElement() = default;
