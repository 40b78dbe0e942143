#include "rulebook/city/CResidentialBuilding.h"

CResidentialBuilding::CResidentialBuilding(TUniqueID id, bool aiWorld) : CCityBuilding(id, aiWorld)
{
    SetType(c_ElementType);
}

CResidentialBuilding::CResidentialBuilding(TElementSnapshot& kept) : CCityBuilding(kept)
{
    SetType(c_ElementType);
}

CResidentialBuilding::~CResidentialBuilding() = default;
