#include "rulebook/city/CParnassium.h"

CParnassium::CParnassium(TUniqueID id, bool aiWorld) : CCityShop(id, aiWorld)
{
    SetType(c_ElementType);
}

CParnassium::CParnassium(TElementSnapshot& kept) : CCityShop(kept)
{
    SetType(c_ElementType);
}

CParnassium::~CParnassium() = default;
