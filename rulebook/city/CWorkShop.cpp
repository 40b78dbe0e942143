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

CMsg* CWorkShop::BuildCreatePrototypeMsg()
{
    return BuildPrototypeWithExtra(2);
}

CMsg* CWorkShop::BuildAdditionalDataMsg()
{
    return BuildShopLengths(CIndustryBuilding::BuildAdditionalDataMsg(), 21);
}

CMsg* CWorkShop::BuildCreateInstanceMsg()
{
    return BuildShopInstance(1);
}

CMsg* CWorkShop::BuildUpdateInstanceMsg()
{
    return BuildShopLengths(CIndustryBuilding::BuildUpdateInstanceMsg(), 42);
}
