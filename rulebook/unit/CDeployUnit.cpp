#include "rulebook/unit/CDeployUnit.h"

CDeployUnit::CDeployUnit(TUniqueID id, bool aiWorld) : CArtificialUnit(id, aiWorld)
{
    SetType(c_ElementType);
}

CDeployUnit::CDeployUnit(TElementSnapshot& kept) : CArtificialUnit(kept)
{
    SetType(c_ElementType);
}

CDeployUnit::~CDeployUnit() = default;
