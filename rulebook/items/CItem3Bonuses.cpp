#include "rulebook/items/CItem3Bonuses.h"

CItem3Bonuses::CItem3Bonuses(TUniqueID id, bool aiWorld) : CItemElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CItem3Bonuses::CItem3Bonuses(TElementSnapshot& kept) : CItemElement(kept)
{
    SetType(c_ElementType);
}

CItem3Bonuses::~CItem3Bonuses() = default;
