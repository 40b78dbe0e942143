#include "rulebook/city/CWorkShop.h"

CWorkShop::CWorkShop(TUniqueID id, bool aiWorld) : CCityShop(id, aiWorld)
{
    SetType(c_ElementType);
}

CWorkShop::CWorkShop(TElementSnapshot& kept) : CCityShop(kept)
{
    SetType(c_ElementType);
}

CWorkShop::~CWorkShop() = default;
