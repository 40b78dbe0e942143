#include "rulebook/city/CSmithium.h"

CSmithium::CSmithium(TUniqueID id, bool aiWorld) : CCityShop(id, aiWorld)
{
    SetType(c_ElementType);
}

CSmithium::CSmithium(TElementSnapshot& kept) : CCityShop(kept)
{
    SetType(c_ElementType);
}

CSmithium::~CSmithium() = default;
