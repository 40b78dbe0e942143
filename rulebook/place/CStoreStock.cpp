#include "rulebook/place/CStoreStock.h"

CStoreStock::CStoreStock(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CStoreStock::CStoreStock(TElementSnapshot& kept) : CBaseElement(kept)
{
    SetType(c_ElementType);
}

CStoreStock::~CStoreStock() = default;
