#include "rulebook/city/CCityShop.h"

CCityShop::CCityShop(TUniqueID id, bool aiWorld) : CIndustryBuilding(id, aiWorld)
{
    SetType(c_ElementType);
}

CCityShop::CCityShop(TElementSnapshot& kept) : CIndustryBuilding(kept)
{
    SetType(c_ElementType);
}

CCityShop::~CCityShop() = default;
