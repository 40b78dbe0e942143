#include "rulebook/city/CMarketPlace.h"

CMarketPlace::CMarketPlace(TUniqueID id, bool aiWorld) : CCityShop(id, aiWorld)
{
    SetType(c_ElementType);
}

CMarketPlace::CMarketPlace(TElementSnapshot& kept) : CCityShop(kept)
{
    SetType(c_ElementType);
}

CMarketPlace::~CMarketPlace() = default;
