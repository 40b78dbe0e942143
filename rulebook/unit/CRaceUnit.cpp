#include "rulebook/unit/CRaceUnit.h"

CRaceUnit::CRaceUnit(TUniqueID id, bool aiWorld) : CUnitElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CRaceUnit::CRaceUnit(TElementSnapshot& kept) : CUnitElement(kept)
{
    SetType(c_ElementType);
}

CRaceUnit::~CRaceUnit() = default;
