#include "rulebook/unit/CMonsterUnit.h"

CMonsterUnit::CMonsterUnit(TUniqueID id, bool aiWorld) : CUnitElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CMonsterUnit::CMonsterUnit(TElementSnapshot& kept) : CUnitElement(kept)
{
    SetType(c_ElementType);
}

CMonsterUnit::~CMonsterUnit() = default;
