/*
 * Prices equipment from the market's rows and settles purchases against the MFU of the buyer's
 * avatar player. A purchase runs from PayForEquipment through CheckPurchase to the market's price,
 * and then moves the money. CanBuyEquipment is the milder question, which also admits buyers
 * without an avatar. A price of -1 means no sale throughout.
 */
#include "rulebook/city/CSmithium.h"
#include <cstdlib>
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CUnitElement.h"

namespace
{
CMarketSystem* Market()
{
    return ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr;
}

CAvatarPlayer* AvatarOf(CMapLocatedElement& acting)
{
    CMapLocatedElement* controller = acting.GetController();
    return controller && controller->IsElementOfType(cetAvatarPlayer) ? dynamic_cast<CAvatarPlayer*>(controller)
                                                                      : nullptr;
}

int32_t MaterialismOf(CMapLocatedElement& acting)
{
    auto* unit = dynamic_cast<CUnitElement*>(&acting);
    // An acting element that is no unit trades with materialism 0.
    return unit ? unit->GetTradeMaterialism(*unit) : 0;
}
}  // namespace

CSmithium::CSmithium(TUniqueID id, bool aiWorld) : CCityShop(id, aiWorld)
{
    SetType(c_ElementType);
}

CSmithium::CSmithium(TElementSnapshot& kept) : CCityShop(kept)
{
    SetType(c_ElementType);
}

CSmithium::~CSmithium() = default;

int32_t CSmithium::GetEquipmentPrice(int32_t entry, int32_t materialism)
{
    const CMarketSystem* market = Market();
    // Entries run from 0 to the count less one; anything else gives the same -1 as a missing
    // market.
    if (!market || entry < 0 || entry >= market->GetEquipmentCount())
        return -1;
    int base = 0, markup = 0;
    return market->GetEquipmentPrice(*this, entry, materialism, base, markup);
}

bool CSmithium::CheckPurchase(CMapLocatedElement& acting, int32_t entry, int32_t& price, int32_t& markup)
{
    // State 15 is still refused and 16 is the first that trades.
    if (static_cast<int32_t>(GetElementState()) <= 15)
        return false;
    CAvatarPlayer* avatar = AvatarOf(acting);
    if (!avatar)
    {
        GLog(lmContent, lsMinor, "smithium %I64X: buyer %I64X belongs to no avatar player\n", GetUniqueID(),
             acting.GetUniqueID());
        return false;
    }
    const CMarketSystem* market = Market();
    if (!market || entry < 0 || entry >= market->GetEquipmentCount())
    {
        GLog(lmContent, lsMinor, "smithium %I64X: no equipment entry %d\n", GetUniqueID(), entry);
        return false;
    }
    int base = 0, extra = 0;
    // The two outputs are written from here on; the refusals above leave the caller's values
    // untouched.
    price = market->GetEquipmentPrice(*this, entry, MaterialismOf(acting), base, extra);
    markup = extra;
    // A negative price passes with an empty purse: MFU 0 is not below -30.
    return price != -1 && avatar->GetMFU() >= price;
}

bool CSmithium::CanBuyEquipment(CMapLocatedElement& acting, int32_t entry, int32_t& price)
{
    if (static_cast<int32_t>(GetElementState()) <= 15)
        return false;
    price = GetEquipmentPrice(entry, MaterialismOf(acting));
    if (price == -1)
        return false;
    CAvatarPlayer* avatar = AvatarOf(acting);
    return !avatar || avatar->GetMFU() >= price;
}

bool CSmithium::PayForEquipment(CMapLocatedElement& acting, int32_t entry, int32_t& price)
{
    int32_t markup = 0;
    if (!CheckPurchase(acting, entry, price, markup))
        return false;
    // Not tested for null, because CheckPurchase has already refused a buyer without an avatar.
    CAvatarPlayer* avatar = AvatarOf(acting);
    // A price of -30 adds 30 to the avatar, while 30 is spent.
    if (price < 1)
        avatar->AddMFU(std::abs(price));
    else
        (void)avatar->SpendMFU(price);
    return true;
}
