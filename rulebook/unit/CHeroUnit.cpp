#include "rulebook/unit/CHeroUnit.h"

CHeroUnit::CHeroUnit(TUniqueID id, bool aiWorld) : CRaceUnit(id, aiWorld)
{
    SetType(c_ElementType);
}

CHeroUnit::CHeroUnit(TElementSnapshot& kept) : CRaceUnit(kept)
{
    SetType(c_ElementType);
}

CHeroUnit::~CHeroUnit() = default;
