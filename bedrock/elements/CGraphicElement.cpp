/*
 * Gives a purely visual element its type and starting state, and adds one class layer byte to each
 * of its messages after the base element has built them. Re-typing sets the same state again,
 * whatever state the element had before.
 */
#include "bedrock/elements/CGraphicElement.h"
#include "bedrock/elements/ClassLayerByte.h"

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

CMsg* CGraphicElement::BuildCreatePrototypeMsg()
{
    return AddClassLayerByte(CBaseElement::BuildCreatePrototypeMsg());
}

CMsg* CGraphicElement::BuildAdditionalDataMsg()
{
    return AddClassLayerByte(CBaseElement::BuildAdditionalDataMsg());
}

CMsg* CGraphicElement::BuildCreateInstanceMsg()
{
    return AddClassLayerByte(CBaseElement::BuildCreateInstanceMsg());
}

CMsg* CGraphicElement::BuildUpdateInstanceMsg()
{
    return AddClassLayerByte(CBaseElement::BuildUpdateInstanceMsg());
}
