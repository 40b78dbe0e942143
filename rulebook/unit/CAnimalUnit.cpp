#include "rulebook/unit/CAnimalUnit.h"

CAnimalUnit::CAnimalUnit(TUniqueID id, bool aiWorld) : CUnitElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CAnimalUnit::CAnimalUnit(TElementSnapshot& kept) : CUnitElement(kept)
{
    SetType(c_ElementType);
}

CAnimalUnit::~CAnimalUnit() = default;
