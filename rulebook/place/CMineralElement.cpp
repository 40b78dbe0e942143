#include "rulebook/place/CMineralElement.h"

CMineralElement::CMineralElement(TUniqueID id, bool aiWorld) : CPlaceElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CMineralElement::CMineralElement(TElementSnapshot& kept) : CPlaceElement(kept)
{
    SetType(c_ElementType);
}

CMineralElement::~CMineralElement() = default;

bool CMineralElement::GetTerrainAt(const CMapLocation&, TTerrain& terrain)
{
    SetConstantSiteTerrain(terrain);
    return true;
}
