#include "rulebook/city/CMonument.h"

CMonument::CMonument(TUniqueID id, bool aiWorld) : CControlPoint(id, aiWorld)
{
    SetType(c_ElementType);
}

CMonument::CMonument(TElementSnapshot& kept) : CControlPoint(kept)
{
    SetType(c_ElementType);
}

CMonument::~CMonument() = default;
