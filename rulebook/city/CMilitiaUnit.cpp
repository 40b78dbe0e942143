#include "rulebook/city/CMilitiaUnit.h"

CMilitiaUnit::CMilitiaUnit(TUniqueID id, bool aiWorld) : CNPCUnit(id, aiWorld)
{
    SetType(c_ElementType);
}

CMilitiaUnit::CMilitiaUnit(TElementSnapshot& kept) : CNPCUnit(kept)
{
    SetType(c_ElementType);
}

CMilitiaUnit::~CMilitiaUnit() = default;
