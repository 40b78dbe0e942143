#include "rulebook/city/CTownHall.h"

CTownHall::CTownHall(TUniqueID id, bool aiWorld) : CIndustryBuilding(id, aiWorld)
{
    SetType(c_ElementType);
}

CTownHall::CTownHall(TElementSnapshot& kept) : CIndustryBuilding(kept)
{
    SetType(c_ElementType);
}

CTownHall::~CTownHall() = default;
