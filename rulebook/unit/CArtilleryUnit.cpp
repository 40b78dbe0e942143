#include "rulebook/unit/CArtilleryUnit.h"

CArtilleryUnit::CArtilleryUnit(TUniqueID id, bool aiWorld) : CArtificialUnit(id, aiWorld)
{
    SetType(c_ElementType);
}

CArtilleryUnit::CArtilleryUnit(TElementSnapshot& kept) : CArtificialUnit(kept)
{
    SetType(c_ElementType);
}

CArtilleryUnit::~CArtilleryUnit() = default;
