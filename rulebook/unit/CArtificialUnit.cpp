#include "rulebook/unit/CArtificialUnit.h"

CArtificialUnit::CArtificialUnit(TUniqueID id, bool aiWorld) : CUnitElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CArtificialUnit::CArtificialUnit(TElementSnapshot& kept) : CUnitElement(kept)
{
    SetType(c_ElementType);
}

CArtificialUnit::~CArtificialUnit() = default;
