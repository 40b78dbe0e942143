#include "rulebook/city/CBastilium.h"

CBastilium::CBastilium(TUniqueID id, bool aiWorld) : CIndustryBuilding(id, aiWorld)
{
    SetType(c_ElementType);
}

CBastilium::CBastilium(TElementSnapshot& kept) : CIndustryBuilding(kept)
{
    SetType(c_ElementType);
}

CBastilium::~CBastilium() = default;
