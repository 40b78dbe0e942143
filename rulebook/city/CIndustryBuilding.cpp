#include "rulebook/city/CIndustryBuilding.h"

CIndustryBuilding::CIndustryBuilding(TUniqueID id, bool aiWorld) : CCityBuilding(id, aiWorld)
{
    SetType(c_ElementType);
}

CIndustryBuilding::CIndustryBuilding(TElementSnapshot& kept) : CCityBuilding(kept)
{
    SetType(c_ElementType);
}

CIndustryBuilding::~CIndustryBuilding() = default;
