/*
 * Gives a city shop the workshop's type number and sets the extra bytes or total length of its
 * four element messages.
 */
#include "rulebook/framework/ContentMessageParts.h"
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
    // Calls CIndustryBuilding's builder directly, so any CCityShop version is bypassed; the update
    // message does likewise.
    return WithElementMsgLength(CIndustryBuilding::BuildAdditionalDataMsg(), 21);
}

CMsg* CWorkShop::BuildCreateInstanceMsg()
{
    return BuildShopInstance(1);
}

CMsg* CWorkShop::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CIndustryBuilding::BuildUpdateInstanceMsg(), 42);
}
