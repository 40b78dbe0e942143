#include "rulebook/city/CCityBuilding.h"

CCityBuilding::CCityBuilding(TUniqueID id, bool aiWorld) : CPlaceElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CCityBuilding::CCityBuilding(TElementSnapshot& kept) : CPlaceElement(kept)
{
    SetType(c_ElementType);
}

CCityBuilding::~CCityBuilding() = default;
