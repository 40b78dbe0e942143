/*
 * Gives a city shop the type number 58 and adjusts the sizes of its messages, leaving their
 * contents to the shared builders.
 */
#include "rulebook/framework/ContentMessageParts.h"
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

CMsg* CMarketPlace::BuildCreatePrototypeMsg()
{
    return BuildPrototypeWithExtra(2);
}

CMsg* CMarketPlace::BuildAdditionalDataMsg()
{
    // Calls the industry building's builder directly, then sets 21 in place of the 19 used there.
    return WithElementMsgLength(CIndustryBuilding::BuildAdditionalDataMsg(), 21);
}

CMsg* CMarketPlace::BuildCreateInstanceMsg()
{
    return BuildShopInstance(1);
}

CMsg* CMarketPlace::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CIndustryBuilding::BuildUpdateInstanceMsg(), 42);
}
