#include "bedrock/elements/CGraphicElement.h"
#include "bedrock/elements/PlayerClassByte.h"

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
    return AddPlayerClassByte(CBaseElement::BuildCreatePrototypeMsg());
}

CMsg* CGraphicElement::BuildAdditionalDataMsg()
{
    return AddPlayerClassByte(CBaseElement::BuildAdditionalDataMsg());
}

CMsg* CGraphicElement::BuildCreateInstanceMsg()
{
    return AddPlayerClassByte(CBaseElement::BuildCreateInstanceMsg());
}

CMsg* CGraphicElement::BuildUpdateInstanceMsg()
{
    return AddPlayerClassByte(CBaseElement::BuildUpdateInstanceMsg());
}
