#include "rulebook/city/CGuardTower.h"

CGuardTower::CGuardTower(TUniqueID id, bool aiWorld) : CIndustryBuilding(id, aiWorld)
{
    SetType(c_ElementType);
}

CGuardTower::CGuardTower(TElementSnapshot& kept) : CIndustryBuilding(kept)
{
    SetType(c_ElementType);
}

CGuardTower::~CGuardTower() = default;
