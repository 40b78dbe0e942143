#include "rulebook/unit/CTraderUnit.h"

CTraderUnit::CTraderUnit(TUniqueID id, bool aiWorld) : CUnitElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CTraderUnit::CTraderUnit(TElementSnapshot& kept) : CUnitElement(kept)
{
    SetType(c_ElementType);
}

CTraderUnit::~CTraderUnit() = default;
