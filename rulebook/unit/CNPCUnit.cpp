#include "rulebook/unit/CNPCUnit.h"

CNPCUnit::CNPCUnit(TUniqueID id, bool aiWorld) : CUnitElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CNPCUnit::CNPCUnit(TElementSnapshot& kept) : CUnitElement(kept)
{
    SetType(c_ElementType);
}

CNPCUnit::~CNPCUnit() = default;
