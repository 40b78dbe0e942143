#include "rulebook/place/CSanctuary.h"

CSanctuary::CSanctuary(TUniqueID id, bool aiWorld) : CPlaceElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CSanctuary::CSanctuary(TElementSnapshot& kept) : CPlaceElement(kept)
{
    SetType(c_ElementType);
}

CSanctuary::~CSanctuary() = default;

bool CSanctuary::GetTerrainAt(const CMapLocation&, TTerrain& terrain)
{
    SetConstantSiteTerrain(terrain);
    return true;
}
