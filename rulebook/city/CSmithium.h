#pragma once
#include <cstdint>
#include "rulebook/city/CCityShop.h"
#include "rulebook/RulebookExport.h"

class CMapLocatedElement;

// Type 59: the shop that sells equipment to the units of avatar players. Entries index the
// market's equipment rows; the acting element is the unit that buys.
class RULEBOOK_API CSmithium : public CCityShop
{
public:
    static constexpr uint8_t c_ElementType = 59;

    CSmithium(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CSmithium(TElementSnapshot& kept);
    ~CSmithium() override;

    // -1: the shop's stock cannot cover the entry (or there is no such entry).
    virtual int32_t GetEquipmentPrice(int32_t entry, int32_t materialism);
    // The buyer's avatar can pay `price` (markup in `markup`); false for a unit of a player
    // that is not an avatar, which a server message can name.
    virtual bool CheckPurchase(CMapLocatedElement& acting, int32_t entry, int32_t& price, int32_t& markup);
    // As CheckPurchase, but a player that is not an avatar pays nothing.
    virtual bool CanBuyEquipment(CMapLocatedElement& acting, int32_t entry, int32_t& price);
    // Takes the price from the avatar's MFU, or pays a negative one out.
    virtual bool PayForEquipment(CMapLocatedElement& acting, int32_t entry, int32_t& price);
};
