#include "rulebook/city/CCityData.h"

CCityData::CCityData(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CCityData::CCityData(TElementSnapshot& kept) : CBaseElement(kept)
{
    SetType(c_ElementType);
}

CCityData::~CCityData() = default;
